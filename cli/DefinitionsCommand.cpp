// quillsend-cli definitions list|add|delete: the stored shortcut definitions of the data
// directory's "Database" folder, under the same rules and texts as the database window, which
// saves all three files when it closes.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/OneLine.h"
#include "definitions/ShortCutDefinitionStore.h"

namespace qs::cli {

namespace {

using namespace qs::definitions;

// Maps --kind texts to kinds. The IsMember check at registration admits only these three keys, so
// the at() calls on it never meet an unknown name.
const std::map<std::string, DefinitionKind>& kindNames() {
    static const std::map<std::string, DefinitionKind> names = {
        {"normal", DefinitionKind::Normal},
        {"filecopy", DefinitionKind::FileCopy},
        {"directorycopy", DefinitionKind::DirectoryCopy}};
    return names;
}

// Turns a kind back into its option text, used for JSON keys and messages; Normal, and any value
// outside the switch, falls through to "normal".
const char* kindOption(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::FileCopy:
            return "filecopy";
        case DefinitionKind::DirectoryCopy:
            return "directorycopy";
        case DefinitionKind::Normal:
            break;
    }
    return "normal";
}

// Sets the order in which list prints kinds. Because ordered_json keeps insertion order, it is
// also the order of the JSON keys.
constexpr DefinitionKind kAllKinds[] = {DefinitionKind::Normal, DefinitionKind::FileCopy,
                                        DefinitionKind::DirectoryCopy};

// Each subcommand owns one instance, and CLI11 writes parsed values straight into its fields.
struct DefinitionOptions {
    std::string kind;
    bool demo = false;
    bool json = false;
    // Every field of every kind; which ones a kind takes is checked when the command runs.
    std::string name, target, linkName, location, workdir, description, show, icon, iconIndex, args, source;
    // Only add fills this map, linking an option's text to its CLI11 handle. --kind is not in it,
    // so has() and refuseForeignOptions never see it.
    std::map<std::string, CLI::Option*> given;

