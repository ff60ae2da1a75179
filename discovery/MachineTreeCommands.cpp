/*
 * Decides which machine-tree commands are enabled from a snapshot of selection, table and busy
 * state, and carries out the commands that edit the machine table and tree directly.
 * CommandInputsOf reads tree and table into a plain CommandInputs, CommandStatesFor turns that
 * into flags, and RefreshCommandStates joins both with the focused node. The editing commands
 * share one path: refuse while data.IsBusy(), map a machine node to its record through the id in
 * the node's data and RowOfId, change the record, then update or rebuild the node so tree and
 * table agree. Confirmations and messages go through zyn dialog calls, while input-box answers
 * arrive as parameters.
 */
#include "discovery/MachineTreeCommands.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "platform/formats/AsciiCase.h"
#include "platform/formats/TextEncoding.h"
#include "zyn/Dialogs.h"
#include "zyn/MachineName.h"
#include "zyn/TableFile.h"
#include "zyn/UserProfile.h"

namespace qs::discovery {
namespace {

// An empty view is blank too, since find_first_not_of then gives npos; only space, tab and CR
// count, so a line holding other whitespace is kept as a name.
bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Each "%s" takes the next argument in order; a "%s" beyond the arguments becomes nothing, extra
// arguments are ignored, and any other '%' is copied. Example: "Machine %s/%s already exists."
// with {"WORK", "PC07"} gives "Machine WORK/PC07 already exists."
std::string formatted(const char* format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (next < arguments.size()) out += arguments[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// A cell that does not hold an int64 reads as no flags, so clearing a bit of it stores 0.
std::uint32_t flagsAt(const zyn::MemTable& table, std::size_t row) {
    const auto* flags = std::get_if<std::int64_t>(&table.value(row, colDataContentFlag));
    return flags ? static_cast<std::uint32_t>(*flags) : 0;
}

// The machine nodes of the selection (other kinds of nodes never carry a machine's record).
std::vector<NodeId> selectedMachines(const MachineTree& tree) {
    std::vector<NodeId> out;
    for (NodeId node : tree.selection())
        if (IsMachineImage(tree.image(node))) out.push_back(node);
    return out;
}

// The lines of the names box, as typed (a CR before the line end dropped).
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    // Example: "PC1\r\nPC2\n" gives "PC1" and "PC2"; a final line end adds no empty line, but
    // "PC1\n\nPC2" keeps the empty middle line, which the caller skips as blank.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

// Pairs an Edit Basic Data caption with the column it edits; the order of kEditors is the order
// EditDataEditors answers.
struct EditorField {
    const char* caption;
    MachineColumn column;
};
constexpr EditorField kEditors[] = {
    {"IP Address", colIPAddress},
    {"Time Of Day", colTimeOfDay},
    {"Product ID", colProductID},
    {"OS-Version", colOSVersion},
    {"Service Pack", colServicePack},
    {"Install Date", colInstallDate},
    {"Build Number", colBuildNumber},
    {"OS Type", colOSType},
    {"Computer Serial", colBIOSSerialNumber},
    {"Monitor Type", colMonitorType},
    {"Current Users", colCurrentUsers},
    {"Scan Date", colScanDate},
    {"Total Physical Memory", colPhysicalMemory},
    {"Computer Product Info", colComputerSystemProductName},
    {"Processor", colProcessor},
    {"Installed Applications", colInstalledApps},
};

}  // namespace

// --- enabling rules -------------------------------------------------------------------

CommandStates CommandStatesFor(const CommandInputs& in) {
    // Depends on its inputs alone. With nothing selected the image is kImageNone, so every image
    // test fails. Example: one domain node selected enables fetchNew; two selected nodes of any
    // kind disable it.
    CommandStates s;
    const bool selected = in.selectedCount > 0;
    const int image = selected ? in.firstImage : kImageNone;
    const bool machine = selected && IsMachineImage(image);
    // Only idleControls follows this; the other command flags stay as they are while a scan or
    // action runs.
    const bool busy = in.enumerationRunning || in.actionRunning;
    // The list commands (expand, collapse, print, preview) need the page shown and at least one
    // record.
    const bool filled = in.pageActive && !in.tableEmpty;

    s.refreshAll = s.refreshViaDomain = s.refreshViaIpRange = true;
    s.fetchNew = in.selectedCount == 1 && (image == kImageProvider || image == kImageDomain);
    s.fetchAged30Days = s.fetchCustom = s.fetchNew;
    s.updateAllSelected = s.updateAged30Days = s.updateCustom = selected;
    s.refreshSelected = selected;
    s.addMachines = in.pageActive;
    s.addMachinesViaIpRange = true;
    s.renameMachine = selected;
    s.deleteMachines = in.pageActive && machine;
    s.addDescription = machine;
    // A red machine, or a live one without child rows, cannot be edited.
    s.editData = selected && image == kImageMachine && in.firstHasChildren;
    s.removeRedMark = selected && image == kImageRedMachine;
    s.expandAll = s.collapseAll = s.printMachineList = s.previewMachineList = filled;
    s.clearTree = filled && selected;
    s.currentLoggedOnUser = in.selectedCount == 1 && image == kImageMachine;
    s.allMachinesToText = s.connectedMachinesToText = selected;
    s.displayRedMachines = selected && !in.tableEmpty;
    // "An image below 3" as the rule reads: data rows (no image) count too.
    s.haveAdminRights = s.addActiveMachinesToQueue = selected && image < kImageRedMachine;

    // The context-menu flags below turn off during an enumeration but not while only a shortcut
    // action runs.
    s.idleControls = !busy;
    s.cancelPane = in.enumerationRunning;
    s.contextFetchNew = s.fetchNew && !in.enumerationRunning;
    s.contextMachineNamesToText = s.contextPrint = selected && !in.enumerationRunning;
    return s;
}

NodeId FocusedMachineNode(const MachineTree& tree) {
    return tree.firstSelected();
}

// With nothing selected, firstImage and firstHasChildren keep their defaults.
CommandInputs CommandInputsOf(const EnumTreeListData& data, bool pageActive, bool actionRunning) {
    const MachineTree& tree = data.machineTree();
    CommandInputs in;
    in.selectedCount = tree.selection().size();
    if (const NodeId first = tree.firstSelected(); first != kNoNode) {
        in.firstImage = tree.image(first);
        in.firstHasChildren = tree.childCount(first) > 0;
    }
    in.tableEmpty = data.machineTable().recordCount() == 0;
    in.pageActive = pageActive;
    in.enumerationRunning = data.IsBusy();
    in.actionRunning = actionRunning;
    return in;
}

CommandStates RefreshCommandStates(const EnumTreeListData& data, bool pageActive, bool actionRunning) {
    CommandStates states = CommandStatesFor(CommandInputsOf(data, pageActive, actionRunning));
    // Added here rather than in CommandStatesFor, which sees only the inputs and no tree.
    states.focusedMachineNode = FocusedMachineNode(data.machineTree());
    return states;
}

// --- Add Computer(s) ------------------------------------------------------------------

AddMachinesDefaults PrepareAddMachines(EnumTreeListData& data, const std::string& lanmanProviderName) {
    // Moving the table to the focused record is a side effect callers see; provider and domain
    // stay empty when nothing is focused or the node's id has no record, and only then is the
    // LanMan provider offered and chosen.
    AddMachinesDefaults defaults;
    auto& table = data.machineTable();
    const NodeId focused = FocusedMachineNode(data.machineTree());
    if (focused != kNoNode) {
        if (const auto row = data.RowOfId(data.IdOfNode(focused))) {
            table.moveTo(*row);
            defaults.provider = MachineText(table, *row, colProviderName);
            defaults.domain = MachineText(table, *row, colDomainName);
        }
    }
    defaults.providers = data.ProviderNames();
    defaults.domains = data.DomainNames();
    if (defaults.provider.empty() && !lanmanProviderName.empty()) {
        defaults.providers.push_back(lanmanProviderName);
        defaults.provider = lanmanProviderName;
    }
    return defaults;
}

std::string UpperCaseNames(std::string_view names) {
    return platform::toUpper(names);
}

// While busy it answers at once with accepted false and no refusal, showing nothing. Every line is
// checked before the first record is appended, so one bad line adds nothing.
AddMachinesResult AddMachinesManually(EnumTreeListData& data, std::string_view names,
                                      const std::string& provider, const std::string& domain) {
    AddMachinesResult result;
    if (data.IsBusy()) return result;
    auto& table = data.machineTable();
    // Cut to the stored width so the comparisons below match values as they sit in the table.
    const std::string storedProvider = CutToField(colProviderName, provider);
    const std::string storedDomain = CutToField(colDomainName, domain);

    // Starts with the names stored under exactly this provider and domain (case counts), then
    // grows with each accepted line. Example: "pc1" and "PC1" on two lines both become PC1, so the
    // second is refused as Duplicate.
    std::set<std::string> existing;
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        if (MachineText(table, row, colProviderName) == storedProvider &&
            MachineText(table, row, colDomainName) == storedDomain)
            existing.insert(MachineText(table, row, colMachineName));

    std::vector<std::string> machines;
    for (std::string_view line : linesOf(names)) {
        if (isBlank(line)) continue;
        const std::string machine = platform::toUpper(line);
        // The name becomes part of \\machine\C$ paths and registry connections later.
        if (!zyn::IsSafeMachineName(machine) ||
            machine.size() > static_cast<std::size_t>(MachineFieldWidth(colMachineName))) {
            zyn::ShowMessageDialog("Invalid machine name: " + platform::printableLine(line) + "\r",
                                   kInvalidMachineNameCaption, false, 1,
                                   static_cast<int>(zyn::DialogIcon::Warning));
            result.refusal = AddRefusal::InvalidName;
            return result;
        }
        // A name typed twice would make two records of one computer, as one already there would.
        if (!existing.insert(machine).second) {
            // The message names the domain as passed in, not its cut stored form.
            zyn::ShowMessageDialog(formatted(kDuplicateMachineFormat, {domain, machine}),
                                   kDuplicateMachineCaption, false, 1,
                                   static_cast<int>(zyn::DialogIcon::Warning));
            result.refusal = AddRefusal::Duplicate;
            return result;
        }
        machines.push_back(machine);
    }
    // All lines blank: accepted with nothing added and no tree update.
    result.accepted = true;
    if (machines.empty()) return result;

    MachineTree& tree = data.machineTree();
    // The ControlsDisabled guard lives in the inner block, so it ends before tree.endUpdate.
    tree.beginUpdate();
    {
        const zyn::ControlsDisabled quiet(table);
        // One timestamp for every record of this add.
        const double now = NowAsOleDateTime();
        for (const std::string& machine : machines) {
            std::vector<zyn::FieldValue> values(kMachineColumnCount);
            // autoIncValue is read anew for each machine, after the previous append.
            values[colID] = table.autoIncValue() + 1;
            values[colDataContentFlag] = std::int64_t{0};
            values[colProviderName] = storedProvider;
            values[colDomainName] = storedDomain;
            values[colMachineName] = machine;
            values[colLastUpdateDateTime] = now;
            const std::size_t row = table.appendRecord(std::move(values));
            const DomainNodes nodes = data.FindOrAddDomainNode(row);
            result.added.push_back(data.AddMachineNode(row, nodes.domain));
            // The id is read back from the stored record, as the table holds it.
            result.ids.push_back(std::get<std::int64_t>(table.value(row, colID)));
        }
    }
    tree.endUpdate();
    return result;
}

// --- nodes named instead of clicked ---------------------------------------------------

NodeId FindProviderNode(const MachineTree& tree, std::string_view provider) {
    return tree.findTopLevel(provider);
}

// Searches each top-level provider's children and answers the first match in provider order.
NodeId FindDomainNode(const MachineTree& tree, std::string_view domain) {
    for (NodeId provider : tree.children(kNoNode))
        if (const NodeId node = tree.findChild(provider, domain); node != kNoNode) return node;
    return kNoNode;
}

// Walks three levels: providers, their domain nodes, then those domains' children; only nodes with
// a machine image count, so other child rows with the same caption are skipped.
std::vector<NodeId> FindMachineNodes(const MachineTree& tree, std::string_view machine,
                                     std::string_view domain) {
    std::vector<NodeId> found;
    for (NodeId provider : tree.children(kNoNode))
        for (NodeId domainNode : tree.children(provider)) {
            if (!domain.empty() && !platform::equalsNoCase(tree.caption(domainNode), domain)) continue;
            for (NodeId node : tree.children(domainNode))
                if (IsMachineImage(tree.image(node)) && platform::equalsNoCase(tree.caption(node), machine))
                    found.push_back(node);
        }
    return found;
}

// The selection is cleared first; on a refusal the nodes added before it stay selected while false
// is answered.
bool SelectNodes(MachineTree& tree, const std::vector<NodeId>& nodes) {
    tree.clearSelection();
    for (NodeId node : nodes)
        if (!tree.addToSelection(node)) return false;
    return true;
}

// --- editing commands -----------------------------------------------------------------

bool RenameNode(EnumTreeListData& data, NodeId node, const std::optional<std::string>& answer) {
    MachineTree& tree = data.machineTree();
    if (data.IsBusy() || !tree.valid(node) || !answer || answer->empty()) return false;
    // Levels 0, 1 and 2 are provider, domain and machine; deeper nodes and non-machine nodes at
    // level 2 are refused.
    const int level = tree.level(node);
    if (level > 2) return false;
    if (level == 2 && !IsMachineImage(tree.image(node))) return false;
    const MachineColumn column = level == 0 ? colProviderName : level == 1 ? colDomainName : colMachineName;
    // A machine name turns upper case before the cut, and the check below runs on the cut name
    // that will be stored.
    const std::string name = CutToField(column, level == 2 ? platform::toUpper(*answer) : *answer);
    // A machine's name becomes part of \\machine\C$ paths and registry connections later.
    if (level == 2 && !zyn::IsSafeMachineName(name)) {
        zyn::ShowMessageDialog("Invalid machine name: " + platform::printableLine(*answer) + "\r",
                               kInvalidMachineNameCaption, false, 1,
                               static_cast<int>(zyn::DialogIcon::Warning));
        return false;
    }
    // Captured before any record changes, because rows are found by the old caption ignoring case.
    // Example: renaming domain "Work" changes rows whose domain reads "WORK" or "work".
    const std::string old(tree.caption(node));
    // A machine is matched only within the domain of its parent node.
    const std::string domain = level == 2 ? std::string(tree.caption(tree.parent(node))) : std::string();

    auto& table = data.machineTable();
    {
        const zyn::ControlsDisabled quiet(table);
        for (std::size_t row = 0; row < table.recordCount(); ++row) {
            if (!platform::equalsNoCase(MachineText(table, row, column), old)) continue;
            // A machine name is only that computer's within its domain: PC07 of another domain is
            // another computer and keeps its name.
            if (level == 2 && !platform::equalsNoCase(MachineText(table, row, colDomainName), domain))
                continue;
            table.setValue(row, column, name);
        }
    }
    // The caption takes the stored form of the name; true is answered even when no record matched.
    tree.setCaption(node, name);
    return true;
}

std::size_t DeleteSelectedMachines(EnumTreeListData& data) {
    MachineTree& tree = data.machineTree();
    if (data.IsBusy() || tree.selection().empty()) return 0;
    // Only the first selected node is tested before asking; selectedMachines then drops any
    // non-machine nodes.
    if (!IsMachineImage(tree.image(tree.firstSelected()))) return 0;
    if (zyn::AskYesNoDialog(kDeleteItemsQuestion, kDeleteItemsCaption, false, 1,
                            static_cast<int>(zyn::DialogIcon::Confirmation)) != zyn::kDialogYes)
        return 0;
    const std::vector<NodeId> machines = selectedMachines(tree);
    std::vector<std::int64_t> ids;
    ids.reserve(machines.size());
    // The node's data holds its record id, the key RemoveMachines takes.
    for (NodeId node : machines) ids.push_back(tree.data(node));
    std::reverse(ids.begin(), ids.end());  // the last selected goes first
    return data.RemoveMachines(ids);
}

std::size_t SetDescriptionOfSelected(EnumTreeListData& data, const std::optional<std::string>& answer) {
    // Only a missing answer cancels; an empty one clears the description.
    if (data.IsBusy() || !answer) return 0;
    MachineTree& tree = data.machineTree();
    auto& table = data.machineTable();
    const std::string description = CutToField(colDescription, *answer);
    std::size_t changed = 0;
    // Nodes whose id has no record are skipped and not counted; the tree value mirrors the stored
    // description.
    for (NodeId node : selectedMachines(tree)) {
        const auto row = data.RowOfId(tree.data(node));
        if (!row) continue;
        table.setValue(*row, colDescription, description);
        tree.setValue(node, description);
        ++changed;
    }
    return changed;
}

std::size_t RemoveRedMark(EnumTreeListData& data) {
    if (data.IsBusy()) return 0;
    MachineTree& tree = data.machineTree();
    auto& table = data.machineTable();
    std::size_t changed = 0;
    for (NodeId node : tree.selection()) {
        if (tree.image(node) != kImageRedMachine) continue;
        if (const auto row = data.RowOfId(tree.data(node))) {
            // Only the Unreachable bit is cleared; other content flags keep their values. A node
            // whose id has no record stays red.
            table.setValue(*row, colDataContentFlag,
                           static_cast<std::int64_t>(flagsAt(table, *row) & ~DataContent::Unreachable));
            tree.setImage(node, kImageMachine);
            ++changed;
        }
    }
    return changed;
}

bool ClearMachines(EnumTreeListData& data) {
    // Refused while busy before any question is asked.
    if (data.IsBusy()) return false;
    if (zyn::AskYesNoDialog(kClearingDataQuestion, kClearingDataCaption, false, 1,
                            static_cast<int>(zyn::DialogIcon::Confirmation)) != zyn::kDialogYes)
        return false;
    data.ClearAll();
    return true;
}

// --- Edit Basic Data ------------------------------------------------------------------

std::vector<EditDataEditor> EditDataEditors(const EnumTreeListData& data, NodeId machineNode) {
    std::vector<EditDataEditor> editors;
    const MachineTree& tree = data.machineTree();
    // Only a live machine with a record gets editors; a red machine gets none, which ApplyEditData
    // reports as nothing to edit.
    if (!tree.valid(machineNode) || tree.image(machineNode) != kImageMachine) return editors;
    const auto row = data.RowOfId(tree.data(machineNode));
    if (!row) return editors;
    for (const EditorField& field : kEditors) {
        std::string text = MachineRowText(data.machineTable(), *row, field.column);
        const bool enabled = !text.empty();
        editors.push_back({field.caption, field.column, enabled, std::move(text)});
    }
    return editors;
}

NodeId ApplyEditData(EnumTreeListData& data, NodeId machineNode,
                     const std::map<MachineColumn, std::string>& texts) {
    // Unlike the other commands, refusals here throw so the dialog can show the reason.
    if (data.IsBusy()) throw std::invalid_argument("The machine list is being scanned");
    const auto editors = EditDataEditors(data, machineNode);
    if (editors.empty()) throw std::invalid_argument("No machine with data to edit");
    auto& table = data.machineTable();
    // Editors exist only when the record was found, so the row is present here.
    const std::size_t row = *data.RowOfId(data.machineTree().data(machineNode));
    // Every text is checked before the first is stored: a bad one changes nothing.
    std::vector<std::pair<MachineColumn, zyn::FieldValue>> values;
    for (const auto& [column, text] : texts) {
        const auto editor =
            std::find_if(editors.begin(), editors.end(),
                         [wanted = column](const EditDataEditor& e) { return e.column == wanted; });
        if (editor == editors.end()) throw std::invalid_argument("This item cannot be edited");
        // An unchanged text is skipped before the enabled test, so sending back a disabled
        // editor's own text passes.
        if (editor->text == text) continue;
        if (!editor->enabled)
            throw std::invalid_argument(std::string("\"") + editor->caption +
                                        "\" is empty and cannot be filled in here");
        try {
            // A parse failure of FieldValueFromText is rethrown with the editor's caption, before
            // anything has been stored.
            values.emplace_back(column,
                                zyn::FieldValueFromText(table.fields().at(column), CutToField(column, text)));
        } catch (const zyn::TableError&) {
            throw std::invalid_argument(std::string("\"") + text + "\" is no valid value for \"" +
                                        editor->caption + "\"");
        }
    }
    for (auto& [column, value] : values) table.setValue(row, column, std::move(value));
    // The node is rebuilt even when no text changed, so the caller always gets a fresh node.
    return RebuildMachineNode(data, machineNode);
}

// Answers kNoNode and changes nothing when the node's id has no record. The new node is added
// under its provider and domain (created when missing) before the old one is freed.
NodeId RebuildMachineNode(EnumTreeListData& data, NodeId machineNode) {
    MachineTree& tree = data.machineTree();
    const auto row = data.RowOfId(tree.data(machineNode));
    if (!row) return kNoNode;
    tree.beginUpdate();
    const DomainNodes nodes = data.FindOrAddDomainNode(*row);
    const NodeId fresh = data.AddMachineNode(*row, nodes.domain);
    tree.freeNode(machineNode);
    tree.endUpdate();
    return fresh;
}

// --- tools ----------------------------------------------------------------------------

std::vector<std::string> MachineNamesToText(const EnumTreeListData& data, bool includeUnreachable) {
    // Builds an id-to-row map once instead of scanning the table per id; try_emplace keeps the
    // first row of a repeated id, and ids without a record are dropped.
    const auto ids = data.CollectSelectedIds(includeUnreachable);
    std::vector<std::string> lines;
    if (ids.empty()) return lines;
    const auto& table = data.machineTable();
    std::unordered_map<std::int64_t, std::size_t> rowOf;
    rowOf.reserve(table.recordCount());
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        if (const auto* id = std::get_if<std::int64_t>(&table.value(row, colID))) rowOf.try_emplace(*id, row);
    lines.reserve(ids.size());
    for (std::int64_t id : ids)
        if (const auto found = rowOf.find(id); found != rowOf.end())
            lines.push_back(MachineText(table, found->second, colMachineName));
    return lines;
}

void WriteMachineNamesFile(const std::vector<std::string>& lines, const std::string& fileName) {
    std::string bytes;
    // The last line ends with CR LF too; no lines give an empty file.
    for (const std::string& line : lines) bytes += line + "\r\n";
    zyn::WriteFileAtomically(fileName, bytes);
}

std::string CurrentUserText(const std::string& machineName) {
    std::string user, domain, sid;
    // The bare name gets the UNC prefix before the query; on failure the fixed unavailable text is
    // answered.
    if (!zyn::IsInteractiveLogon(zyn::IncludeUncPrefix(machineName), user, domain, sid))
        return kCurrentUserUnavailable;
    // The "\r" arguments fill the format's second and fourth "%s", putting user, domain and SID on
    // separate lines.
    return formatted(kCurrentUserFormat, {user, "\r", domain, "\r", sid});
}

std::string ShowCurrentUser(const EnumTreeListData& data) {
    const MachineTree& tree = data.machineTree();
    const NodeId focused = FocusedMachineNode(tree);
    // Only a live machine counts; a red or non-machine node answers empty and shows nothing.
    if (focused == kNoNode || tree.image(focused) != kImageMachine) return {};
    const auto row = data.RowOfId(tree.data(focused));
    if (!row) return {};
    const std::string text = CurrentUserText(MachineText(data.machineTable(), *row, colMachineName));
    zyn::ShowMessageDialog(text, kInformationCaption, false, text == kCurrentUserUnavailable ? 1 : 3,
                           static_cast<int>(zyn::DialogIcon::Information));
    return text;
}

}  // namespace qs::discovery
