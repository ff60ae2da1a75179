/*
 * Builds the disconnected-machines list from the machine table and runs the window's two kinds of
 * work over it. Refresh runs on a worker thread: it may connect with typed credentials first, then
 * calls the tree's refresh function for each chosen machine. Ping is paced by the window's timer
 * through PingCycle. Both kinds share the window's busy flag, so neither starts while the other
 * runs. Worker results reach the list only through posts to the window's thread, which mark a
 * row's image as refreshed.
 */
#include "discovery/DisconnectedMachines.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "discovery/MachineData.h"
#include "platform/Win32.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/Registry.h"

namespace qs::discovery {

namespace {

// A cell that holds no text reads as an empty string.
std::string textOf(const zyn::MemTable& table, std::size_t row, std::size_t field) {
    const auto* value = std::get_if<std::string>(&table.value(row, field));
    return value ? *value : std::string();
}

// Only spaces and tabs count as blank, so an empty text is blank too.
bool blank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

zyn::MemTable QueryDisconnectedMachines(const zyn::MemTable& machineData, std::uint32_t flag) {
    zyn::MemTable list(kMachineDataAlias);
    const auto field = [](const char* name, zyn::FieldType type, int size, const char* label = "") {
        zyn::FieldDef f;
        f.name = name;
        f.type = type;
        f.size = size;
        f.displayLabel = label;
        return f;
    };
    // The result keeps all four lines of every machine, so it is a memo rather than 200 characters.
    list.setFields({field("ID", zyn::FieldType::Integer, 0), field("ImageIndex", zyn::FieldType::Integer, 0),
                    field("ProviderName", zyn::FieldType::String, 60, "Provider"),
                    field("DomainName", zyn::FieldType::String, 60, "Domain"),
                    field("MachineName", zyn::FieldType::String, 60, "Machine"),
                    field("Description", zyn::FieldType::String, 255),
                    field(kPingResultField, zyn::FieldType::Memo, 0, kPingResultField)});

    struct Found {
        std::string provider, domain, machine, description;
        std::int64_t id;
    };
    std::vector<Found> found;
    for (std::size_t row = 0; row < machineData.recordCount(); ++row) {
        const auto* contents = std::get_if<std::int64_t>(&machineData.value(row, colDataContentFlag));
        // A row is kept when its flag is the mark or any larger number. Rows without an integer
        // flag are skipped.
        if (!contents || *contents < static_cast<std::int64_t>(flag)) continue;
        const auto* id = std::get_if<std::int64_t>(&machineData.value(row, colID));
        found.push_back({textOf(machineData, row, colProviderName), textOf(machineData, row, colDomainName),
                         textOf(machineData, row, colMachineName), textOf(machineData, row, colDescription),
                         id ? *id : 0});
    }
    // The sort is stable, so rows with the same provider, domain and machine keep their table
    // order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.provider, a.domain, a.machine) < std::tie(b.provider, b.domain, b.machine);
    });
    for (const Found& f : found)
        list.appendRecord({f.id, std::int64_t{kDisconnectedImage}, f.provider, f.domain, f.machine,
                           f.description, std::string()});
    return list;
}

bool CredentialsOkEnabled(std::string_view userName, std::string_view password) {
    return !blank(userName) && !blank(password);
}

DisconnectedMachinesWindow::DisconnectedMachinesWindow(zyn::UiPort& port, ProcessedMachinesView& view,
                                                       RefreshMachineFunction refresh)
    : ProcessedMachinesWindow(port, view),
      refresh_(std::move(refresh)),
      list_(QueryDisconnectedMachines(NewMachineDataTable(), bits(DataContent::Unreachable))),
      ping_(port),
      cycle_(list_, ping_, view) {}

DisconnectedMachinesWindow::~DisconnectedMachinesWindow() {
    // The ping cycle is stopped before the worker is awaited. A worker still running would post
    // into list_ and view_ through this object.
    cycle_.stop();
    waitForWorker();
}

void DisconnectedMachinesWindow::Open(const zyn::MemTable& machineData) {
    // Reopening replaces every row, which resets each image and each ping result.
    list_ = QueryDisconnectedMachines(machineData, bits(DataContent::Unreachable));
    view_.recordsText(RecordsText(list_.recordCount()));
}

std::vector<std::int64_t> DisconnectedMachinesWindow::allIds() const {
    std::vector<std::int64_t> ids;
    const auto id = list_.requireField("ID");
    for (std::size_t row = 0; row < list_.recordCount(); ++row)
        if (const auto* value = std::get_if<std::int64_t>(&list_.value(row, id))) ids.push_back(*value);
    return ids;
}

