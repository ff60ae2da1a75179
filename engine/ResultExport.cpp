/*
 * Builds grid snapshots from the detailed-results table and from a results list, and renders the
 * former as HTML, Excel XML or XML, either as text or into a file. DetailedResultsSnapshot takes
 * its groups from GroupResultsByStatus. It emits a level-0 group row per status, each followed by
 * level-1 data rows for its machines. ResultListSnapshot turns each list line into one level-0
 * row. Each mapping switch lets Xml fall through to the return after it, so a value other than
 * Html or Excel also gets the XML choice.
 */
#include "engine/ResultExport.h"

#include "engine/ResultViews.h"

namespace qs::engine {

namespace {

// An empty text shows as an empty cell, as the grid reads it.
zyn::GridValue textCell(std::string text) {
    // The empty GridValue is returned instead of an empty string.
    if (text.empty()) return {};
    return text;
}

std::string textAt(const zyn::MemTable& table, std::size_t row, std::string_view name) {
    const int field = table.fieldIndex(name);
    // A missing column gives empty text rather than an error, so every cell of that column comes
    // out empty.
    if (field < 0) return {};
    const auto f = static_cast<std::size_t>(field);
    return zyn::FieldValueText(table.fields()[f], table.value(row, f));
}

}  // namespace

const ExportFormatInfo& ExportFormatInfoOf(ExportFormat format) {
    // These are function-local statics, so the returned reference stays valid after the call.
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

zyn::GridExportFormat GridFormatOf(ExportFormat format) {
    switch (format) {
        case ExportFormat::Html:
            return zyn::GridExportFormat::Html;
        case ExportFormat::Excel:
            return zyn::GridExportFormat::ExcelXml;
        case ExportFormat::Xml:
            break;
    }
    return zyn::GridExportFormat::Xml;
}

zyn::GridSnapshot DetailedResultsSnapshot(const zyn::MemTable& statusQueue) {
    zyn::GridSnapshot grid;
    grid.title = kDetailedResultsTitle;
    grid.columns = {{"Machine", zyn::CellKind::Text}, {"Descriptions", zyn::CellKind::Text}};
    for (const ResultGroup& group : GroupResultsByStatus(statusQueue)) {
        // The group row carries the status spelling that GroupResultsByStatus kept for the group.
        grid.rows.push_back(zyn::GridRow::Group(0, group.status));
        for (const std::size_t row : group.rows)
            grid.rows.push_back(zyn::GridRow::Data(1, {textCell(textAt(statusQueue, row, "MachineName")),
                                                       textCell(textAt(statusQueue, row, "Descriptions"))}));
    }
    return grid;
}

zyn::GridSnapshot ResultListSnapshot(const ListViewModel& list, const std::vector<std::string>& titles,
                                     const std::string& title) {
    zyn::GridSnapshot grid;
    grid.title = title;
    for (const std::string& caption : titles) grid.columns.push_back({caption, zyn::CellKind::Text});
    grid.rows.reserve(list.lineCount());
    for (const ListViewLine& line : list.lines()) {
        std::vector<zyn::GridValue> cells;
        cells.reserve(titles.size());
        for (std::size_t column = 0; column < titles.size(); ++column)
            cells.push_back(textCell(column == 0                         ? line.caption
                                     : column - 1 < line.subItems.size() ? line.subItems[column - 1]
                                                                         : std::string()));
        grid.rows.push_back(zyn::GridRow::Data(0, std::move(cells)));
    }
    return grid;
}

std::string ExportDetailedResults(const zyn::MemTable& statusQueue, ExportFormat format) {
    const zyn::GridSnapshot grid = DetailedResultsSnapshot(statusQueue);
    switch (format) {
        case ExportFormat::Html:
            return zyn::GridToHtml(grid);
        case ExportFormat::Excel:
            return zyn::GridToExcelXml(grid);
        case ExportFormat::Xml:
            break;
    }
    return zyn::GridToXml(grid);
}

void ExportDetailedResultsToFile(const zyn::MemTable& statusQueue, zyn::GridExportFormat format,
                                 const std::string& fileName) {
    // The snapshot is rebuilt from the table on each call.
    zyn::ExportGridToFile(DetailedResultsSnapshot(statusQueue), format, fileName);
}

}  // namespace qs::engine
