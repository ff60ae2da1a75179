// The create and remove operations over a lab computer's administrative share.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/ShortcutFiles.h"
#include "support/LabFixture.h"
#include "support/LnkInfo.h"
#include "zyn/LastError.h"

namespace fs = std::filesystem;
using namespace qs::engine;

namespace {

// PC7's C: drive reached through its C$ share; onPc7 gives the same place on disk.
const std::string kDesktop = "\\\\PC7\\C$\\Documents and Settings\\jo\\Desktop";

class ShortcutFilesTest : public ::testing::Test {
protected:
    ShortcutFilesTest() {
        lab.computer("PC7");
        lab.computer("PC8")
            .loggedOn("CORP\\jdoe", qs::test::LabFixture::corpSid(1106))
            .file("C/Documents and Settings/jdoe/a.txt", "a")
            .file("C/Documents and Settings/jdoe/z.txt", "z");
        lab.computer("ADMIN01")
            .file("C/Deploy/Tools/setup.exe", "setup")
            .file("C/Deploy/Tools/readme.txt", "readme")
            .file("C/Deploy/Tools/bin/tool.dll", "dll")
            .file("C/Deploy/Tools/bin/deep/data.bin", "data")
            .file("C/Deploy/Tools/empty/.keep", "")
            .file("C/Deploy/Notepad.lnk", "prepared link");
        // The platform is installed only after every computer is set up, and it stays installed
        // for the whole test. The last error is cleared so each test reads only errors it caused.
        scope = std::make_unique<qs::platform::ScopedPlatform>(lab.platform());
        qs::zyn::ClearLastError();
    }

    // Where a path of PC7's C: drive lies on disk.
    fs::path onPc7(const std::string& relative) const {
        // For example, "Documents and Settings/jo/Desktop" maps to
        // <lab>/computers/PC7/drives/C/Documents and Settings/jo/Desktop.
        return lab.dir() / "computers" / "PC7" / "drives" / "C" / relative;
    }
    fs::path onAdmin(const std::string& relative) const {
        return lab.dir() / "computers" / "ADMIN01" / "drives" / "C" / relative;
    }

    // Parent folders are created first, and the file is written in binary so the content comes
    // back byte for byte.
    static void put(const fs::path& p, const std::string& content) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    static std::string contentOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // a starts at 0, and the status of the call is not checked.
    std::uint32_t attributesOf(const std::string& path) {
        std::uint32_t a = 0;
        qs::platform::current().files.getFileAttributes(path, a);
        return a;
    }

