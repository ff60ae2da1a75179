#include "cli/Program.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/DataDirectory.h"
#include "app/Session.h"
#include "cli/Command.h"
#include "cli/CommandTree.h"
#include "zyn/Log.h"

namespace qs::cli {

namespace {

std::vector<CommandSetup>& registry() {
    static std::vector<CommandSetup> commands;
    return commands;
}

// The forced-logging switch is accepted as the desktop program always took it: after "-" or
// "/" (or "--"), in any letter case. It is taken out before CLI11 sees the arguments.
std::vector<std::string> withoutForceLogSwitch(const std::vector<std::string>& given, bool& forceLog) {
    std::vector<std::string> args;
    for (const std::string& arg : given) {
        if (zyn::IsForceLogSwitch(arg))
            forceLog = true;
        else
            args.push_back(arg);
    }
    return args;
}

// Data folder and log, settled once the global options are known and before any command runs.
void startLogging(Context& ctx, const std::string& programPath) {
    ctx.dataDir = app::ResolveDataDirectory(ctx.dataDir);
    zyn::StartProcessLog(zyn::LogFileNameFor(ctx.dataDir, programPath));
    std::vector<std::string> commandLine{programPath};
    if (ctx.forceLog) commandLine.emplace_back("/FORCELOG");
    zyn::DetermineForcedLogging(commandLine);
}

}  // namespace

bool registerCommand(CommandSetup setup) {
    registry().push_back(std::move(setup));
    return true;
}

void EndWithoutAbandonedWork(Context& ctx) {
    ctx.out.flush();
    ctx.err.flush();
    std::cout.flush();
    std::cerr.flush();
    // The log writes each line straight to its file: nothing of it is lost here.
    std::_Exit(ctx.exitCode);
}

void DescribeCommandTree(CLI::App& app, Context& ctx) {
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string(kProgramName) + " " + QS_VERSION);
    // Bad input is reported on one line; scripts read standard error line by line.
    app.failure_message([](const CLI::App*, const CLI::Error& e) { return std::string(e.what()) + "\n"; });
    app.add_option("--data-dir", ctx.dataDir, "Folder for Quillsend's data files and log");
    app.add_option("--lab", ctx.labDir, "Lab folder to work against (default: the built-in demo lab)");
    app.add_option("--network", ctx.network, "Network to work on: lab (default) or live");
    app.add_flag("--forcelog", ctx.forceLog, "Write trace lines and every recorded error to the log");
    for (const auto& setup : registry()) setup(app, ctx);
}

namespace {

// Parses the arguments (the chosen command runs from its callback) and answers the exit code;
// what the command line or the data folder got wrong is one line on standard error.
int parseAndRun(CLI::App& app, Context& ctx, std::vector<std::string> args, ProgramStreams streams) {
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
    try {
        app.parse(args);
        return ctx.exitCode;
    } catch (const CLI::ParseError& e) {
        return app.exit(e, streams.out, streams.err) == 0 ? kExitOk : kExitBadInput;
    } catch (const app::NetworkError& e) {
        ctx.err << e.what() << "\n";
    } catch (const app::DataDirectoryError& e) {
        ctx.err << e.what() << "\n";
    } catch (const zyn::LogFileError& e) {
        // A log that cannot be written (asked for by --forcelog) is a bad data folder, not a crash.
        ctx.err << zyn::ProcessLogFileName() << ": " << e.what() << "\n";
    }
    return kExitBadInput;
}

}  // namespace

int RunProgram(const std::string& programPath, const std::vector<std::string>& given,
               ProgramStreams streams) {
    CLI::App app{kProgramDescription, kProgramName};
    Context ctx{.out = streams.out,
                .err = streams.err,
                .errIsTerminal = streams.errIsTerminal,
                .passwordInput = streams.passwordInput};
    DescribeCommandTree(app, ctx);

    bool switchGiven = false;
    std::vector<std::string> args = withoutForceLogSwitch(given, switchGiven);
    // Opened once the global options are known, before the command's callback runs.
    std::unique_ptr<app::Session> session;
    app.parse_complete_callback([&] {
        ctx.forceLog = ctx.forceLog || switchGiven;
        startLogging(ctx, programPath);
        session =
            std::make_unique<app::Session>(app::ParseNetworkChoice(ctx.network, ctx.labDir), ctx.dataDir);
        ctx.session = session.get();
    });

    const int rc = parseAndRun(app, ctx, std::move(args), streams);
    session.reset();
    zyn::StopProcessLog();
    if (rc == kExitOk && given.empty()) streams.out << app.help();
    return rc;
}

}  // namespace qs::cli
