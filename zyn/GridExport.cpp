/*
 * Turns a GridSnapshot into one of six file formats and writes it. Text, HTML, XML, Excel's XML
 * spreadsheet and CSV are each built as one string by a GridTo* function and handed to
 * WriteFileAtomically. The .xlsx workbook is streamed by XlsxWriter into the temporary path that
 * WriteFileAtomicallyWith supplies. Every text first passes cleanText, then the escape its format
 * needs: markup, appendQuoted, appendCsvField or xlsxText. Group rows carry only a caption and a
 * depth, and each format shows them its own way. A failed write becomes a GridExportError through
 * throwOnFailure.
 */
#include "zyn/GridExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/formats/TextEncoding.h"
#include "platform/host/AtomicFile.h"

namespace qs::zyn {

namespace {

// ---- texts --------------------------------------------------------------------------------

// Valid UTF-8 without the control characters no format can hold (tab and line breaks stay):
// a remote text must not end a document early or make it unreadable.
std::string cleanText(std::string_view text) {
    std::string out = platform::sanitizeUtf8(text);
    // Runs after sanitizeUtf8, so only single-byte control codes need removing; CR is kept here,
    // and each format then decides how to write it.
    std::erase_if(out, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F;
    });
    return out;
}

// ISO 8601, which every reader of these files parses and no locale misreads.
std::string isoDateTime(const GridDateTime& t, char separator, bool milliseconds) {
    char text[40];
    // With ' ' as separator the shape is "YYYY-MM-DD hh:mm:ss"; with 'T' and milliseconds it
    // becomes "YYYY-MM-DDThh:mm:ss.mmm", the form an XML date cell takes.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", t.year, t.month, t.day, separator,
                  t.hour, t.minute, t.second);
    std::string out = text;
    if (milliseconds) {
        std::snprintf(text, sizeof text, ".%03d", t.millisecond);
        out += text;
    }
    return out;
}

