/*
 * Creates the two result tables and the three list models, and appends one row or line per report.
 * The table Add operations cut each text to its field size with CutToFieldSize and give the new
 * row the value after the table's autoIncValue() as its ID. ListViewModel owns its lines and calls
 * every subscribed listener synchronously after each change, in subscription order.
 * FailedComputerRows and ResultRows read the tables back as plain strings, finding the columns by
 * field name and converting each cell through textOf.
 */
#include "engine/Results.h"

#include <algorithm>
#include <string_view>

namespace qs::engine {

namespace {

// The string is static so that computer() and text() can return a reference to it that outlives
// the call.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

zyn::FieldDef textField(const std::string& name, int size, const std::string& label = {}) {
    zyn::FieldDef f;
    f.name = name;
    f.type = zyn::FieldType::String;
    f.size = size;
    f.displayLabel = label;
    return f;
}

zyn::FieldDef autoIncField(const std::string& name) {
    zyn::FieldDef f;
    f.name = name;
    f.type = zyn::FieldType::AutoInc;
    return f;
}

// A string cell is returned as stored. Any other kind of value, such as the AutoInc ID, is turned
// into text by FieldValueText using that column's field definition.
std::string textOf(const zyn::MemTable& table, std::size_t row, std::size_t field) {
    const zyn::FieldValue& v = table.value(row, field);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return zyn::FieldValueText(table.fields()[field], v);
}

}  // namespace

std::string ResultsCounterText(std::size_t rows) {
    return "Results: " + std::to_string(rows);
}

// A character is one lead byte plus the continuation bytes (10xxxxxx) after it. For example,
// "héllo" with size 2 reads 'h' at byte 0 and the two-byte 'é' at bytes 1–2, reaching at = 3, and
// returns "hé" (3 bytes). A size of zero or less gives an empty text.
std::string CutToFieldSize(const std::string& text, int size) {
    if (size <= 0) return {};
    std::size_t at = 0;
    int characters = 0;
    while (at < text.size()) {
        // The test comes before the step, so the cut happens only when a further character
        // remains. A text of exactly `size` characters, or fewer, falls out of the loop and is
        // returned whole.
        if (characters == size) return text.substr(0, at);
        // Continuation bytes belong to the character before them.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        ++characters;
    }
    return text;
}

zyn::MemTable NewStatusQueueTable() {
    zyn::MemTable table("tbStatusQueue");
    table.setFields({autoIncField("ID"), textField("MachineName", kStatusMachineNameSize, "Machine Name"),
                     textField("Status", kStatusStatusSize),
                     textField("Descriptions", kStatusDescriptionsSize)});
    return table;
}

zyn::MemTable NewFailedComputersTable() {
    zyn::MemTable table("tbFailedComputers");
    table.setFields({autoIncField("ID"), textField("ProviderName", kFailedProviderNameSize, "Provider"),
                     textField("DomainName", kFailedDomainNameSize, "Domain"),
                     textField("MachineName", kFailedMachineNameSize, "Machine"),
                     textField("FailReason", kFailedReasonSize), textField("Action", kFailedActionSize)});
    return table;
}

ListViewLine ListViewLine::Of(const std::string& domain, const std::string& computer, const std::string& text,
                              std::int32_t image) {
    return ListViewLine{domain, {computer, text}, image};
}

const std::string& ListViewLine::computer() const {
    return subItems.empty() ? emptyText() : subItems[0];
}

const std::string& ListViewLine::text() const {
    return subItems.size() < 2 ? emptyText() : subItems[1];
}

void ListViewModel::addLine(ListViewLine line) {
    lines_.push_back(std::move(line));
    // The Inserted notice is sent after push_back and carries the new last index, so a listener
    // can already read the line it names.
    notify(zyn::TableChange::Kind::Inserted, lines_.size() - 1);
}

void ListViewModel::assign(std::vector<ListViewLine> lines) {
    lines_ = std::move(lines);
    // A single Reset replaces the per-line notices, so a shown list rebuilds itself once rather
    // than once for every loaded line.
    notify(zyn::TableChange::Kind::Reset, 0);
}

void ListViewModel::clear() {
    lines_.clear();
    notify(zyn::TableChange::Kind::Reset, 0);
}

int ListViewModel::subscribe(std::function<void(const zyn::TableChange&)> listener) {
    // IDs start at 1 and only increase, so an ID that was unsubscribed is never handed out again.
    // unsubscribe with an unknown ID removes nothing.
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void ListViewModel::unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void ListViewModel::notify(zyn::TableChange::Kind kind, std::size_t row) {
    const zyn::TableChange change{kind, row};
    for (const auto& [id, listener] : listeners_) listener(change);
}

// Both tables get their fields here, before any Add call appends to them; the three lists start
// empty.
RunResults::RunResults() : statusQueue_(NewStatusQueueTable()), failedComputers_(NewFailedComputersTable()) {}

void RunResults::AddResultRow(const std::string& machine, const std::string& status,
                              const std::string& descriptions) {
    // Each text is cut in characters to its field's size, so a 700-character description keeps its
    // first 600.
    statusQueue_.appendRecord(
        {statusQueue_.autoIncValue() + 1, CutToFieldSize(machine, kStatusMachineNameSize),
         CutToFieldSize(status, kStatusStatusSize), CutToFieldSize(descriptions, kStatusDescriptionsSize)});
}

void RunResults::AddLiveLine(const std::string& domain, const std::string& computer, const std::string& text,
                             std::int32_t image) {
    liveList_.addLine(ListViewLine::Of(domain, computer, text, image));
}

void RunResults::AddMultiTaskingLine(const std::string& domain, const std::string& computer,
                                     const std::string& text, std::int32_t image) {
    multiTaskingList_.addLine(ListViewLine::Of(domain, computer, text, image));
}

void RunResults::AddFailedComputer(const std::string& provider, const std::string& domain,
                                   const std::string& machine, const std::string& reason,
                                   const std::string& action) {
    failedComputers_.appendRecord(
        {failedComputers_.autoIncValue() + 1, CutToFieldSize(provider, kFailedProviderNameSize),
         CutToFieldSize(domain, kFailedDomainNameSize), CutToFieldSize(machine, kFailedMachineNameSize),
         CutToFieldSize(reason, kFailedReasonSize), CutToFieldSize(action, kFailedActionSize)});
}

void RunResults::AddVariableLine(const std::string& domain, const std::string& computer,
                                 const std::string& variable, const std::string& data) {
    // A variable line has three sub-items, computer, variable and data. computer() and text() read
    // only the first two, so text() answers the variable's name.
    variablesList_.addLine(ListViewLine{domain, {computer, variable, data}, 0});
}

std::vector<FailedComputer> FailedComputerRows(const zyn::MemTable& failedComputers) {
    // The columns are found once by name before the loop, so the table's field order does not
    // matter to the result.
    const std::size_t provider = failedComputers.requireField("ProviderName");
    const std::size_t domain = failedComputers.requireField("DomainName");
    const std::size_t machine = failedComputers.requireField("MachineName");
    const std::size_t reason = failedComputers.requireField("FailReason");
    const std::size_t action = failedComputers.requireField("Action");
    std::vector<FailedComputer> rows;
    rows.reserve(failedComputers.recordCount());
    for (std::size_t r = 0; r < failedComputers.recordCount(); ++r) {
        rows.push_back({textOf(failedComputers, r, provider), textOf(failedComputers, r, domain),
                        textOf(failedComputers, r, machine), textOf(failedComputers, r, reason),
                        textOf(failedComputers, r, action)});
    }
    return rows;
}

std::vector<ResultRow> ResultRows(const zyn::MemTable& statusQueue) {
    // The same lookup-by-name pattern as FailedComputerRows; the ID column is not read, so it does
    // not appear in ResultRow.
    const std::size_t machine = statusQueue.requireField("MachineName");
    const std::size_t status = statusQueue.requireField("Status");
    const std::size_t descriptions = statusQueue.requireField("Descriptions");
    std::vector<ResultRow> rows;
    rows.reserve(statusQueue.recordCount());
    for (std::size_t r = 0; r < statusQueue.recordCount(); ++r) {
        rows.push_back({textOf(statusQueue, r, machine), textOf(statusQueue, r, status),
                        textOf(statusQueue, r, descriptions)});
    }
    return rows;
}

}  // namespace qs::engine
