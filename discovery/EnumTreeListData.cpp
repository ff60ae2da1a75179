#include "discovery/EnumTreeListData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "platform/formats/AsciiCase.h"
#include "queue/MachineQueue.h"
#include "zyn/TableEncoding.h"
#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

namespace qs::discovery {
namespace {

// Negative, zero or positive comparing ASCII letters without case.
int compareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(platform::toLowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(platform::toLowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The lines of InstalledApps as the tree lists them: sorted without case, each once (lines that
// differ only in case count as one, the first met stays), blank lines and line-end CRs left out.
std::vector<std::string_view> applicationLines(std::string_view apps) {
    std::vector<std::string_view> lines;
    while (!apps.empty()) {
        const auto end = apps.find('\n');
        std::string_view line = apps.substr(0, end);
        apps = end == std::string_view::npos ? std::string_view{} : apps.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(line);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](std::string_view a, std::string_view b) { return compareIgnoringCase(a, b) < 0; });
    lines.erase(
        std::unique(lines.begin(), lines.end(),
                    [](std::string_view a, std::string_view b) { return compareIgnoringCase(a, b) == 0; }),
        lines.end());
    return lines;
}

// Rows of a machine node besides the installed applications.
std::size_t dataRowCount(std::uint32_t flags) {
    if (flags & DataContent::Unreachable) return 0;
    std::size_t rows = 0;
    for (const MachineDataRow& item : kMachineDataRows)
        if (flags & item.flag) ++rows;
    return rows + ((flags & kScanDateItemBits) ? 1 : 0);
}

void putDigits(std::string& out, int value, int digits) {
    char buf[4];
    for (int i = digits - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(digits));
}

// "dd/mm/yyyy" with " hh:nn:ss[.zzz]" for a date-time that is not at midnight; nothing for a
// year the four digits cannot hold (the table's own form then decides).
std::optional<std::string> dateText(double days, bool withTime) {
    if (!std::isfinite(days)) return std::nullopt;
    const zyn::CivilDateTime c = zyn::OleToCivil(days);
    if (c.year < 1 || c.year > 9999) return std::nullopt;
    std::string out;
    out.reserve(23);
    putDigits(out, c.day, 2);
    out += '/';
    putDigits(out, c.month, 2);
    out += '/';
    putDigits(out, c.year, 4);
    if (withTime && (c.hour || c.minute || c.second || c.millisecond)) {
        out += ' ';
        putDigits(out, c.hour, 2);
        out += ':';
        putDigits(out, c.minute, 2);
        out += ':';
        putDigits(out, c.second, 2);
        if (c.millisecond) {
            out += '.';
            putDigits(out, c.millisecond, 3);
        }
    }
    return out;
}

std::uint64_t pairHash(std::string_view domain, std::string_view machine) {
    const std::uint64_t h = std::hash<std::string_view>{}(domain);
    return h ^ (std::hash<std::string_view>{}(machine) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// The first row of each (DomainName, MachineName) pair, compared exactly: an open-addressed
// table in two flat arrays, built in one pass. A selection of 50,000 machines asks it 50,000
// times; a node-based map spent most of that time in cache misses and allocations.
class FirstRowByName {
public:
    explicit FirstRowByName(const zyn::MemTable& table) {
        names_.reserve(table.recordCount());
        for (std::size_t row = 0; row < table.recordCount(); ++row)
            names_.emplace_back(MachineText(table, row, colDomainName),
                                MachineText(table, row, colMachineName));
        std::size_t size = 16;
        while (size < table.recordCount() * 2) size *= 2;
        mask_ = size - 1;
        hashes_.assign(size, 0);
        rows_.assign(size, kEmpty);
        for (std::size_t row = 0; row < names_.size(); ++row) {
            const auto [domain, machine] = names_[row];
            const std::uint64_t hash = pairHash(domain, machine);
            std::size_t at = slotOf(hash, domain, machine);
            if (rows_[at] != kEmpty) continue;  // a later twin: the first row stays
            hashes_[at] = hash;
            rows_[at] = static_cast<std::uint32_t>(row);
        }
    }

    std::optional<std::size_t> find(std::string_view domain, std::string_view machine) const {
        const std::size_t at = slotOf(pairHash(domain, machine), domain, machine);
        if (rows_[at] == kEmpty) return std::nullopt;
        return rows_[at];
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    // The slot holding the pair, or the empty slot where it belongs.
    std::size_t slotOf(std::uint64_t hash, std::string_view domain, std::string_view machine) const {
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const std::uint32_t row = rows_[at];
            if (row == kEmpty) return at;
            if (hashes_[at] == hash && names_[row].second == machine && names_[row].first == domain)
                return at;
        }
    }

    std::vector<std::pair<std::string_view, std::string_view>> names_;  // by row
    std::size_t mask_ = 0;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint32_t> rows_;
};

bool fileExists(const std::string& file) {
    std::error_code error;
    return !file.empty() && std::filesystem::is_regular_file(file, error);
}

// The distinct non-empty values of one column, in table order.
std::vector<std::string> distinctValues(const zyn::MemTable& table, MachineColumn column) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        const std::string& text = MachineText(table, row, column);
        if (!text.empty() && seen.insert(text).second) out.push_back(text);
    }
    return out;
}

// Appends the records of `loaded` to `table`. Every lookup goes by ID, so an ID already in use
// (by the table or an earlier record of the file) is replaced by a fresh one above every number
// the table and the file use.
void appendWithUniqueIds(zyn::MemTable& table, zyn::MemTable& loaded) {
    std::unordered_set<std::int64_t> used;
    used.reserve(table.recordCount() + loaded.recordCount());
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        used.insert(MachineInteger(table, row, colID));
    for (std::size_t row = 0; row < loaded.recordCount(); ++row) {
        zyn::Record record = loaded.record(row);
        const auto* id = std::get_if<std::int64_t>(&record.values[colID]);
        if (!id || used.count(*id)) {
            const std::int64_t fresh = std::max(table.autoIncValue(), loaded.autoIncValue()) + 1;
            record.values[colID] = fresh;
            loaded.raiseAutoInc(fresh);
        }
        used.insert(std::get<std::int64_t>(record.values[colID]));
        table.appendLoadedRecord(std::move(record));
    }
}
}  // namespace

std::string DefaultEnumFileName(const std::string& enumFileSetting, const std::string& programDirectory) {
    if (!enumFileSetting.empty()) return enumFileSetting;
    return (std::filesystem::path(programDirectory) / kDefaultEnumFileName).string();
}

std::string MachineRowText(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    const zyn::FieldDef& def = table.fields().at(column);
    const zyn::FieldValue& value = table.value(row, column);
    // A rebuild writes some 100,000 dates: the table's general text form formats each date three
    // times over; this is the same text in one pass.
    if (const auto* days = std::get_if<double>(&value);
        days && (def.type == zyn::FieldType::Date || def.type == zyn::FieldType::DateTime))
        if (auto text = dateText(*days, def.type == zyn::FieldType::DateTime)) return std::move(*text);
    return zyn::FieldValueText(def, value);
}

EnumTreeListData::EnumTreeListData() : table_(NewMachineDataTable()) {}

EnumTreeListData::~EnumTreeListData() = default;

void EnumTreeListData::RebuildTree() {
    tree_.beginUpdate();
    // The tree takes its updates again after the table has sent its Reset, as on every path.
    struct EndTreeUpdate {
        MachineTree& tree;
        ~EndTreeUpdate() { tree.endUpdate(); }
    } endTreeUpdate{tree_};
    const zyn::ControlsDisabled quiet(table_);
    tree_.clear();
    const std::size_t records = table_.recordCount();
    // The arena is sized once: growing it would move every node built so far, several times.
    std::size_t nodes = 0;
    for (std::size_t row = 0; row < records; ++row) {
        const auto flags = static_cast<std::uint32_t>(MachineInteger(table_, row, colDataContentFlag));
        nodes += 1 + dataRowCount(flags);
        if ((flags & DataContent::InstalledApps) && !(flags & DataContent::Unreachable)) {
            const std::string& apps = MachineText(table_, row, colInstalledApps);
            nodes += 2 + static_cast<std::size_t>(std::count(apps.begin(), apps.end(), '\n'));
        }
    }
    tree_.reserve(nodes + 2 * records / 16 + 16);
    // Keys are the folded names; a domain is keyed by its name alone.
    std::unordered_map<std::string, NodeId> providers, domains;
    const std::string* lastProvider = nullptr;
    const std::string* lastDomain = nullptr;
    NodeId providerNode = kNoNode, domainNode = kNoNode;
    for (std::size_t row = 0; row < records; ++row) {
        const auto id = MachineInteger(table_, row, colID);
        const std::string& providerName = MachineText(table_, row, colProviderName);
        const std::string& domainName = MachineText(table_, row, colDomainName);
        // Records of one domain mostly follow each other: the same names need no lookup.
        if (!lastProvider || providerName != *lastProvider) {
            auto [found, isNew] = providers.try_emplace(platform::toLower(providerName), kNoNode);
            if (isNew) found->second = tree_.addChild(kNoNode, providerName, {}, id, kImageProvider);
            providerNode = found->second;
            lastProvider = &providerName;
            lastDomain = nullptr;
        }
        if (!lastDomain || domainName != *lastDomain) {
            auto [found, isNew] = domains.try_emplace(platform::toLower(domainName), kNoNode);
            if (isNew) found->second = tree_.addChild(providerNode, domainName, {}, id, kImageDomain);
            domainNode = found->second;
            lastDomain = &domainName;
        }
        AddMachineNode(row, domainNode);
    }
}

DomainNodes EnumTreeListData::FindOrAddDomainNode(std::size_t row) {
    const auto id = MachineInteger(table_, row, colID);
    const std::string& providerName = MachineText(table_, row, colProviderName);
    const std::string& domainName = MachineText(table_, row, colDomainName);
    DomainNodes nodes;
    nodes.provider = tree_.findTopLevel(providerName);
    if (nodes.provider != kNoNode) nodes.domain = tree_.findChild(nodes.provider, domainName);
    if (nodes.provider == kNoNode)
        nodes.provider = tree_.addChild(kNoNode, providerName, {}, id, kImageProvider);
    if (nodes.domain == kNoNode)
        nodes.domain = tree_.addChild(nodes.provider, domainName, {}, id, kImageDomain);
    return nodes;
}

NodeId EnumTreeListData::AddMachineNode(std::size_t row, NodeId domainNode) {
    const auto id = MachineInteger(table_, row, colID);
    const auto flags = static_cast<std::uint32_t>(MachineInteger(table_, row, colDataContentFlag));
    const bool red = (flags & DataContent::Unreachable) != 0;
    const std::string_view description = (flags & DataContent::Description)
                                             ? std::string_view(MachineText(table_, row, colDescription))
                                             : std::string_view{};
    const NodeId machine = tree_.addChild(domainNode, MachineText(table_, row, colMachineName), description,
                                          id, red ? kImageRedMachine : kImageMachine);
    table_.setValue(row, colNode, static_cast<std::int64_t>(machine));
    if (red) return machine;

    const bool apps = (flags & DataContent::InstalledApps) != 0;
    tree_.reserveChildren(machine, dataRowCount(flags) + (apps ? 1 : 0));
    for (const MachineDataRow& item : kMachineDataRows)
        if (flags & item.flag)
            tree_.addChild(machine, item.caption, MachineRowText(table_, row, item.column), id, kImageNone);
    if (flags & kScanDateItemBits)
        tree_.addChild(machine, kScanDateCaption, MachineRowText(table_, row, colScanDate), id, kImageNone);
    if (apps) {
        const auto lines = applicationLines(MachineText(table_, row, colInstalledApps));
        if (!lines.empty()) {
            const NodeId appsNode =
                tree_.addChild(machine, kInstalledAppsCaption, {}, id, kImageInstalledApps);
            tree_.reserveChildren(appsNode, lines.size());
            for (std::string_view line : lines) tree_.addChild(appsNode, line, {}, id, kImageNone);
        }
    }
    return machine;
}

std::optional<std::size_t> EnumTreeListData::RowOfId(std::int64_t id) const {
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        if (MachineInteger(table_, row, colID) == id &&
            !std::holds_alternative<std::monostate>(table_.value(row, colID)))
            return row;
    return std::nullopt;
}

void EnumTreeListData::freeMachineNode(NodeId node, std::int64_t id) {
    // The Node field is only meaningful after a build; a stale one must not free a stranger.
    if (!tree_.valid(node) || tree_.data(node) != id || !IsMachineImage(tree_.image(node))) return;
    NodeId top = node;
    while (tree_.parent(top) != kNoNode && tree_.childCount(tree_.parent(top)) == 1) top = tree_.parent(top);
    tree_.freeNode(top);
}

bool EnumTreeListData::RemoveMachine(std::int64_t id) {
    const auto row = RowOfId(id);
    if (!row) return false;
    const auto node = static_cast<NodeId>(MachineInteger(table_, *row, colNode));
    table_.deleteRow(*row);
    freeMachineNode(node, id);
    return true;
}

std::size_t EnumTreeListData::RemoveMachines(const std::vector<std::int64_t>& ids) {
    // One pass to find the rows, and the rows deleted from the last one up, so a large
    // selection does not search and shift the whole table once per machine.
    std::unordered_map<std::int64_t, std::size_t> rowOf;
    rowOf.reserve(table_.recordCount());
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        if (!std::holds_alternative<std::monostate>(table_.value(row, colID)))
            rowOf.try_emplace(MachineInteger(table_, row, colID), row);
    std::vector<std::size_t> rows;
    std::vector<std::pair<NodeId, std::int64_t>> nodes;
    for (std::int64_t id : ids) {
        const auto found = rowOf.find(id);
        if (found == rowOf.end()) continue;
        rows.push_back(found->second);
        nodes.emplace_back(static_cast<NodeId>(MachineInteger(table_, found->second, colNode)), id);
        rowOf.erase(found);
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    {
        const zyn::ControlsDisabled quiet(table_);
        for (std::size_t row : rows) table_.deleteRow(row);
    }
    // Freeing selected nodes one by one would walk the selection for each of them.
    const std::vector<NodeId> selection = tree_.selection();
    tree_.beginUpdate();
    tree_.clearSelection();
    for (const auto& [node, id] : nodes) freeMachineNode(node, id);
    for (NodeId node : selection)
        if (tree_.valid(node)) tree_.addToSelection(node);
    tree_.endUpdate();
    return rows.size();
}

std::vector<std::int64_t> EnumTreeListData::CollectSelectedIds(bool includeUnreachable) const {
    std::vector<std::int64_t> ids;
    const auto& selection = tree_.selection();
    if (selection.empty()) return ids;

    std::vector<NodeId> candidates;
    switch (tree_.image(selection.front())) {
        case kImageProvider:
            for (NodeId provider : selection)
                for (NodeId domain : tree_.children(provider))
                    for (NodeId machine : tree_.children(domain)) candidates.push_back(machine);
            break;
        case kImageDomain:
            for (NodeId domain : selection)
                for (NodeId machine : tree_.children(domain)) candidates.push_back(machine);
            break;
        case kImageMachine:
        case kImageRedMachine:
            candidates = selection;
            break;
        default:
            return ids;
    }
    if (!includeUnreachable)
        std::erase_if(candidates, [this](NodeId node) { return tree_.image(node) != kImageMachine; });
    if (candidates.empty()) return ids;

    // One pass over the table instead of a search per node; the first record of a pair wins,
    // as a search from the top would find it.
    const FirstRowByName byName(table_);
    ids.reserve(candidates.size());
    for (NodeId machine : candidates) {
        const NodeId domain = tree_.parent(machine);
        if (domain == kNoNode) continue;
        if (const auto row = byName.find(tree_.caption(domain), tree_.caption(machine)))
            ids.push_back(MachineInteger(table_, *row, colID));
    }
    return ids;
}

std::vector<ToolMachine> EnumTreeListData::CollectSelectedMachines(bool includeUnreachable) const {
    const auto ids = CollectSelectedIds(includeUnreachable);
    std::vector<ToolMachine> machines;
    if (ids.empty()) return machines;
    std::unordered_map<std::int64_t, std::size_t> rowOf;
    rowOf.reserve(table_.recordCount());
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        rowOf.try_emplace(MachineInteger(table_, row, colID), row);
    machines.reserve(ids.size());
    for (std::int64_t id : ids) {
        const auto found = rowOf.find(id);
        if (found == rowOf.end()) continue;
        const std::size_t row = found->second;
        machines.push_back({id, MachineText(table_, row, colProviderName),
                            MachineText(table_, row, colDomainName),
                            MachineText(table_, row, colMachineName)});
    }
    return machines;
}

std::size_t EnumTreeListData::AppendSelectionToQueue(queue::MachineQueue& queue) const {
    const auto machines = CollectSelectedMachines(false);
    if (machines.empty()) return 0;
    std::unordered_set<std::string> queued;
    for (const auto& row : queue.rows()) queued.insert(row.domain + '\n' + row.machine);

    std::size_t added = 0;
    auto& queueTable = queue.table();
    const zyn::ControlsDisabled quiet(queueTable);
    for (const auto& m : machines) {
        if (!queued.insert(m.domain + '\n' + m.machine).second) continue;
        queue.AppendQueueRow(m.provider, m.domain, m.machine, queue::kStatusUnknown, "", "");
        ++added;
    }
    return added;
}

FileOutcome EnumTreeListData::LoadEnumFile(bool merge, const std::string& file, const FileChooser& choose) {
    std::string name = file;
    if (!fileExists(name)) {
        if (!choose) return FileOutcome::NeedsFileName;
        const auto chosen = choose();
        if (!chosen) return FileOutcome::Cancelled;
        name = *chosen;
    }
    // The whole file is read aside first: a file that breaks off anywhere leaves the table, the
    // tree and FileName exactly as they were, instead of a table half replaced under an old tree.
    zyn::MemTable loaded = NewMachineDataTable();
    loaded.onProgress = table_.onProgress;  // the window's progress bar follows the reading
    zyn::LoadTableFromFile(loaded, name, zyn::TableFileFormat::Binary);

    {
        const zyn::ControlsDisabled quiet(table_);
        if (!merge) table_.emptyTable();
        appendWithUniqueIds(table_, loaded);
        table_.first();
    }
    RebuildTree();
    fileName_ = name;
    return FileOutcome::Done;
}

FileOutcome EnumTreeListData::SaveEnumFile(const std::string& file, const FileChooser& choose) {
    std::string name = file;
    if (!fileExists(name)) {
        if (!choose) return FileOutcome::NeedsFileName;
        const auto chosen = choose();
        if (!chosen) return FileOutcome::Cancelled;
        name = *chosen;
    }
    zyn::SaveTableToFile(table_, name, zyn::TableFileFormat::Binary);
    return FileOutcome::Done;
}

bool EnumTreeListData::SaveAtExit(const std::string& enumFileSetting, const std::string& programDirectory) {
    if (!enumFileSetting.empty() || table_.recordCount() == 0) return false;
    zyn::SaveTableToFile(table_, DefaultEnumFileName({}, programDirectory), zyn::TableFileFormat::Binary);
    return true;
}

std::vector<std::string> EnumTreeListData::ProviderNames() const {
    return distinctValues(table_, colProviderName);
}

std::vector<std::string> EnumTreeListData::DomainNames() const {
    return distinctValues(table_, colDomainName);
}

void EnumTreeListData::ClearAll() {
    table_.emptyTable();
    tree_.clear();
}

}  // namespace qs::discovery
