#pragma once
// The detailed results written out as the grid shows them (grouped by step, machines in
// order): an HTML page, an Excel workbook (XML spreadsheet) or an XML document. The texts come
// from remote computers, so every one is escaped for its format.

#include <string>

#include "zyn/MemTable.h"

namespace qs::engine {

enum class ExportFormat { Html, Excel, Xml };

struct ExportFormatInfo {
    const char* caption;    // the menu item
    const char* filter;     // the save dialog's filter
    const char* extension;  // added to a name typed without one
};
const ExportFormatInfo& ExportFormatInfoOf(ExportFormat format);

std::string ExportDetailedResults(const zyn::MemTable& statusQueue, ExportFormat format);

// Writes the export; the file is replaced only once it is completely written. Throws
// std::runtime_error naming the file when it cannot be written.
void ExportDetailedResultsToFile(const zyn::MemTable& statusQueue, ExportFormat format,
                                 const std::string& fileName);

}  // namespace qs::engine
