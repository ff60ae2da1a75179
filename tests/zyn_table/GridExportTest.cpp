#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/GridExportReader.h"
#include "support/TestDirectory.h"
#include "zyn/GridExport.h"

using namespace qs::zyn;
using nlohmann::json;

namespace {

// A grid as a remote network can fill it: markup, quotes, line breaks, a spreadsheet formula,
// control characters and non-ASCII names, in two levels of groups, with every kind of cell.
GridSnapshot hostileGrid() {
    GridSnapshot grid;
    grid.title = "Disconnected <Machines>";
    grid.columns = {{"Machine", CellKind::Text},  {"Description", CellKind::Text},
                    {"Count", CellKind::Integer}, {"Ratio", CellKind::Real},
                    {"Seen", CellKind::DateTime}, {"Admin", CellKind::Boolean}};
    grid.rows = {
        GridRow::Group(0, "Failed <b>&"),
        GridRow::Group(1, "WORK"),
        GridRow::Data(2, {std::string("PC1"), std::string("<script>alert('x')</script>"), std::int64_t{42},
                          2.5, GridDateTime{2024, 3, 5, 14, 7, 9, 0}, true}),
        GridRow::Data(
            2,
            {std::string("PC2 \"quoted\""), std::string("line1\r\nline2"), std::int64_t{-7}, {}, {}, false}),
        GridRow::Group(0, "OK"),
        GridRow::Data(1, {std::string("P\xC3\x87"
                                      "3 \xC3\xB1 \xE6\x97\xA5\xE6\x9C\xAC"),
                          std::string("=cmd|' /C calc'!A0"),
                          std::int64_t{0},
                          -0.125,
                          GridDateTime{1999, 12, 31, 23, 59, 59, 0},
                          {}}),
        GridRow::Data(1, {std::string("@SUM(1)"),
                          std::string("+1\x01\x1b-"),
                          std::int64_t{9007199254740993LL},
                          1e300,
                          {},
                          true}),
    };
    return grid;
}

// What a reader without types shows of each data row: the texts as the grid shows them, the
// control characters gone.
const std::vector<std::vector<std::string>> kShownTexts = {
    {"PC1", "<script>alert('x')</script>", "42", "2.5", "2024-03-05 14:07:09", "True"},
    {"PC2 \"quoted\"", "line1\r\nline2", "-7", "", "", "False"},
    {"P\xC3\x87"
     "3 \xC3\xB1 \xE6\x97\xA5\xE6\x9C\xAC",
     "=cmd|' /C calc'!A0", "0", "-0.125", "1999-12-31 23:59:59", ""},
    {"@SUM(1)", "+1-", "9007199254740993", "1e+300", "", "True"},
};
const std::vector<std::string> kHeader = {"Machine", "Description", "Count", "Ratio", "Seen", "Admin"};
const std::vector<std::string> kGroups = {"Failed <b>&", "WORK", "OK"};
// Row positions in the grid: groups, data rows and their depths.
const std::vector<int> kGroupDepths = {0, 1, 0};
const std::vector<int> kDataDepths = {2, 2, 1, 1};

class GridExportTest : public qs::test::FolderTest {
protected:
    GridExportTest() : FolderTest("qs-grid-export") {}

    json readBack(GridExportFormat format) {
        const std::string file = path(std::string("grid.") + GridExportExtension(format));
        ExportGridToFile(hostileGrid(), format, file);
        const qs::test::GridExportReading reading =
            qs::test::readGridExport(GridExportExtension(format), file);
        EXPECT_EQ(reading.exitCode, 0) << reading.output;
        EXPECT_TRUE(reading.content.is_object()) << reading.output;
        return reading.content.is_object() ? reading.content["rows"] : json::array();
    }

