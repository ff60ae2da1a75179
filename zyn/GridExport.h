#pragma once
// A grid written out as a file: tab-separated text, an HTML page, an XML document, an Excel
// worksheet in XML (the ".xls" the save dialogs offer), comma-separated values and a typed
// .xlsx workbook. Every text may come from a remote computer (a machine's description, a
// step's detail), so each writer escapes it for its format: markup stays text, a spreadsheet
// never takes a cell for a formula, control characters cannot break a line or a document.
// Files are written through a temporary file beside the target and renamed over it, so a
// failed export leaves the previous file as it was.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/GridSnapshot.h"

namespace qs::zyn {

enum class GridExportFormat { Text, Html, Xml, ExcelXml, Csv, Xlsx };

// The extension a format's files get ("txt", "html", "xml", "xls", "csv", "xlsx").
const char* GridExportExtension(GridExportFormat format);
// The format of a file name's extension, without regard to case; none for another one.
std::optional<GridExportFormat> GridExportFormatOfFile(std::string_view fileName);

// The save dialog's types, as "Description|*.ext|Description|*.ext": the grids' "Save &As..."
// (text, HTML, XML, Excel worksheet) and the export dialog's "&Export Advanced" (those, CSV
// and the .xlsx workbook).
inline constexpr const char* kGridSaveAsFilter =
    "Text Document|*.txt|HTML Document|*.html|XML Document|*.xml|Microsoft Excel Worksheet|*.xls";
inline constexpr const char* kGridExportAdvancedFilter =
    "Text Document|*.txt|HTML Document|*.html|XML Document|*.xml|Microsoft Excel Worksheet|*.xls|"
    "CSV Document|*.csv|Excel Workbook|*.xlsx";

// Text: every field in double quotes (quotes inside doubled), fields separated by a tab, CRLF
// line ends; a group row is its caption alone, indented by a tab per depth.
std::string GridToText(const GridSnapshot& grid);
// HTML: one table, a header row, group rows spanning the columns; numbers aligned right.
std::string GridToHtml(const GridSnapshot& grid);
// XML: <Grid> with <Columns> and <Rows>; each group an element around its rows.
std::string GridToXml(const GridSnapshot& grid);
// Excel's XML spreadsheet: typed cells, a bold header row with an autofilter, bold group rows.
std::string GridToExcelXml(const GridSnapshot& grid);
// CSV: UTF-8 with a byte-order mark, a header row, CRLF; a group row is its caption in the first
// field. A text a spreadsheet would take for a formula gets a leading apostrophe.
std::string GridToCsv(const GridSnapshot& grid);

// The file could not be written; what() names it and says why.
class GridExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `grid` to `fileName` in `format` (the .xlsx workbook through libxlsxwriter: numbers as
// numbers, dates with a date format, a header row, an autofilter, group rows bold with their
// data rows one outline level below). Throws GridExportError.
void ExportGridToFile(const GridSnapshot& grid, GridExportFormat format, const std::string& fileName);

}  // namespace qs::zyn
