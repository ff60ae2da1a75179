#pragma once
// The machine tree's data side: the table tbMachineData, the tree built from it, and the
// enumerate files (.nml) it is loaded from and saved to. The scans derive from it (IsBusy) and
// build nodes through FindOrAddDomainNode / AddMachineNode while they own the table; the desktop
// window and the command line drive the rest. Dialogs are the caller's: an operation that needs
// a file name it does not have asks a FileChooser, and without one reports that it needs one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/MachineData.h"
#include "discovery/MachineTree.h"
#include "discovery/ProcessedMachines.h"
#include "zyn/MemTable.h"

namespace qs::queue {
class MachineQueue;
}

namespace qs::discovery {

inline constexpr const char* kEnumFileFilter = "Network Machine List|*.nml";
inline constexpr const char* kEnumFileExtension = "nml";
inline constexpr const char* kDefaultEnumFileName = "Machines.nml";
inline constexpr const char* kEnumFileSetting = "EnumFileToLoad";

// The enumerate file the program starts with: the setting when it is not empty, else
// <program directory>/Machines.nml.
std::string DefaultEnumFileName(const std::string& enumFileSetting, const std::string& programDirectory);

// A machine's data row value as the tree shows it: texts as stored; dates "dd/mm/yyyy",
// date-times "dd/mm/yyyy hh:nn:ss" (no time part when it is midnight), numbers in plain digits;
// an empty field gives "".
std::string MachineRowText(const zyn::MemTable& table, std::size_t row, MachineColumn column);

// The file name a dialog chose, or nothing when the user cancelled.
using FileChooser = std::function<std::optional<std::string>()>;

enum class FileOutcome {
    Done,
    Cancelled,      // the chooser was cancelled: nothing changed
    NeedsFileName,  // the file does not exist and no chooser was given: nothing changed
};

struct DomainNodes {
    NodeId provider = kNoNode;
    NodeId domain = kNoNode;
};

class EnumTreeListData {
public:
    EnumTreeListData();
    virtual ~EnumTreeListData();
    EnumTreeListData(const EnumTreeListData&) = delete;
    EnumTreeListData& operator=(const EnumTreeListData&) = delete;

    zyn::MemTable& machineTable() { return table_; }
    const zyn::MemTable& machineTable() const { return table_; }
    MachineTree& machineTree() { return tree_; }
    const MachineTree& machineTree() const { return tree_; }

    const std::string& FileName() const { return fileName_; }
    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }

    // True while an enumeration thread works on the table.
    virtual bool IsBusy() const { return false; }

    // All nodes anew from the table, in table order, through name maps: a provider by its name,
    // a domain by its name alone (both ignoring case), so a domain name met under two providers
    // gets one node, under the provider met first, holding the machines of both.
    void RebuildTree();
    // The provider and domain nodes of the record at `row`, created when missing.
    DomainNodes FindOrAddDomainNode(std::size_t row);
    // The machine node of the record at `row` under `domainNode`, with its data rows; the node's
    // handle is stored in the record's Node field.
    NodeId AddMachineNode(std::size_t row, NodeId domainNode);
    // Deletes the record and its machine node, and the domain and provider nodes left empty.
    // False when no record has the ID.
    bool RemoveMachine(std::int64_t id);
    // RemoveMachine for each ID, in order, in one pass over the table; IDs not found are
    // skipped. Answers how many machines went.
    std::size_t RemoveMachines(const std::vector<std::int64_t>& ids);

    // The records covered by the selection, in selection order (the first selected node decides
    // the kind: provider, domain or machine). Red machines only when includeUnreachable.
    std::vector<std::int64_t> CollectSelectedIds(bool includeUnreachable) const;
    // The same records as the machine tools take them: ID, provider, domain and name.
    std::vector<ToolMachine> CollectSelectedMachines(bool includeUnreachable) const;
    // Drops the live selected machines on the queue; a machine the queue has (same domain and
    // name) is skipped. Answers how many rows were added.
    std::size_t AppendSelectionToQueue(queue::MachineQueue& queue) const;

    // Row of the record with this ID.
    std::optional<std::size_t> RowOfId(std::int64_t id) const;
    // The record ID a node carries.
    std::int64_t IdOfNode(NodeId node) const { return tree_.data(node); }

    // Load (merge false: the table is replaced) or merge an enumerate file. When `file` does not
    // name an existing file the chooser is asked. Merged records whose ID is taken get fresh IDs.
    // A file that cannot be read throws zyn::TableFileError and leaves table, tree and FileName
    // as they were.
    FileOutcome LoadEnumFile(bool merge, const std::string& file, const FileChooser& choose = {});
    // The whole table to the file, replacing it only once completely written. When `file` does
    // not name an existing file the chooser is asked. FileName does not change. Throws
    // zyn::TableFileError when the file cannot be written.
    FileOutcome SaveEnumFile(const std::string& file, const FileChooser& choose = {});
    // At the end of the program: with no enumerate-file setting and a table that is not empty,
    // the table goes to <program directory>/Machines.nml. Answers whether it saved; throws
    // zyn::TableFileError when the file cannot be written, so the user can be told.
    bool SaveAtExit(const std::string& enumFileSetting, const std::string& programDirectory);

    // The distinct non-empty ProviderName / DomainName values, in table order.
    std::vector<std::string> ProviderNames() const;
    std::vector<std::string> DomainNames() const;

    // Empties table and tree.
    void ClearAll();

protected:
    void freeMachineNode(NodeId node, std::int64_t id);

    zyn::MemTable table_;
    MachineTree tree_;
    std::string fileName_;
};

}  // namespace qs::discovery