    // False both for options missing from given and for options that were registered but not
    // typed. For list and delete it is therefore always false.
    bool has(const std::string& option) const {
        const auto it = given.find(option);
        return it != given.end() && it->second->count() > 0;
    }
};

// Loads the three files as the program does at start. The answer tells whether the kind's own
// file (or, without a kind, every file) could be read.
bool loadStore(ShortCutDefinitionStore& store, Context& ctx) {
    // On failure, whatever could be read stays in the store, so list still prints it and only the
    // exit code reports the failure.
    if (store.RefreshShortCutDefinitions(true)) return true;
    ctx.err << OneLine(store.lastError()) << "\n";
    return false;
}

// Writes only the current kind's fields, under keys named like the stored fields. A "refused" key
// appears only when DefinitionNameProblem returns a problem for this definition.
nlohmann::ordered_json definitionJson(const ShortCutDefinition& d) {
    nlohmann::ordered_json j;
    j["ShortCutName"] = d.shortCutName;
    switch (d.kind) {
        case DefinitionKind::Normal:
            j["TargetFileName"] = d.targetFileName;
            j["LinkName"] = d.linkName;
            j["ShellSpecialFolder"] = d.shellSpecialFolder;
            j["WorkingDir"] = d.workingDir;
            j["Description"] = d.description;
            j["ShowCmd"] = d.showCmd;
            j["IconFileName"] = d.iconFileName;
            j["IconIndex"] = d.iconIndex;
            j["Arguments"] = d.arguments;
            break;
        case DefinitionKind::FileCopy:
            j["SourceLinkFileName"] = d.sourceLinkFileName;
            j["ShellSpecialFolder"] = d.shellSpecialFolder;
            break;
        case DefinitionKind::DirectoryCopy:
            j["SourceDirectory"] = d.sourceDirectory;
            j["ShellSpecialFolder"] = d.shellSpecialFolder;
            break;
    }
    if (auto problem = DefinitionNameProblem(d)) j["refused"] = *problem;
    return j;
}

// The name is indented two spaces and each field four, one "Label: value" line each. Every value
// passes through OneLine like the name does.
void printDefinition(std::ostream& out, const ShortCutDefinition& d) {
    auto field = [&out](const char* label, const std::string& value) {
        out << "    " << label << ": " << OneLine(value) << "\n";
    };
    out << "  " << OneLine(d.shortCutName) << "\n";
    switch (d.kind) {
        case DefinitionKind::Normal:
            field("Target Filename", d.targetFileName);
            field("Linkname", d.linkName);
            field("Location", d.shellSpecialFolder);
            field("Working Directory", d.workingDir);
            field("Description", d.description);
            field("Show Window", d.showCmd);
            field("Icon Filename", d.iconFileName);
            field("Icon Index", d.iconIndex);
            field("Arguments", d.arguments);
            break;
        case DefinitionKind::FileCopy:
            field("Source .lnk Filename", d.sourceLinkFileName);
            field("Location", d.shellSpecialFolder);
            break;
        case DefinitionKind::DirectoryCopy:
            field("Source Directory (.lnk files)", d.sourceDirectory);
            field("Location", d.shellSpecialFolder);
            break;
    }
    if (auto problem = DefinitionNameProblem(d))
        out << "    Refused when used: " << OneLine(*problem) << "\n";
}

// Lists all kinds in kAllKinds order, or only the one given with --kind. The exit code is 1
// whenever loading was incomplete, even though everything that was read is still printed.
void runList(const DefinitionOptions& o, Context& ctx) {
    ShortCutDefinitionStore store(ctx.dataDir);
    const bool complete = loadStore(store, ctx);
    std::vector<DefinitionKind> kinds(std::begin(kAllKinds), std::end(kAllKinds));
    // o.kind is empty when --kind was not given.
    if (!o.kind.empty()) kinds = {kindNames().at(o.kind)};
    if (o.json) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        for (DefinitionKind kind : kinds) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const ShortCutDefinition& d : store.Definitions(kind)) list.push_back(definitionJson(d));
            j[kindOption(kind)] = list;
        }
        // Indent 2, non-ASCII written as-is, and the replace handler substitutes invalid UTF-8 so
        // dump does not throw on it.
        ctx.out << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        for (DefinitionKind kind : kinds) {
            const auto all = store.Definitions(kind);
            ctx.out << DefinitionKindName(kind) << " definitions: " << all.size() << "\n";
            for (const ShortCutDefinition& d : all) printDefinition(ctx.out, d);
        }
    }
    ctx.exitCode = complete ? kExitOk : kExitFailure;
}

// Which options each kind takes besides --name.
const std::map<DefinitionKind, std::vector<std::string>>& kindFields() {
    // Read by refuseForeignOptions. --name is accepted for every kind there, and only normal takes
    // --demo.
    static const std::map<DefinitionKind, std::vector<std::string>> fields = {
        {DefinitionKind::Normal,
         {"--target", "--link-name", "--location", "--workdir", "--description", "--show", "--icon",
          "--icon-index", "--args", "--demo"}},
        {DefinitionKind::FileCopy, {"--source", "--location"}},
        {DefinitionKind::DirectoryCopy, {"--source", "--location"}},
    };
    return fields;
}

// The definition the options describe, starting from what the dialog shows after "Add New"
// (first location, no window state) or after "Demo".
ShortCutDefinition definitionFromOptions(const DefinitionOptions& o, DefinitionKind kind) {
    // The kind is set after DemoDefinition so the demo's own kind cannot win. The first location
    // identifier is the default only without --demo.
    ShortCutDefinition d;
    if (o.demo) d = DemoDefinition();
    d.kind = kind;
    if (!o.demo) d.shellSpecialFolder = std::string(LocationIdentifiers()[0]);
    // Only options actually typed overwrite a field, so any demo value the user did not override
    // survives.
    auto take = [&o](const char* option, std::string& field, const std::string& value) {
        if (o.has(option)) field = value;
    };
    take("--name", d.shortCutName, o.name);
    take("--location", d.shellSpecialFolder, o.location);
    if (kind == DefinitionKind::Normal) {
        take("--target", d.targetFileName, o.target);
        take("--link-name", d.linkName, o.linkName);
        take("--workdir", d.workingDir, o.workdir);
        take("--description", d.description, o.description);
        take("--show", d.showCmd, o.show);
        take("--icon", d.iconFileName, o.icon);
        take("--icon-index", d.iconIndex, o.iconIndex);
        take("--args", d.arguments, o.args);
    } else if (kind == DefinitionKind::FileCopy) {
        // The dialog stores a path pasted in quotes without them.
        d.sourceLinkFileName = UnquotedSourceFileName(o.source);
    } else {
        // The directorycopy source is stored exactly as given, without the unquoting that filecopy
        // gets.
        d.sourceDirectory = o.source;
    }
    return d;
}

