/*
 * Reads one password into a SecretText and returns an empty string on success, or else a one-line
 * reason. From a terminal it prompts on standard error, and with confirm it asks twice and
 * requires both entries to match. Otherwise it takes the first line of ctx.passwordInput.
 */
#include "cli/PasswordInput.h"

#include <ostream>
#include <system_error>

namespace qs::cli {

using platform::host::ReadSecretLine;
using platform::host::SecretText;

std::string ReadPassword(Context& ctx, SecretText& password, bool confirm) {
    const int input = ctx.passwordInput;
    if (platform::host::IsTerminal(input)) {
        ctx.err << "Password: " << std::flush;
        // ReadSecretLine reports failure through a true error code. At a terminal, any failure
        // means nothing usable was typed.
        if (ReadSecretLine(input, password)) return "No password typed";
        if (!confirm) return {};
        SecretText again;
        ctx.err << "Repeat password: " << std::flush;
        if (ReadSecretLine(input, again) || !(again == password)) return "The passwords typed differ";
        return {};
    }
    const std::error_code ec = ReadSecretLine(input, password);
    // no_message_available means the input held no line at all, as opposed to a read error.
    if (ec == std::errc::no_message_available)
        return "No password on standard input (give it as one line, or run in a terminal to be asked)";
    if (ec) return "Cannot read the password from standard input: " + ec.message();
    return {};
}

}  // namespace qs::cli