    qs::test::LabFixture lab;
    std::unique_ptr<qs::platform::ScopedPlatform> scope;
};

TEST_F(ShortcutFilesTest, NormalCreateMakesTheMissingFolderAndALinkThatReadsBack) {
    // The desktop folder does not exist beforehand; the call must create it and write Notepad.lnk
    // there. The working directory is passed empty, and the link must still record the target's
    // own folder.
    ASSERT_TRUE(CreateShellLink("C:\\Program Files\\App\\app.exe", "Notepad", kDesktop, "",
                                "Notepad Link Demo", ShowCmdValue("Minimized"), 0, "", 0, "/x"))
        << qs::zyn::LastErrorText();
    const auto file = onPc7("Documents and Settings/jo/Desktop/Notepad.lnk");
    ASSERT_TRUE(fs::exists(file));
    const auto info = qs::test::readWithLnkInfo(file);
    ASSERT_EQ(info.exitCode, 0) << info.raw;
    EXPECT_EQ(info["Local path"], "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(info["Working directory"], "C:\\Program Files\\App\\");
    EXPECT_EQ(info["Icon location"], "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(info["Icon index"], "0");
    EXPECT_EQ(info["Description"], "Notepad Link Demo");
    EXPECT_EQ(info["Command line arguments"], "/x");
    // The link lies on the target's drive as the computer sees it, so it also knows the way there.
    EXPECT_EQ(info["Relative path"], "..\\..\\..\\Program Files\\App\\app.exe");
    const auto bytes = qs::test::readFileBytes(file);
    // ShowCmdValue("Minimized") must put 7 in the link header, and a hot key of 0 leaves the
    // header's hot key at 0.
    EXPECT_EQ(qs::test::headerShowCommand(bytes), 7u);
    EXPECT_EQ(qs::test::headerHotKey(bytes), 0u);
}

TEST_F(ShortcutFilesTest, HotKeyCharacterGetsCtrlAlt) {
    ASSERT_TRUE(CreateShellLink("C:\\a.exe", "A", kDesktop, "", "", 1, 'Q', "", 0, ""));
    // The low byte 0x51 is the character 'Q', and the high byte holds the modifier bits the test
    // name calls Ctrl+Alt.
    EXPECT_EQ(
        qs::test::headerHotKey(qs::test::readFileBytes(onPc7("Documents and Settings/jo/Desktop/A.lnk"))),
        0x0651u);
}

TEST_F(ShortcutFilesTest, CreateAndRemoveNameTheFileByTheirOwnRules) {
    // Creating appends ".lnk" unless the name already ends in it in any case. So "Wordpad.LNK"
    // stays as given, while "Setup.exe" becomes "Setup.exe.lnk". A trailing backslash on the
    // folder is accepted.
    for (const char* name : {"Notepad", "Wordpad.LNK", "Setup.exe"})
        ASSERT_TRUE(
            CreateShellLink("%windir%\\notepad.exe", name, kDesktop + "\\", "%windir%", "", 1, 0, "", 0, ""))
            << name;
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Notepad.lnk")));
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Wordpad.LNK")));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Wordpad.LNK.lnk")));
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Setup.exe.lnk")));

    // Removal looks for Setup.lnk, which is not there.
    EXPECT_FALSE(RemoveShellLink("Setup.exe", kDesktop, false));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 2u);
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Setup.exe.lnk")));

    // Removal swaps the extension instead of appending one, so "Notepad.exe" finds Notepad.lnk.
    EXPECT_TRUE(RemoveShellLink("Notepad.exe", kDesktop + "\\", false));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Notepad.lnk")));
}

TEST_F(ShortcutFilesTest, RemovingWithTheFolderFlagTakesTheEmptiedFolderToo) {
    const std::string folder = kDesktop + "\\Tools";
    ASSERT_TRUE(CreateShellLink("C:\\a.exe", "A", folder, "", "", 1, 0, "", 0, ""));
    // With the folder flag set, removing the only link also removes the folder it emptied.
    EXPECT_TRUE(RemoveShellLink("A", folder, true));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Tools")));

    ASSERT_TRUE(fs::create_directories(onPc7("Documents and Settings/jo/Desktop/Links")));
    ASSERT_TRUE(CopyLinkFile("C:\\Deploy\\Notepad.lnk", kDesktop + "\\Links"));
    // Only the file name of the first argument is used, so a link copied from C:\Deploy is removed
    // through a path under C:\Somewhere.
    EXPECT_TRUE(RemoveLinkFile("C:\\Somewhere\\Notepad.lnk", kDesktop + "\\Links", true));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Links")));
}

TEST_F(ShortcutFilesTest, EmptyDestinationFailsAtOnceAndTouchesNothing) {
    // Counts every entry under the lab folder, so the check after the calls catches anything
    // created or deleted by a failing call.
    const auto before =
        std::distance(fs::recursive_directory_iterator(lab.dir()), fs::recursive_directory_iterator());
    EXPECT_FALSE(CreateShellLink("C:\\a.exe", "A", "", "", "", 1, 0, "", 0, ""));
    EXPECT_FALSE(RemoveShellLink("A", "", false));
    EXPECT_FALSE(CopyLinkFile("C:\\Deploy\\Notepad.lnk", ""));
    EXPECT_FALSE(RemoveLinkFile("Notepad.lnk", "", false));
    EXPECT_FALSE(CopyDirectoryTree("C:\\Deploy\\Tools", ""));
    EXPECT_FALSE(RemoveDirectoryTree("C:\\Deploy\\Tools", ""));
    const auto after =
        std::distance(fs::recursive_directory_iterator(lab.dir()), fs::recursive_directory_iterator());
    EXPECT_EQ(before, after);
    EXPECT_TRUE(fs::exists(onAdmin("Deploy/Tools/setup.exe")));
    EXPECT_FALSE(qs::zyn::LastErrorText().empty());
}