// given is a std::map, so when several foreign options were typed, the alphabetically first one is
// reported. For example, "--kind filecopy --target x" prints "--target does not belong to --kind
// filecopy".
bool refuseForeignOptions(const DefinitionOptions& o, DefinitionKind kind, Context& ctx) {
    const auto& allowed = kindFields().at(kind);
    for (const auto& [option, handle] : o.given) {
        if (option == "--name" || handle->count() == 0) continue;
        if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
            ctx.err << option << " does not belong to --kind " << kindOption(kind) << "\n";
            ctx.exitCode = kExitBadInput;
            return true;
        }
    }
    return false;
}

// Writes the Database files as the database window does when it closes. Another kind's file
// that could not be written is a problem to report; the change itself is only lost when its
// own kind's file was not written, and then the command ends (false) with exit code 1.
bool saveDefinitions(ShortCutDefinitionStore& store, DefinitionKind kind, Context& ctx, bool& saved) {
    // Whether the failure concerns the kind's own file is decided by finding that file's name in
    // the error text. If another kind's file failed, the caller still prints its success line, but
    // saved is false and the exit code becomes 1.
    saved = store.SaveShortCutDefinitions();
    if (saved) return true;
    ctx.err << OneLine(store.lastError()) << "\n";
    if (store.lastError().find(DefinitionsFileName(ctx.dataDir, kind)) == std::string::npos) return true;
    ctx.exitCode = kExitFailure;
    return false;
}

