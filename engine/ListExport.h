#pragma once
// "&Export Data" of a results list: the lines as a comma-separated file that any spreadsheet
// or script reads, one row per line under a row of the column titles.

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Results.h"

namespace qs::engine {

inline constexpr const char* kListExportFilter = "CSV (*.csv)|*.CSV";
inline constexpr const char* kListExportExtension = "csv";

// The file could not be written; what() is the message box text. The previous file is kept.
class ListExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 with a byte-order mark (so spreadsheets do not guess another code page), CRLF line
// ends, one column per title: the caption, then the sub-items (missing ones empty, extra ones
// dropped). A field holding a comma, a quote or a line break is quoted with its quotes
// doubled. The texts come from remote computers, so a field a spreadsheet would take for a
// formula (starting with =, +, -, @, tab or CR) gets a leading apostrophe and stays text.
std::string ListLinesToCsv(const std::vector<std::string>& titles, const std::vector<ListViewLine>& lines);

// Writes the file through a temporary beside it; throws ListExportError.
void ExportListToCsvFile(const std::string& fileName, const std::vector<std::string>& titles,
                         const std::vector<ListViewLine>& lines);

}  // namespace qs::engine
