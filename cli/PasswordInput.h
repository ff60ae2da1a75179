#pragma once
// Every password a command takes comes through here: typed at a prompt without echo when
// standard input (ctx.passwordInput) is a terminal, else the first line of standard input. Never from the
// command line, where other users could see it, and never printed.

#include <string>

#include "cli/Command.h"
#include "platform/host/SecretStore.h"

namespace qs::cli {

// Empty when `password` holds what was typed; else the one line telling why not. With
// `confirm`, a terminal asks twice (for a password that is stored).
std::string ReadPassword(Context& ctx, platform::host::SecretText& password, bool confirm);

}  // namespace qs::cli
