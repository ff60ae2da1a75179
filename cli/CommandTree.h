#pragma once
// The whole command tree of quillsend-cli: the program's description, its global options and
// every registered command. The program parses with it; the shell completions and the manual
// page are generated from it, so neither can drift from what the program accepts.

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"

namespace qs::cli {

inline constexpr const char* kProgramName = "quillsend-cli";
inline constexpr const char* kProgramDescription =
    "Quillsend command line: discover Windows computers and manage their shortcuts";

// Fills `app` (made with kProgramDescription and kProgramName) with the global options bound
// to `ctx` and every command.
void DescribeCommandTree(CLI::App& app, Context& ctx);

}  // namespace qs::cli

namespace qs::cli {

// The tree as the generators read it, one entry per command, parents before their children.
struct OptionInfo {
    std::vector<std::string> names;   // "-h", "--help"; a positional's own name
    std::string valueName;            // "TEXT", "INT"; empty for a flag
    std::vector<std::string> values;  // the allowed values, where the option checks against a set
    std::string description;
    bool required = false;
};

struct CommandInfo {
    std::vector<std::string> path;  // {"machines", "rename"}; empty for the program itself
    std::string description;
    std::vector<std::pair<std::string, std::string>> subcommands;  // name, description
    std::vector<OptionInfo> options;
    std::vector<OptionInfo> positionals;
};

std::vector<CommandInfo> CommandsOf(const CLI::App& app);

}  // namespace qs::cli
