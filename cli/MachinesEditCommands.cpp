/*
 * Adds the rename, delete, describe and unmark commands under `machines`, each acting on nodes
 * named on the command line. Each command's callback is wrapped by guarded, which turns a thrown
 * BadInput into one line on standard error and exit code kExitBadInput. Delete, describe and
 * unmark share editSelectedMachines: it checks that the file exists, opens the tree, selects the
 * named machine nodes, installs a dialog presenter on standard error, runs the edit and saves only
 * when something changed. Rename instead finds one node through namedNode and calls RenameNode
 * directly.
 */
#include "cli/MachinesEditCommands.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/DialogAnswers.h"
#include "cli/MachineFile.h"
#include "cli/OneLine.h"
#include "discovery/EnumTreeListData.h"
#include "discovery/MachineTreeCommands.h"

namespace qs::cli {
namespace {

namespace fs = std::filesystem;
using namespace qs::discovery;

// One instance per command, held by a shared_ptr that the command's callback also holds, so CLI11
// fills it while parsing and it is still alive when the callback runs.
struct EditOptions {
    std::string file;
    std::string domain;              // the machines' domain; empty: wherever the name is unique
    std::vector<std::string> names;  // machines (rename: the node's old name, then the new one)
    std::string level = "machine";   // rename: which kind of node is named
    std::string text;                // describe: the description
    bool yes = false;                // delete: "Delete selected items?" answered OK
};

// For example, plural(1, "machine", "machines") gives "1 machine" and plural(3, ...) gives "3
// machines".
std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The file every editing command needs: an absent file is no tree to edit.
std::string existingFile(const EditOptions& o, const Context& ctx) {
    const std::string file = MachineFileName(o.file, ctx);
    std::error_code ec;
    // A path whose check fails, or that names a folder, counts as no file, so no command ever
    // starts from an empty tree.
    if (!fs::is_regular_file(file, ec)) throw BadInput("No enumerate file " + OneLine(file));
    return file;
}

// The machine nodes the names stand for, in the order named. A name found nowhere, or (without
// --domain) in two domains, is bad input: a command must not guess which computer was meant.
std::vector<NodeId> namedMachines(const MachineTree& tree, const EditOptions& o, const std::string& file) {
    std::vector<NodeId> nodes;
    for (const std::string& name : o.names) {
        // Every machine node with this name is returned, within --domain when it is given.
        const std::vector<NodeId> found = FindMachineNodes(tree, name, o.domain);
        if (found.empty())
            throw BadInput("No machine " + OneLine(name) +
                           (o.domain.empty() ? "" : " in domain " + OneLine(o.domain)) + " in " +
                           OneLine(file));
        // Each match's domain is compared with the first match's. Without --domain, "PC1" under
        // both WORK and HOME throws an error naming both domains, while several matches under one
        // domain are all kept.
        for (NodeId node : found)
            if (tree.parent(node) != tree.parent(found.front()))
                throw BadInput("Machine " + OneLine(name) + " is in more than one domain (" +
                               OneLine(std::string(tree.caption(tree.parent(found.front())))) + ", " +
                               OneLine(std::string(tree.caption(tree.parent(node)))) + "): give --domain");
        nodes.insert(nodes.end(), found.begin(), found.end());
    }
    return nodes;
}

// Opens the file, selects the named machines and runs `edit` on the selection; the file is
// written only when the edit changed something, and then `done` tells how many it changed.
template <typename Edit, typename Done>
void editSelectedMachines(const EditOptions& o, Context& ctx, Edit edit, Done done) {
    // This throws BadInput before anything is read when the file is missing.
    const std::string file = existingFile(o, ctx);
    EnumTreeListData data;
    if (!OpenMachineTree(data, file, ctx)) return;
    SelectNodes(data.machineTree(), namedMachines(data.machineTree(), o, file));
    CliDialogPresenter presenter(ctx.err);
    // Without --yes the presenter has no answer for the delete confirmation.
    // DeleteSelectedMachines then throws NoPersonToAnswer, which is reported below with a hint to
    // use --yes.
    if (o.yes) presenter.answer(kDeleteItemsCaption, true);
    zyn::ScopedDialogPresenter installed(presenter);
    std::size_t changed = 0;
    try {
        changed = edit(data);
    } catch (const NoPersonToAnswer& e) {
        throw BadInput(OneLine(e.what()) + "; --yes answers it");
    }
    // Nothing changed gives exit code kExitFailure and leaves the file untouched. The edit is
    // responsible for saying why, as the unmark edit does.
    if (changed == 0) {
        ctx.exitCode = kExitFailure;
        return;
    }
    if (!SaveMachineTree(data, file, ctx)) return;
    ctx.out << done(changed) << " " << OneLine(file) << "\n";
    ctx.exitCode = kExitOk;
}

// Provider and domain nodes are looked up by name alone. A machine goes through namedMachines on a
// copy that holds only this name, so the not-found and two-domain errors apply. That call throws
// rather than return an empty list, so front() always has a node.
NodeId namedNode(const MachineTree& tree, const EditOptions& o, const std::string& file) {
    const std::string& name = o.names.front();
    if (o.level == "provider") {
        if (const NodeId node = FindProviderNode(tree, name); node != kNoNode) return node;
        throw BadInput("No provider " + OneLine(name) + " in " + OneLine(file));
    }
    if (o.level == "domain") {
        if (const NodeId node = FindDomainNode(tree, name); node != kNoNode) return node;
        throw BadInput("No domain " + OneLine(name) + " in " + OneLine(file));
    }
    EditOptions machine = o;
    machine.names = {name};
    return namedMachines(tree, machine, file).front();
}

void runRename(const EditOptions& o, Context& ctx) {
    // expected(2) guarantees exactly two names: the first is the node, the last is its new name.
    const std::string& newName = o.names.back();
    // A name made only of spaces, or an empty one, leaves find_first_not_of at npos and is
    // refused.
    if (newName.find_first_not_of(' ') == std::string::npos) throw BadInput("The new name is empty");
    if (o.level != "machine" && !o.domain.empty()) throw BadInput("--domain names a machine's domain");
    const std::string file = existingFile(o, ctx);
    EnumTreeListData data;
    if (!OpenMachineTree(data, file, ctx)) return;
    const NodeId node = namedNode(data.machineTree(), o, file);
    // The old caption is copied before RenameNode changes the node, so the message can still show
    // it.
    const std::string old(data.machineTree().caption(node));
    CliDialogPresenter presenter(ctx.err);
    zyn::ScopedDialogPresenter installed(presenter);
    if (!RenameNode(data, node, newName)) {
        ctx.exitCode = kExitBadInput;  // the reason is on standard error already
        return;
    }
    if (!SaveMachineTree(data, file, ctx)) return;
    // The new caption is read back from the tree rather than echoing NEW_NAME, so the message
    // shows the name as it is stored.
    ctx.out << "Renamed " << o.level << " " << OneLine(old) << " to "
            << OneLine(std::string(data.machineTree().caption(node))) << " in " << OneLine(file) << "\n";
    ctx.exitCode = kExitOk;
}

void runDelete(const EditOptions& o, Context& ctx) {
    editSelectedMachines(
        o, ctx, [](EnumTreeListData& data) { return DeleteSelectedMachines(data); },
        [](std::size_t count) { return "Deleted " + plural(count, "machine", "machines") + " from"; });
}

void runDescribe(const EditOptions& o, Context& ctx) {
    // The edit lambda holds o by reference; this is sound because it runs inside
    // editSelectedMachines while o is alive.
    editSelectedMachines(
        o, ctx, [&o](EnumTreeListData& data) { return SetDescriptionOfSelected(data, o.text); },
        [](std::size_t count) {
            return "Set the description of " + plural(count, "machine", "machines") + " in";
        });
}

void runUnmark(const EditOptions& o, Context& ctx) {
    editSelectedMachines(
        o, ctx,
        [&ctx](EnumTreeListData& data) {
            // When no named machine had the mark, unmarked is 0. The reason is printed here, and
            // editSelectedMachines then sets kExitFailure without saving.
            const std::size_t unmarked = RemoveRedMark(data);
            if (unmarked == 0) ctx.err << "None of the machines named has the red mark\n";
            return unmarked;
        },
        [](std::size_t count) {
            return "Removed the red mark of " + plural(count, "machine", "machines") + " in";
        });
}

void addFileOption(CLI::App* command, EditOptions& o) {
    command->add_option("--file", o.file,
                        "Enumerate file (.nml); default: Machines.nml in the data directory");
}

// Used by delete, describe and unmark; all of them take one or more machine names.
void addMachineOptions(CLI::App* command, EditOptions& o) {
    command->add_option("MACHINES", o.names, "Machine names (compared without case)")->required();
    command->add_option("--domain", o.domain,
                        "Domain or workgroup of the machines; needed when a name is in two domains");
    addFileOption(command, o);
}

// Runs the command's edit; what its input got wrong is one line on standard error.
template <typename Run>
std::function<void()> guarded(std::shared_ptr<EditOptions> o, Context& ctx, Run run) {
    // The shared_ptr is captured by value so the options live as long as the callback. Only
    // BadInput is caught here; any other exception goes on to the caller of the parse.
    return [o, &ctx, run] {
        try {
            run(*o, ctx);
        } catch (const BadInput& e) {
            ctx.err << e.what() << "\n";
            ctx.exitCode = kExitBadInput;
        }
    };
}

}  // namespace

void AddMachineEditCommands(CLI::App& machines, Context& ctx) {
    auto r = std::make_shared<EditOptions>();
    auto* rename = machines.add_subcommand(
        "rename", "Rename a machine (stored upper case), or every record's domain or provider of that name");
    rename->add_option("NAME NEW_NAME", r->names, "The node's name and its new name")
        ->expected(2)
        ->required();
    // Any other --level value is refused by CLI11 during parsing, before runRename runs.
    rename->add_option("--level", r->level, "What NAME names: machine (default), domain or provider")
        ->check(CLI::IsMember({"machine", "domain", "provider"}));
    rename->add_option("--domain", r->domain, "Domain or workgroup of the machine; needed when it is in two");
    addFileOption(rename, *r);
    rename->callback(guarded(r, ctx, runRename));

    auto d = std::make_shared<EditOptions>();
    auto* remove = machines.add_subcommand("delete", "Delete machines with their data");
    addMachineOptions(remove, *d);
    remove->add_flag("--yes", d->yes, "Answer \"Delete selected items?\" with OK");
    remove->callback(guarded(d, ctx, runDelete));

    auto s = std::make_shared<EditOptions>();
    auto* describe = machines.add_subcommand("describe", "Set the description of machines (empty: none)");
    addMachineOptions(describe, *s);
    // --text must be present, but it may be empty, which gives the machines no description.
    describe->add_option("--text", s->text, "The description")->required();
    describe->callback(guarded(s, ctx, runDescribe));

    auto u = std::make_shared<EditOptions>();
    auto* unmark = machines.add_subcommand(
        "unmark", "Remove the red (unreachable) mark of machines; their data rows show after a rescan");
    addMachineOptions(unmark, *u);
    unmark->callback(guarded(u, ctx, runUnmark));
}

}  // namespace qs::cli
