/*
 * Keeps the machine queue as one MemTable whose seven columns follow Column's order. New rows get
 * their texts cut to the field sizes, reads turn the field values into plain values, and deletions
 * remove rows from the highest position down while a ControlsDisabled guard on the table is alive.
 * Load and merge first read the file into a separate table, then copy its records through
 * appendFileRows, which gives any missing or already used ID a new number.
 */
#include "queue/MachineQueue.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

namespace qs::queue {

namespace {

// Default size 0 for the fields that are not text.
zyn::FieldDef field(const std::string& name, zyn::FieldType type, int size = 0) {
    zyn::FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

// The first `size` characters of a UTF-8 text, as a text field of that size keeps it.
std::string cut(const std::string& text, int size) {
    std::size_t at = 0;
    int characters = 0;
    while (at < text.size()) {
        if (characters == size) return text.substr(0, at);
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        ++characters;
    }
    return text;
}

// Positions of the fields as NewServiceInstallTable sets them; both must stay in the same order.
enum Column : std::size_t { kId, kImageIndex, kProvider, kDomain, kMachine, kOperatingSystem, kDescriptions };

std::string textAt(const zyn::MemTable& t, std::size_t row, Column column) {
    const zyn::FieldValue& v = t.value(row, column);
    // A field holding no text, such as an empty one, reads as "".
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

}  // namespace

zyn::MemTable NewServiceInstallTable() {
    zyn::MemTable table("tbServiceInstall");
    table.setFields({field("ID", zyn::FieldType::AutoInc), field("ImageIndex", zyn::FieldType::Integer),
                     field("ProviderName", zyn::FieldType::String, kQueueProviderNameSize),
                     field("DomainName", zyn::FieldType::String, kQueueDomainNameSize),
                     field("MachineName", zyn::FieldType::String, kQueueMachineNameSize),
                     field("OperatingSystem", zyn::FieldType::String, kQueueOperatingSystemSize),
                     field("Descriptions", zyn::FieldType::String, kQueueDescriptionsSize)});
    return table;
}

QueueFileError::QueueFileError(const std::string& text, std::size_t rowsRead)
    : std::runtime_error(text), rowsRead_(rowsRead) {}

MachineQueue::MachineQueue() : table_(NewServiceInstallTable()) {}

std::size_t MachineQueue::AppendQueueRow(const std::string& provider, const std::string& domain,
                                         const std::string& machine, std::optional<int> status,
                                         const std::string& operatingSystem,
                                         const std::string& descriptions) {
    zyn::FieldValue image;
    // Without a status ImageIndex stays empty, which statusOf reads as kStatusOnline.
    if (status) image = static_cast<std::int64_t>(*status);
    // The ID is one past the table's auto-increment value.
    return table_.appendRecord({table_.autoIncValue() + 1, image, cut(provider, kQueueProviderNameSize),
                                cut(domain, kQueueDomainNameSize), cut(machine, kQueueMachineNameSize),
                                cut(operatingSystem, kQueueOperatingSystemSize),
                                cut(descriptions, kQueueDescriptionsSize)});
}

bool MachineQueue::QueueContains(std::string_view domain, std::string_view machine) const {
    for (std::size_t r = 0; r < table_.recordCount(); ++r)
        if (textAt(table_, r, kDomain) == domain && textAt(table_, r, kMachine) == machine) return true;
    return false;
}

QueueCounterState MachineQueue::RefreshQueueCounter() const {
    QueueCounterState state;
    state.text = "Queued: " + std::to_string(table_.recordCount());
    // Three rows give "Queued: 3", no hint and the button enabled; an empty queue shows the hint
    // and disables the button.
    state.hintVisible = table_.recordCount() == 0;
    state.executeActionEnabled = !state.hintVisible;
    return state;
}

QueueRow MachineQueue::row(std::size_t position) const {
    QueueRow r;
    // A non-integer ID leaves 0 and an empty ImageIndex leaves the status empty.
    if (const auto* id = std::get_if<std::int64_t>(&table_.value(position, kId))) r.id = *id;
    if (const auto* image = std::get_if<std::int64_t>(&table_.value(position, kImageIndex)))
        r.status = static_cast<int>(*image);
    r.provider = textAt(table_, position, kProvider);
    r.domain = textAt(table_, position, kDomain);
    r.machine = textAt(table_, position, kMachine);
    r.operatingSystem = textAt(table_, position, kOperatingSystem);
    r.descriptions = textAt(table_, position, kDescriptions);
    return r;
}

std::vector<QueueRow> MachineQueue::rows() const {
    std::vector<QueueRow> all;
    all.reserve(table_.recordCount());
    for (std::size_t r = 0; r < table_.recordCount(); ++r) all.push_back(row(r));
    return all;
}

int MachineQueue::statusOf(std::size_t position) const {
    const auto* image = std::get_if<std::int64_t>(&table_.value(position, kImageIndex));
    return image ? static_cast<int>(*image) : kStatusOnline;
}

std::size_t MachineQueue::RemoveByStatus(int status) {
    // Matching positions are gathered first in ascending order.
    std::vector<std::size_t> matching;
    for (std::size_t r = 0; r < table_.recordCount(); ++r)
        if (statusOf(r) == status) matching.push_back(r);
    const zyn::ControlsDisabled quiet(table_);
    // Deleting from the back keeps the positions still to be deleted valid: for matches at 1 and
    // 3, row 3 goes before row 1.
    for (auto it = matching.rbegin(); it != matching.rend(); ++it) table_.deleteRow(*it);
    table_.first();
    return matching.size();
}

std::size_t MachineQueue::DeleteSelected(std::vector<std::size_t> positions) {
    // Sorting, dropping duplicates and dropping out-of-range positions makes each row go once: {5,
    // 2, 2, 9} with 6 rows becomes {2, 5} and answers 2.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::erase_if(positions, [this](std::size_t p) { return p >= table_.recordCount(); });
    const zyn::ControlsDisabled quiet(table_);
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) table_.deleteRow(*it);
    // The last remaining row becomes current; an empty table is left as it is.
    if (table_.recordCount() > 0) table_.moveTo(table_.recordCount() - 1);
    return positions.size();
}

void MachineQueue::Clear() {
    table_.emptyTable();
}

std::size_t MachineQueue::appendFileRows(const zyn::MemTable& loaded) {
    // IDs already in the queue, so that a row from the file cannot reuse one.
    std::set<std::int64_t> used;
    for (std::size_t r = 0; r < table_.recordCount(); ++r) {
        const zyn::FieldView id = table_.view(r, kId);
        if (const auto* number = std::get_if<std::int64_t>(&id)) used.insert(*number);
    }
    const zyn::ControlsDisabled quiet(table_);
    table_.reserveRecords(table_.recordCount() + loaded.recordCount());
    for (std::size_t r = 0; r < loaded.recordCount(); ++r) {
        // Copied as the block it is: a large queue file is not taken apart field by field.
        zyn::PackedRecord record = loaded.packedRecord(r);
        // Merged rows keep their numbers unless the queue already uses them: ID names one row.
        const zyn::FieldView id = record.view(kId);
        const auto* number = std::get_if<std::int64_t>(&id);
        if (!number || used.count(*number))
            record = record.replaced(kId, std::max(table_.autoIncValue(), loaded.autoIncValue()) + 1);
        // The kept or new ID is recorded so later rows from the same file test against it.
        used.insert(std::get<std::int64_t>(record.view(kId)));
        table_.appendLoadedRecord(std::move(record), loaded.recordStatus(r));
    }
    // Answers the number of loaded rows appended, renumbered ones included.
    return loaded.recordCount();
}

namespace {

// Reads a queue file into a table of its own; the rows read before a fault stay in it and the
// fault's text is returned.
std::optional<std::string> readQueueFile(const std::string& fileName, zyn::MemTable& loaded) {
    // Outside the try, so a failure to read the bytes reaches the caller; LoadList and MergeList
    // catch it as TableFileError.
    const std::string bytes = zyn::ReadTableFileBytes(fileName);
    try {
        zyn::LoadTableBinary(loaded, bytes);
    } catch (const zyn::TableFormatError& e) {
        // Format faults keep their reason and position in the text.
        return zyn::TableFileError(fileName, e.reason(), e.where()).what();
    } catch (const zyn::TableError& e) {
        return zyn::TableFileError(fileName, e.what()).what();
    }
    return std::nullopt;
}

std::string withRowsRead(const std::string& text, std::size_t rows) {
    // For example "... (1 row read before the fault)".
    return text + " (" + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " read before the fault)";
}

}  // namespace

void MachineQueue::LoadList(const std::string& fileName) {
    zyn::MemTable loaded = NewServiceInstallTable();
    std::optional<std::string> fault;
    try {
        fault = readQueueFile(fileName, loaded);
    } catch (const zyn::TableFileError& e) {
        throw QueueFileError(e.what(), 0);
    }
    // A fault before any row leaves the queue untouched.
    if (fault && loaded.recordCount() == 0) throw QueueFileError(*fault, 0);
    {
        const zyn::ControlsDisabled quiet(table_);
        // The queue is emptied only once the file has yielded at least one row.
        table_.emptyTable();
        appendFileRows(loaded);
        table_.first();
    }
    // The partial rows are already in the queue when this error is thrown.
    if (fault) throw QueueFileError(withRowsRead(*fault, loaded.recordCount()), loaded.recordCount());
}

void MachineQueue::MergeList(const std::string& fileName) {
    zyn::MemTable loaded = NewServiceInstallTable();
    std::optional<std::string> fault;
    try {
        fault = readQueueFile(fileName, loaded);
    } catch (const zyn::TableFileError& e) {
        throw QueueFileError(e.what(), 0);
    }
    // Unlike LoadList, rows are appended even when none were read.
    appendFileRows(loaded);
    if (fault) throw QueueFileError(withRowsRead(*fault, loaded.recordCount()), loaded.recordCount());
}

void MachineQueue::SaveList(const std::string& fileName) const {
    try {
        // A TableFileError from the save becomes a QueueFileError with no rows read.
        zyn::SaveTableToFile(table_, fileName, zyn::TableFileFormat::Binary);
    } catch (const zyn::TableFileError& e) {
        throw QueueFileError(e.what(), 0);
    }
}

std::string WithQueueFileExtension(const std::string& fileName) {
    // "list" becomes "list.mqd"; "list.txt" is kept as given.
    if (std::filesystem::path(fileName).has_extension()) return fileName;
    return fileName + kQueueFileExtension;
}

}  // namespace qs::queue