TEST_F(ShortcutFilesTest, FileCopyNeedsTheFolderAndReplacesAnEarlierCopy) {
    // A missing destination folder makes the copy fail without creating the folder.
    EXPECT_FALSE(CopyLinkFile("C:\\Deploy\\Notepad.lnk", kDesktop));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop")));

    ASSERT_TRUE(fs::create_directories(onPc7("Documents and Settings/jo/Desktop")));
    // An earlier copy with other content is replaced, and removing without the folder flag leaves
    // the folder in place.
    std::ofstream(onPc7("Documents and Settings/jo/Desktop/Notepad.lnk")) << "old";
    ASSERT_TRUE(CopyLinkFile("C:\\Deploy\\Notepad.lnk", kDesktop)) << qs::zyn::LastErrorText();
    EXPECT_EQ(contentOf(onPc7("Documents and Settings/jo/Desktop/Notepad.lnk")), "prepared link");

    EXPECT_TRUE(RemoveLinkFile("Notepad.lnk", kDesktop, false));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Notepad.lnk")));
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop")));
}

TEST_F(ShortcutFilesTest, DirectoryCopyBringsTheWholeTreeAndOverwrites) {
    auto& files = qs::platform::current().files;
    // The source file is made read-only and hidden. A status of 0 means the platform call
    // succeeded.
    ASSERT_EQ(
        files.setFileAttributes("C:\\Deploy\\Tools\\bin\\tool.dll",
                                qs::platform::kFileAttributeReadonly | qs::platform::kFileAttributeHidden),
        0u);
    ASSERT_TRUE(fs::create_directories(onPc7("Documents and Settings/jo/Desktop/Tools")));
    std::ofstream(onPc7("Documents and Settings/jo/Desktop/Tools/readme.txt")) << "old readme";

    // A trailing backslash on the source is accepted. The whole tree, including a nested folder
    // and an otherwise empty one, arrives, and the stale readme is overwritten.
    ASSERT_TRUE(CopyDirectoryTree("C:\\Deploy\\Tools\\", kDesktop)) << qs::zyn::LastErrorText();
    for (const char* f : {"setup.exe", "readme.txt", "bin/tool.dll", "bin/deep/data.bin", "empty/.keep"})
        EXPECT_TRUE(fs::exists(onPc7(std::string("Documents and Settings/jo/Desktop/Tools/") + f))) << f;
    EXPECT_EQ(contentOf(onPc7("Documents and Settings/jo/Desktop/Tools/readme.txt")), "readme");

    // The copy can be replaced and removed later; the operator's source keeps its marks.
    const auto copied = attributesOf(kDesktop + "\\Tools\\bin\\tool.dll");
    // The copy must lose both marks while the source keeps its read-only mark. That is why the
    // second copy over the first and the removal below succeed.
    EXPECT_EQ(copied & (qs::platform::kFileAttributeReadonly | qs::platform::kFileAttributeHidden), 0u);
    EXPECT_NE(attributesOf("C:\\Deploy\\Tools\\bin\\tool.dll") & qs::platform::kFileAttributeReadonly, 0u);
    ASSERT_TRUE(CopyDirectoryTree("C:\\Deploy\\Tools", kDesktop)) << qs::zyn::LastErrorText();

    // A read-only file in the copied tree must not stop the removal. The desktop folder and the
    // source tree survive it.
    ASSERT_EQ(files.setFileAttributes(kDesktop + "\\Tools\\setup.exe", qs::platform::kFileAttributeReadonly),
              0u);
    ASSERT_TRUE(RemoveDirectoryTree("C:\\Deploy\\Tools", kDesktop)) << qs::zyn::LastErrorText();
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Tools")));
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop")));
    EXPECT_TRUE(fs::exists(onAdmin("Deploy/Tools/bin/deep/data.bin")));
}

