#pragma once
// How the result stores are shown: the detailed results grouped by their step, the failed
// computers in the grid's order, and which items the result menus offer. The windows draw
// what these answer and decide nothing of their own.

#include <cstddef>
#include <string>
#include <vector>

#include "zyn/MemTable.h"

namespace qs::engine {

inline constexpr const char* kNoDataAvailable = "NO DATA AVAILABLE";
inline constexpr const char* kResultDataFilter = "Result Data|*.dat";
inline constexpr const char* kDeleteFailedQuestion = "Continue deleting the selected items?\r";
inline constexpr const char* kDeleteFailedCaption = "Delete Records";
inline constexpr const char* kClearFailedQuestion = "Continue clearing all items?\r";
inline constexpr const char* kClearFailedCaption = "Clear Records";

// One group of the detailed results: the rows (positions in tbStatusQueue) of one Status.
struct ResultGroup {
    std::string status;
    std::vector<std::size_t> rows;
    bool operator==(const ResultGroup&) const = default;
};

// The detailed results grid: groups by Status ascending, and within a group the rows by
// MachineName ascending. Texts compare without regard to ASCII case, as a reader sorts names;
// equal ones keep the order in which they were reported, so a computer's steps read in order.
std::vector<ResultGroup> GroupResultsByStatus(const zyn::MemTable& statusQueue);

// The failed-computers grid: row positions by DomainName descending (without regard to ASCII
// case); rows of one domain keep table order.
std::vector<std::size_t> FailedComputersGridOrder(const zyn::MemTable& failedComputers);

// The detailed results menu and the export menus of both lists: the exports with data,
// "NO DATA AVAILABLE" without.
struct ExportMenuState {
    bool exportsVisible = false;
    bool noDataVisible = true;
};
ExportMenuState ExportMenuStateFor(std::size_t rows);

// The multi-tasking list's menu: loading always, the rest only with lines.
struct MultiTaskingMenuState {
    bool loadVisible = true;
    bool saveVisible = false;
    bool exportVisible = false;
    bool clearVisible = false;
};
MultiTaskingMenuState MultiTaskingMenuStateFor(std::size_t lines);

// The failed-computers menu: "Delete Selected" needs rows and a selection, "Clear All" and
// "&Save List" need rows, loading and merging are always there.
struct FailedMenuState {
    bool deleteSelectedEnabled = false;
    bool clearAllEnabled = false;
    bool loadEnabled = true;
    bool saveEnabled = false;
    bool mergeEnabled = true;
};
FailedMenuState FailedMenuStateFor(std::size_t rows, std::size_t selected);

}  // namespace qs::engine