std::string realText(double value) {
    char text[40];
    // Fifteen significant digits, so 0.1 prints as "0.1" rather than its binary tail, and 1e20 as
    // "1e+20". Infinity and NaN print as words, which is why isNumber excludes them.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Decides which cells the typed formats write as numbers. Every integer counts, but a real counts
// only when finite, so NaN or infinity falls back to a string cell and is not right-aligned in
// HTML.
bool isNumber(const GridValue& value) {
    return KindOf(value) == CellKind::Integer ||
           (KindOf(value) == CellKind::Real && std::isfinite(std::get<double>(value)));
}

// The cell as the text formats write it: numbers in C notation, dates in ISO form.
std::string cellText(const GridValue& value) {
    // Null becomes an empty field and a Boolean becomes "True"/"False". The final return covers a
    // kind outside the enumeration.
    switch (KindOf(value)) {
        case CellKind::Null:
            return {};
        case CellKind::Text:
            return cleanText(std::get<std::string>(value));
        case CellKind::Integer:
            return std::to_string(std::get<std::int64_t>(value));
        case CellKind::Real:
            return realText(std::get<double>(value));
        case CellKind::DateTime:
            return isoDateTime(std::get<GridDateTime>(value), ' ', false);
        case CellKind::Boolean:
            return std::get<bool>(value) ? "True" : "False";
    }
    return {};
}

// Supplies the Kind attribute of the XML output. An unknown kind is reported as "Text".
const char* kindName(CellKind kind) {
    switch (kind) {
        case CellKind::Null:
            return "Null";
        case CellKind::Text:
            return "Text";
        case CellKind::Integer:
            return "Integer";
        case CellKind::Real:
            return "Real";
        case CellKind::DateTime:
            return "DateTime";
        case CellKind::Boolean:
            return "Boolean";
    }
    return "Text";
}

// Markup characters and line breaks become references, so neither a tag nor an attribute can
// be made of a remote text, and a parser gives back its line breaks exactly.
std::string markup(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // The text is cleaned first, so no control character other than tab, CR and LF can reach the
    // loop. Writing those three as character references keeps them intact inside attribute values,
    // where an XML parser would otherwise turn a raw line break into a space.
    for (const char c : cleanText(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A text cell a spreadsheet would evaluate (=, +, -, @, or a leading tab or CR that hides one)
// keeps a leading apostrophe: the cell shows the text and runs nothing.
bool looksLikeFormula(std::string_view text) {
    // Only the first character counts: "=SUM(A1)" becomes "'=SUM(A1)", and a text "-5" is prefixed
    // too. Only appendCsvField uses this check.
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// ---- text ---------------------------------------------------------------------------------

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        // Each quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// ---- CSV ----------------------------------------------------------------------------------

void appendCsvField(std::string& out, std::string field, bool text) {
    // The apostrophe goes in before the quoting test, so a prefixed field that also holds a comma
    // is quoted with the apostrophe inside. Non-text cells pass text=false, so a negative number
    // keeps its plain form.
    if (text && looksLikeFormula(field)) field.insert(field.begin(), '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    appendQuoted(out, field);
}

// ---- Excel's XML spreadsheet --------------------------------------------------------------

void appendExcelCell(std::string& out, const GridValue& value) {
    switch (KindOf(value)) {
        case CellKind::Null:
            out += "<Cell/>";
            return;
        case CellKind::Integer:
        case CellKind::Real:
            // A non-finite real breaks out of the switch and is written as a String cell holding
            // its text.
            if (isNumber(value)) {
                out += "<Cell><Data ss:Type=\"Number\">" + cellText(value) + "</Data></Cell>";
                return;
            }
            break;
        case CellKind::DateTime:
            // The 'T' separator and milliseconds give the ISO form that ss:Type="DateTime" reads.
            // The Date style supplies the visible format.
            out += "<Cell ss:StyleID=\"Date\"><Data ss:Type=\"DateTime\">" +
                   isoDateTime(std::get<GridDateTime>(value), 'T', true) + "</Data></Cell>";
            return;
        case CellKind::Boolean:
            out += std::string("<Cell><Data ss:Type=\"Boolean\">") + (std::get<bool>(value) ? "1" : "0") +
                   "</Data></Cell>";
            return;
        case CellKind::Text:
            break;
    }
    out += "<Cell><Data ss:Type=\"String\">" + markup(cellText(value)) + "</Data></Cell>";
}

// ---- .xlsx ----------------------------------------------------------------------------------

// A sheet name: at most 31 characters, none of []:*?/\ (Excel refuses the workbook otherwise).
std::string sheetName(const std::string& title) {
    std::string name;
    for (const char c : cleanText(title)) {
        // Tab and line breaks are dropped as well, since cleanText leaves them in.
        if (std::string_view("[]:*?/\\\r\n\t").find(c) != std::string_view::npos) continue;
        name += c;
    }
    if (name.size() > 31) {
        // The limit is counted in bytes, so a name with multi-byte characters ends up shorter than
        // 31 characters.
        name.resize(31);
        // Never half a character.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        // After trailing continuation bytes are popped, the lead byte goes too. The cut therefore
        // stops before the last multi-byte character, whether or not it was whole.
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    while (!name.empty() && name.front() == '\'') name.erase(name.begin());
    while (!name.empty() && name.back() == '\'') name.pop_back();
    // A title that empties completely (blank, or only forbidden characters) still gives the
    // workbook a valid name.
    return name.empty() ? std::string("Sheet1") : name;
}

// A cell holds at most 32,767 characters; a longer text is cut at a character boundary. A line
// break in a cell is a bare LF (as Excel writes one); a CR would reach readers as "_x000D_".
std::string xlsxText(const std::string& text) {
    std::string out;
    const std::string clean = cleanText(text);
    out.reserve(clean.size());
    // CR LF collapses to LF and a lone CR becomes LF: "a\r\nb\rc" becomes "a\nb\nc".
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i] != '\r')
            out += clean[i];
        else if (i + 1 >= clean.size() || clean[i + 1] != '\n')
            out += '\n';
    }
    constexpr std::size_t kLimit = 32767;
    if (out.size() <= kLimit) return out;
    // The cut follows the same byte rule as sheetName, so the limit is 32,767 bytes and the last
    // multi-byte character is dropped along with it.
    out.resize(kLimit);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    return out;
}

// Used once per export. It holds a reference to the grid, which must outlive it, and owns the
// libxlsxwriter workbook until write() closes it.
class XlsxWriter {
public:
    XlsxWriter(const GridSnapshot& grid, const std::string& file) : grid_(grid) {
        lxw_workbook_options options{};
        // Rows go out as they are written: a large grid never sits in memory twice.
        options.constant_memory = LXW_TRUE;
        // A null directory leaves libxlsxwriter to use its default place for temporary files.
        options.tmpdir = nullptr;
        // May return null. write() then reports an I/O error instead of dereferencing it.
        workbook_ = workbook_new_opt(file.c_str(), &options);
    }
    ~XlsxWriter() {
        // Only after a failure before close: the workbook's own memory and temporary files.
        if (workbook_) lxw_workbook_free(workbook_);
    }
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    std::error_code write() {
        if (!workbook_) return std::make_error_code(std::errc::io_error);
        // In constant-memory mode libxlsxwriter takes rows in increasing order only, so the header
        // (row 0) is written before the data rows, and each row's options are set before its
        // cells.
        sheet_ = workbook_add_worksheet(workbook_, sheetName(grid_.title).c_str());
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        date_ = workbook_add_format(workbook_);
        format_set_num_format(date_, "yyyy-mm-dd hh:mm:ss");
        if (!sheet_ || !bold_ || !date_) return std::make_error_code(std::errc::not_enough_memory);
        setColumnWidths();
        writeHeader();
        lxw_row_t row = 1;
        for (const GridRow& gridRow : grid_.rows) writeRow(row++, gridRow);
        if (!grid_.columns.empty()) {
            // The filter covers row 0 through the last written row, and never fewer than two rows.
            // With three data rows, row ends at 4 and the range is rows 0 to 3. With none, it is
            // rows 0 to 1.
            worksheet_autofilter(sheet_, 0, 0, std::max<lxw_row_t>(row - 1, 1),
                                 static_cast<lxw_col_t>(grid_.columns.size() - 1));
            // Freezing below row 0 keeps the header in view while scrolling.
            worksheet_freeze_panes(sheet_, 1, 0);
        }
        // The pointer is cleared before closing because workbook_close frees the workbook whether
        // or not it succeeds. The destructor must then not free it a second time.
        lxw_workbook* workbook = std::exchange(workbook_, nullptr);
        const lxw_error closed = workbook_close(workbook);
        if (closed != LXW_NO_ERROR) return std::make_error_code(std::errc::io_error);
        return {};
    }

private:
    void setColumnWidths() {
        for (std::size_t column = 0; column < grid_.columns.size(); ++column) {
            const GridColumn& c = grid_.columns[column];
            // The width follows the caption's byte length plus 4, kept within 12 to 60: "Name"
            // gets 12 and a 70-byte caption gets 60.
            double width = std::clamp<double>(static_cast<double>(c.caption.size()) + 4, 12, 60);
            // Twenty fits the 19 characters of the "yyyy-mm-dd hh:mm:ss" format.
            if (c.kind == CellKind::DateTime) width = std::max(width, 20.0);
            const auto at = static_cast<lxw_col_t>(column);
            worksheet_set_column(sheet_, at, at, width, nullptr);
        }
    }

    void writeHeader() {
        for (std::size_t column = 0; column < grid_.columns.size(); ++column)
            worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(column),
                                   xlsxText(grid_.columns[column].caption).c_str(), bold_);
    }

    void writeRow(lxw_row_t row, const GridRow& gridRow) {
        // Excel's outline has seven levels; deeper rows stay on the seventh.
        lxw_row_col_options outline{};
        // A negative depth is treated as level 0.
        outline.level = static_cast<uint8_t>(std::clamp(gridRow.depth, 0, 7));
        // A group row gets the bold format for the whole row and its caption in column 0. Its
        // cells, if any, are not written.
        if (gridRow.group) {
            worksheet_set_row_opt(sheet_, row, LXW_DEF_ROW_HEIGHT, bold_, &outline);
            worksheet_write_string(sheet_, row, 0, xlsxText(gridRow.caption).c_str(), bold_);
            return;
        }
        // A data row at level 0 needs no row options, so none are set.
        if (outline.level > 0) worksheet_set_row_opt(sheet_, row, LXW_DEF_ROW_HEIGHT, nullptr, &outline);
        for (std::size_t column = 0; column < gridRow.cells.size(); ++column)
            writeCell(row, static_cast<lxw_col_t>(column), gridRow.cells[column]);
    }

    void writeCell(lxw_row_t row, lxw_col_t column, const GridValue& value) {
        switch (KindOf(value)) {
            case CellKind::Null:
                return;
            case CellKind::Integer:
                // Beyond 2^53 a double is no longer exact: such a number is written as its text.
                if (const std::int64_t n = std::get<std::int64_t>(value);
                    n > -(1LL << 53) && n < (1LL << 53)) {
                    worksheet_write_number(sheet_, row, column, static_cast<double>(n), nullptr);
                    return;
                }
                break;
            case CellKind::Real:
                if (isNumber(value)) {
                    worksheet_write_number(sheet_, row, column, std::get<double>(value), nullptr);
                    return;
                }
                break;
            case CellKind::DateTime:
                // Only years 1900 to 9999 go out as dates. Others fall through to a string cell in
                // the "YYYY-MM-DD hh:mm:ss" text form.
                if (const GridDateTime& t = std::get<GridDateTime>(value); t.year >= 1900 && t.year <= 9999) {
                    lxw_datetime moment{t.year, t.month,  t.day,
                                        t.hour, t.minute, t.second + t.millisecond / 1000.0};
                    worksheet_write_datetime(sheet_, row, column, &moment, date_);
                    return;
                }
                break;
            case CellKind::Boolean:
                worksheet_write_boolean(sheet_, row, column, std::get<bool>(value) ? 1 : 0, nullptr);
                return;
            case CellKind::Text:
                break;
        }
        // Written as a string, never as a formula, whatever it starts with.
        worksheet_write_string(sheet_, row, column, xlsxText(cellText(value)).c_str(), nullptr);
    }

    const GridSnapshot& grid_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* date_ = nullptr;
};

void throwOnFailure(const std::string& fileName, const std::error_code& error) {
    // The message names the file and carries the system's reason, for example "out.csv: Cannot
    // write file: " followed by the error text.
    if (error) throw GridExportError(fileName + ": Cannot write file: " + error.message());
}

}  // namespace

const char* GridExportExtension(GridExportFormat format) {
    switch (format) {
        case GridExportFormat::Text:
            return "txt";
        case GridExportFormat::Html:
            return "html";
        case GridExportFormat::Xml:
            return "xml";
        case GridExportFormat::ExcelXml:
            return "xls";
        case GridExportFormat::Csv:
            return "csv";
        case GridExportFormat::Xlsx:
            return "xlsx";
    }
    // Reached only for a value outside the enumeration.
    return "txt";
}

std::optional<GridExportFormat> GridExportFormatOfFile(std::string_view fileName) {
    // extension() includes the dot and is empty for a name such as ".csv" that has only a leading
    // dot, so such a name gets no format.
    std::string extension = std::filesystem::path(std::string(fileName)).extension().string();
    if (extension.empty()) return std::nullopt;
    // Strips the dot. A name ending in "." is left with an empty string, which matches nothing.
    extension.erase(extension.begin());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "htm" is the one alias: "REPORT.HTM" and "report.html" both map to Html.
    if (extension == "htm") return GridExportFormat::Html;
    for (const GridExportFormat format :
         {GridExportFormat::Text, GridExportFormat::Html, GridExportFormat::Xml, GridExportFormat::ExcelXml,
          GridExportFormat::Csv, GridExportFormat::Xlsx})
        if (extension == GridExportExtension(format)) return format;
    return std::nullopt;
}

std::string GridToText(const GridSnapshot& grid) {
    std::string out;
    auto appendLine = [&out](const std::vector<std::string>& fields, int indent) {
        // Only group rows pass a depth. A negative depth indents nothing.
        out.append(static_cast<std::size_t>(std::max(indent, 0)), '\t');
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += '\t';
            // Every field is quoted, even an empty one (""), so a tab inside a field never splits
            // it.
            appendQuoted(out, fields[i]);
        }
        out += "\r\n";
    };
    std::vector<std::string> fields;
    // Captions are cleaned here; cellText cleans cell texts itself.
    for (const GridColumn& column : grid.columns) fields.push_back(cleanText(column.caption));
    appendLine(fields, 0);
    for (const GridRow& row : grid.rows) {
        if (row.group) {
            appendLine({cleanText(row.caption)}, row.depth);
            continue;
        }
        fields.clear();
        for (const GridValue& value : row.cells) fields.push_back(cellText(value));
        appendLine(fields, 0);
    }
    return out;
}

std::string GridToHtml(const GridSnapshot& grid) {
    std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      markup(grid.title) + "</title>\n</head>\n<body>\n";
    // The page title is always present, even if empty. The visible heading appears only when there
    // is a title.
    if (!grid.title.empty()) out += "<h3>" + markup(grid.title) + "</h3>\n";
    out += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<thead>\n<tr>";
    for (const GridColumn& column : grid.columns)
        out += "<th align=\"left\">" + markup(column.caption) + "</th>";
    out += "</tr>\n</thead>\n<tbody>\n";
    // Never below 1, so colspan stays valid when the grid has no columns.
    const std::string span = std::to_string(std::max<std::size_t>(grid.columns.size(), 1));
    for (const GridRow& row : grid.rows) {
        if (row.group) {
            out += "<tr class=\"group\"><th colspan=\"" + span +
                   "\" align=\"left\" style=\"padding-left:" + std::to_string(row.depth * 16) + "px\">" +
                   markup(row.caption) + "</th></tr>\n";
            continue;
        }
        out += "<tr>";
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
            const GridValue& value = row.cells[column];
            // The first cell stands under its groups, one step in per group.
            const int indent = column == 0 ? row.depth * 16 : 0;
            out += isNumber(value) ? "<td align=\"right\"" : "<td";
            if (indent > 0) out += " style=\"padding-left:" + std::to_string(indent) + "px\"";
            out += ">" + markup(cellText(value)) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    return out;
}

std::string GridToXml(const GridSnapshot& grid) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Grid Title=\"" + markup(grid.title) + "\">\n";
    out += "<Columns>\n";
    for (const GridColumn& column : grid.columns)
        out += std::string("<Column Caption=\"") + markup(column.caption) + "\" Kind=\"" +
               kindName(column.kind) + "\"/>\n";
    out += "</Columns>\n<Rows>\n";
    std::vector<int> open;  // depths of the groups not yet closed
    // Closes every open group at the given depth or deeper, innermost first. This is how a sibling
    // or a shallower row ends the groups before it.
    auto closeGroupsFrom = [&](int depth) {
        while (!open.empty() && open.back() >= depth) {
            out += "</Group>\n";
            open.pop_back();
        }
    };
    for (const GridRow& row : grid.rows) {
        if (row.group) {
            // With groups A (depth 0) and B (depth 1) open, a new group at depth 1 closes B and
            // opens inside A.
            closeGroupsFrom(row.depth);
            out += "<Group Caption=\"" + markup(row.caption) + "\">\n";
            open.push_back(row.depth);
            continue;
        }
        // A data row at depth d leaves groups shallower than d open, so it lands inside them.
        closeGroupsFrom(row.depth);
        out += "<Row>";
        for (const GridValue& value : row.cells) {
            const CellKind kind = KindOf(value);
            if (kind == CellKind::Null) {
                out += "<Cell Kind=\"Null\"/>";
                continue;
            }
            // Unlike cellText, dates keep 'T' and milliseconds and Booleans are lowercase
            // "true"/"false".
            const std::string text = kind == CellKind::DateTime
                                         ? isoDateTime(std::get<GridDateTime>(value), 'T', true)
                                     : kind == CellKind::Boolean ? (std::get<bool>(value) ? "true" : "false")
                                                                 : cellText(value);
            out += std::string("<Cell Kind=\"") + kindName(kind) + "\">" + markup(text) + "</Cell>";
        }
        out += "</Row>\n";
    }
    // Closes every group still open at the end, from any depth of zero or more.
    closeGroupsFrom(0);
    out += "</Rows>\n</Grid>\n";
    return out;
}

std::string GridToExcelXml(const GridSnapshot& grid) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Styles>\n<Style ss:ID=\"Bold\"><Font ss:Bold=\"1\"/></Style>\n"
        "<Style ss:ID=\"Date\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\\ hh:mm:ss\"/></Style>\n</Styles>\n"
        "<Worksheet ss:Name=\"" +
        markup(sheetName(grid.title)) + "\">\n<Table>\n<Row ss:StyleID=\"Bold\">";
    for (const GridColumn& column : grid.columns)
        out += "<Cell><Data ss:Type=\"String\">" + markup(column.caption) + "</Data></Cell>";
    out += "</Row>\n";
    for (const GridRow& row : grid.rows) {
        // A group row is the bold caption in one cell, with no outline level (unlike the .xlsx
        // workbook).
        if (row.group) {
            out += "<Row ss:StyleID=\"Bold\"><Cell><Data ss:Type=\"String\">" + markup(row.caption) +
                   "</Data></Cell></Row>\n";
            continue;
        }
        out += "<Row>";
        for (const GridValue& value : row.cells) appendExcelCell(out, value);
        out += "</Row>\n";
    }
    out += "</Table>\n";
    if (!grid.columns.empty())
        out += "<AutoFilter x:Range=\"R1C1:R" +
               std::to_string(std::max<std::size_t>(grid.rows.size() + 1, 2)) + "C" +
               std::to_string(grid.columns.size()) +
               "\" xmlns=\"urn:schemas-microsoft-com:office:excel\"/>\n";
    out += "</Worksheet>\n</Workbook>\n";
    return out;
}