    static std::vector<std::string> texts(const json& row) {
        std::vector<std::string> out;
        for (const json& cell : row["cells"]) out.push_back(cell[1].get<std::string>());
        return out;
    }
    static std::vector<std::string> types(const json& row) {
        std::vector<std::string> out;
        for (const json& cell : row["cells"]) out.push_back(cell[0].get<std::string>());
        return out;
    }
};

struct FormatCase {
    GridExportFormat format;
    bool groupsMarked;  // the reader tells a group row from a data row
    bool depthShown;    // and sees the depths
};

// Each format read back by another program gives the grid's header, its groups in place and
// every text exactly as it was (only control characters dropped): no remote text became
// markup or a second line.
TEST_F(GridExportTest, EveryFormatReadsBackAsTheGrid) {
    for (const FormatCase& c :
         {FormatCase{GridExportFormat::Text, false, true}, FormatCase{GridExportFormat::Csv, false, false},
          FormatCase{GridExportFormat::Html, true, true}, FormatCase{GridExportFormat::Xml, true, true},
          FormatCase{GridExportFormat::ExcelXml, true, false}}) {
        SCOPED_TRACE(GridExportExtension(c.format));
        const json rows = readBack(c.format);
        ASSERT_EQ(rows.size(), 8u) << rows.dump();
        EXPECT_EQ(rows[0]["kind"], "header");
        EXPECT_EQ(texts(rows[0]), kHeader);
        std::size_t group = 0;
        std::size_t data = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const json& row = rows[i];
            const bool isGroup = i == 1 || i == 2 || i == 5;
            SCOPED_TRACE(row.dump());
            if (c.groupsMarked) {
                EXPECT_EQ(row["kind"], isGroup ? "group" : "data");
            }
            if (isGroup) {
                EXPECT_EQ(texts(row), std::vector<std::string>{kGroups[group]});
                if (c.depthShown) {
                    EXPECT_EQ(row["depth"], kGroupDepths[group]);
                }
                ++group;
                continue;
            }
            std::vector<std::string> expected = kShownTexts[data];
            if (c.format == GridExportFormat::ExcelXml) {
                // Typed cells: dates in ISO form with milliseconds, booleans as 1 and 0.
                if (!expected[4].empty()) expected[4] = expected[4].replace(10, 1, "T") + ".000";
                if (!expected[5].empty()) expected[5] = expected[5] == "True" ? "1" : "0";
            }
            if (c.format == GridExportFormat::Xml) {
                if (!expected[4].empty()) expected[4] = expected[4].replace(10, 1, "T") + ".000";
                if (!expected[5].empty()) expected[5] = expected[5] == "True" ? "true" : "false";
            }
            if (c.format == GridExportFormat::Csv)
                // Texts a spreadsheet would run keep an apostrophe in front; numbers stay numbers.
                for (std::string& text : expected)
                    if (!text.empty() && std::string("=+@").find(text.front()) != std::string::npos)
                        text.insert(0, "'");
            EXPECT_EQ(texts(row), expected);
            if (c.depthShown && c.format != GridExportFormat::Text) {
                EXPECT_EQ(row["depth"], kDataDepths[data]);
            }
            ++data;
        }
    }
}

TEST_F(GridExportTest, TypedFormatsKeepTheCellKinds) {
    const json xml = readBack(GridExportFormat::Xml);
    ASSERT_EQ(xml.size(), 8u);
    EXPECT_EQ(types(xml[0]),
              (std::vector<std::string>{"Text", "Text", "Integer", "Real", "DateTime", "Boolean"}));
    EXPECT_EQ(types(xml[3]),
              (std::vector<std::string>{"Text", "Text", "Integer", "Real", "DateTime", "Boolean"}));
    EXPECT_EQ(types(xml[4]),
              (std::vector<std::string>{"Text", "Text", "Integer", "Null", "Null", "Boolean"}));

    const json xls = readBack(GridExportFormat::ExcelXml);
    ASSERT_EQ(xls.size(), 8u);
    EXPECT_EQ(types(xls[3]),
              (std::vector<std::string>{"String", "String", "Number", "Number", "DateTime", "Boolean"}));
    EXPECT_EQ(types(xls[4]),
              (std::vector<std::string>{"String", "String", "Number", "Null", "Null", "Boolean"}));
    EXPECT_TRUE(xls[1]["bold"]);
    EXPECT_TRUE(xls[0]["bold"]);
    EXPECT_FALSE(xls[3]["bold"]);
}

