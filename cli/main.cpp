// quillsend-cli: the Quillsend engine without windows.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/DataDirectory.h"
#include "app/Session.h"
#include "cli/Command.h"
#include "platform/host/Memory.h"
#include "platform/host/SecretStore.h"
#include "zyn/Log.h"

namespace qs::cli {

static std::vector<CommandSetup>& registry() {
    static std::vector<CommandSetup> commands;
    return commands;
}

bool registerCommand(CommandSetup setup) {
    registry().push_back(std::move(setup));
    return true;
}

// The forced-logging switch is accepted as the desktop program always took it: after "-" or
// "/" (or "--"), in any letter case. It is taken out before CLI11 sees the arguments.
static std::vector<std::string> withoutForceLogSwitch(int argc, char** argv, bool& forceLog) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (qs::zyn::IsForceLogSwitch(argv[i]))
            forceLog = true;
        else
            args.emplace_back(argv[i]);
    }
    return args;
}

// Data folder and log, settled once the global options are known and before any command runs.
static void startLogging(Context& ctx, const char* argv0) {
    ctx.dataDir = qs::app::ResolveDataDirectory(ctx.dataDir);
    qs::zyn::StartProcessLog(qs::zyn::LogFileNameFor(ctx.dataDir, argv0));
    std::vector<std::string> commandLine{argv0};
    if (ctx.forceLog) commandLine.emplace_back("/FORCELOG");
    qs::zyn::DetermineForcedLogging(commandLine);
}

}  // namespace qs::cli

namespace qs::cli {

void EndWithoutAbandonedWork(Context& ctx) {
    ctx.out.flush();
    ctx.err.flush();
    std::cout.flush();
    std::cerr.flush();
    // The log writes each line straight to its file: nothing of it is lost here.
    std::_Exit(ctx.exitCode);
}

}  // namespace qs::cli

int main(int argc, char** argv) {
    using namespace qs::cli;
    // Before anything can hold a password: no core dump and no debugger of another process
    // may show one, even of a command that never opens the secret store itself.
    qs::platform::host::ProtectProcessSecrets();
    qs::platform::host::KeepFreedMemoryForReuse();
    CLI::App app{"Quillsend command line: discover Windows computers and manage their shortcuts",
                 "quillsend-cli"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("quillsend-cli ") + QS_VERSION);
    // Bad input is reported on one line; scripts read standard error line by line.
    app.failure_message([](const CLI::App*, const CLI::Error& e) { return std::string(e.what()) + "\n"; });

    Context ctx{.out = std::cout, .err = std::cerr};
    app.add_option("--data-dir", ctx.dataDir, "Folder for Quillsend's data files and log");
    app.add_option("--lab", ctx.labDir, "Lab folder to work against (default: the built-in demo lab)");
    app.add_option("--network", ctx.network, "Network to work on: lab (default) or live");
    app.add_flag("--forcelog", ctx.forceLog, "Write trace lines and every recorded error to the log");

    for (const auto& setup : registry()) setup(app, ctx);

    bool switchGiven = false;
    std::vector<std::string> args = withoutForceLogSwitch(argc, argv, switchGiven);
    std::unique_ptr<qs::app::Session> session;
    app.parse_complete_callback([&] {
        ctx.forceLog = ctx.forceLog || switchGiven;
        startLogging(ctx, argv[0]);
        session = std::make_unique<qs::app::Session>(qs::app::ParseNetworkChoice(ctx.network, ctx.labDir),
                                                     ctx.dataDir);
        ctx.session = session.get();
    });

    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
    int rc = kExitOk;
    try {
        app.parse(args);
        rc = ctx.exitCode;
    } catch (const CLI::ParseError& e) {
        rc = app.exit(e) == 0 ? kExitOk : kExitBadInput;
    } catch (const qs::app::NetworkError& e) {
        ctx.err << e.what() << "\n";
        rc = kExitBadInput;
    } catch (const qs::app::DataDirectoryError& e) {
        ctx.err << e.what() << "\n";
        rc = kExitBadInput;
    } catch (const qs::zyn::LogFileError& e) {
        // A log that cannot be written (asked for by --forcelog) is a bad data folder, not a crash.
        ctx.err << qs::zyn::ProcessLogFileName() << ": " << e.what() << "\n";
        rc = kExitBadInput;
    }
    session.reset();
    qs::zyn::StopProcessLog();
    if (rc != kExitOk) return rc;
    if (argc == 1) {
        std::cout << app.help();
        return kExitOk;
    }
    return rc;
}