// The order of checks matters. Option checks come before any file is read, and the unreadable-file
// check comes before Add, so a bad request never reaches the save.
void runAdd(const DefinitionOptions& o, Context& ctx) {
    const DefinitionKind kind = kindNames().at(o.kind);
    if (refuseForeignOptions(o, kind, ctx)) return;
    // runAdd checks here that --source was typed, because definitionFromOptions copies o.source
    // into the source field without testing has().
    if (kind != DefinitionKind::Normal && !o.has("--source")) {
        ctx.err << "--source is required for --kind " << kindOption(kind) << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    ShortCutDefinitionStore store(ctx.dataDir);
    // The overall result is ignored here: only this kind's file must be readable, and unreadable
    // files of other kinds do not block the add.
    store.RefreshShortCutDefinitions(true);
    if (!store.unreadableReason(kind).empty()) {
        // Saving would leave that file as it is, so the new definition would be lost.
        ctx.err << OneLine(store.unreadableReason(kind)) << "; nothing was added\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    const ShortCutDefinition d = definitionFromOptions(o, kind);
    // Add reports refusals by throwing DefinitionStoreError; its text is printed and the exit code
    // is bad input.
    try {
        store.Add(d);
    } catch (const DefinitionStoreError& e) {
        ctx.err << OneLine(e.text()) << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    bool saved = false;
    if (!saveDefinitions(store, kind, ctx, saved)) return;
    ctx.out << "Added " << DefinitionKindName(kind) << " definition \"" << OneLine(d.shortCutName) << "\" to "
            << DefinitionsFileName(ctx.dataDir, kind) << "\n";
    // saveDefinitions set saved; false here means another kind's file was not written.
    ctx.exitCode = saved ? kExitOk : kExitFailure;
}

// Same load and readability rule as runAdd. SelectByName must succeed before DeleteCurrent, which
// removes the entry it selected.
void runDelete(const DefinitionOptions& o, Context& ctx) {
    const DefinitionKind kind = kindNames().at(o.kind);
    ShortCutDefinitionStore store(ctx.dataDir);
    store.RefreshShortCutDefinitions(true);
    if (!store.unreadableReason(kind).empty()) {
        ctx.err << OneLine(store.unreadableReason(kind)) << "; nothing was deleted\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    if (!store.SelectByName(kind, o.name)) {
        ctx.err << "No " << DefinitionKindName(kind) << " definition is named \"" << OneLine(o.name)
                << "\"\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    store.DeleteCurrent(kind);
    bool saved = false;
    if (!saveDefinitions(store, kind, ctx, saved)) return;
    ctx.out << "Deleted " << DefinitionKindName(kind) << " definition \"" << OneLine(o.name) << "\" from "
            << DefinitionsFileName(ctx.dataDir, kind) << "\n";
    ctx.exitCode = saved ? kExitOk : kExitFailure;
}

std::string locationHelp() {
    std::string text = "Location, one of:";
    // Lists every identifier, space-separated, in the order LocationIdentifiers returns them.
    for (std::string_view id : LocationIdentifiers()) text += " " + std::string(id);
    return text + " (default rsfDeskTop)";
}

// Runs at static initialisation. Each subcommand's options live in a shared_ptr captured by its
// callback, so the fields CLI11 writes into outlive this lambda; ctx is captured by reference and
// must outlive parsing.
const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* definitions =
        app.add_subcommand("definitions", "The stored shortcut definitions (Database folder)");
    definitions->require_subcommand(1);
    // One validator restricts --kind on all three subcommands to the keys of kindNames.
    const auto kinds = CLI::IsMember({"normal", "filecopy", "directorycopy"});

    auto listOptions = std::make_shared<DefinitionOptions>();
    auto* list = definitions->add_subcommand("list", "Show the definitions of every kind, or of one");
    list->add_option("--kind", listOptions->kind, "normal, filecopy or directorycopy")->check(kinds);
    list->add_flag("--json", listOptions->json, "Print JSON: {\"normal\":[...],\"filecopy\":[...],...}");
    list->callback([listOptions, &ctx] { runList(*listOptions, ctx); });

    auto o = std::make_shared<DefinitionOptions>();
    auto* add = definitions->add_subcommand("add", "Add a definition and save the Database files");
    add->add_option("--kind", o->kind, "normal, filecopy or directorycopy")->required()->check(kinds);
    // Only options recorded in given can be read by has() and checked by refuseForeignOptions.
    o->given["--name"] =
        add->add_option("--name", o->name, "The definition's name (unique per kind, with case)");
    o->given["--demo"] = add->add_flag("--demo", o->demo, "Start from the demo definition (normal only)");
    o->given["--target"] = add->add_option("--target", o->target, "Target Filename, stored as written");
    o->given["--link-name"] = add->add_option("--link-name", o->linkName, "Linkname: the link created");
    o->given["--location"] = add->add_option("--location", o->location, locationHelp());
    o->given["--workdir"] = add->add_option("--workdir", o->workdir, "Working Directory");
    o->given["--description"] = add->add_option("--description", o->description, "Description");
    o->given["--show"] = add->add_option("--show", o->show, "Show Window: Normal, Minimized or Maximized");
    o->given["--icon"] = add->add_option("--icon", o->icon, "Icon Filename");
    o->given["--icon-index"] = add->add_option("--icon-index", o->iconIndex, "Icon Index (stored as text)");
    o->given["--args"] = add->add_option("--args", o->args, "Arguments");
    o->given["--source"] = add->add_option("--source", o->source,
                                           "filecopy: the .lnk file to copy; directorycopy: the directory");
    add->callback([o, &ctx] { runAdd(*o, ctx); });

    auto d = std::make_shared<DefinitionOptions>();
    auto* del = definitions->add_subcommand("delete", "Delete the first definition of a kind with a name");
    del->add_option("--kind", d->kind, "normal, filecopy or directorycopy")->required()->check(kinds);
    del->add_option("--name", d->name, "The definition's name, with case")->required();
    del->callback([d, &ctx] { runDelete(*d, ctx); });
});

}  // namespace

}  // namespace qs::cli
