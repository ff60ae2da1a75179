/*
 * Holds the active-machines dialog's logic apart from its widgets. A MemTable of ID, Active and
 * MachineName rows mirrors the machines passed to Open, and the view is told of state and row
 * changes. PingButton pings each not-yet-active machine on a worker thread and marks answering
 * rows active through reports handled on the dialog's thread; pressing it again requests a stop.
 * Ok returns the machines whose rows ended active, matched by position. AppendActiveMachines
 * queues those not already queued.
 */
#include "discovery/ActiveMachinesPing.h"

#include <algorithm>

#include "queue/MachineQueue.h"
#include "zyn/Ping.h"

namespace qs::discovery {

zyn::MemTable NewActiveMachinesTable() {
    zyn::MemTable table("tbActiveMachines");
    zyn::FieldDef id;
    id.name = "ID";
    id.type = zyn::FieldType::Integer;
    zyn::FieldDef active;
    active.name = "Active";
    active.type = zyn::FieldType::Boolean;
    zyn::FieldDef machine;
    machine.name = "MachineName";
    machine.type = zyn::FieldType::String;
    machine.size = 80;
    machine.displayLabel = "Machine Name";
    table.setFields({id, active, machine});
    return table;
}

// Out-of-range values snap to the nearest bound; this applies to the stored preference and to the
// field alike.
int ClampPingTimeout(int milliseconds) {
    return std::clamp(milliseconds, kMinPingTimeoutMs, kMaxPingTimeoutMs);
}

ActiveMachinesDialog::ActiveMachinesDialog(zyn::UiPort& port, ActiveMachinesView& view,
                                           PingTimeoutPreference preference)
    : port_(port), view_(view), preference_(std::move(preference)), table_(NewActiveMachinesTable()) {
    // Without a loader or a stored value, timeout_ keeps its default.
    if (preference_.load)
        if (const auto stored = preference_.load()) timeout_ = ClampPingTimeout(*stored);
}

ActiveMachinesDialog::~ActiveMachinesDialog() {
    // The worker is reset first, so the ping thread is joined while the table and view that its
    // callbacks use still exist.
    worker_.reset();
}

void ActiveMachinesDialog::Open(const std::vector<ToolMachine>& machines) {
    table_.emptyTable();
    // machines_ runs parallel to the table rows, and Ok relies on that by index.
    machines_ = machines;
    for (const ToolMachine& m : machines) table_.appendRecord({m.id, false, m.machine});
}

void ActiveMachinesDialog::TimeoutFieldLeft(int milliseconds) {
    timeout_ = ClampPingTimeout(milliseconds);
    if (preference_.store) preference_.store(timeout_);
}

bool ActiveMachinesDialog::pinging() const {
    return worker_ != nullptr;
}

bool ActiveMachinesDialog::okEnabled() const {
    if (pinging()) return false;
    const auto active = table_.requireField("Active");
    for (std::size_t row = 0; row < table_.recordCount(); ++row) {
        const auto* value = std::get_if<bool>(&table_.value(row, active));
        if (value && *value) return true;
    }
    return false;
}

void ActiveMachinesDialog::PingButton() {
    // While pinging, the button only asks the thread to stop; ended() does the cleanup when the
    // thread returns.
    if (worker_) {
        worker_->requestStop();  // "Stop Pinging"
        return;
    }
    struct Item {
        std::size_t row;
        std::string machine;
    };
    std::vector<Item> items;
    const auto active = table_.requireField("Active");
    const auto machine = table_.requireField("MachineName");
    for (std::size_t row = 0; row < table_.recordCount(); ++row) {
        const auto* on = std::get_if<bool>(&table_.value(row, active));
        // Rows already active are skipped, so pressing again pings only the remaining machines.
        if (on && *on) continue;
        const auto* name = std::get_if<std::string>(&table_.value(row, machine));
        // Row numbers and names are copied, so the thread never reads table_ directly.
        items.push_back({row, name ? *name : std::string()});
    }
    worker_ = std::make_unique<zyn::WorkerThread>(port_);
    view_.pingingState(true, false);
    const auto timeout = static_cast<std::uint32_t>(timeout_);
    // The ping thread (TPingThread): each answer turns its row active on the dialog's thread.
    worker_->start(
        [items = std::move(items), timeout, this](zyn::WorkerThread& self) {
            for (const Item& item : items) {
                // The stop request is checked between hosts, so it takes effect after the current
                // ping finishes.
                if (self.stopRequested()) break;
                std::uint32_t roundTrip = 0;
                if (!zyn::PingHost(item.machine, timeout, roundTrip)) continue;
                self.report([this, row = item.row] {
                    table_.setValue(row, table_.requireField("Active"), true);
                    view_.rowChanged(row);
                });
            }
        },
        [this] { ended(); });
}

void ActiveMachinesDialog::ended() {
    worker_.reset();  // joins a thread that is returning
    // OK becomes available once pinging ends and at least one row is active.
    view_.pingingState(false, okEnabled());
}

std::vector<ToolMachine> ActiveMachinesDialog::Ok() const {
    std::vector<ToolMachine> chosen;
    const auto active = table_.requireField("Active");
    // Both bounds are checked, so a table longer than machines_ cannot index past its end.
    for (std::size_t row = 0; row < table_.recordCount() && row < machines_.size(); ++row) {
        const auto* value = std::get_if<bool>(&table_.value(row, active));
        if (value && *value) chosen.push_back(machines_[row]);
    }
    return chosen;
}

std::size_t AppendActiveMachines(queue::MachineQueue& queue, const std::vector<ToolMachine>& machines) {
    std::size_t added = 0;
    for (const ToolMachine& m : machines) {
        // Machines already queued under the same domain and name are skipped; with 3 machines and
        // 1 already queued, the result is 2.
        if (queue.QueueContains(m.domain, m.machine)) continue;
        queue.AppendQueueRow(m.provider, m.domain, m.machine, std::nullopt, "", "");
        ++added;
    }
    return added;
}

}  // namespace qs::discovery
