/*
 * Turns a CLI11 command tree into plain CommandInfo records by walking it depth first, so each
 * command is pushed before any of its subcommands. Options and subcommands with an empty group
 * count as hidden and are left out. Each kept option is reduced to its spelled names, its value
 * type and, for set checks, the allowed values parsed back out of the type name.
 */
#include "cli/CommandTree.h"

#include <algorithm>

namespace qs::cli {
namespace {

// A set check (CLI::IsMember) shows its set in the option's type name: "TEXT:{lab,live}".
std::vector<std::string> allowedValues(const std::string& typeName) {
    std::vector<std::string> values;
    const auto open = typeName.find('{');
    const auto close = typeName.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return values;
    const std::string list = typeName.substr(open + 1, close - open - 1);
    std::size_t from = 0;
    // Example: "TEXT:{lab,live}" gives list "lab,live". Comma at 3 pushes "lab" and from becomes
    // 4. No further comma, so comma is clamped to 8, "live" is pushed, and from becomes 9, which
    // ends the loop. Empty items such as ",," are skipped by the comma > from test.
    while (from <= list.size()) {
        const auto comma = std::min(list.find(',', from), list.size());
        if (comma > from) values.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return values;
}

OptionInfo optionInfo(const CLI::Option& option) {
    OptionInfo info;
    for (const std::string& name : option.get_snames()) info.names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) info.names.push_back("--" + name);
    // Positionals have no short or long names, so they fall back to their own name.
    if (info.names.empty()) info.names.push_back(option.get_name());
    const std::string typeName = option.get_type_name();
    // Flags expect no items, so they keep an empty valueName; a valued option keeps the part
    // before ':', e.g. "TEXT".
    if (option.get_items_expected_max() > 0) {
        info.valueName = typeName.substr(0, typeName.find(':'));
        info.values = allowedValues(typeName);
    }
    info.description = option.get_description();
    info.required = option.get_required();
    return info;
}

void collect(const CLI::App& app, std::vector<std::string> path, std::vector<CommandInfo>& out) {
    CommandInfo info;
    info.path = path;
    info.description = app.get_description();
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty()) continue;  // hidden
        if (option->get_positional() && !option->nonpositional())
            info.positionals.push_back(optionInfo(*option));
        else
            info.options.push_back(optionInfo(*option));
    }
    const auto subcommands = app.get_subcommands([](const CLI::App* sub) {
        return !sub->get_name().empty() && !sub->get_group().empty();  // named, not hidden
    });
    for (const CLI::App* sub : subcommands)
        info.subcommands.emplace_back(sub->get_name(), sub->get_description());
    out.push_back(std::move(info));
    for (const CLI::App* sub : subcommands) {
        // path is a per-call copy, pushed and popped around each child so siblings get their own
        // path.
        path.push_back(sub->get_name());
        collect(*sub, path, out);
        path.pop_back();
    }
}

}  // namespace

std::vector<CommandInfo> CommandsOf(const CLI::App& app) {
    std::vector<CommandInfo> out;
    collect(app, {}, out);
    return out;
}

}  // namespace qs::cli
