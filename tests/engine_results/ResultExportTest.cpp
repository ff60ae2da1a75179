/*
 * Tests the detailed-results export. The status queue's rows are rendered as HTML, Excel and XML
 * text, each format has its menu caption, file filter and extension, an export can be written to a
 * file, and a list view becomes a grid snapshot rendered as CSV. Each test builds a fresh
 * RunResults and compares the output with literal fragments. The helper `at` finds a fragment's
 * position, so two fragments' order can be checked with EXPECT_LT.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/ResultExport.h"
#include "engine/Results.h"
#include "support/TestDirectory.h"

using namespace qs::engine;

namespace {

// Returns the first position of `part` and records a non-fatal failure, with the whole text, when
// it is absent. In that case npos is returned, so a later EXPECT_LT on two positions still fails
// instead of aborting the loop.
std::size_t at(const std::string& text, const std::string& part) {
    const std::size_t p = text.find(part);
    EXPECT_NE(p, std::string::npos) << part << " missing in\n" << text;
    return p;
}

}  // namespace

// Each format shows the grid's order (groups ascending, machines in order) and keeps markup
// that came from a remote computer from becoming markup of the file.
TEST(ResultExportTest, FormatsFollowTheGridAndEscapeRemoteTexts) {
    // PC2 is added before PC1, so a correct export must reorder them inside the "Pinging machine"
    // group. "Failed" sorts before "Pinging machine", so the PC3 row forms the first group.
    RunResults results;
    results.AddResultRow("PC2", "Pinging machine", "Pinging PC2");
    results.AddResultRow("PC1", "Pinging machine", "Pinging PC1");
    // The tagged machine name and the description, with both quote kinds, an ampersand and the
    // control character 0x01, model text reported by a remote computer.
    results.AddResultRow("<b>PC3</b>", "Failed", "Access \"denied\" & 'gone'\x01");

    struct Case {
        ExportFormat format;
        const char* first;  // appears before `second`
        const char* second;
        const char* hostile;  // the escaped remote text
    };
    // In each case `first` and `second` must appear in that order, and `hostile` must appear as
    // written. The escapes expected are &lt;/&gt; for angle brackets, &quot; and &#39; for quotes
    // and &amp; for the ampersand. In the Html and Xml cases the closing tag follows 'gone'&#39;
    // at once, so the 0x01 byte is dropped, not escaped.
    for (const Case& c : {
             Case{ExportFormat::Html, ">Failed</th>", "padding-left:16px\">PC1</td><td>Pinging PC1</td>",
                  "&lt;b&gt;PC3&lt;/b&gt;</td><td>Access &quot;denied&quot; &amp; &#39;gone&#39;</td>"},
             Case{ExportFormat::Excel, "<Data ss:Type=\"String\">Failed</Data>",
                  "<Data ss:Type=\"String\">PC1</Data></Cell><Cell><Data ss:Type=\"String\">Pinging "
                  "PC1</Data>",
                  "<Data ss:Type=\"String\">&lt;b&gt;PC3&lt;/b&gt;</Data>"},
             Case{ExportFormat::Xml, "<Group Caption=\"Failed\">",
                  "<Cell Kind=\"Text\">PC1</Cell><Cell Kind=\"Text\">Pinging PC1</Cell>",
                  "<Cell Kind=\"Text\">Access &quot;denied&quot; &amp; &#39;gone&#39;</Cell>"},
         }) {
        // The format's caption labels any failure, so a broken case can be told apart from the
        // other two.
        SCOPED_TRACE(ExportFormatInfoOf(c.format).caption);
        const std::string out = ExportDetailedResults(results.statusQueue(), c.format);
        EXPECT_LT(at(out, c.first), at(out, c.second));
        at(out, c.hostile);
        // PC1 before ">PC2<" shows rows are ordered by machine within a group, not by arrival.
        EXPECT_LT(at(out, "PC1"), at(out, ">PC2<"));
        // Neither the raw tag nor the control byte may survive in any format.
        EXPECT_EQ(out.find("<b>"), std::string::npos);
        EXPECT_EQ(out.find('\x01'), std::string::npos);
    }
}

TEST(ResultExportTest, MenuTextsFiltersAndExtensions) {
    struct Case {
        ExportFormat format;
        std::string caption, filter, extension;
    };
    for (const Case& c : {Case{ExportFormat::Html, "Export as HTML", "HTML (*.html)|*.HTML", "html"},
                          Case{ExportFormat::Excel, "Export as EXCEL", "XLS (*.xls)|*.XLS", "xls"},
                          Case{ExportFormat::Xml, "Export as XML", "XML (*.xml)|*.XML", "xml"}}) {
        const ExportFormatInfo& info = ExportFormatInfoOf(c.format);
        EXPECT_EQ(info.caption, c.caption);
        EXPECT_EQ(info.filter, c.filter);
        EXPECT_EQ(info.extension, c.extension);
    }
}

TEST(ResultExportTest, WritesTheFileAndTellsAFolderThatIsNotThere) {
    const auto dir = qs::test::freshTestDirectory("result_export");
    RunResults results;
    results.AddResultRow("PC1", "OK", "Done");
    const std::string file = (dir / "results.html").string();
    ExportDetailedResultsToFile(results.statusQueue(), qs::zyn::GridExportFormat::Html, file);
    // Read in binary mode so line endings are not translated and the bytes can be compared exactly
    // with the in-memory export.
    std::ifstream in(file, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, ExportDetailedResults(results.statusQueue(), ExportFormat::Html));
    // A path inside a folder that does not exist raises GridExportError instead of failing
    // silently.
    EXPECT_THROW(ExportDetailedResultsToFile(results.statusQueue(), GridFormatOf(ExportFormat::Xml),
                                             (dir / "missing" / "results.xml").string()),
                 qs::zyn::GridExportError);
}

// The lists export one row per line under their titles; a line with fewer sub-items than
// columns leaves the rest empty, and extra ones are not shown.
TEST(ResultExportTest, ListsExportLineByLine) {
    ListViewModel list;
    list.addLine(ListViewLine::Of("WORK", "PC1", "Failed to ping machine", 1));
    // A line with no sub-items still yields two empty cells ("HOME,,"). The "extra" sub-item on
    // the next line is beyond the three titles and is dropped.
    list.addLine({"HOME", {}, 0});
    list.addLine({"LAB", {"PC3", "text", "extra"}, 0});
    const qs::zyn::GridSnapshot grid =
        ResultListSnapshot(list, {"Domain", "Computer", "Status"}, "Multi Tasking");
    // The CSV text starts with the UTF-8 byte order mark and ends every row, the title row too,
    // with CRLF. The "Multi Tasking" argument appears nowhere in this output.
    EXPECT_EQ(qs::zyn::GridToCsv(grid),
              "\xEF\xBB\xBF"
              "Domain,Computer,Status\r\n"
              "WORK,PC1,Failed to ping machine\r\n"
              "HOME,,\r\n"
              "LAB,PC3,text\r\n");
}