bool DisconnectedMachinesWindow::RefreshCommand(const std::vector<std::int64_t>& ids, std::uint32_t options,
                                                const CredentialsPrompt& prompt) {
    if (busy()) return false;
    // Busy is set before the prompt shows, so no second command can start while it is open. A
    // cancelled prompt clears busy again and starts nothing.
    setBusy(true);
    view_.progress(0, false);
    // The credentials live in shared storage that the worker holds, so they outlast this call. The
    // worker clears the password when its loop ends, whether it finished or was stopped.
    auto credentials = std::make_shared<TypedCredentials>();
    // The manual-connection setting is read once here, so changing it during a run does not affect
    // that run.
    const bool manual = manualConnection_;
    if (manual) {
        const auto typed = prompt ? prompt() : std::nullopt;
        if (!typed) {
            setBusy(false);
            return false;
        }
        *credentials = *typed;
    }

    struct Item {
        std::int64_t id;
        std::string machine;
    };
    std::vector<Item> items;
    // Items follow list order, not the order of ids. Duplicate IDs collapse into one, and IDs
    // missing from the list are ignored.
    const std::set<std::int64_t> chosen(ids.begin(), ids.end());
    const auto idField = list_.requireField("ID");
    const auto machineField = list_.requireField("MachineName");
    for (std::size_t row = 0; row < list_.recordCount(); ++row) {
        const auto* id = std::get_if<std::int64_t>(&list_.value(row, idField));
        if (id && chosen.count(*id)) items.push_back({*id, textOf(list_, row, machineField)});
    }

    startWorker([this, items, options, manual, credentials, refresh = refresh_](ProcessContext& context) {
        for (std::size_t n = 0; n < items.size(); ++n) {
            if (context.terminated()) break;
            const Item& item = items[n];
            context.status(ProcessingText(item.machine));
            bool reachable = true;
            bool connected = false;
            if (manual) {
                platform::HKey root = 0;
                // If the remote registry already opens with the current logon, no connection is
                // made. Otherwise the typed credentials are tried, and a machine that still cannot
                // be connected is skipped (reachable is false).
                if (zyn::ConnectRegistryRoot(item.machine, platform::kHkeyLocalMachine, root) ==
                    platform::kErrorSuccess) {
                    zyn::CloseRegistryRoot(root);
                } else {
                    std::string failure;  // recorded as the last error; the row stays as it was
                    reachable = connected = zyn::ConnectMachine(item.machine, credentials->userName,
                                                                credentials->password, 0, failure);
                }
            }
            bool refreshed = false;
            // Without a refresh function, or for an unreachable machine, the row is left
            // unchanged.
            if (reachable && refresh) {
                try {
                    refreshed = refresh(item.id, options);
                } catch (const std::exception&) {
                    refreshed = false;  // a refresh that fails leaves the row as it was
                }
            }
            // The connection was made for this refresh only.
            if (connected) zyn::CancelConnection(item.machine, true);
            if (refreshed) {
                // The post finds the row again by ID, because list_ may have changed by the time
                // the post runs. An ID no longer in the list is ignored.
                context.post([this, id = item.id] {
                    if (const auto row = list_.findRow("ID", id)) {
                        list_.setValue(*row, list_.requireField("ImageIndex"), std::int64_t{kRefreshedImage});
                        view_.rowChanged(*row);
                    }
                });
            }
            context.progress(ProgressPercent(n + 1, items.size()));
        }
        credentials->password.clear();
    });
    return true;
}

bool DisconnectedMachinesWindow::PingCommand(const std::vector<std::int64_t>& ids) {
    if (busy()) return false;
    setBusy(true);
    // Pinging sets both busy flags. pingEnded clears them again in the reverse order.
    setPacedBusy(true);
    std::vector<std::int64_t> ordered;
    const std::set<std::int64_t> chosen(ids.begin(), ids.end());
    // The chosen IDs are taken in list order. IDs that are not in the list are dropped.
    for (std::int64_t id : allIds())
        if (chosen.count(id)) ordered.push_back(id);
    cycle_.begin(std::move(ordered));
    previewShown_ = true;
    view_.cancelButtonVisible(true);
    // The first step runs at once. Its answer tells the window whether to keep calling
    // PingTimerStep.
    return PingTimerStep();
}

bool DisconnectedMachinesWindow::PingTimerStep() {
    if (!cycle_.running()) return false;
    // When the cycle reports that it has finished, the window is put back to idle, and false stops
    // the timer.
    if (cycle_.timerStep()) return true;
    pingEnded();
    return false;
}

void DisconnectedMachinesWindow::pingEnded() {
    setPacedBusy(false);
    setBusy(false);
    view_.progress(0, false);
    view_.statusText("");
    view_.cancelButtonVisible(false);
}

void DisconnectedMachinesWindow::CancelButton() {
    ProcessedMachinesWindow::CancelButton();
}

std::string DisconnectedMachinesWindow::stopQuestion() const {
    // The stop question follows whichever work is running: the ping cycle, or else the refresh.
    return cycle_.running() ? kStopPingingQuestion : kStopRefreshQuestion;
}

void DisconnectedMachinesWindow::stopPacedWork() {
    // This does nothing unless a ping cycle is running.
    if (!cycle_.running()) return;
    cycle_.stop();
    pingEnded();
}

}  // namespace qs::discovery
