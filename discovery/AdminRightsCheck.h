#pragma once
// "Have I Administrator Rights": for the machines selected in the machine tree, whether the
// operator is a member of each computer's Administrators group. The worker checks one machine
// after the other and the window's thread writes each answer into tbAdminRights, so the grid
// shows the table at any time and each "Rights" box turns from greyed to checked or unchecked.

#include <optional>
#include <string>
#include <vector>

#include "discovery/ProcessedMachines.h"
#include "zyn/MemTable.h"

namespace qs::discovery {

inline constexpr const char* kAdminRightsCaption = "Have I Administrator Rights";

// tbAdminRights: ProviderName (60, "Provider"), DomainName (60, "Domain"), MachineName (60,
// "Machine"), HaveIAdminRights (boolean, empty until checked).
zyn::MemTable NewAdminRightsTable();

class AdminRightsWindow final : public ProcessedMachinesWindow {
public:
    AdminRightsWindow(zyn::UiPort& port, ProcessedMachinesView& view);

    // Opening: one row per machine, rights empty, "%d Records". With no machine nothing opens
    // (false).
    bool Open(const std::vector<ToolMachine>& machines);
    // The start step when the window is shown: the worker over every row.
    void Start();

    zyn::MemTable& table() { return table_; }
    // The answer of a row: nothing while it is unchecked.
    std::optional<bool> rights(std::size_t row) const;

private:
    zyn::MemTable table_;
};

}  // namespace qs::discovery