// The workbook as openpyxl reads it: numbers as numbers, dates as dates with a date format, a
// bold header and bold groups, data rows one outline level under each group, an autofilter
// over the whole table, and no text taken for a formula.
TEST_F(GridExportTest, XlsxIsATypedWorkbook) {
    const std::string file = path("grid.xlsx");
    ExportGridToFile(hostileGrid(), GridExportFormat::Xlsx, file);
    const qs::test::GridExportReading reading = qs::test::readGridExport("xlsx", file);
    ASSERT_EQ(reading.exitCode, 0) << reading.output;
    const json& book = reading.content;
    EXPECT_EQ(book["sheet"], "Disconnected <Machines>");
    EXPECT_EQ(book["autofilter"], "A1:F8");
    const json& rows = book["rows"];
    ASSERT_EQ(rows.size(), 8u) << rows.dump();

    EXPECT_EQ(texts(rows[0]), kHeader);
    EXPECT_TRUE(rows[0]["bold"]);
    for (std::size_t i : {1u, 2u, 5u}) {
        EXPECT_TRUE(rows[i]["bold"]) << i;
        EXPECT_EQ(rows[i]["cells"].size(), 1u) << i;
    }
    EXPECT_EQ(texts(rows[1])[0], "Failed <b>&");
    std::vector<int> levels;
    for (std::size_t i = 1; i < rows.size(); ++i) levels.push_back(rows[i]["depth"].get<int>());
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 2, 0, 1, 1}));

    EXPECT_EQ(types(rows[3]), (std::vector<std::string>{"s", "s", "n", "n", "d", "b"}));
    EXPECT_EQ(texts(rows[3]), (std::vector<std::string>{"PC1", "<script>alert('x')</script>", "42", "2.5",
                                                        "2024-03-05 14:07:09|yyyy-mm-dd hh:mm:ss", "true"}));
    EXPECT_EQ(texts(rows[4])[1], "line1\nline2");  // a cell's line break is Excel's own
    EXPECT_EQ(texts(rows[4])[2], "-7");
    // A formula-looking text is a plain string: openpyxl would give "f" for a formula.
    EXPECT_EQ(types(rows[6])[1], "s");
    EXPECT_EQ(texts(rows[6])[1], "=cmd|' /C calc'!A0");
    EXPECT_EQ(texts(rows[6])[0],
              "P\xC3\x87"
              "3 \xC3\xB1 \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(types(rows[7]), (std::vector<std::string>{"s", "s", "s", "n", "Null", "b"}));
    // Beyond what a double holds exactly, a number is kept as its digits.
    EXPECT_EQ(texts(rows[7])[2], "9007199254740993");
    EXPECT_EQ(texts(rows[7])[1], "+1-");
}

// The save goes through a temporary file: a folder that is not there is told with the file's
// name, and a failed save of a workbook leaves the file that was there.
TEST_F(GridExportTest, WritesInPlaceOrTellsWhy) {
    for (const GridExportFormat format : {GridExportFormat::Html, GridExportFormat::Xlsx}) {
        const std::string missing = path("no such folder/grid.out");
        try {
            ExportGridToFile(hostileGrid(), format, missing);
            ADD_FAILURE() << "no error for " << missing;
        } catch (const GridExportError& e) {
            EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        }
    }
    const std::string kept = write("kept.xlsx", "the old workbook");
    ::chmod(kept.c_str(), 0640);
    ExportGridToFile(hostileGrid(), GridExportFormat::Xlsx, kept);
    EXPECT_EQ(read("kept.xlsx").substr(0, 2), "PK");
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path(""))) ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

TEST(GridExportFormatTest, ExtensionsNameTheirFormats) {
    struct Case {
        const char* file;
        std::optional<GridExportFormat> format;
    };
    for (const Case& c : {Case{"a.txt", GridExportFormat::Text}, Case{"a.HTML", GridExportFormat::Html},
                          Case{"a.htm", GridExportFormat::Html}, Case{"dir.v1/a.Xml", GridExportFormat::Xml},
                          Case{"a.xls", GridExportFormat::ExcelXml}, Case{"a.XLSX", GridExportFormat::Xlsx},
                          Case{"a.csv", GridExportFormat::Csv}, Case{"a.dat", std::nullopt},
                          Case{"a", std::nullopt}, Case{"dir.xls/a", std::nullopt}}) {
        EXPECT_EQ(GridExportFormatOfFile(c.file), c.format) << c.file;
    }
}

TEST(GridSnapshotTest, ColumnKindsFollowTheirCells) {
    GridSnapshot grid;
    grid.columns.resize(4);
    grid.rows = {GridRow::Group(0, "g"), GridRow::Data(1, {std::int64_t{1}, {}, std::string("x"), true}),
                 GridRow::Data(1, {std::int64_t{2}, {}, 2.0, true})};
    SettleColumnKinds(grid);
    std::vector<CellKind> kinds;
    for (const GridColumn& column : grid.columns) kinds.push_back(column.kind);
    EXPECT_EQ(kinds,
              (std::vector<CellKind>{CellKind::Integer, CellKind::Text, CellKind::Text, CellKind::Boolean}));
}

}  // namespace
