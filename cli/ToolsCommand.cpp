// quillsend-cli tools admin-rights | ping | disconnected: the machine tools of the machine tree
// over the session's network, by the same workers and texts as their windows.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Session.h"
#include "cli/Command.h"
#include "cli/OneLine.h"
#include "cli/PasswordInput.h"
#include "discovery/AdminRightsCheck.h"
#include "discovery/DisconnectedMachines.h"
#include "discovery/EnumTreeList.h"
#include "discovery/EnumTreeListData.h"
#include "discovery/MachineData.h"
#include "discovery/PingCycle.h"
#include "platform/host/Interrupts.h"
#include "zyn/MachineName.h"
#include "zyn/PingComponent.h"
#include "zyn/TableFile.h"
#include "zyn/UiPort.h"

namespace qs::cli {

namespace {

namespace fs = std::filesystem;
using namespace qs::discovery;

// Each subcommand gets its own instance: machines is read by admin-rights and ping, the other
// fields only by disconnected.
struct ToolsOptions {
    std::vector<std::string> machines;
    std::string file;
    bool ping = false;
    bool refresh = false;
    std::string options;
    std::string user;
};

// Names typed by the user become part of UNC paths: refuse one that could name anything else.
std::vector<ToolMachine> typedMachines(const std::vector<std::string>& names) {
    std::vector<ToolMachine> machines;
    // Ids start at 1 and follow the typed order, so the first name gets id 1 and the second id 2.
    std::int64_t id = 1;
    for (const std::string& typed : names) {
        // A leading UNC prefix is removed before the check, so the name is checked and stored
        // without it; a name that is empty after removal is refused.
        const std::string name = zyn::ExcludeUncPrefix(typed);
        if (name.empty() || !zyn::IsSafeMachineName(name))
            throw BadInput("Invalid machine name: " + OneLine(typed));
        machines.push_back({id++, "", "", name});
    }
    return machines;
}

// Runs the port until the work is done; Ctrl+C asks it to stop (`cancel`).
template <typename Busy, typename Cancel>
bool runUntilDone(zyn::QueuedUiPort& port, Busy busy, Cancel cancel, Context& ctx) {
    // Counting starts from zero here, so a Ctrl+C pressed before this call does not count. Only
    // the first interrupt calls cancel; the loop then keeps running until busy() reports false,
    // and runPending afterwards runs work still queued at the end, so the results are complete
    // before the caller reads them.
    platform::host::ResetInterruptCount();
    platform::host::CountInterrupts();
    bool cancelled = false;
    while (busy()) {
        port.waitAndRun(std::chrono::milliseconds(20));
        if (!cancelled && platform::host::InterruptCount() >= 1) {
            ctx.err << "Stopping after the machine in progress\n";
            cancel();
            cancelled = true;
        }
    }
    port.runPending();
    platform::host::StopCountingInterrupts();
    return cancelled;
}

// The four-echo cycle over a list, without the window's one-second pause between requests.
bool pingList(zyn::QueuedUiPort& port, zyn::MemTable& list, const std::vector<std::int64_t>& ids,
              Context& ctx) {
    ProcessedMachinesView view;
    zyn::PingComponent component(port);
    PingCycle cycle(list, component, view);
    cycle.begin(ids);
    platform::host::ResetInterruptCount();
    platform::host::CountInterrupts();
    bool cancelled = false;
    // timerStep drives the cycle directly instead of a timer: the loop waits on the port only
    // while a request is outstanding and otherwise steps at once. The count is not reset after an
    // interrupt, so stop() is called again on each later pass until timerStep returns false.
    while (cycle.timerStep()) {
        if (cycle.outstanding()) port.waitAndRun(std::chrono::milliseconds(20));
        if (platform::host::InterruptCount() >= 1) {
            ctx.err << "Stopping\n";
            cycle.stop();
            cancelled = true;
        }
    }
    port.runPending();
    platform::host::StopCountingInterrupts();
    return cancelled;
}

// A field that is empty or holds a non-string value gives "".
std::string text(const zyn::MemTable& table, std::size_t row, const char* field) {
    const auto* value = std::get_if<std::string>(&table.value(row, table.requireField(field)));
    return value ? *value : std::string();
}

// A result counts as answered when "Received " appears anywhere in it.
bool answered(const std::string& result) {
    return result.find("Received ") != std::string::npos;
}

// The session's network is opened before any window is built; a NetworkError from it is reported
// by guarded. Window.Open returning false is reported as bad input.
void runAdminRights(const ToolsOptions& o, Context& ctx) {
    const auto machines = typedMachines(o.machines);
    ctx.session->network();
    zyn::QueuedUiPort port;
    ProcessedMachinesView view;
    AdminRightsWindow window(port, view);
    if (!window.Open(machines)) throw BadInput("Give one or more machine names");
    window.Start();
    const bool cancelled = runUntilDone(
        port, [&] { return window.busy(); }, [&] { window.CancelButton(); }, ctx);
    // A row without a result, one not reached before a stop, is neither printed nor counted. With
    // three machines answering yes, no and nothing, two lines are printed and the exit code is
    // kExitFailure.
    bool all = true;
    for (std::size_t row = 0; row < machines.size(); ++row) {
        const auto rights = window.rights(row);
        if (!rights) continue;  // not reached before a stop
        all = all && *rights;
        ctx.out << OneLine(machines[row].machine) << "\t" << (*rights ? "yes" : "no") << "\n";
    }
    ctx.exitCode = (all && !cancelled) ? kExitOk : kExitFailure;
}

// An empty list is refused before the network is opened.
void runPing(const ToolsOptions& o, Context& ctx) {
    const auto machines = typedMachines(o.machines);
    if (machines.empty()) throw BadInput("Give one or more machine names");
    ctx.session->network();
    zyn::QueuedUiPort port;
    // The list starts from the disconnected-machines query over a new machine data table, and each
    // typed machine is appended with the disconnected image and its id, so pingList can find it by
    // that id.
    zyn::MemTable list = QueryDisconnectedMachines(NewMachineDataTable(), bits(DataContent::Unreachable));
    std::vector<std::int64_t> ids;
    for (const ToolMachine& m : machines) {
        list.appendRecord({m.id, std::int64_t{kDisconnectedImage}, "", "", m.machine, "", std::string()});
        ids.push_back(m.id);
    }
    const bool cancelled = pingList(port, list, ids, ctx);
    bool all = true;
    // Each row's ping result is split at "\r\n", and each piece is printed after the machine name:
    // "A\r\nB" gives "host\tA" and "host\tB". An empty result prints nothing and counts as not
    // answered.
    for (std::size_t row = 0; row < list.recordCount(); ++row) {
        const std::string result = text(list, row, kPingResultField);
        all = all && answered(result);
        std::size_t start = 0;
        while (start < result.size()) {
            const std::size_t end = result.find("\r\n", start);
            const std::string line =
                result.substr(start, end == std::string::npos ? std::string::npos : end - start);
            ctx.out << OneLine(text(list, row, "MachineName")) << "\t" << OneLine(line) << "\n";
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
    ctx.exitCode = (all && !cancelled) ? kExitOk : kExitFailure;
}

// The file defaults to kDefaultEnumFileName in the data folder. A file that does not exist, or
// whose check fails with an error code, is bad input.
void runDisconnected(const ToolsOptions& o, Context& ctx) {
    const std::string file =
        o.file.empty() ? (fs::path(ctx.dataDir) / kDefaultEnumFileName).string() : o.file;
    std::error_code ec;
    if (!fs::exists(file, ec)) throw BadInput("Enumerate file not found: " + OneLine(file));
    // Without --options the refresh uses only the Base content; a list OptionsValueFromList
    // rejects is reported with the --options prefix.
    std::uint32_t options = bits(DataContent::Base);
    if (!o.options.empty()) {
        try {
            options = OptionsValueFromList(o.options);
        } catch (const std::invalid_argument& e) {
            throw BadInput(std::string("--options: ") + e.what());
        }
    }
    // --user without --refresh is refused before the network is opened.
    if (!o.user.empty() && !o.refresh) throw BadInput("--user goes with --refresh");

    ctx.session->network();
    zyn::QueuedUiPort port;
    ScanView scanView;
    // The window's refresh callback forwards to frame.RefreshMachine, so refreshed machines change
    // the frame's table, which SaveEnumFile later writes back.
    EnumTreeList frame(port, scanView);
    try {
        frame.LoadEnumFile(false, file);
    } catch (const zyn::TableFileError& e) {
        throw BadInput(OneLine(e.what()));
    }

    ProcessedMachinesView view;
    DisconnectedMachinesWindow window(port, view, [&frame](std::int64_t id, std::uint32_t chosen) {
        return frame.RefreshMachine(id, chosen);
    });
    window.Open(frame.machineTable());
    bool cancelled = false;
    std::size_t refreshed = 0;
    if (o.refresh) {
        // Manual connection is turned on only when --user is given.
        window.setManualConnection(!o.user.empty());
        std::string problem;
        // The prompt returns no credentials when the password cannot be read or
        // CredentialsOkEnabled rejects the pair; any read problem is kept in problem for the error
        // message.
        const auto prompt = [&o, &ctx, &problem]() -> std::optional<TypedCredentials> {
            TypedCredentials typed{o.user, {}};
            problem = ReadPassword(ctx, typed.password, false);
            if (!problem.empty() || !CredentialsOkEnabled(typed.userName, typed.password.reveal()))
                return std::nullopt;
            return typed;
        };
        if (!window.RefreshCommand(window.allIds(), options, prompt))
            throw BadInput(problem.empty() ? "--user needs a password on standard input" : problem);
        cancelled = runUntilDone(
            port, [&] { return window.busy(); }, [&] { window.CancelButton(); }, ctx);
        zyn::MemTable& list = window.list();
        // The file is saved only when at least one row now carries kRefreshedImage. The save
        // chooser always answers with the same path, so the enumerate file is overwritten in
        // place; a failed save ends the command with kExitFailure and prints no list.
        for (std::size_t row = 0; row < list.recordCount(); ++row) {
            const auto* image = std::get_if<std::int64_t>(&list.value(row, list.requireField("ImageIndex")));
            if (image && *image == kRefreshedImage) ++refreshed;
        }
        if (refreshed != 0) {
            try {
                frame.SaveEnumFile(file, [&file] { return std::optional<std::string>(file); });
            } catch (const zyn::TableFileError& e) {
                ctx.err << OneLine(e.what()) << "\n";
                ctx.exitCode = kExitFailure;
                return;
            }
        }
    }
    // The ping runs after the refresh and is skipped once the refresh was stopped.
    if (o.ping && !cancelled) cancelled = pingList(port, window.list(), window.allIds(), ctx);

    const zyn::MemTable& list = window.list();
    // Columns: machine, domain, provider and description, then the refresh state with --refresh
    // and the ping preview with --ping, followed by a count line. Only a stop makes the exit code
    // kExitFailure; unanswered pings do not.
    for (std::size_t row = 0; row < list.recordCount(); ++row) {
        const auto* image = std::get_if<std::int64_t>(&list.value(row, list.requireField("ImageIndex")));
        ctx.out << OneLine(text(list, row, "MachineName")) << "\t" << OneLine(text(list, row, "DomainName"))
                << "\t" << OneLine(text(list, row, "ProviderName")) << "\t"
                << OneLine(text(list, row, "Description"));
        if (o.refresh) ctx.out << "\t" << (image && *image == kRefreshedImage ? "refreshed" : "not reached");
        if (o.ping) ctx.out << "\t" << OneLine(PingResultPreview(text(list, row, kPingResultField)));
        ctx.out << "\n";
    }
    ctx.out << RecordsText(list.recordCount()) << "\n";
    ctx.exitCode = cancelled ? kExitFailure : kExitOk;
}

// BadInput and NetworkError both give kExitBadInput; a BadInput message is printed as it is, while
// a network message goes through OneLine. Other exceptions reach the caller.
template <typename Run>
void guarded(Run run, const ToolsOptions& o, Context& ctx) {
    try {
        run(o, ctx);
    } catch (const BadInput& e) {
        ctx.err << e.what() << "\n";
        ctx.exitCode = kExitBadInput;
    } catch (const app::NetworkError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitBadInput;
    }
}

// Each subcommand has its own ToolsOptions, so values parsed for one never show up in another.
const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* tools =
        app.add_subcommand("tools", "The machine tools: administrator rights, ping, disconnected machines");
    tools->require_subcommand(1);

    auto a = std::make_shared<ToolsOptions>();
    auto* admin = tools->add_subcommand(
        "admin-rights",
        "Whether you are a member of each computer's Administrators group (exit 1 if any is no)");
    admin->add_option("MACHINES", a->machines, "Computer names")->required();
    admin->callback([a, &ctx] { guarded(runAdminRights, *a, ctx); });

    auto p = std::make_shared<ToolsOptions>();
    auto* ping = tools->add_subcommand(
        "ping", "Four echo requests to each computer, one result line each (exit 1 if one never answered)");
    ping->add_option("MACHINES", p->machines, "Computer names or IPv4 addresses")->required();
    ping->callback([p, &ctx] { guarded(runPing, *p, ctx); });

    auto d = std::make_shared<ToolsOptions>();
    auto* disconnected =
        tools->add_subcommand("disconnected", "The disconnected (red) machines of an enumerate file");
    disconnected->add_option("--file", d->file, "Enumerate file (default: Machines.nml in the data folder)");
    disconnected->add_flag("--ping", d->ping, "Ping each of them four times");
    disconnected->add_flag("--refresh", d->refresh,
                           "Refresh each of them in the file (the ones reached lose their red mark)");
    disconnected->add_option("--options", d->options,
                             "Inventory options of the refresh: a comma list or all");
    disconnected->add_option("--user", d->user,
                             "With --refresh: connect as this user where the registry refuses you "
                             "(the password is read from standard input)");
    disconnected->callback([d, &ctx] { guarded(runDisconnected, *d, ctx); });
});

}  // namespace

}  // namespace qs::cli
