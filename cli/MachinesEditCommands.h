#pragma once
// quillsend-cli machines rename | delete | describe | unmark: the tree's editing commands on
// nodes named on the command line instead of clicked.

#include "cli/Command.h"

namespace qs::cli {

// Adds the four commands under `machines`.
void AddMachineEditCommands(CLI::App& machines, Context& ctx);

}  // namespace qs::cli
