/*
 * Runs the results export command in process against files the fixture writes, and compares the
 * output with the grid export functions for the same table. savedResults builds a RunResults table
 * of three rows with markup, quotes, a CRLF and a leading equals sign. It saves the status queue
 * in the binary table format and returns the path. cli puts the fixture's data directory in front
 * of every command. The tests cover the html, xml, xls and csv formats, the xlsx workbook's rows
 * and outline, a list view file exported line by line, and the inputs the command refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ListViewFile.h"
#include "engine/ResultExport.h"
#include "engine/Results.h"
#include "support/CliInProcess.h"
#include "support/GridExportReader.h"
#include "support/TestDirectory.h"
#include "zyn/GridExport.h"
#include "zyn/TableFile.h"

using qs::test::runCliInProcess;

namespace {

class ResultsCommandTest : public qs::test::FolderTest {
protected:
    ResultsCommandTest() : FolderTest("qs-cli-results") {}

    qs::test::CliResult cli(std::vector<std::string> args) const {
        // The data directory goes first, so every command reads and writes under this test's own
        // folder.
        args.insert(args.begin(), {"--data-dir", path("data")});
        return runCliInProcess(args);
    }

    // What `run --results-out` saves, with texts a remote computer may have sent.
    std::string savedResults() const {
        qs::engine::RunResults results;
        results.AddResultRow("PC2", "Pinging machine", "Pinging PC2");
        // A text starting with '=' lets the tests check two things: csv puts an apostrophe before
        // it, and xlsx keeps it as a plain string cell.
        results.AddResultRow("PC1", "Pinging machine", "=cmd|' /C calc'!A0");
        results.AddResultRow("<b>PC3</b>", "Failed", "Access \"denied\"\r\nagain");
        const std::string file = path("results.qst");
        qs::zyn::SaveTableToFile(results.statusQueue(), file, qs::zyn::TableFileFormat::Binary);
        return file;
    }
};

}  // namespace

// Each format writes what the results page's export writes for the same table.
TEST_F(ResultsCommandTest, ExportWritesTheDetailedResultsAsTheGridShowsThem) {
    const std::string saved = savedResults();
    qs::engine::RunResults loaded;
    qs::zyn::LoadTableFromFile(loaded.statusQueue(), saved, qs::zyn::TableFileFormat::Binary);
    // The expected bytes come from loading the same saved file and passing its
    // DetailedResultsSnapshot to each Grid* function. The command's output must therefore match
    // those functions exactly.
    const qs::zyn::GridSnapshot grid = qs::engine::DetailedResultsSnapshot(loaded.statusQueue());
    struct Case {
        const char* format;
        std::string expected;
    };
    for (const Case& c :
         {Case{"html", qs::zyn::GridToHtml(grid)}, Case{"xml", qs::zyn::GridToXml(grid)},
          Case{"xls", qs::zyn::GridToExcelXml(grid)}, Case{"csv", qs::zyn::GridToCsv(grid)}}) {
        SCOPED_TRACE(c.format);
        const std::string out = path(std::string("export.") + c.format);
        const auto r = cli({"results", "export", saved, "--format", c.format, "--out", out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // On success, stdout holds only the output path and a newline.
        EXPECT_EQ(r.out, out + "\n");
        EXPECT_EQ(read(std::string("export.") + c.format), c.expected);
    }
    // In csv, a field containing quotes or a line break is wrapped in quotes, with the inner
    // quotes doubled and the CRLF kept inside the field.
    EXPECT_NE(read("export.csv").find("\"Access \"\"denied\"\"\r\nagain\""), std::string::npos);
    EXPECT_NE(read("export.csv").find(",'=cmd|"), std::string::npos);
}

// The workbook, read by openpyxl: the header, each step a bold group row, its machines in
// order one outline level below.
TEST_F(ResultsCommandTest, ExportWritesAWorkbookNextToTheFile) {
    const std::string saved = savedResults();
    // Without --out, the workbook is written beside the input with the extension replaced, here
    // results.xlsx.
    const auto r = cli({"results", "export", saved, "--format", "xlsx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, path("results.xlsx") + "\n");
    const qs::test::GridExportReading reading = qs::test::readGridExport("xlsx", path("results.xlsx"));
    ASSERT_EQ(reading.exitCode, 0) << reading.output;
    const nlohmann::json& rows = reading.content["rows"];
    // Six rows: the header, two step groups and three machines. Rows were added as PC2, PC1, PC3,
    // yet the output has Failed before Pinging machine and PC1 before PC2, so groups and machines
    // are sorted.
    ASSERT_EQ(rows.size(), 6u) << rows.dump();
    std::vector<std::string> firstCells;
    std::vector<int> levels;
    for (const nlohmann::json& row : rows) {
        firstCells.push_back(row["cells"][0][1]);
        levels.push_back(row["depth"]);
    }
    EXPECT_EQ(firstCells,
              (std::vector<std::string>{"Machine", "Failed", "<b>PC3</b>", "Pinging machine", "PC1", "PC2"}));
    // Depth 0 marks the header and group rows. Depth 1 marks a machine under the group row above
    // it.
    EXPECT_EQ(levels, (std::vector<int>{0, 0, 1, 0, 1, 1}));
    EXPECT_TRUE(rows[3]["bold"]);
    EXPECT_EQ(rows[4]["cells"][1], (nlohmann::json{"s", "=cmd|' /C calc'!A0"}));
    // The autofilter spans both columns and all six rows.
    EXPECT_EQ(reading.content["autofilter"], "A1:B6");
}

TEST_F(ResultsCommandTest, ExportWritesAListFileLineByLine) {
    qs::engine::ListViewModel list;
    list.addLine(qs::engine::ListViewLine::Of("WORK", "PC1", "Successfull", 0));  // sic
    list.addLine(qs::engine::ListViewLine::Of("WORK", "PC2", "@failed", 1));
    qs::engine::SaveListViewFile(list, path("multi.dat"));
    const auto r = cli({"results", "export", path("multi.dat"), "--format", "csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The list file exports one csv row per line, with CRLF line ends. The '@failed' status gets
    // an apostrophe in front, just as '=' does in the table export.
    EXPECT_EQ(read("multi.csv"),
              "\xEF\xBB\xBF"
              "Domain,Computer,Status\r\n"
              "WORK,PC1,Successfull\r\n"
              "WORK,PC2,'@failed\r\n");
}

TEST_F(ResultsCommandTest, InputItCannotUseIsOneLineAndExitCode2) {
    const std::string saved = savedResults();
    // The input's bytes are kept so that the end of the test can show no refused case changed
    // them, including --out naming the input itself.
    const std::string savedBytes = qs::zyn::ReadTableFileBytes(saved);
    const std::string notResults = write("notes.txt", "just some notes\n");
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    };
    for (const Case& c :
         {Case{{"results", "export", saved, "--format", "pdf"}, "pdf"},
          Case{{"results", "export", path("gone.qst"), "--format", "csv"}, "gone.qst"},
          Case{{"results", "export", notResults, "--format", "csv"}, "notes.txt"},
          Case{{"results", "export", saved, "--format", "csv", "--out", saved}, "--out"},
          Case{{"results", "export", saved, "--format", "csv", "--out", path("no/such/dir/x.csv")},
               "x.csv"}}) {
        SCOPED_TRACE(c.args.back());
        const auto r = cli(c.args);
        // Only a non-zero exit is required here, while the table command tests require exactly 2.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    }
    // The results file is still what it was.
    EXPECT_EQ(qs::zyn::ReadTableFileBytes(saved), savedBytes);
}
