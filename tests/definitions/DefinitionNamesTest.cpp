/*
 * Tests the checks that keep the names in a definition from reaching outside their folders.
 * LinkNameProblem and DefinitionNameProblem return no value for an acceptable name.
 * CheckDefinitionNames throws UnsafeDefinitionError with a message naming the definition and the
 * field, and the store refuses unsafe names on Add and Update with a DefinitionStoreError. The
 * file also checks the helpers that take the last name part of a source path and that unquote a
 * source file name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "definitions/ShortCutDefinitionStore.h"
#include "support/TestDirectory.h"

using namespace qs::definitions;

namespace {

struct NameCase {
    const char* name;
    bool safe;
};

// The demo definition with only its link name replaced.
ShortCutDefinition normalWithLink(const std::string& linkName) {
    ShortCutDefinition d = DemoDefinition();
    d.linkName = linkName;
    return d;
}

}  // namespace

TEST(DefinitionNamesTest, LinkNamesStayInsideTheirFolder) {
    const NameCase cases[] = {
        {"Notepad", true},
        {"Notepad.LNK", true},
        {"Tools\\Notepad", true},  // a subfolder of the location
        {"Note..pad", true},
        {"", true},
        {"Tools\\\\Notepad", true},  // doubled and trailing separators count as one
        {"Tools\\", true},
        {"..\\..\\Windows\\evil", false},
        {"Tools\\..\\..\\evil", false},
        {"a/../../b", false},
        {"..", false},
        {".. ", false},  // Windows drops the blank and reads ".."
        {". .\\x", false},
        {"\\Windows\\evil", false},
        {"/etc/evil", false},
        {"C:\\Windows\\evil", false},
        {"C:evil", false},
        {"Notepad:stream", false},
        {"Note\npad", false},
    };
    for (const NameCase& c : cases) {
        // Every case goes through both checks, which must agree on it.
        EXPECT_EQ(!LinkNameProblem(c.name).has_value(), c.safe) << "\"" << c.name << "\"";
        EXPECT_EQ(!DefinitionNameProblem(normalWithLink(c.name)).has_value(), c.safe) << c.name;
    }
}

TEST(DefinitionNamesTest, CopiedNamesAreSingleNames) {
    struct SourceCase {
        DefinitionKind kind;
        const char* source;
        bool safe;
    };
    // A source must end in a name of its own. A file source may not end in a separator, a drive,
    // or a "." or ".." part. A directory source may end in separators, which are dropped, as
    // CopiedDirectoryName shows below.
    const SourceCase cases[] = {
        {DefinitionKind::FileCopy, "C:\\Links\\Tools.lnk", true},
        {DefinitionKind::FileCopy, "\\\\srv\\share\\Tools.lnk", true},
        {DefinitionKind::FileCopy, "Tools.lnk", true},
        {DefinitionKind::FileCopy, "C:\\Links\\", false},
        {DefinitionKind::FileCopy, "C:\\Links\\..", false},
        {DefinitionKind::FileCopy, "C:\\Links\\a/..", false},
        {DefinitionKind::FileCopy, "C:", false},
        {DefinitionKind::DirectoryCopy, "D:\\Deploy\\Tools", true},
        {DefinitionKind::DirectoryCopy, "D:\\Deploy\\Tools\\\\", true},
        {DefinitionKind::DirectoryCopy, "D:\\", false},  // would copy into, and remove, the folder itself
        {DefinitionKind::DirectoryCopy, "\\", false},
        {DefinitionKind::DirectoryCopy, "\\\\srv\\share\\..", false},
        {DefinitionKind::DirectoryCopy, "D:\\Deploy\\.", false},
    };
    for (const SourceCase& c : cases) {
        ShortCutDefinition d;
        d.kind = c.kind;
        d.shortCutName = "X";
        d.shellSpecialFolder = "rsfDeskTop";
        (c.kind == DefinitionKind::FileCopy ? d.sourceLinkFileName : d.sourceDirectory) = c.source;
        EXPECT_EQ(!DefinitionNameProblem(d).has_value(), c.safe) << c.source;
    }
    EXPECT_EQ(CopiedDirectoryName("D:\\Deploy\\Tools\\"), "Tools");
    EXPECT_EQ(FileNamePart("C:\\Links\\Tools.lnk"), "Tools.lnk");
}

TEST(DefinitionNamesTest, TheMessageNamesTheDefinitionAndTheField) {
    ShortCutDefinition d = normalWithLink("..\\evil");
    d.shortCutName = "Bad One";
    try {
        CheckDefinitionNames(d);
        FAIL() << "not refused";
    } catch (const UnsafeDefinitionError& e) {
        // The exact message gives the definition's name, the field, the refused name and the part
        // that is refused.
        EXPECT_STREQ(e.what(),
                     "Definition \"Bad One\": the link name \"..\\evil\" would leave its location folder: it "
                     "contains the part \"..\".");
    }
    EXPECT_NO_THROW(CheckDefinitionNames(DemoDefinition()));
}

TEST(DefinitionNamesTest, TheStoreRefusesUnsafeNamesOnAddAndUpdate) {
    const auto dir = qs::test::freshTestDirectory("qs-definition-names");
    ShortCutDefinitionStore store(dir.string());
    try {
        store.Add(normalWithLink("..\\..\\evil"));
        FAIL() << "not refused";
    } catch (const DefinitionStoreError& e) {
        EXPECT_EQ(e.caption(), "Unsafe Name");
        EXPECT_NE(e.text().find("would leave its location folder"), std::string::npos) << e.text();
    }
    // The refused Add leaves no row behind.
    EXPECT_EQ(store.table(DefinitionKind::Normal).recordCount(), 0u);
    store.Add(DemoDefinition());
    // The refused Update leaves the current row as the demo definition stored it.
    EXPECT_THROW(store.Update(normalWithLink("\\evil")), DefinitionStoreError);
    EXPECT_EQ(store.Current(DefinitionKind::Normal)->linkName, "Notepad");
    std::filesystem::remove_all(dir);
}

TEST(UnquotedSourceFileNameTest, KeepsWhatLiesBetweenTheFirstTwoQuotes) {
    EXPECT_EQ(UnquotedSourceFileName("\"C:\\Links\\Tools.lnk\""), "C:\\Links\\Tools.lnk");
    // Only the text between the first two quotes is kept; a single quote, or none at all, leaves
    // the text unchanged.
    EXPECT_EQ(UnquotedSourceFileName("x \"a.lnk\" \"b.lnk\""), "a.lnk");
    EXPECT_EQ(UnquotedSourceFileName("\"C:\\open.lnk"), "\"C:\\open.lnk");  // one quote only
    EXPECT_EQ(UnquotedSourceFileName("C:\\plain.lnk"), "C:\\plain.lnk");
}
