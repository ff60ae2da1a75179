#pragma once
// "Disconnected Machines": the machines the tree marks as disconnected (red), with a refresh
// that may first connect with typed credentials, and the four-echo ping of the chosen rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PingCycle.h"
#include "discovery/ProcessedMachines.h"
#include "platform/host/SecretStore.h"
#include "zyn/MemTable.h"
#include "zyn/PingComponent.h"

namespace qs::discovery {

inline constexpr const char* kDisconnectedCaption = "Disconnected Machines";
inline constexpr int kDisconnectedImage = 32;
inline constexpr int kRefreshedImage = 1;
inline constexpr const char* kStopPingingQuestion = "Stop Pinging process?";
inline constexpr const char* kStopRefreshQuestion = "Stop Refresh process?";

// The rows of tbMachineData whose DataContentFlag is at least `flag` (the disconnected mark),
// ordered by provider, domain and machine: ID, ImageIndex (32), ProviderName, DomainName,
// MachineName, Description and an empty "Ping Result". Rows without a flag are left out.
zyn::MemTable QueryDisconnectedMachines(const zyn::MemTable& machineData, std::uint32_t flag);

// The credentials prompt "Enter Credentials": OK only while both fields hold more than blanks.
bool CredentialsOkEnabled(std::string_view userName, std::string_view password);

struct TypedCredentials {
    std::string userName;
    platform::host::SecretText password;
};
// Shows the prompt; nothing when it was cancelled.
using CredentialsPrompt = std::function<std::optional<TypedCredentials>()>;
// RefreshMachine of the machine tree: (record ID, inventory options) -> found and reached.
using RefreshMachineFunction = std::function<bool(std::int64_t id, std::uint32_t options)>;

class DisconnectedMachinesWindow final : public ProcessedMachinesWindow {
public:
    DisconnectedMachinesWindow(zyn::UiPort& port, ProcessedMachinesView& view,
                               RefreshMachineFunction refresh);
    ~DisconnectedMachinesWindow() override;

    // Opening: the query over the machine table (the caller holds its lock), "%d Records".
    void Open(const zyn::MemTable& machineData);
    zyn::MemTable& list() { return list_; }
    std::vector<std::int64_t> allIds() const;

    // "&Attempt manual connection on Refresh failure"
    void setManualConnection(bool on) { manualConnection_ = on; }
    bool manualConnection() const { return manualConnection_; }
    static bool refreshSelectedEnabled(std::size_t selectedRows) { return selectedRows > 0; }

    // Refresh All / Selected over these IDs (taken in list order) with the tree's inventory
    // options. Answers false when the credentials prompt was cancelled (nothing starts).
    bool RefreshCommand(const std::vector<std::int64_t>& ids, std::uint32_t options,
                        const CredentialsPrompt& prompt);

    // Ping All / Selected: the chosen rows' results emptied, the preview line shown, one timer
    // step at once. The window then calls PingTimerStep every second while it answers true.
    bool PingCommand(const std::vector<std::int64_t>& ids);
    bool PingTimerStep();
    bool pinging() const { return cycle_.running(); }
    bool previewShown() const { return previewShown_; }

    void CancelButton() override;

protected:
    std::string stopQuestion() const override;
    void stopPacedWork() override;

private:
    void pingEnded();

    RefreshMachineFunction refresh_;
    zyn::MemTable list_;
    zyn::PingComponent ping_;
    PingCycle cycle_;
    bool manualConnection_ = false;
    bool previewShown_ = false;
};

}  // namespace qs::discovery