// The lab's files, with one folder shown as a junction the way a Windows share lists one (only
// in its folder's listing: looking at the path itself follows the junction): its removal is
// recorded and leaves what the junction leads to alone.
class JunctionFiles final : public qs::platform::RemoteFiles {
public:
    // Wraps the lab's files and forwards every call. Only removeDirectory on the junction path
    // itself is intercepted and answered with success.
    JunctionFiles(qs::platform::RemoteFiles& inner, std::string junction)
        : inner_(inner), junction_(std::move(junction)) {}

    std::vector<std::string> removedLinks;
    // Filled by note() with any path that starts with the junction path followed by a backslash.
    std::vector<std::string> touchedInside;  // calls that went through the junction

    qs::platform::Status getFileAttributes(const std::string& path, std::uint32_t& attributes) override {
        note(path);
        return inner_.getFileAttributes(path, attributes);
    }
    qs::platform::Status setFileAttributes(const std::string& path, std::uint32_t attributes) override {
        note(path);
        return inner_.setFileAttributes(path, attributes);
    }
    qs::platform::Status createDirectory(const std::string& path) override {
        return inner_.createDirectory(path);
    }
    qs::platform::Status removeDirectory(const std::string& path) override {
        if (path == junction_) {
            removedLinks.push_back(path);
            return 0;
        }
        note(path);
        return inner_.removeDirectory(path);
    }
    qs::platform::Status copyFile(const std::string& source, const std::string& destination,
                                  bool failIfExists) override {
        return inner_.copyFile(source, destination, failIfExists);
    }
    qs::platform::Status deleteFile(const std::string& path) override {
        note(path);
        return inner_.deleteFile(path);
    }
    qs::platform::Status findFiles(const std::string& directory, const std::string& pattern,
                                   std::vector<qs::platform::FindData>& entries) override {
        // The listed folder is noted with a trailing backslash, so listing the junction itself
        // counts as going through it.
        note(directory + "\\");
        const auto status = inner_.findFiles(directory, pattern, entries);
        // The reparse flag is added only to the entry in its parent's listing.
        for (auto& e : entries)
            if (directory + "\\" + e.name == junction_)
                e.attributes |= qs::platform::kFileAttributeReparsePoint;
        return status;
    }
    qs::platform::Status readFile(const std::string& path, std::vector<std::uint8_t>& content) override {
        return inner_.readFile(path, content);
    }
    qs::platform::Status writeFile(const std::string& path, const std::vector<std::uint8_t>& content,
                                   qs::platform::CreateDisposition disposition) override {
        return inner_.writeFile(path, content, disposition);
    }
    qs::platform::Status openExclusive(const std::string& path) override {
        return inner_.openExclusive(path);
    }

private:
    void note(const std::string& path) {
        // rfind with position 0 is a prefix test, so "...\bin\tool.dll" matches while the junction
        // path alone does not.
        if (path.rfind(junction_ + "\\", 0) == 0) touchedInside.push_back(path);
    }
    qs::platform::RemoteFiles& inner_;
    std::string junction_;
};

