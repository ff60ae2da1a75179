// quillsend-cli link write: writes one shell link with the same writer the shortcut action
// uses, so a definition can be tried out and the file inspected before a run.

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include "cli/Command.h"
#include "engine/ShellLinkWriter.h"
#include "engine/ShortcutFiles.h"
#include "platform/host/AtomicFile.h"

namespace qs::cli {

namespace {

// Show defaults to "Normal" when --show is not given.
struct LinkWriteOptions {
    std::string out;
    std::string target;
    std::string args;
    std::string workdir;
    std::string description;
    std::string show = "Normal";
    std::string icon;
};

// Field order does not matter; buildShellLinkBytes reports bad input through ok() and error, and
// the file is written only when it succeeds.
void runLinkWrite(const LinkWriteOptions& o, Context& ctx) {
    engine::ShellLink link;
    link.targetPath = o.target;
    link.arguments = o.args;
    link.workingDirectory = o.workdir;
    link.description = o.description;
    link.iconLocation = o.icon;
    // ShowCmdValue receives the text unchanged, matching the help's "exact spelling".
    link.showCommand = engine::ShowCmdValue(o.show);
    const auto built = engine::buildShellLinkBytes(link);
    if (!built.ok()) {
        ctx.err << built.error << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    // The view borrows built's buffer, which stays alive until the write returns.
    const std::string_view bytes(reinterpret_cast<const char*>(built.bytes.data()), built.bytes.size());
    // A non-zero error_code means the write failed; its message is printed and the exit code is
    // bad input, the same as for an invalid link.
    if (const std::error_code error = platform::host::WriteFileAtomically(o.out, bytes)) {
        ctx.err << "Cannot write \"" << o.out << "\": " << error.message() << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    ctx.out << "Link written: " << o.out << "\n";
    ctx.exitCode = kExitOk;
}

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* link = app.add_subcommand("link", "Shell link files");
    link->require_subcommand(1);
    auto* write = link->add_subcommand("write", "Write one shell link (.lnk) file");
    auto o = std::make_shared<LinkWriteOptions>();
    write->add_option("--out", o->out, "The link file to write")->required();
    write->add_option("--target", o->target, "The path the link points to, as the target computer sees it")
        ->required();
    write->add_option("--args", o->args, "Command line arguments");
    write->add_option("--workdir", o->workdir, "Working directory (default: the target's directory)");
    write->add_option("--description", o->description, "Description");
    write->add_option("--show", o->show, "Show window: Normal, Minimized or Maximized (exact spelling)");
    write->add_option("--icon", o->icon, "Icon file (default: the target); the icon index is always 0");
    write->callback([o, &ctx] { runLinkWrite(*o, ctx); });
});

}  // namespace

}  // namespace qs::cli
