// quillsend-cli completion bash|zsh: the completion script of this very program, made from its
// command tree, so it offers exactly the commands and options it accepts.

#include <memory>
#include <ostream>
#include <string>

#include "cli/Command.h"
#include "cli/CommandTree.h"
#include "cli/ShellCompletion.h"

namespace qs::cli {
namespace {

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto shell = std::make_shared<std::string>();
    auto* completion =
        app.add_subcommand("completion",
                           "Print a completion script: bash (source it, or install it as bash-completion's "
                           "quillsend-cli) or zsh (install it as _quillsend-cli in $fpath)");
    completion->add_option("SHELL", *shell, "The shell")->required()->check(CLI::IsMember({"bash", "zsh"}));
    completion->callback([shell, &app, &ctx] {
        const auto commands = CommandsOf(app);
        ctx.out << (*shell == "bash" ? BashCompletion(commands) : ZshCompletion(commands));
        ctx.exitCode = kExitOk;
    });
});

}  // namespace
}  // namespace qs::cli