TEST_F(ShortcutFilesTest, RemovalNeverEntersAJunctionAndTakesOnlyTheLinkItself) {
    ASSERT_TRUE(CopyDirectoryTree("C:\\Deploy\\Tools", kDesktop)) << qs::zyn::LastErrorText();
    // Since the copy, someone made its "bin" folder a junction to a folder elsewhere.
    auto& p = lab.platform();
    JunctionFiles junction(p.files, kDesktop + "\\Tools\\bin");
    // A platform identical to the lab's except for its files, installed on top of the fixture's
    // scope for the rest of the test. Braced initialization takes the members in the struct's
    // declared order.
    qs::platform::Platform linked{p.registry, p.services, p.netapi, p.security, p.wnet,
                                  p.icmp,     p.resolver, p.wmi,    junction,   p.local};
    qs::platform::ScopedPlatform scope(linked);

    // The junction is removed as a link only once, and nothing behind it is touched. Its files
    // stay on disk while the rest of the copy goes.
    EXPECT_TRUE(RemoveDirectoryTree("C:\\Deploy\\Tools", kDesktop)) << qs::zyn::LastErrorText();
    EXPECT_EQ(junction.removedLinks, std::vector<std::string>{kDesktop + "\\Tools\\bin"});
    EXPECT_EQ(junction.touchedInside, std::vector<std::string>{}) << "nothing behind the junction is touched";
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Tools/bin/deep/data.bin")));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Tools/setup.exe")));

    // The general tree delete keeps to the same rule.
    junction.removedLinks.clear();
    // The fourth argument turns on recursion, as the non-recursive test below shows. The general
    // delete must treat the junction the same way.
    EXPECT_TRUE(FileTreeOperation(FileTreeMode::Delete, kDesktop + "\\Tools", "*.*", true, false, true, ""));
    EXPECT_EQ(junction.removedLinks, std::vector<std::string>{kDesktop + "\\Tools\\bin"});
    EXPECT_EQ(junction.touchedInside, std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Tools/bin/tool.dll")));
}

TEST_F(ShortcutFilesTest, DirectoryRemovalStopsAtTheFirstFileThatCannotBeDeleted) {
    const fs::path profile =
        lab.dir() / "computers" / "PC8" / "drives" / "C" / "Documents and Settings" / "jdoe";
    // The source only supplies names: removal deletes in the PC8 profile the files listed in
    // ADMIN01's Profiles\jdoe.
    for (const char* name : {"a.txt", "NTUSER.DAT", "z.txt"})
        put(onAdmin(std::string("Profiles/jdoe/") + name), name);

    // a.txt is gone and z.txt was never reached, so the walk stops at the first failure instead of
    // skipping past it.
    EXPECT_FALSE(RemoveDirectoryTree("C:\\Profiles\\jdoe", "\\\\PC8\\C$\\Documents and Settings"));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 32u);  // the logged-on user's hive is in use
    EXPECT_FALSE(fs::exists(profile / "a.txt"));
    EXPECT_TRUE(fs::exists(profile / "NTUSER.DAT"));
    EXPECT_TRUE(fs::exists(profile / "z.txt"));
}

// A source folder named like a shell folder is copied into that very folder of the user:
// its removal takes back what the copy brought and nothing of the user's.
TEST_F(ShortcutFilesTest, DirectoryRemovalLeavesTheUsersOwnFilesInASameNamedFolder) {
    const std::string profile = "\\\\PC7\\C$\\Documents and Settings\\jo";
    for (const char* f :
         {"Desktop/Tools.lnk", "Desktop/Docs/howto.txt", "Desktop/Docs/Old/v1.txt", "Desktop/Empty/.keep"})
        put(onAdmin(std::string("Deploy/") + f), f);
    // The user's Desktop\Docs exists before the copy, so the copy merges into it.
    ASSERT_TRUE(ForceDirectories(profile + "\\Desktop\\Docs"));
    for (const char* f : {"Desktop/letter.doc", "Desktop/Docs/mine.txt", "Desktop/Tools.lnk.bak"})
        put(onPc7(std::string("Documents and Settings/jo/") + f), "the user's");

    // The source folder's own name, Desktop, is appended to the destination, so the copy lands in
    // the user's Desktop.
    ASSERT_TRUE(CopyDirectoryTree("C:\\Deploy\\Desktop", profile)) << qs::zyn::LastErrorText();
    ASSERT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Docs/Old/v1.txt")));
    ASSERT_TRUE(RemoveDirectoryTree("C:\\Deploy\\Desktop\\", profile)) << qs::zyn::LastErrorText();

    // Folders left empty are removed. Docs keeps the user's mine.txt and so stays, and
    // Tools.lnk.bak is kept because only exact names are matched.
    for (const char* gone :
         {"Desktop/Tools.lnk", "Desktop/Docs/howto.txt", "Desktop/Docs/Old", "Desktop/Empty"})
        EXPECT_FALSE(fs::exists(onPc7(std::string("Documents and Settings/jo/") + gone))) << gone;
    for (const char* kept : {"Desktop/letter.doc", "Desktop/Docs/mine.txt", "Desktop/Tools.lnk.bak"})
        EXPECT_EQ(contentOf(onPc7(std::string("Documents and Settings/jo/") + kept)), "the user's") << kept;
    EXPECT_TRUE(fs::exists(onAdmin("Deploy/Desktop/Docs/Old/v1.txt")));
}

