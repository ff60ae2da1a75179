#include "discovery/ActiveMachinesPing.h"

#include <algorithm>
#include <atomic>
#include <thread>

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

int ClampPingTimeout(int milliseconds) {
    return std::clamp(milliseconds, kMinPingTimeoutMs, kMaxPingTimeoutMs);
}

// The ping thread (TPingThread). Its answers reach the dialog through the port, and only while
// it is still the dialog's worker.
struct ActiveMachinesDialog::Worker {
    struct Shared {
        std::atomic<bool> stop{false};
        bool attached = true;  // main thread only
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::jthread thread;

    ~Worker() {
        shared->attached = false;
        shared->stop = true;
    }
};

ActiveMachinesDialog::ActiveMachinesDialog(zyn::UiPort& port, ActiveMachinesView& view,
                                           PingTimeoutPreference preference)
    : port_(port), view_(view), preference_(std::move(preference)), table_(NewActiveMachinesTable()) {
    if (preference_.load)
        if (const auto stored = preference_.load()) timeout_ = ClampPingTimeout(*stored);
}

ActiveMachinesDialog::~ActiveMachinesDialog() {
    worker_.reset();
}

void ActiveMachinesDialog::Open(const std::vector<ToolMachine>& machines) {
    table_.emptyTable();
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
    if (worker_) {
        worker_->shared->stop = true;  // "Stop Pinging"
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
        if (on && *on) continue;
        const auto* name = std::get_if<std::string>(&table_.value(row, machine));
        items.push_back({row, name ? *name : std::string()});
    }
    worker_ = std::make_unique<Worker>();
    view_.pingingState(true, false);
    auto shared = worker_->shared;
    Worker* started = worker_.get();
    const auto timeout = static_cast<std::uint32_t>(timeout_);
    const auto post = [this, shared](std::function<void()> task) {
        port_.post([shared, task = std::move(task)] {
            if (shared->attached) task();
        });
    };
    worker_->thread = std::jthread([items, timeout, shared, post, started, this] {
        for (const Item& item : items) {
            if (shared->stop) break;
            std::uint32_t roundTrip = 0;
            if (!zyn::PingHost(item.machine, timeout, roundTrip)) continue;
            post([this, row = item.row] {
                table_.setValue(row, table_.requireField("Active"), true);
                view_.rowChanged(row);
            });
        }
        post([this, started] {
            if (worker_.get() != started) return;
            ended();
        });
    });
}

void ActiveMachinesDialog::ended() {
    worker_.reset();  // joins a thread that is returning
    view_.pingingState(false, okEnabled());
}

std::vector<ToolMachine> ActiveMachinesDialog::Ok() const {
    std::vector<ToolMachine> chosen;
    const auto active = table_.requireField("Active");
    for (std::size_t row = 0; row < table_.recordCount() && row < machines_.size(); ++row) {
        const auto* value = std::get_if<bool>(&table_.value(row, active));
        if (value && *value) chosen.push_back(machines_[row]);
    }
    return chosen;
}

std::size_t AppendActiveMachines(queue::MachineQueue& queue, const std::vector<ToolMachine>& machines) {
    std::size_t added = 0;
    for (const ToolMachine& m : machines) {
        if (queue.QueueContains(m.domain, m.machine)) continue;
        queue.AppendQueueRow(m.provider, m.domain, m.machine, std::nullopt, "", "");
        ++added;
    }
    return added;
}

}  // namespace qs::discovery
