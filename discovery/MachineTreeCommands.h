#pragma once
// The commands on the machine tree: when each is enabled, and what the ones that edit the tree
// directly do. Windows ask the questions; the answers come in as parameters (input boxes) or
// through the installed DialogPresenter (confirmations and messages), so every command runs
// without a window. Commands that edit records do nothing while a scan owns the table.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "discovery/EnumTreeListData.h"

namespace qs::discovery {

// --- texts ----------------------------------------------------------------------------
inline constexpr const char* kDuplicateMachineCaption = "Duplicate Machine Name";
inline constexpr const char* kDuplicateMachineFormat = "Machine %s/%s already exists.";
inline constexpr const char* kInvalidMachineNameCaption = "Invalid Machine Name";
inline constexpr const char* kDeleteItemsCaption = "Delete itmes";
inline constexpr const char* kDeleteItemsQuestion = "Delete selected items?";
inline constexpr const char* kClearingDataCaption = "Clearing Data";
inline constexpr const char* kClearingDataQuestion = "Continue clearing all data?";
inline constexpr const char* kRenameCaption = "Rename";
inline constexpr const char* kRenamePrompt = "Enter a new name";
inline constexpr const char* kDescriptionCaption = "Description";
inline constexpr const char* kDescriptionPrompt = "Enter a new description";
inline constexpr const char* kCurrentUserFormat = " User: %s%s Domain: %s%s SID: %s";
inline constexpr const char* kCurrentUserUnavailable = "Unable to access current logged on user information!";
inline constexpr const char* kInformationCaption = "Information";
inline constexpr const char* kMachineNamesFilter = "Text files (*.txt)|*.TXT";

// --- enabling rules -------------------------------------------------------------------

// What the enabling rules look at.
struct CommandInputs {
    std::size_t selectedCount = 0;
    int firstImage = kImageNone;    // image of the first selected node (when one is selected)
    bool firstHasChildren = false;  // the first selected node has child rows
    bool tableEmpty = true;
    bool pageActive = true;           // "Available Machines" is the active page
    bool enumerationRunning = false;  // IsBusy
    bool actionRunning = false;       // a shortcut action runs
};

// One flag per command (named after its action) and per control that follows the busy state.
struct CommandStates {
    NodeId focusedMachineNode = kNoNode;

    bool refreshAll = false;
    bool refreshViaDomain = false;
    bool refreshViaIpRange = false;
    bool fetchNew = false;
    bool fetchAged30Days = false;
    bool fetchCustom = false;
    bool updateAllSelected = false;
    bool updateAged30Days = false;
    bool updateCustom = false;
    bool refreshSelected = false;
    bool addMachines = false;
    bool addMachinesViaIpRange = false;
    bool renameMachine = false;
    bool deleteMachines = false;
    bool addDescription = false;
    bool editData = false;
    bool removeRedMark = false;
    bool expandAll = false;
    bool collapseAll = false;
    bool clearTree = false;
    bool printMachineList = false;
    bool previewMachineList = false;
    bool currentLoggedOnUser = false;
    bool allMachinesToText = false;
    bool connectedMachinesToText = false;
    bool displayRedMachines = false;
    bool haveAdminRights = false;
    bool addActiveMachinesToQueue = false;

