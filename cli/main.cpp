// quillsend-cli: the Quillsend engine without windows.

#include <iostream>
#include <vector>

#include "cli/Command.h"

namespace qs::cli {

static std::vector<CommandSetup>& registry() {
    static std::vector<CommandSetup> commands;
    return commands;
}

bool registerCommand(CommandSetup setup) {
    registry().push_back(std::move(setup));
    return true;
}

}  // namespace qs::cli

int main(int argc, char** argv) {
    using namespace qs::cli;
    CLI::App app{"Quillsend command line: discover Windows computers and manage their shortcuts"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("quillsend-cli ") + QS_VERSION);

    Context ctx{.out = std::cout, .err = std::cerr};
    app.add_option("--data-dir", ctx.dataDir, "Folder for Quillsend's data files and log");
    app.add_option("--lab", ctx.labDir, "Lab folder to work against (default: the built-in demo lab)");
    app.add_flag("--forcelog", ctx.forceLog, "Write trace lines and every recorded error to the log");

    for (const auto& setup : registry()) setup(app, ctx);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitBadInput;
    }
    if (argc == 1) {
        std::cout << app.help();
        return kExitOk;
    }
    return ctx.exitCode;
}
