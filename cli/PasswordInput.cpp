#include "cli/PasswordInput.h"

#include <ostream>
#include <system_error>

namespace qs::cli {

using platform::host::ReadSecretLine;
using platform::host::SecretText;

std::string ReadPassword(Context& ctx, SecretText& password, bool confirm) {
    if (platform::host::IsTerminal(0)) {
        ctx.err << "Password: " << std::flush;
        if (ReadSecretLine(0, password)) return "No password typed";
        if (!confirm) return {};
        SecretText again;
        ctx.err << "Repeat password: " << std::flush;
        if (ReadSecretLine(0, again) || !(again == password)) return "The passwords typed differ";
        return {};
    }
    const std::error_code ec = ReadSecretLine(0, password);
    if (ec == std::errc::no_message_available)
        return "No password on standard input (give it as one line, or run in a terminal to be asked)";
    if (ec) return "Cannot read the password from standard input: " + ec.message();
    return {};
}

}  // namespace qs::cli
