// quillsend-cli machines list | add | to-text: the machine tree of an enumerate file (by default
// Machines.nml in the data directory), shown, added to by hand, and written out as machine names,
// under the same rules and texts as the tree's own commands. The commands that edit nodes
// (rename, delete, describe, unmark) are in MachinesEditCommands.cpp.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "app/Session.h"
#include "cli/Command.h"
#include "cli/DialogAnswers.h"
#include "cli/MachineFile.h"
#include "cli/MachinesEditCommands.h"
#include "cli/OneLine.h"
#include "discovery/EnumTreeListData.h"
#include "discovery/MachineTreeCommands.h"
#include "queue/MachineQueue.h"
#include "zyn/NetApi.h"
#include "zyn/TableFile.h"

namespace qs::cli {
namespace {

namespace fs = std::filesystem;
using namespace qs::discovery;

struct MachinesOptions {
    std::string file;
    bool json = false;
    std::vector<std::string> names;
    std::string domain;
    std::string provider;
    bool connected = false;
    std::string output;
};

const char* kindOf(int image) {
    switch (image) {
        case kImageProvider:
            return "provider";
        case kImageDomain:
            return "domain";
        case kImageMachine:
            return "machine";
        case kImageRedMachine:
            return "unreachable machine";
        case kImageInstalledApps:
            return "installed apps";
        default:
            return "row";
    }
}

void printNode(std::ostream& out, const MachineTree& tree, NodeId node) {
    out << std::string(static_cast<std::size_t>(tree.level(node)) * 2, ' ')
        << OneLine(std::string(tree.caption(node)));
    if (!tree.value(node).empty()) out << ": " << OneLine(std::string(tree.value(node)));
    if (tree.image(node) == kImageRedMachine) out << " (unreachable)";
    out << "\n";
    for (NodeId child : tree.children(node)) printNode(out, tree, child);
}

nlohmann::ordered_json nodeJson(const MachineTree& tree, NodeId node) {
    nlohmann::ordered_json j;
    j["caption"] = std::string(tree.caption(node));
    j["value"] = std::string(tree.value(node));
    j["kind"] = kindOf(tree.image(node));
    j["image"] = tree.image(node);
    j["id"] = tree.data(node);
    auto children = nlohmann::ordered_json::array();
    for (NodeId child : tree.children(node)) children.push_back(nodeJson(tree, child));
    j["children"] = std::move(children);
    return j;
}

void runList(const MachinesOptions& o, Context& ctx) {
    const std::string file = MachineFileName(o.file, ctx);
    EnumTreeListData data;
    if (!OpenMachineTree(data, file, ctx)) return;
    const MachineTree& tree = data.machineTree();
    if (o.json) {
        nlohmann::ordered_json j;
        j["file"] = file;
        j["machines"] = data.machineTable().recordCount();
        auto nodes = nlohmann::ordered_json::array();
        for (NodeId node : tree.children(kNoNode)) nodes.push_back(nodeJson(tree, node));
        j["nodes"] = std::move(nodes);
        ctx.out << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        for (NodeId node : tree.children(kNoNode)) printNode(ctx.out, tree, node);
    }
    ctx.exitCode = kExitOk;
}

void runAdd(const MachinesOptions& o, Context& ctx) {
    if (o.domain.empty()) {
        ctx.err << "--domain is required\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    const std::string file = MachineFileName(o.file, ctx);
    std::error_code ec;
    const fs::path folder = fs::absolute(file, ec).parent_path();
    if (!fs::is_directory(folder, ec)) {
        ctx.err << "--file: folder not found: " << OneLine(folder.string()) << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    ctx.session->network();  // the clock of LastUpdateDateTime and the LanMan provider's name
    EnumTreeListData data;
    if (!OpenMachineTree(data, file, ctx)) return;
    std::string provider = o.provider;
    if (provider.empty()) provider = zyn::GetLanmanProviderName();
    if (provider.empty()) provider = queue::kDefaultProvider;

    std::string lines;
    for (const std::string& name : o.names) lines += name + "\n";
    CliDialogPresenter presenter(ctx.err);
    zyn::ScopedDialogPresenter installed(presenter);
    const AddMachinesResult result = AddMachinesManually(data, lines, provider, o.domain);
    if (!result.accepted) {
        ctx.exitCode = result.refusal == AddRefusal::InvalidName ? kExitBadInput : kExitFailure;
        return;
    }
    if (result.added.empty()) {
        ctx.err << "No machine names given\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    if (!SaveMachineTree(data, file, ctx)) return;
    const std::size_t added = result.added.size();
    ctx.out << "Added " << added << (added == 1 ? " machine" : " machines") << " to " << OneLine(o.domain)
            << " (" << OneLine(provider) << ") in " << OneLine(file) << "\n";
    ctx.exitCode = kExitOk;
}

void runToText(const MachinesOptions& o, Context& ctx) {
    const std::string file = MachineFileName(o.file, ctx);
    EnumTreeListData data;
    if (!OpenMachineTree(data, file, ctx)) return;
    MachineTree& tree = data.machineTree();
    // Domains may be selected together, so the whole tree is every domain node.
    bool found = false;
    for (NodeId provider : tree.children(kNoNode))
        for (NodeId domain : tree.children(provider)) {
            if (!o.domain.empty() && tree.findChild(provider, o.domain) != domain) continue;
            tree.addToSelection(domain);
            found = true;
        }
    if (!o.domain.empty() && !found) {
        ctx.err << "No domain " << OneLine(o.domain) << " in " << OneLine(file) << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    const std::vector<std::string> lines = MachineNamesToText(data, !o.connected);
    if (o.output.empty()) {
        for (const std::string& line : lines) ctx.out << OneLine(line) << "\n";
    } else {
        try {
            WriteMachineNamesFile(lines, o.output);
        } catch (const zyn::TableFileError& e) {
            ctx.err << OneLine(e.what()) << "\n";
            ctx.exitCode = kExitFailure;
            return;
        }
        ctx.out << "Wrote " << lines.size() << (lines.size() == 1 ? " machine name" : " machine names")
                << " to " << OneLine(o.output) << "\n";
    }
    ctx.exitCode = kExitOk;
}

void addFileOption(CLI::App* command, MachinesOptions& o) {
    command->add_option("--file", o.file,
                        "Enumerate file (.nml); default: Machines.nml in the data directory");
}

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* machines = app.add_subcommand("machines", "The machine tree kept in an enumerate file");
    machines->require_subcommand(1);

    auto l = std::make_shared<MachinesOptions>();
    auto* list =
        machines->add_subcommand("list", "Show the tree: providers, domains, machines and their data rows");
    list->add_flag("--json", l->json, "Print JSON: {\"file\":...,\"machines\":N,\"nodes\":[nested nodes]}");
    addFileOption(list, *l);
    list->callback([l, &ctx] { runList(*l, ctx); });

    auto a = std::make_shared<MachinesOptions>();
    auto* add =
        machines->add_subcommand("add", "Add machines by name (upper-cased) as live machines without data");
    add->add_option("NAMES", a->names, "Machine names")->required();
    add->add_option("--domain", a->domain, "Domain or workgroup")->required();
    add->add_option("--provider", a->provider, "Network provider (default: the LanMan provider's name)");
    addFileOption(add, *a);
    add->callback([a, &ctx] { runAdd(*a, ctx); });

    auto t = std::make_shared<MachinesOptions>();
    auto* toText = machines->add_subcommand("to-text", "Write the machine names, one a line");
    toText->add_flag("--connected", t->connected, "Leave unreachable (red) machines out");
    toText->add_option("--domain", t->domain, "Only this domain or workgroup (compared without case)");
    toText->add_option("--output", t->output, "Text file to write (CR LF lines); default: standard output");
    addFileOption(toText, *t);
    toText->callback([t, &ctx] { runToText(*t, ctx); });

    AddMachineEditCommands(*machines, ctx);
});

}  // namespace
}  // namespace qs::cli
