// quillsend-cli variables: one computer's path variables, the 44 lines a Fetch Variables
// run shows for it.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "app/RunCredentials.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "cli/Command.h"
#include "cli/DialogAnswers.h"
#include "cli/OneLine.h"
#include "engine/MachineVariables.h"
#include "zyn/Dialogs.h"
#include "zyn/MachineName.h"

namespace qs::cli {

namespace {

// machine is required; domain and json are optional.
struct VariablesOptions {
    std::string machine;
    std::string domain;
    bool json = false;
};

// One tab-separated line per variable line under a fixed header; the values are printed without
// OneLine.
void printTable(std::ostream& out, const std::vector<engine::VariableLine>& lines) {
    out << "Domain\tComputer\tVariable\tData\n";
    for (const auto& l : lines)
        out << l.domain << '\t' << l.computer << '\t' << l.variable << '\t' << l.value << '\n';
}

void printJson(std::ostream& out, const std::vector<engine::VariableLine>& lines) {
    auto array = nlohmann::json::array();
    for (const auto& l : lines)
        array.push_back(
            {{"domain", l.domain}, {"computer", l.computer}, {"variable", l.variable}, {"data", l.value}});
    out << array.dump(2) << '\n';
}

void runVariables(const VariablesOptions& o, Context& ctx) {
    const std::string machine = zyn::ExcludeUncPrefix(o.machine);
    // The check runs on the name without its UNC prefix, but the message quotes what was typed;
    // nothing is opened on failure.
    if (!zyn::IsSafeMachineName(machine) || machine.empty()) {
        ctx.err << "Not a computer name: \"" << o.machine << "\"\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    ctx.session->network();  // a network that cannot be opened ends the command with exit code 2
    CliDialogPresenter presenter(ctx.err);
    zyn::ScopedDialogPresenter presenterScope(presenter);
    // Settings are loaded from the session's user store, so RunCredentials sees the values a Fetch
    // Variables run would see.
    app::SettingsInForce settings;
    settings.loadAtStart(ctx.session->userStore());
    // The domain's alternate credential, as a Fetch Variables run would use it.
    app::RunCredentials credentials(settings.values(), ctx.dataDir);
    // A credentials problem is reported, but the command goes on without an alternate credential.
    if (!credentials.problem().empty()) ctx.err << OneLine(credentials.problem()) << "\n";
    std::optional<engine::WorkerCredential> credential;
    // A credential is looked up only when the credentials loaded and a domain was given; otherwise
    // the fetch gets none.
    if (credentials.loaded() && !o.domain.empty()) credential = credentials.source()(o.domain);

    std::string error;
    engine::MachineVariables result;
    // On failure the error is followed by the machine in UNC form, "\\name", and the exit code is
    // kExitFailure.
    if (!engine::FetchMachineVariables(machine, o.domain, result, error, credential)) {
        ctx.err << error << " \\\\" << machine << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    if (o.json)
        printJson(ctx.out, result.lines);
    else
        printTable(ctx.out, result.lines);
    ctx.exitCode = kExitOk;
}

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("variables", "Show the path variables of one computer (Fetch Variables)");
    auto o = std::make_shared<VariablesOptions>();
    cmd->add_option("MACHINE", o->machine, "Computer name")->required();
    cmd->add_option(
        "--domain", o->domain,
        "Domain or workgroup: shown in the Domain column, and whose alternate credential is used");
    cmd->add_flag("--json", o->json, "Structured output");
    cmd->callback([o, &ctx] { runVariables(*o, ctx); });
});

}  // namespace

}  // namespace qs::cli
