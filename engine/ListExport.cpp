/*
 * Turns list lines into comma-separated text and writes it. ListLinesToCsv builds each row through
 * appendRow, which joins the fields appendField has made safe. ExportListToCsvFile passes the
 * whole text to an atomic file write.
 */
#include "engine/ListExport.h"

#include "zyn/TableFile.h"

namespace qs::engine {

namespace {

void appendField(std::string& out, const std::string& text) {
    std::string field = text;
    // The apostrophe goes in before the quoting test, so "=a,b" first becomes "'=a,b" and is then
    // quoted as a whole.
    if (!field.empty() && (field.front() == '=' || field.front() == '+' || field.front() == '-' ||
                           field.front() == '@' || field.front() == '\t' || field.front() == '\r'))
        field.insert(field.begin(), '\'');
    // Tab is not in this set, so a field with a tab but none of these characters stays unquoted.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // Each quote is doubled: say "hi" is written as "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendRow(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        appendField(out, fields[i]);
    }
    out += "\r\n";
}

}  // namespace

std::string ListLinesToCsv(const std::vector<std::string>& titles, const std::vector<ListViewLine>& lines) {
    std::string out = "\xEF\xBB\xBF";
    appendRow(out, titles);
    // The vector is reused for every line, and each column is overwritten on each pass, so no
    // value from an earlier line carries over.
    std::vector<std::string> fields(titles.size());
    for (const ListViewLine& line : lines) {
        for (std::size_t column = 0; column < titles.size(); ++column) {
            if (column == 0)
                fields[column] = line.caption;
            else
                fields[column] =
                    column - 1 < line.subItems.size() ? line.subItems[column - 1] : std::string();
        }
        appendRow(out, fields);
    }
    return out;
}

void ExportListToCsvFile(const std::string& fileName, const std::vector<std::string>& titles,
                         const std::vector<ListViewLine>& lines) {
    try {
        zyn::WriteFileAtomically(fileName, ListLinesToCsv(titles, lines));
    } catch (const zyn::TableFileError& e) {
        // Only the file layer's errors become ListExportError; any other exception passes through
        // unchanged.
        throw ListExportError(e.what());
    }
}

}  // namespace qs::engine