TEST_F(ShortcutFilesTest, DirectoryRemovalWithoutAReadableSourceDeletesNothing) {
    const std::string profile = "\\\\PC7\\C$\\Documents and Settings\\jo";
    ASSERT_TRUE(ForceDirectories(profile + "\\Favorites\\Links"));
    put(onPc7("Documents and Settings/jo/Favorites/Links/bank.url"), "the user's");
    put(onAdmin("Deploy/NotAFolder"), "a file");

    // Four sources that cannot be read: a missing folder, a folder on another drive, a share
    // outside the lab, and a file in place of a folder. Each one fails with both phrases in the
    // error text, and the user's file survives all of them.
    for (const char* source : {"C:\\Deploy\\Favorites", "D:\\Favorites", "\\\\FILES\\deploy\\Favorites",
                               "C:\\Deploy\\NotAFolder"}) {
        qs::zyn::ClearLastError();
        EXPECT_FALSE(RemoveDirectoryTree(source, profile)) << source;
        EXPECT_NE(qs::zyn::LastErrorText().find("cannot be read"), std::string::npos)
            << qs::zyn::LastErrorText();
        EXPECT_NE(qs::zyn::LastErrorText().find("nothing was removed"), std::string::npos)
            << qs::zyn::LastErrorText();
    }
    EXPECT_EQ(contentOf(onPc7("Documents and Settings/jo/Favorites/Links/bank.url")), "the user's");
}

TEST_F(ShortcutFilesTest, ARootSourceNeverAimsAtTheDestinationFolderItself) {
    ASSERT_TRUE(ForceDirectories(kDesktop));
    std::ofstream(onPc7("Documents and Settings/jo/Desktop/keep.txt")) << "user data";
    // After ".." and "." are resolved, each source has no final folder name. Using it would mean
    // aiming at the destination folder itself, so copy and removal both refuse.
    for (const char* source : {"C:\\", "D:", "C:\\Deploy\\..", "\\\\FILES\\deploy\\."}) {
        qs::zyn::ClearLastError();
        EXPECT_FALSE(RemoveDirectoryTree(source, kDesktop)) << source;
        EXPECT_FALSE(CopyDirectoryTree(source, kDesktop)) << source;
        EXPECT_NE(qs::zyn::LastErrorText().find("has no folder name"), std::string::npos) << source;
    }
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/keep.txt")));
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo")));
}

TEST_F(ShortcutFilesTest, RemoveEmptyDirectoryRecordsWhyItRefuses) {
    // A folder that does not exist and one that still has a subfolder give different recorded
    // codes. A trailing backslash is accepted.
    EXPECT_FALSE(RemoveEmptyDirectory(kDesktop));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 267u);

    ASSERT_TRUE(ForceDirectories(kDesktop + "\\Sub"));
    EXPECT_FALSE(RemoveEmptyDirectory(kDesktop));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 145u);

    EXPECT_TRUE(RemoveEmptyDirectory(kDesktop + "\\Sub\\"));
    EXPECT_TRUE(RemoveEmptyDirectory(kDesktop));
    EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop")));
}