std::string GridToCsv(const GridSnapshot& grid) {
    // The UTF-8 byte-order mark, which lets spreadsheet programs recognise the encoding.
    std::string out = "\xEF\xBB\xBF";
    auto endLine = [&out] { out += "\r\n"; };
    for (std::size_t column = 0; column < grid.columns.size(); ++column) {
        if (column > 0) out += ',';
        // Captions count as text, so a caption starting with "=" gets the apostrophe too.
        appendCsvField(out, cleanText(grid.columns[column].caption), true);
    }
    endLine();
    for (const GridRow& row : grid.rows) {
        if (row.group) {
            // A group row is a single field. No further commas follow it, so the line is shorter
            // than a data row.
            appendCsvField(out, cleanText(row.caption), true);
        } else {
            for (std::size_t column = 0; column < row.cells.size(); ++column) {
                if (column > 0) out += ',';
                // Only text cells get the formula guard, so numbers and dates keep their plain
                // form.
                appendCsvField(out, cellText(row.cells[column]), KindOf(row.cells[column]) == CellKind::Text);
            }
        }
        endLine();
    }
    return out;
}

void ExportGridToFile(const GridSnapshot& grid, GridExportFormat format, const std::string& fileName) {
    if (format == GridExportFormat::Xlsx) {
        // The workbook is streamed into the temporary path, and write()'s error code goes back to
        // WriteFileAtomicallyWith. The XlsxWriter is destroyed as soon as write() returns.
        throwOnFailure(fileName, platform::host::WriteFileAtomicallyWith(
                                     fileName, [&grid](const std::filesystem::path& temporary) {
                                         return XlsxWriter(grid, temporary.string()).write();
                                     }));
        return;
    }
    std::string bytes;
    switch (format) {
        case GridExportFormat::Text:
            bytes = GridToText(grid);
            break;
        case GridExportFormat::Html:
            bytes = GridToHtml(grid);
            break;
        case GridExportFormat::Xml:
            bytes = GridToXml(grid);
            break;
        case GridExportFormat::ExcelXml:
            bytes = GridToExcelXml(grid);
            break;
        case GridExportFormat::Csv:
        case GridExportFormat::Xlsx:
            bytes = GridToCsv(grid);
            break;
    }
    throwOnFailure(fileName, platform::host::WriteFileAtomically(fileName, bytes));
}

}  // namespace qs::zyn
