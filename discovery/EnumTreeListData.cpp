#include "discovery/EnumTreeListData.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "queue/MachineQueue.h"
#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

namespace qs::discovery {
namespace {

const std::string& textOf(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    static const std::string kEmpty;
    const auto* text = std::get_if<std::string>(&table.value(row, column));
    return text ? *text : kEmpty;
}

std::int64_t integerOf(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    const auto* value = std::get_if<std::int64_t>(&table.value(row, column));
    return value ? *value : 0;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// Negative, zero or positive comparing ASCII letters without case.
int compareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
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

struct PairHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const noexcept {
        const std::size_t h = std::hash<std::string_view>{}(key.first);
        return h ^ (std::hash<std::string_view>{}(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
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
        const std::string& text = textOf(table, row, column);
        if (!text.empty() && seen.insert(text).second) out.push_back(text);
    }
    return out;
}

}  // namespace

std::string DefaultEnumFileName(const std::string& enumFileSetting, const std::string& programDirectory) {
    if (!enumFileSetting.empty()) return enumFileSetting;
    return (std::filesystem::path(programDirectory) / kDefaultEnumFileName).string();
}

std::string MachineRowText(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    return zyn::FieldValueText(table.fields().at(column), table.value(row, column));
}

EnumTreeListData::EnumTreeListData() : table_(NewMachineDataTable()) {}

EnumTreeListData::~EnumTreeListData() = default;

void EnumTreeListData::RebuildTree() {
    tree_.beginUpdate();
    table_.disableControls();
    tree_.clear();
    const std::size_t records = table_.recordCount();
    tree_.reserve(records * 4);
    // Keys are the folded names; a domain is keyed by its name alone.
    std::unordered_map<std::string, NodeId> providers, domains;
    try {
        for (std::size_t row = 0; row < records; ++row) {
            const auto id = integerOf(table_, row, colID);
            const std::string& providerName = textOf(table_, row, colProviderName);
            const std::string& domainName = textOf(table_, row, colDomainName);
            auto [provider, newProvider] = providers.try_emplace(folded(providerName), kNoNode);
            if (newProvider) provider->second = tree_.addChild(kNoNode, providerName, {}, id, kImageProvider);
            auto [domain, newDomain] = domains.try_emplace(folded(domainName), kNoNode);
            if (newDomain)
                domain->second = tree_.addChild(provider->second, domainName, {}, id, kImageDomain);
            AddMachineNode(row, domain->second);
        }
    } catch (...) {
        table_.enableControls();
        tree_.endUpdate();
        throw;
    }
    table_.enableControls();
    tree_.endUpdate();
}

DomainNodes EnumTreeListData::FindOrAddDomainNode(std::size_t row) {
    const auto id = integerOf(table_, row, colID);
    const std::string& providerName = textOf(table_, row, colProviderName);
    const std::string& domainName = textOf(table_, row, colDomainName);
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
    const auto id = integerOf(table_, row, colID);
    const auto flags = static_cast<std::uint32_t>(integerOf(table_, row, colDataContentFlag));
    const bool red = (flags & dcUnreachable) != 0;
    const std::string_view description =
        (flags & dcDescription) ? std::string_view(textOf(table_, row, colDescription)) : std::string_view{};
    const NodeId machine = tree_.addChild(domainNode, textOf(table_, row, colMachineName), description, id,
                                          red ? kImageRedMachine : kImageMachine);
    table_.setValue(row, colNode, static_cast<std::int64_t>(machine));
    if (red) return machine;

    for (const MachineDataRow& item : kMachineDataRows)
        if (flags & item.flag)
            tree_.addChild(machine, item.caption, MachineRowText(table_, row, item.column), id, kImageNone);
    if (flags & kScanDateItemBits)
        tree_.addChild(machine, kScanDateCaption, MachineRowText(table_, row, colScanDate), id, kImageNone);
    if (flags & dcInstalledApps) {
        const auto lines = applicationLines(textOf(table_, row, colInstalledApps));
        if (!lines.empty()) {
            const NodeId apps = tree_.addChild(machine, kInstalledAppsCaption, {}, id, kImageInstalledApps);
            for (std::string_view line : lines) tree_.addChild(apps, line, {}, id, kImageNone);
        }
    }
    return machine;
}

std::optional<std::size_t> EnumTreeListData::RowOfId(std::int64_t id) const {
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        if (integerOf(table_, row, colID) == id &&
            !std::holds_alternative<std::monostate>(table_.value(row, colID)))
            return row;
    return std::nullopt;
}

bool EnumTreeListData::RemoveMachine(std::int64_t id) {
    const auto row = RowOfId(id);
    if (!row) return false;
    const auto node = static_cast<NodeId>(integerOf(table_, *row, colNode));
    table_.deleteRow(*row);
    // The Node field is only meaningful after a build; a stale one must not free a stranger.
    if (!tree_.valid(node) || tree_.data(node) != id || !IsMachineImage(tree_.image(node))) return true;
    NodeId top = node;
    while (tree_.parent(top) != kNoNode && tree_.childCount(tree_.parent(top)) == 1) top = tree_.parent(top);
    tree_.freeNode(top);
    return true;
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
    std::unordered_map<std::pair<std::string_view, std::string_view>, std::int64_t, PairHash> byName;
    byName.reserve(table_.recordCount());
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        byName.try_emplace({textOf(table_, row, colDomainName), textOf(table_, row, colMachineName)},
                           integerOf(table_, row, colID));
    ids.reserve(candidates.size());
    for (NodeId machine : candidates) {
        const NodeId domain = tree_.parent(machine);
        if (domain == kNoNode) continue;
        const auto found = byName.find({tree_.caption(domain), tree_.caption(machine)});
        if (found != byName.end()) ids.push_back(found->second);
    }
    return ids;
}

std::size_t EnumTreeListData::AppendSelectionToQueue(queue::MachineQueue& queue) const {
    const auto ids = CollectSelectedIds(false);
    if (ids.empty()) return 0;
    std::unordered_map<std::int64_t, std::size_t> rowOf;
    rowOf.reserve(table_.recordCount());
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        rowOf.try_emplace(integerOf(table_, row, colID), row);
    std::unordered_set<std::string> queued;
    for (const auto& row : queue.rows()) queued.insert(row.domain + '\n' + row.machine);

    std::size_t added = 0;
    auto& queueTable = queue.table();
    queueTable.disableControls();
    for (std::int64_t id : ids) {
        const auto found = rowOf.find(id);
        if (found == rowOf.end()) continue;
        const std::size_t row = found->second;
        const std::string& domain = textOf(table_, row, colDomainName);
        const std::string& machine = textOf(table_, row, colMachineName);
        if (!queued.insert(domain + '\n' + machine).second) continue;
        queue.AppendQueueRow(textOf(table_, row, colProviderName), domain, machine, queue::kStatusUnknown, "",
                             "");
        ++added;
    }
    queueTable.enableControls();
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
    zyn::LoadTableFromFile(loaded, name, zyn::TableFileFormat::Binary);

    table_.disableControls();
    if (!merge) table_.emptyTable();
    // Every lookup goes by ID, so an ID already in use (by the table or an earlier record of the
    // file) is replaced by a fresh one above every number the table and the file use.
    std::unordered_set<std::int64_t> used;
    used.reserve(table_.recordCount() + loaded.recordCount());
    for (std::size_t row = 0; row < table_.recordCount(); ++row) used.insert(integerOf(table_, row, colID));
    for (std::size_t row = 0; row < loaded.recordCount(); ++row) {
        zyn::Record record = loaded.record(row);
        const auto* id = std::get_if<std::int64_t>(&record.values[colID]);
        if (!id || used.count(*id)) {
            const std::int64_t fresh = std::max(table_.autoIncValue(), loaded.autoIncValue()) + 1;
            record.values[colID] = fresh;
            loaded.raiseAutoInc(fresh);
        }
        used.insert(std::get<std::int64_t>(record.values[colID]));
        table_.appendLoadedRecord(std::move(record));
    }
    table_.first();
    table_.enableControls();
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

bool EnumTreeListData::SaveAtExit(const std::string& enumFileSetting,
                                  const std::string& programDirectory) noexcept {
    if (!enumFileSetting.empty() || table_.recordCount() == 0) return false;
    try {
        zyn::SaveTableToFile(table_, DefaultEnumFileName({}, programDirectory), zyn::TableFileFormat::Binary);
        return true;
    } catch (...) {
        return false;
    }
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
