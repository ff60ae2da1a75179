#pragma once
// Completion scripts for bash and zsh, generated from the command tree (cli/CommandTree.h):
// subcommands, options, and the values of options that check against a set. Whatever else
// takes a value (folders, files, names) falls back to the shell's file name completion.

#include <string>
#include <vector>

#include "cli/CommandTree.h"

namespace qs::cli {

// A script to source (or to install as bash-completion's quillsend-cli); it defines the
// function _quillsend_cli and binds it to quillsend-cli.
std::string BashCompletion(const std::vector<CommandInfo>& commands);
// A zsh completion function (#compdef quillsend-cli): installed as _quillsend-cli in $fpath, or
// sourced after compinit.
std::string ZshCompletion(const std::vector<CommandInfo>& commands);

}  // namespace qs::cli