TEST_F(ShortcutFilesTest, FileTreeWithoutRecursionNeedsMatchingFiles) {
    ASSERT_TRUE(ForceDirectories(kDesktop + "\\Sub"));
    // Without recursion, a folder holding only a subfolder has no matching files. The call fails
    // with code 2 and Sub is left alone.
    EXPECT_FALSE(FileTreeOperation(FileTreeMode::Delete, kDesktop, "*.*", false, false, true, ""));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 2u);
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Sub")));

    // The non-recursive move of *.txt takes readme.txt into a newly made Moved folder and leaves
    // setup.exe in the source.
    EXPECT_TRUE(FileTreeOperation(FileTreeMode::Move, "C:\\Deploy\\Tools", "*.txt", false, true, true,
                                  kDesktop + "\\Moved"))
        << qs::zyn::LastErrorText();
    EXPECT_TRUE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Moved/readme.txt")));
    EXPECT_FALSE(fs::exists(onAdmin("Deploy/Tools/readme.txt")));
    EXPECT_TRUE(fs::exists(onAdmin("Deploy/Tools/setup.exe")));
}

// A folder of the machine Quillsend runs on, named by its POSIX path: "\" is an ordinary
// character of its names there, so the walk joins its entries with "/".
TEST_F(ShortcutFilesTest, DirectoryCopyFromTheOperatorsOwnFolder) {
    // A folder beside the lab folder rather than on a lab drive, named by its POSIX path. It is
    // tried with and without a trailing "/".
    const fs::path home = lab.dir().parent_path() / (lab.dir().filename().string() + "-home");
    for (const char* f : {"setup.exe", "docs/readme.txt", "docs/old/v1.txt"}) put(home / "Kit" / f, f);
    put(onPc7("Documents and Settings/jo/Desktop/Kit/docs/mine.txt"), "the user's");
    for (const std::string& source : {(home / "Kit").string(), (home / "Kit").string() + "/"}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(CopyDirectoryTree(source, kDesktop)) << qs::zyn::LastErrorText();
        for (const char* f : {"setup.exe", "docs/readme.txt", "docs/old/v1.txt"})
            EXPECT_EQ(contentOf(onPc7(std::string("Documents and Settings/jo/Desktop/Kit/") + f)), f);
        ASSERT_TRUE(RemoveDirectoryTree(source, kDesktop)) << qs::zyn::LastErrorText();
        EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Kit/setup.exe")));
        EXPECT_FALSE(fs::exists(onPc7("Documents and Settings/jo/Desktop/Kit/docs/old")));
        EXPECT_EQ(contentOf(onPc7("Documents and Settings/jo/Desktop/Kit/docs/mine.txt")), "the user's");
        EXPECT_EQ(contentOf(home / "Kit" / "docs" / "old" / "v1.txt"), "docs/old/v1.txt");
    }
    // home lies outside lab.dir(), so the test deletes it here.
    fs::remove_all(home);
}

TEST_F(ShortcutFilesTest, CopyOneFileKeepsAnExistingDestinationWithoutOverwrite) {
    ASSERT_TRUE(ForceDirectories(kDesktop));
    std::ofstream(onPc7("Documents and Settings/jo/Desktop/readme.txt")) << "mine";
    // Without overwrite, an existing destination is kept and the call still returns true. With
    // overwrite it is replaced. A missing source fails with code 2.
    EXPECT_TRUE(CopyOneFile("C:\\Deploy\\Tools\\readme.txt", kDesktop + "\\readme.txt", false));
    EXPECT_EQ(contentOf(onPc7("Documents and Settings/jo/Desktop/readme.txt")), "mine");
    EXPECT_TRUE(CopyOneFile("C:\\Deploy\\Tools\\readme.txt", kDesktop + "\\readme.txt", true));
    EXPECT_EQ(contentOf(onPc7("Documents and Settings/jo/Desktop/readme.txt")), "readme");
    EXPECT_FALSE(CopyOneFile("C:\\Deploy\\missing.txt", kDesktop + "\\m.txt", true));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 2u);
}

}  // namespace
