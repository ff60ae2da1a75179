#pragma once
// "Add Active Machines to Queue": pings the machines selected in the tree and hands over those
// that answered. A second "Ping again..." pings only the machines that have not answered yet;
// rows only ever turn from inactive to active.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/ProcessedMachines.h"
#include "zyn/MemTable.h"
#include "zyn/UiPort.h"
#include "zyn/WorkerThread.h"

namespace qs::queue {
class MachineQueue;
}

namespace qs::discovery {

inline constexpr const char* kAddActiveMachinesCaption = "Add Active Machines to Queue";
inline constexpr int kMinPingTimeoutMs = 10;
inline constexpr int kMaxPingTimeoutMs = 300;
inline constexpr int kDefaultPingTimeoutMs = 10;
inline constexpr const char* kPingTimeoutPreference = "Ping Timeout";
inline constexpr const char* kPingAgainCaption = "Ping again...";
inline constexpr const char* kStopPingingCaption = "Stop Pinging";

// ID (integer), Active (boolean), MachineName (80, "Machine Name").
zyn::MemTable NewActiveMachinesTable();
// The "Time out" spin edit's range.
int ClampPingTimeout(int milliseconds);

class ActiveMachinesView {
public:
    virtual ~ActiveMachinesView() = default;
    // Pinging: busy pointer, OK and Cancel disabled, the button reads kStopPingingCaption in red.
    // Idle: OK enabled when a row is active, Cancel enabled, kPingAgainCaption, normal pointer.
    virtual void pingingState(bool pinging, bool okEnabled) {
        (void)pinging;
        (void)okEnabled;
    }
    virtual void rowChanged(std::size_t row) { (void)row; }
};

// The "Ping Timeout" preference of the window: read when it opens, written when the field is left.
struct PingTimeoutPreference {
    std::function<std::optional<int>()> load;
    std::function<void(int)> store;
};

class ActiveMachinesDialog {
public:
    ActiveMachinesDialog(zyn::UiPort& port, ActiveMachinesView& view, PingTimeoutPreference preference = {});
    ~ActiveMachinesDialog();
    ActiveMachinesDialog(const ActiveMachinesDialog&) = delete;
    ActiveMachinesDialog& operator=(const ActiveMachinesDialog&) = delete;

    // One row per machine, none active.
    void Open(const std::vector<ToolMachine>& machines);
    int timeout() const { return timeout_; }
    // Leaving the "Time out" field: the value (kept in range) is stored as "Ping Timeout".
    void TimeoutFieldLeft(int milliseconds);

    // After the window is first shown and on "Ping again..." while idle: the ping thread over the
    // rows that are not active yet. While pinging the same button stops it.
    void PingButton();
    bool pinging() const;
    std::string buttonCaption() const { return pinging() ? kStopPingingCaption : kPingAgainCaption; }
    bool okEnabled() const;

    // OK: the machines whose row became active, in row order. Cancel hands over nothing.
    std::vector<ToolMachine> Ok() const;

    zyn::MemTable& table() { return table_; }

private:
    void ended();

    zyn::UiPort& port_;
    ActiveMachinesView& view_;
    PingTimeoutPreference preference_;
    zyn::MemTable table_;
    std::vector<ToolMachine> machines_;
    int timeout_ = kDefaultPingTimeoutMs;
    std::unique_ptr<zyn::WorkerThread> worker_;
};

// After OK: each active machine, in order, joins the queue unless the queue has it (same domain
// and machine name); its row holds provider, domain and name only (no status). Answers how
// many rows were added.
std::size_t AppendActiveMachines(queue::MachineQueue& queue, const std::vector<ToolMachine>& machines);

}  // namespace qs::discovery
