/*
 * Loads, merges, saves, edits and re-queues the failed-computers table. A file is always read
 * first into a scratch table with the list's fields, so a file that cannot be opened or yields no
 * rows never touches the list. appendRows then copies the rows in and renumbers IDs that would
 * collide. Bulk changes run inside ControlsDisabled guards. ReApplyFailedComputers refills the
 * machine queue from the list and leaves the list as it is.
 */
#include "engine/FailedComputers.h"

#include <algorithm>
#include <optional>
#include <set>

#include "engine/Results.h"
#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

namespace qs::engine {

namespace {

std::optional<std::size_t> idField(const zyn::MemTable& table) {
    const int i = table.fieldIndex("ID");
    if (i < 0) return std::nullopt;
    return static_cast<std::size_t>(i);
}

// Appends the loaded rows; a row keeps its ID unless the table already uses it.
void appendRows(zyn::MemTable& target, const zyn::MemTable& loaded) {
    // Without an "ID" field, rows are copied unchanged. Target IDs that are not 64-bit integers
    // are not collected as used.
    const auto id = idField(target);
    std::set<std::int64_t> used;
    if (id)
        for (std::size_t r = 0; r < target.recordCount(); ++r) {
            const zyn::FieldView v = target.view(r, *id);
            if (const auto* number = std::get_if<std::int64_t>(&v)) used.insert(*number);
        }
    const zyn::ControlsDisabled quiet(target);
    target.reserveRecords(target.recordCount() + loaded.recordCount());
    for (std::size_t r = 0; r < loaded.recordCount(); ++r) {
        zyn::PackedRecord record = loaded.packedRecord(r);
        if (id) {
            const zyn::FieldView v = record.view(*id);
            const auto* number = std::get_if<std::int64_t>(&v);
            // A row with no integer ID, or with one already taken, gets one past the larger
            // auto-increment value of the two tables. Each row's final ID joins the set, so later
            // rows see it.
            if (!number || used.count(*number))
                record = record.replaced(*id, std::max(target.autoIncValue(), loaded.autoIncValue()) + 1);
            used.insert(std::get<std::int64_t>(record.view(*id)));
        }
        target.appendLoadedRecord(std::move(record), loaded.recordStatus(r));
    }
}

// The file's rows in a table of the target's fields; the fault's text when it broke off.
std::optional<std::string> readFile(const std::string& fileName, zyn::MemTable& loaded) {
    std::string bytes;
    // A file that cannot be read at all throws at once with no rows, before anything reaches the
    // list.
    try {
        bytes = zyn::ReadTableFileBytes(fileName);
    } catch (const zyn::TableFileError& e) {
        throw FailedListFileError(e.what(), 0);
    }
    // A format fault is returned as text instead of thrown. The rows decoded before it stay in
    // `loaded` for the caller to keep.
    try {
        zyn::LoadTableBinary(loaded, bytes);
    } catch (const zyn::TableFormatError& e) {
        return zyn::TableFileError(fileName, e.reason(), e.where()).what();
    } catch (const zyn::TableError& e) {
        return zyn::TableFileError(fileName, e.what()).what();
    }
    return std::nullopt;
}

std::string withRowsRead(const std::string& text, std::size_t rows) {
    // Gives e.g. "... (1 row read before the fault)" or "... (12 rows read before the fault)".
    return text + " (" + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " read before the fault)";
}

zyn::MemTable emptyLike(const zyn::MemTable& table) {
    // The copy has the same fields and no rows, so loaded records have the target's field
    // positions, including the ID index appendRows uses.
    zyn::MemTable copy(table.name());
    copy.setFields(table.fields());
    return copy;
}

}  // namespace

FailedListFileError::FailedListFileError(const std::string& text, std::size_t rowsRead)
    : std::runtime_error(text), rowsRead_(rowsRead) {}

void LoadFailedComputers(zyn::MemTable& failedComputers, const std::string& fileName) {
    zyn::MemTable loaded = emptyLike(failedComputers);
    const auto fault = readFile(fileName, loaded);
    // A fault with no rows read throws before the list is emptied, so the list stays as it was.
    if (fault && loaded.recordCount() == 0) throw FailedListFileError(*fault, 0);
    {
        const zyn::ControlsDisabled quiet(failedComputers);
        failedComputers.emptyTable();
        appendRows(failedComputers, loaded);
        failedComputers.first();
    }
    // The partial rows are already in the list when this throws, and rowsRead tells the caller how
    // many there are.
    if (fault) throw FailedListFileError(withRowsRead(*fault, loaded.recordCount()), loaded.recordCount());
}

void MergeFailedComputers(zyn::MemTable& failedComputers, const std::string& fileName) {
    zyn::MemTable loaded = emptyLike(failedComputers);
    const auto fault = readFile(fileName, loaded);
    // Rows read before a fault are appended too. A file that could not be opened has already
    // thrown inside readFile.
    appendRows(failedComputers, loaded);
    if (fault) throw FailedListFileError(withRowsRead(*fault, loaded.recordCount()), loaded.recordCount());
}

void SaveFailedComputers(const zyn::MemTable& failedComputers, const std::string& fileName) {
    try {
        zyn::SaveTableToFile(failedComputers, fileName, zyn::TableFileFormat::Binary);
    } catch (const zyn::TableFileError& e) {
        throw FailedListFileError(e.what(), 0);
    }
}

std::size_t DeleteSelectedFailedComputers(zyn::MemTable& failedComputers,
                                          std::vector<std::size_t> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // Sorting, dropping duplicates and dropping out-of-range positions turns {5, 2, 2, 9} on a
    // six-row list into {2, 5}, so the answer is 2.
    std::erase_if(positions, [&](std::size_t p) { return p >= failedComputers.recordCount(); });
    const zyn::ControlsDisabled quiet(failedComputers);
    // Deleting from the highest position down keeps each lower position pointing at its row.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) failedComputers.deleteRow(*it);
    // With no rows left, no row is made current.
    if (failedComputers.recordCount() > 0) failedComputers.moveTo(failedComputers.recordCount() - 1);
    return positions.size();
}

void ClearFailedComputers(zyn::MemTable& failedComputers) {
    failedComputers.emptyTable();
}

bool ReApplyEnabled(const zyn::MemTable& failedComputers, bool actionRunning) {
    return failedComputers.recordCount() > 0 && !actionRunning;
}

ReApplyError::ReApplyError() : std::runtime_error(kReApplyFailedText) {}

std::string ReApplyFailedComputers(const zyn::MemTable& failedComputers, queue::MachineQueue& queue) {
    std::vector<FailedComputer> rows;
    // Both a failed conversion and an empty list throw before queue.Clear, so the queue is kept
    // whenever nothing could be assigned.
    try {
        rows = FailedComputerRows(failedComputers);
    } catch (const std::exception&) {
        throw ReApplyError();
    }
    if (rows.empty()) throw ReApplyError();
    const zyn::ControlsDisabled quiet(queue.table());
    queue.Clear();
    for (const FailedComputer& row : rows)
        queue.AppendQueueRow(row.provider, row.domain, row.machine, queue::kStatusUnknown, "", "");
    queue.table().first();
    // Only the first row's action is answered; rows with another action are queued all the same.
    return rows.front().action;
}

}  // namespace qs::engine
