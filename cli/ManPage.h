#pragma once
// Manual pages (roff, section 1) generated from what the programs accept: quillsend-cli's from
// its command tree, quillsend's from its option table (app/DesktopOptions.h).

#include <string>
#include <vector>

#include "cli/CommandTree.h"

namespace qs::cli {

std::string CliManPage(const std::vector<CommandInfo>& commands, const std::string& version);
std::string DesktopManPage(const std::string& version);

}  // namespace qs::cli
