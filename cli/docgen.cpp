// quillsend-docgen DIR: writes what is generated from the programs' own definitions for the
// package: the manual pages of both programs and quillsend-cli's shell completions. Run by the
// build (target qs_docs), never installed.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/CommandTree.h"
#include "cli/ManPage.h"
#include "cli/ShellCompletion.h"

namespace {

namespace fs = std::filesystem;

bool writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::cerr << "quillsend-docgen: cannot write " << file << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quillsend-docgen DIR\n";
        return 2;
    }
    std::ostringstream discard;
    qs::cli::Context ctx{.out = discard, .err = discard};
    CLI::App app{qs::cli::kProgramDescription, qs::cli::kProgramName};
    qs::cli::DescribeCommandTree(app, ctx);
    const auto commands = qs::cli::CommandsOf(app);
    const fs::path dir = argv[1];
    const bool ok = writeFile(dir / "man" / "quillsend-cli.1", qs::cli::CliManPage(commands, QS_VERSION)) &&
                    writeFile(dir / "man" / "quillsend.1", qs::cli::DesktopManPage(QS_VERSION)) &&
                    writeFile(dir / "completion" / "quillsend-cli", qs::cli::BashCompletion(commands)) &&
                    writeFile(dir / "completion" / "_quillsend-cli", qs::cli::ZshCompletion(commands));
    return ok ? 0 : 1;
}
