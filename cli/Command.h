#pragma once
// Every subcommand of quillsend-cli lives in a file of its own and registers itself here,
// so adding a command never touches main.cpp.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace qs::app {
class Session;
}

namespace qs::cli {

// What a command may use besides its own options. Output goes through the streams so
// tests can capture it; the exit code is set by the command's callback.
struct Context {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // whether a person watches `err`: only then is progress drawn
    int passwordInput = 0;       // the descriptor passwords are read from (PasswordInput.h)
    std::string dataDir{};  // the data folder: --data-dir, else the default (settled before commands run)
    std::string labDir{};   // --lab, empty for the built-in demo lab
    std::string network{};  // --network: lab (default) or live
    bool forceLog = false;
    // The chosen network and the user's settings store, opened on first use (settled before
    // commands run). A command never opens a network itself.
    app::Session* session = nullptr;
    int exitCode = 0;
};

using CommandSetup = std::function<void(CLI::App& parent, Context& ctx)>;

// Called from a static object in each command file; returns true so it can initialise one.
bool registerCommand(CommandSetup setup);

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;   // the command ran and found problems
inline constexpr int kExitBadInput = 2;  // unusable input: one line on standard error

// After a hard cancel, once everything is printed and saved: an abandoned worker may still be
// inside a network call that cannot be interrupted (bounded only by its time-out). Waiting for
// it would break the promise of the second Ctrl+C, so the process ends here with
// ctx.exitCode, without joining it.
[[noreturn]] void EndWithoutAbandonedWork(Context& ctx);

// Thrown by a command for input it cannot use; caught at the command's boundary, where its text
// becomes the one line on standard error and the exit code kExitBadInput.
class BadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qs::cli