    // "Scan Network" and "Add Computer(s)" buttons, "Execute Action", "Management", the menus
    // "&File", "&Settings", "&Database", "&Live Update" and "&Help": only while nothing runs.
    bool idleControls = false;
    // The tree's cancel pane: while an enumeration runs.
    bool cancelPane = false;
    // Context menu: "Scan for New Computers from (Selected Provider/Domain)".
    bool contextFetchNew = false;
    // Context menu: the "&Machine Names to Text" and "&Print" sub-menus.
    bool contextMachineNamesToText = false;
    bool contextPrint = false;
};

// The rules as a function of their inputs alone.
CommandStates CommandStatesFor(const CommandInputs& inputs);
// The inputs the tree and table give now.
CommandInputs CommandInputsOf(const EnumTreeListData& data, bool pageActive, bool actionRunning);
// Both, with FocusedMachineNode.
CommandStates RefreshCommandStates(const EnumTreeListData& data, bool pageActive, bool actionRunning);
// The first node of the selection, or none.
NodeId focusedMachineNode(const MachineTree& tree);

// --- nodes named instead of clicked ---------------------------------------------------
// A front end without a tree to click names the nodes instead. Names are compared ignoring case,
// as Windows compares computer, domain and provider names.

// The provider node of that name; kNoNode when none.
NodeId FindProviderNode(const MachineTree& tree, std::string_view provider);
// The domain node of that name under any provider (the tree holds one node per domain name);
// kNoNode when none.
NodeId FindDomainNode(const MachineTree& tree, std::string_view domain);
// Every machine node of that name, in tree order; only those of `domain` unless it is empty.
std::vector<NodeId> FindMachineNodes(const MachineTree& tree, std::string_view machine,
                                     std::string_view domain);
// Replaces the selection by these nodes, in order (the first decides what may join, as a click
// would). False when one of them cannot join.
bool SelectNodes(MachineTree& tree, const std::vector<NodeId>& nodes);

// --- Add Computer(s) ------------------------------------------------------------------

// What the Add dialog opens with.
struct AddMachinesDefaults {
    std::string provider;  // of the focused machine's record, else the LanMan provider
    std::string domain;    // of the focused machine's record; empty: the domain box gets the focus
    std::vector<std::string> providers;  // distinct, table order (plus the LanMan provider when added)
    std::vector<std::string> domains;
};
// The focused node's record becomes the table's current record.
AddMachinesDefaults PrepareAddMachines(EnumTreeListData& data, const std::string& lanmanProviderName);
// Letters typed into the names box turn upper case (ASCII letters).
std::string UpperCaseNames(std::string_view names);

enum class AddRefusal { None, Duplicate, InvalidName };

struct AddMachinesResult {
    bool accepted = false;  // false: a message was shown and nothing was added
    AddRefusal refusal = AddRefusal::None;
    std::vector<NodeId> added;      // the new machine nodes, in line order
    std::vector<std::int64_t> ids;  // their records
};
// Every line not blank after trimming becomes a machine (upper case, as typed otherwise) of the
// provider and domain. A line naming a machine that exists with the same provider, domain and name
// (compared exactly), or that occurs twice in the names, shows "Machine %s/%s already exists." and
// nothing is added; so does a name that cannot name a computer ("Invalid Machine Name").
AddMachinesResult AddMachinesManually(EnumTreeListData& data, std::string_view names,
                                      const std::string& provider, const std::string& domain);

// --- editing commands -----------------------------------------------------------------

// Renames a provider, domain or machine node to `answer` (the input box's answer; nothing or
// empty: cancelled). Providers and domains: every record with that provider or domain name
// (ignoring case) changes. Machines: the answer in upper case, in the records of that machine of
// that domain only; a machine name that cannot name a computer is refused with "Invalid Machine
// Name". False when nothing changed.
bool RenameNode(EnumTreeListData& data, NodeId node, const std::optional<std::string>& answer);
// After "Delete selected items?" is answered OK: the selected machines, last selected first.
// Answers how many machines went.
std::size_t DeleteSelectedMachines(EnumTreeListData& data);
// The description (also an empty one) of every selected machine; nothing: cancelled.
std::size_t SetDescriptionOfSelected(EnumTreeListData& data, const std::optional<std::string>& answer);
// Red machines among the selection become live (no rows until the node is rebuilt).
std::size_t RemoveRedMark(EnumTreeListData& data);
// After "Continue clearing all data?" is answered Yes: table and tree emptied.
bool ClearMachines(EnumTreeListData& data);

// --- Edit Basic Data ------------------------------------------------------------------

struct EditDataEditor {
    const char* caption;
    MachineColumn column;
    bool enabled;  // only an item that has a text when the dialog opens can be changed
    std::string text;
};
// The editors of the focused machine's record, in the dialog's order ("&Basic", then the
// installed applications); empty when the focused node is no live machine.
std::vector<EditDataEditor> EditDataEditors(const EnumTreeListData& data, NodeId machineNode);
// "OK": the new texts (by column) go into the record, then the machine node is built anew.
// A change of a disabled editor, or a text that is no valid value, throws std::invalid_argument
// and changes nothing. Answers the new machine node.
NodeId ApplyEditData(EnumTreeListData& data, NodeId machineNode,
                     const std::map<MachineColumn, std::string>& texts);
// A new node for the machine's record (under its provider and domain), the old one freed.
NodeId RebuildMachineNode(EnumTreeListData& data, NodeId machineNode);

// --- tools ----------------------------------------------------------------------------

// The MachineName of every collected record, in collection order.
std::vector<std::string> MachineNamesToText(const EnumTreeListData& data, bool includeUnreachable);
// The lines, each ended by CR LF, written so a crash never leaves half a file.
void WriteMachineNamesFile(const std::vector<std::string>& lines, const std::string& fileName);

// The message of "Current logged on &User" for a machine (bare name).
std::string CurrentUserText(const std::string& machineName);
// Shows CurrentUserText of the focused machine; answers the text shown (empty: no machine).
std::string ShowCurrentUser(const EnumTreeListData& data);

}  // namespace qs::discovery
