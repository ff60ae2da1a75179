/*
 * Tests how ShortCutDefinitionStore keeps its three tables of definitions, one file per kind in
 * the Database folder of the data directory. The files are quoted text: a version line, a table
 * definition block of field lines, a header row, then one record per line. Every line ends in
 * "\r\n", and the header and records end in a comma; csvFile and fieldLine build the expected
 * bytes. Loading and saving must reproduce these bytes exactly. A damaged file is neither loaded
 * nor overwritten while the other files still load and save, and Add, Update and DeleteCurrent
 * keep the rules and message texts checked here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "definitions/ShortCutDefinitionStore.h"
#include "support/FileCopyTable.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::definitions;

namespace {

class DefinitionStoreTest : public ::testing::Test {
protected:
    // Each test gets its own fresh folder, which TearDown removes again.
    void SetUp() override { dir_ = qs::test::freshTestDirectory("qs-definitions"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string dataDir() const { return dir_.string(); }
    std::string file(DefinitionKind kind) const { return DefinitionsFileName(dataDir(), kind); }
    void write(DefinitionKind kind, const std::string& bytes) const {
        // Creates the Database folder if it is missing and writes the bytes as given, in binary,
        // so "\r\n" stays as it is.
        fs::create_directories(DatabaseFolder(dataDir()));
        std::ofstream(file(kind), std::ios::binary) << bytes;
    }
    std::string read(DefinitionKind kind) const {
        std::ifstream in(file(kind), std::ios::binary);
        // Reads the whole file as bytes; a missing file reads as empty text.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
};

ShortCutDefinition fileCopy(const std::string& name, const std::string& source, const std::string& location) {
    ShortCutDefinition d;
    d.kind = DefinitionKind::FileCopy;
    d.shortCutName = name;
    d.sourceLinkFileName = source;
    d.shellSpecialFolder = location;
    return d;
}

ShortCutDefinition directoryCopy(const std::string& name, const std::string& source) {
    ShortCutDefinition d;
    d.kind = DefinitionKind::DirectoryCopy;
    d.shortCutName = name;
    d.sourceDirectory = source;
    d.shellSpecialFolder = "rsfDeskTop";
    return d;
}

ShortCutDefinition normal(const std::string& name) {
    ShortCutDefinition d = DemoDefinition();
    d.shortCutName = name;
    return d;
}

// Header of an empty definitions file of one kind, field lines given.
std::string csvFile(const std::vector<std::string>& fieldLines, const std::string& header,
                    const std::vector<std::string>& records) {
    // Each part ends in "\r\n": the version line, the table definition with the given field lines
    // and an empty index block, then the header row and the records.
    std::string out = "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n";
    for (const auto& line : fieldLines) out += line + "\r\n";
    out += "\"@@INDEXDEF START@@\"\r\n\"@@INDEXDEF END@@\"\r\n\"@@TABLEDEF END@@\"\r\n";
    out += header + "\r\n";
    for (const auto& r : records) out += r + "\r\n";
    return out;
}

std::string fieldLine(const std::string& name, int size) {
    const std::string s = std::to_string(size);
    // The whole definition is quoted and the quotes inside it are doubled: fieldLine("X", 5) gives
    // "X=String,5,""X"","""",5,Data,""""" with its outer quotes.
    return "\"" + name + "=String," + s + ",\"\"" + name + "\"\",\"\"\"\"," + s + ",Data,\"\"\"\"\"";
}

// The bytes of the directory copy table holding Deploy and Second, as the save test builds them.
const std::string kDirectoryCopyExample = csvFile(
    {fieldLine("ShortCutName", 200), fieldLine("SourceDirectory", 200), fieldLine("ShellSpecialFolder", 100)},
    "\"ShortCutName\",\"SourceDirectory\",\"ShellSpecialFolder\",",
    {"\"Deploy\",\"D:\\Deploy\\Tools\",\"rsfCommonPrograms\",",
     "\"Second\",\"\\\\srv\\share\\Kit\",\"rsfQuickLaunch\","});

// A percent sign is doubled in the file: "%%windir%%" holds the demo's "%windir%".
const std::string kNormalExample = csvFile(
    {fieldLine("ShortCutName", 200), fieldLine("TargetFileName", 200), fieldLine("LinkName", 200),
     fieldLine("ShellSpecialFolder", 100), fieldLine("WorkingDir", 200), fieldLine("Description", 200),
     fieldLine("ShowCmd", 100), fieldLine("IconFileName", 200), fieldLine("IconIndex", 100),
     fieldLine("Arguments", 200)},
    "\"ShortCutName\",\"TargetFileName\",\"LinkName\",\"ShellSpecialFolder\",\"WorkingDir\",\"Description\","
    "\"ShowCmd\",\"IconFileName\",\"IconIndex\",\"Arguments\",",
    {"\"Notepad Link\",\"%%windir%%\\notepad.exe\",\"Notepad\",\"rsfDeskTop\",\"%%windir%%\",\"Notepad Link "
     "Demo\","
     "\"Normal\",\"\",\"0\",\"\","});

}  // namespace

TEST_F(DefinitionStoreTest, FirstStartCreatesTheFolderAndLoadsNothing) {
    ShortCutDefinitionStore store(dataDir());
    // With no files present yet, a full refresh creates the Database folder and leaves all three
    // tables empty.
    EXPECT_TRUE(store.RefreshShortCutDefinitions(true)) << store.lastError();
    EXPECT_TRUE(fs::is_directory(DatabaseFolder(dataDir())));
    EXPECT_TRUE(store.allEmpty());
    for (auto kind : {DefinitionKind::Normal, DefinitionKind::FileCopy, DefinitionKind::DirectoryCopy})
        EXPECT_TRUE(store.names(kind).empty());
}

TEST_F(DefinitionStoreTest, SavedFilesAreTheDefinitionsFilesByteForByte) {
    ShortCutDefinitionStore store(dataDir());
    store.Add(fileCopy("Tools", "C:\\Links\\Tools.lnk", "rsfDeskTop"));
    store.Add(DemoDefinition());
    store.Add(directoryCopy("Deploy", "D:\\Deploy\\Tools"));
    // moveTo(0) before the next Add does not change where rows go: the saved rows follow the order
    // in which they were added.
    store.table(DefinitionKind::DirectoryCopy).moveTo(0);
    ShortCutDefinition second = directoryCopy("Second", "\\\\srv\\share\\Kit");
    second.shellSpecialFolder = "rsfQuickLaunch";
    store.Add(second);
    // Deploy is selected by name and updated in place, which gives it the location the example
    // file holds.
    store.SelectByName(DefinitionKind::DirectoryCopy, "Deploy");
    ShortCutDefinition deploy = *store.Current(DefinitionKind::DirectoryCopy);
    deploy.shellSpecialFolder = "rsfCommonPrograms";
    store.Update(deploy);

    ASSERT_TRUE(store.SaveShortCutDefinitions()) << store.lastError();
    EXPECT_EQ(read(DefinitionKind::FileCopy), qs::test::kFileCopyExample);
    EXPECT_EQ(read(DefinitionKind::Normal), kNormalExample);
    EXPECT_EQ(read(DefinitionKind::DirectoryCopy), kDirectoryCopyExample);
    EXPECT_EQ(store.names(DefinitionKind::DirectoryCopy), (std::vector<std::string>{"Deploy", "Second"}));
}

TEST_F(DefinitionStoreTest, LoadedFilesSaveBackUnchanged) {
    // Null fields (nothing between the delimiters) and escapes must survive the round trip too.
    const std::string odd = csvFile(
        {fieldLine("ShortCutName", 200), fieldLine("SourceLinkFileName", 200),
         fieldLine("ShellSpecialFolder", 100)},
        "\"ShortCutName\",\"SourceLinkFileName\",\"ShellSpecialFolder\",",
        {"\"100%% \"\"sure\"\"\",,\"rsfTasks\",", "\"Tools\",\"C:\\Links\\Tools.lnk\",\"rsfDeskTop\","});
    write(DefinitionKind::Normal, kNormalExample);
    write(DefinitionKind::FileCopy, odd);
    write(DefinitionKind::DirectoryCopy, kDirectoryCopyExample);

    ShortCutDefinitionStore store(dataDir());
    ASSERT_TRUE(store.RefreshShortCutDefinitions(true)) << store.lastError();
    // Doubled percent signs and doubled quotes read back as single ones, and nothing between two
    // commas reads as empty text. Saving writes each of them back as the file had it, the null
    // field included.
    EXPECT_EQ(store.names(DefinitionKind::FileCopy), (std::vector<std::string>{"100% \"sure\"", "Tools"}));
    EXPECT_EQ(store.Current(DefinitionKind::Normal), DemoDefinition());
    // The first FileCopy row is current after loading, and its null source reads as empty.
    EXPECT_EQ(store.Current(DefinitionKind::FileCopy)->sourceLinkFileName, "");

    ASSERT_TRUE(store.SaveShortCutDefinitions());
    EXPECT_EQ(read(DefinitionKind::Normal), kNormalExample);
    EXPECT_EQ(read(DefinitionKind::FileCopy), odd);
    EXPECT_EQ(read(DefinitionKind::DirectoryCopy), kDirectoryCopyExample);
}

TEST_F(DefinitionStoreTest, AnUnreadableFileIsKeptAndTheOthersStillLoad) {
    ShortCutDefinitionStore store(dataDir());
    store.Add(fileCopy("Kept", "C:\\k.lnk", "rsfDeskTop"));
    store.Add(directoryCopy("Replaced", "D:\\Kit"));

    const std::string damaged =
        "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n\"X=NoSuchType,1\"\r\n";
    write(DefinitionKind::Normal, kNormalExample);
    write(DefinitionKind::FileCopy, damaged);
    write(DefinitionKind::DirectoryCopy, kDirectoryCopyExample);

    // The damaged file makes the refresh fail, lastError names that file, and only that kind gets
    // an unreadable reason. The FileCopy table keeps the rows it had before, while the readable
    // files replace the other two tables, so Replaced is gone.
    EXPECT_FALSE(store.RefreshShortCutDefinitions(true));
    EXPECT_NE(store.lastError().find("ShortCut_FileCopy.dat"), std::string::npos) << store.lastError();
    EXPECT_FALSE(store.unreadableReason(DefinitionKind::FileCopy).empty());
    EXPECT_TRUE(store.unreadableReason(DefinitionKind::DirectoryCopy).empty());
    EXPECT_EQ(store.names(DefinitionKind::Normal), std::vector<std::string>{"Notepad Link"});
    EXPECT_EQ(store.names(DefinitionKind::FileCopy), std::vector<std::string>{"Kept"});  // as it was
    EXPECT_EQ(store.names(DefinitionKind::DirectoryCopy), (std::vector<std::string>{"Deploy", "Second"}));

    // Saving must not replace the damaged file by the table that lacks its content.
    store.Add(normal("Another"));
    // The save fails and reports that a file was not written. The damaged file stays as it was,
    // while the Normal file still gets the new row, as the fresh store shows.
    EXPECT_FALSE(store.SaveShortCutDefinitions());
    EXPECT_NE(store.lastError().find("not written"), std::string::npos) << store.lastError();
    EXPECT_EQ(read(DefinitionKind::FileCopy), damaged);
    EXPECT_EQ(read(DefinitionKind::DirectoryCopy), kDirectoryCopyExample);
    ShortCutDefinitionStore again(dataDir());
    again.RefreshShortCutDefinitions(true);
    EXPECT_EQ(again.names(DefinitionKind::Normal), (std::vector<std::string>{"Notepad Link", "Another"}));

    // Once the file is readable again, saves write it.
    write(DefinitionKind::FileCopy, qs::test::kFileCopyExample);
    // Once a full refresh can read the file again, the next save succeeds.
    EXPECT_TRUE(store.RefreshShortCutDefinitions(true));
    EXPECT_TRUE(store.SaveShortCutDefinitions()) << store.lastError();
}

TEST_F(DefinitionStoreTest, AFileOfAnotherKindIsNotLoadedAsDefinitions) {
    // The FileCopy columns lack the Normal ones, so loading fails with an error naming
    // TargetFileName, and the table keeps the Normal fields.
    write(DefinitionKind::Normal, qs::test::kFileCopyExample);  // no LinkName, TargetFileName, ...
    ShortCutDefinitionStore store(dataDir());
    EXPECT_FALSE(store.RefreshShortCutDefinitions(true));
    EXPECT_NE(store.lastError().find("TargetFileName"), std::string::npos) << store.lastError();
    EXPECT_EQ(store.table(DefinitionKind::Normal).fieldCount(),
              DefinitionFields(DefinitionKind::Normal).size());
}

TEST_F(DefinitionStoreTest, AddRulesAndTheirTexts) {
    ShortCutDefinitionStore store(dataDir());
    try {
        store.Add(normal(""));
        FAIL() << "empty name accepted";
    } catch (const DefinitionStoreError& e) {
        EXPECT_EQ(e.caption(), "Empty Name");
        EXPECT_EQ(e.text(), "Empty name not allowed!\r");
    }
    store.Add(normal("Notepad Link"));
    try {
        store.Add(normal("Notepad Link"));
        FAIL() << "duplicate accepted";
    } catch (const DefinitionStoreError& e) {
        EXPECT_EQ(e.caption(), "Dublicate Name");
        EXPECT_EQ(e.text(), "Dublicate name not allowed!\r");
    }
    store.Add(normal("notepad link"));  // names compare with case
    store.Add(normal("   "));           // blanks are a name
    // Names are unique per table only.
    store.Add(fileCopy("Notepad Link", "C:\\n.lnk", "rsfDeskTop"));
    store.Add(directoryCopy("Notepad Link", "D:\\Notepad"));
    // The case variant, the blank name and the names repeated in the other tables are all
    // accepted. Normal holds three rows, and the last one added is current at index 2.
    EXPECT_EQ(store.table(DefinitionKind::Normal).recordCount(), 3u);
    EXPECT_EQ(store.table(DefinitionKind::Normal).recNo(), 2u);  // the appended row is current
}

TEST_F(DefinitionStoreTest, EditingMayDuplicateANameAndTheFirstRowWins) {
    ShortCutDefinitionStore store(dataDir());
    ShortCutDefinition a = normal("A");
    a.linkName = "First";
    store.Add(a);
    ShortCutDefinition b = normal("B");
    b.linkName = "Second";
    store.Add(b);
    ASSERT_TRUE(store.SelectByName(DefinitionKind::Normal, "B"));
    b.shortCutName = "A";
    // Update renames B to A without a duplicate check. Once the name list is refilled,
    // SelectByName picks the first row named A and matches names with case.
    store.Update(b);
    store.RefreshShortCutDefinitions(false);
    EXPECT_EQ(store.names(DefinitionKind::Normal), (std::vector<std::string>{"A", "A"}));
    ASSERT_TRUE(store.SelectByName(DefinitionKind::Normal, "A"));
    EXPECT_EQ(store.Current(DefinitionKind::Normal)->linkName, "First");
    EXPECT_FALSE(store.SelectByName(DefinitionKind::Normal, "a"));

    b.shortCutName = "";
    // Update still refuses an empty name.
    EXPECT_THROW(store.Update(b), DefinitionStoreError);
}

TEST_F(DefinitionStoreTest, DeletingTheLastRowLeavesAFileWithoutRows) {
    ShortCutDefinitionStore store(dataDir());
    store.Add(fileCopy("Tools", "C:\\Links\\Tools.lnk", "rsfDeskTop"));
    store.Add(fileCopy("More", "C:\\Links\\More.lnk", "rsfDeskTop"));
    // The current row is the one added last, More, so deleting it leaves Tools current; a third
    // delete on the empty table returns false.
    EXPECT_TRUE(store.DeleteCurrent(DefinitionKind::FileCopy));
    EXPECT_EQ(store.Current(DefinitionKind::FileCopy)->shortCutName, "Tools");
    EXPECT_TRUE(store.DeleteCurrent(DefinitionKind::FileCopy));
    EXPECT_FALSE(store.DeleteCurrent(DefinitionKind::FileCopy));
    ASSERT_TRUE(store.SaveShortCutDefinitions());
    const std::string expected = qs::test::kFileCopyExample;
    // The saved file is the example cut off before its Tools row: the header with no records.
    EXPECT_EQ(read(DefinitionKind::FileCopy), expected.substr(0, expected.rfind("\"Tools\"")));
}

TEST_F(DefinitionStoreTest, StoreRefusesWhatTheDialogsCannotProduce) {
    ShortCutDefinitionStore store(dataDir());
    ShortCutDefinition d = normal("X");
    d.shellSpecialFolder = "rsfNowhere";
    // A location missing from the list, or a window state written in another case, is refused;
    // empty text for the window state is accepted.
    EXPECT_THROW(store.Add(d), DefinitionStoreError);
    d = normal("X");
    d.showCmd = "minimized";
    EXPECT_THROW(store.Add(d), DefinitionStoreError);
    d = normal("X");
    d.showCmd = "";  // an untouched Show Window stores empty text
    store.Add(d);
    d = normal("Y");
    d.targetFileName = std::string(201, 'a');
    try {
        store.Add(d);
        FAIL() << "too long accepted";
    } catch (const DefinitionStoreError& e) {
        EXPECT_EQ(e.text(), "Target Filename is longer than 200 characters.\r");
    }
    // Lengths count characters, not bytes, so the text built below passes even though its bytes
    // exceed 200.
    d.targetFileName = std::string(100, 'a');
    for (int i = 0; i < 100; ++i) d.targetFileName += "\xC3\xA9";  // 200 characters, 300 bytes
    store.Add(d);
    // Rows X and Y are stored; the refused definitions left nothing.
    EXPECT_EQ(store.table(DefinitionKind::Normal).recordCount(), 2u);
}

TEST(ShellFolderIndexTest, PositionsInTheLocationList) {
    // The list holds 36 identifiers, indexed from 0 and matched with exact case. Anything not in
    // it, empty text included, gets index 0, the same as rsfDeskTop.
    EXPECT_EQ(LocationIdentifiers().size(), 36u);
    EXPECT_EQ(ShellFolderIndex("rsfDeskTop"), 0);
    EXPECT_EQ(ShellFolderIndex("rsfCommonDesktopDirectory"), 15);
    EXPECT_EQ(ShellFolderIndex("rsfQuickLaunch"), 35);
    EXPECT_EQ(ShellFolderIndex("rsfquicklaunch"), 0);  // with case
    EXPECT_EQ(ShellFolderIndex("rsfNowhere"), 0);
    EXPECT_EQ(ShellFolderIndex(""), 0);
}

TEST(DemoDefinitionTest, HoldsTheDemoButtonsValues) {
    const ShortCutDefinition d = DemoDefinition();
    EXPECT_EQ(d.kind, DefinitionKind::Normal);
    EXPECT_EQ(d.shortCutName, "Notepad Link");
    EXPECT_EQ(d.targetFileName, "%windir%\\notepad.exe");
    EXPECT_EQ(d.linkName, "Notepad");
    EXPECT_EQ(d.shellSpecialFolder, "rsfDeskTop");
    EXPECT_EQ(d.workingDir, "%windir%");
    EXPECT_EQ(d.description, "Notepad Link Demo");
    EXPECT_EQ(d.showCmd, "Normal");
    EXPECT_EQ(d.iconFileName, "");
    EXPECT_EQ(d.iconIndex, "0");
    EXPECT_EQ(d.arguments, "");
}
