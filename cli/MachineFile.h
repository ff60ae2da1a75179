#pragma once
// The enumerate file the `machines` commands work on, opened as the tree shows it.

#include <string>

#include "cli/Command.h"

namespace qs::discovery {
class EnumTreeListData;
}

namespace qs::cli {

// --file, else Machines.nml in the data directory.
std::string MachineFileName(const std::string& fileOption, const Context& ctx);

// The tree as the file holds it, sorted by caption as the tree shows it; an absent file is an
// empty tree. A file that cannot be read is reported (exit code kExitBadInput) and left alone.
bool OpenMachineTree(discovery::EnumTreeListData& data, const std::string& file, Context& ctx);

// The table back to its file, replacing it only once completely written; a file that cannot be
// written is reported (exit code kExitFailure) and the old one stays.
bool SaveMachineTree(discovery::EnumTreeListData& data, const std::string& file, Context& ctx);

}  // namespace qs::cli
