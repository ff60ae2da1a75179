#pragma once
// The result stores as the grids show them, for their exports: the detailed results grouped by
// step with the machines in order, and a results list (live, multi-tasking, Fetch Variables)
// line by line. The windows export what their views show, which is the same table; the command
// line exports a saved results file through these.

#include <string>
#include <vector>

#include "engine/Results.h"
#include "zyn/GridExport.h"
#include "zyn/GridSnapshot.h"
#include "zyn/MemTable.h"

namespace qs::engine {

// The detailed results menu's three exports.
enum class ExportFormat { Html, Excel, Xml };

struct ExportFormatInfo {
    const char* caption;    // the menu item
    const char* filter;     // the save dialog's filter
    const char* extension;  // added to a name typed without one
};
const ExportFormatInfo& ExportFormatInfoOf(ExportFormat format);
zyn::GridExportFormat GridFormatOf(ExportFormat format);

inline constexpr const char* kDetailedResultsTitle = "Detailed Results";

// tbStatusQueue as its grid shows it: a group row per Status (ascending), under it the rows'
// "Machine" and "Descriptions" by machine; an empty text is an empty cell.
zyn::GridSnapshot DetailedResultsSnapshot(const zyn::MemTable& statusQueue);
// A results list: one column per title (the caption, then the sub-items; missing ones empty).
zyn::GridSnapshot ResultListSnapshot(const ListViewModel& list, const std::vector<std::string>& titles,
                                     const std::string& title);

std::string ExportDetailedResults(const zyn::MemTable& statusQueue, ExportFormat format);

// Writes the export; the file is replaced only once it is completely written. Throws
// zyn::GridExportError naming the file when it cannot be written.
void ExportDetailedResultsToFile(const zyn::MemTable& statusQueue, zyn::GridExportFormat format,
                                 const std::string& fileName);

}  // namespace qs::engine
