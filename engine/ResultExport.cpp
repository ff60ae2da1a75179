#include "engine/ResultExport.h"

#include <stdexcept>

#include "engine/ResultViews.h"
#include "zyn/TableFile.h"

namespace qs::engine {

namespace {

// Markup characters become references; control characters other than tab and line breaks,
// which XML does not allow at all, are dropped.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
                out += c;
        }
    }
    return out;
}

std::string textAt(const zyn::MemTable& table, std::size_t row, std::string_view name) {
    const int field = table.fieldIndex(name);
    if (field < 0) return {};
    const auto f = static_cast<std::size_t>(field);
    return zyn::FieldValueText(table.fields()[f], table.value(row, f));
}

std::string html(const zyn::MemTable& table) {
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Detailed "
        "Results</title>\n</head>\n"
        "<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
        "<tr><th>Machine</th><th>Descriptions</th></tr>\n";
    for (const ResultGroup& group : GroupResultsByStatus(table)) {
        out += "<tr><th colspan=\"2\" align=\"left\">" + escaped(group.status) + "</th></tr>\n";
        for (std::size_t row : group.rows)
            out += "<tr><td>" + escaped(textAt(table, row, "MachineName")) + "</td><td>" +
                   escaped(textAt(table, row, "Descriptions")) + "</td></tr>\n";
    }
    out += "</table>\n</body>\n</html>\n";
    return out;
}

std::string excelCell(const std::string& text) {
    return "<Cell><Data ss:Type=\"String\">" + escaped(text) + "</Data></Cell>";
}

std::string excel(const zyn::MemTable& table) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Worksheet ss:Name=\"Detailed Results\">\n<Table>\n<Row>" +
        excelCell("Status") + excelCell("Machine") + excelCell("Descriptions") + "</Row>\n";
    for (const ResultGroup& group : GroupResultsByStatus(table))
        for (std::size_t row : group.rows)
            out += "<Row>" + excelCell(group.status) + excelCell(textAt(table, row, "MachineName")) +
                   excelCell(textAt(table, row, "Descriptions")) + "</Row>\n";
    out += "</Table>\n</Worksheet>\n</Workbook>\n";
    return out;
}

std::string xml(const zyn::MemTable& table) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DetailedResults>\n";
    for (const ResultGroup& group : GroupResultsByStatus(table)) {
        out += "<Group Status=\"" + escaped(group.status) + "\">\n";
        for (std::size_t row : group.rows)
            out += "<Result><Machine>" + escaped(textAt(table, row, "MachineName")) +
                   "</Machine><Descriptions>" + escaped(textAt(table, row, "Descriptions")) +
                   "</Descriptions></Result>\n";
        out += "</Group>\n";
    }
    out += "</DetailedResults>\n";
    return out;
}

}  // namespace

const ExportFormatInfo& ExportFormatInfoOf(ExportFormat format) {
    static const ExportFormatInfo kHtml{"Export as HTML", "HTML (*.html)|*.HTML", "html"};
    static const ExportFormatInfo kExcel{"Export as EXCEL", "XLS (*.xls)|*.XLS", "xls"};
    static const ExportFormatInfo kXml{"Export as XML", "XML (*.xml)|*.XML", "xml"};
    switch (format) {
        case ExportFormat::Html:
            return kHtml;
        case ExportFormat::Excel:
            return kExcel;
        case ExportFormat::Xml:
            break;
    }
    return kXml;
}

std::string ExportDetailedResults(const zyn::MemTable& statusQueue, ExportFormat format) {
    switch (format) {
        case ExportFormat::Html:
            return html(statusQueue);
        case ExportFormat::Excel:
            return excel(statusQueue);
        case ExportFormat::Xml:
            break;
    }
    return xml(statusQueue);
}

void ExportDetailedResultsToFile(const zyn::MemTable& statusQueue, ExportFormat format,
                                 const std::string& fileName) {
    try {
        zyn::WriteFileAtomically(fileName, ExportDetailedResults(statusQueue, format));
    } catch (const zyn::TableFileError& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace qs::engine
