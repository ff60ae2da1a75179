/*
 * Orders table rows for the result grids and derives menu enable flags from row and line counts.
 * GroupResultsByStatus groups status-table rows case-insensitively by Status and sorts each group
 * by folded machine name. FailedComputersGridOrder returns row indexes ordered by folded domain,
 * descending. The menu-state functions depend only on their counts.
 */
#include "engine/ResultViews.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace qs::engine {

namespace {

std::string textAt(const zyn::MemTable& table, std::size_t row, int field) {
    // A missing column yields empty text for every row, which puts all rows in one group, or in
    // one domain.
    if (field < 0) return {};
    const auto f = static_cast<std::size_t>(field);
    return zyn::FieldValueText(table.fields()[f], table.value(row, f));
}

}  // namespace

std::vector<ResultGroup> GroupResultsByStatus(const zyn::MemTable& statusQueue) {
    const int statusField = statusQueue.fieldIndex("Status");
    const int machineField = statusQueue.fieldIndex("MachineName");
    std::vector<std::string> machines(statusQueue.recordCount());
    // The first spelling of a status names its group; other spellings join it.
    std::map<std::string, ResultGroup> groups;
    for (std::size_t row = 0; row < statusQueue.recordCount(); ++row) {
        const std::string status = textAt(statusQueue, row, statusField);
        // Because the map is keyed by folded text, groups come out ascending by folded status;
        // "Failed" and "FAILED" share one group.
        ResultGroup& group = groups[zyn::FoldCase(status)];
        if (group.rows.empty()) group.status = status;
        group.rows.push_back(row);
        machines[row] = zyn::FoldCase(textAt(statusQueue, row, machineField));
    }
    std::vector<ResultGroup> out;
    out.reserve(groups.size());
    for (auto& [folded, group] : groups) {
        // The sort is stable, so rows with equal folded machine names keep their table order.
        std::stable_sort(group.rows.begin(), group.rows.end(),
                         [&](std::size_t a, std::size_t b) { return machines[a] < machines[b]; });
        out.push_back(std::move(group));
    }
    return out;
}

std::vector<std::size_t> FailedComputersGridOrder(const zyn::MemTable& failedComputers) {
    const int domainField = failedComputers.fieldIndex("DomainName");
    std::vector<std::string> domains(failedComputers.recordCount());
    for (std::size_t row = 0; row < domains.size(); ++row)
        domains[row] = zyn::FoldCase(textAt(failedComputers, row, domainField));
    std::vector<std::size_t> order(domains.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return domains[a] > domains[b]; });
    return order;
}

ExportMenuState ExportMenuStateFor(std::size_t rows) {
    // The first flag is set only when there are rows, the second only when there are none.
    return {rows > 0, rows == 0};
}

MultiTaskingMenuState MultiTaskingMenuStateFor(std::size_t lines) {
    const bool any = lines > 0;
    return {true, any, any, any};
}

FailedMenuState FailedMenuStateFor(std::size_t rows, std::size_t selected) {
    const bool any = rows > 0;
    // The first flag needs both rows and a selection, while the third and fifth are always set.
    return {any && selected > 0, any, true, any, true};
}

}  // namespace qs::engine
