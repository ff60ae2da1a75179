/*
 * Turns list view lines into CSV text and checks the output. Each export starts with a UTF-8 BOM
 * and a row of titles, followed by one CRLF-ended row per line. The caption fills the first column
 * and the sub-items fill the rest. Fields that could break a row or be read as formulas are
 * escaped. ExportListToCsvFile writes that text to a file, replacing any old one, and throws
 * ListExportError when it cannot.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ListExport.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::engine;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::vector<std::string> kTitles = {"Domain", "Computer", "Variable", "Data"};

ListViewLine variableLine(const std::string& domain, const std::string& computer, const std::string& variable,
                          const std::string& data) {
    // The domain is the caption and the remaining columns are sub-items, with image index 0.
    return ListViewLine{domain, {computer, variable, data}, 0};
}

class ListExportTest : public qs::test::FolderTest {
protected:
    ListExportTest() : FolderTest("qs-list-export") {}
};

}  // namespace

TEST(ListLinesToCsv, TitlesThenOneRowPerLineInListOrder) {
    const std::vector<ListViewLine> lines = {
        variableLine("WORK", "PC01", "%windir%", "\\\\PC01\\C$\\WINDOWS"),
        variableLine("WORK", "PC01", "%username%", ""),
    };
    EXPECT_EQ(ListLinesToCsv(kTitles, lines), kBom +
                                                  "Domain,Computer,Variable,Data\r\n"
                                                  "WORK,PC01,%windir%,\\\\PC01\\C$\\WINDOWS\r\n"
                                                  "WORK,PC01,%username%,\r\n");
    // An empty list still yields the BOM and the title row.
    EXPECT_EQ(ListLinesToCsv(kTitles, {}), kBom + "Domain,Computer,Variable,Data\r\n");
}

// Commas, quotes and line breaks force quoting, with inner quotes doubled. A leading =, +, - or @
// gets an apostrophe in front. "=HYPERLINK" gets both, because it also contains quotes. An = sign
// that is not leading is left as it is.
TEST(ListLinesToCsv, FieldsThatWouldBreakTheRowOrRunAsFormulasStayOneTextField) {
    struct Case {
        std::string data;
        std::string field;
    };
    const Case cases[] = {
        {"C:\\Program Files, Common", "\"C:\\Program Files, Common\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"a=b", "a=b"},
        {"Documents and Settings", "Documents and Settings"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListLinesToCsv({"Data"}, {ListViewLine{c.data, {}, 0}}),
                  kBom + "Data\r\n" + c.field + "\r\n")
            << c.data;
    }
}

// Each row has exactly as many fields as there are titles. PC1 is padded with two empty fields,
// and PC2 loses "c" and "d".
TEST(ListLinesToCsv, MissingSubItemsAreEmptyAndExtraOnesDropped) {
    const std::vector<ListViewLine> lines = {ListViewLine{"DOM", {"PC1"}, 1},
                                             ListViewLine{"DOM", {"PC2", "a", "b", "c", "d"}, 0}};
    EXPECT_EQ(ListLinesToCsv(kTitles, lines),
              kBom + "Domain,Computer,Variable,Data\r\nDOM,PC1,,\r\nDOM,PC2,a,b\r\n");
}

// An older file is overwritten. A target in a missing folder throws, and no file is created.
TEST_F(ListExportTest, WritesTheFileOrTellsWhyNot) {
    write("variables.csv", "an older export");
    ExportListToCsvFile(path("variables.csv"), kTitles,
                        {variableLine("WORK", "PC01", "%windir%", "C:\\WINDOWS")});
    EXPECT_EQ(read("variables.csv"),
              kBom + "Domain,Computer,Variable,Data\r\nWORK,PC01,%windir%,C:\\WINDOWS\r\n");

    const std::string intoMissingFolder = path("no such folder/variables.csv");
    EXPECT_THROW(ExportListToCsvFile(intoMissingFolder, kTitles, {}), ListExportError);
    EXPECT_FALSE(fs::exists(intoMissingFolder));
}
