// The manual pages generated from the programs' definitions: valid roff (groff reports no
// warning), and every command and option of the tree on quillsend-cli's page, so a command
// added later cannot be missing from it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "app/DesktopOptions.h"
#include "cli/CommandTree.h"
#include "cli/ManPage.h"
#include "support/TestDirectory.h"

namespace {

using namespace qs::cli;

// groff's warnings for the page (all of them enabled), empty when it has none.
std::string groffWarnings(const std::string& file) {
    // Runs groff with every warning enabled (-ww) and -z so no formatted output is produced; 2>&1
    // sends its messages into the pipe, so only warnings and errors are collected.
    std::string out;
    FILE* pipe = ::popen(("groff -man -ww -z '" + file + "' 2>&1").c_str(), "r");
    // If groff cannot be started, a message is returned instead of "", so the caller's check
    // against "" still fails.
    if (!pipe) return "groff could not be started";
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // An exit by signal or a non-zero status appends a marker, so a groff that fails silently
    // still fails the comparison with "".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "groff failed";
    return out;
}

// A text as the page writes it: every dash escaped.
std::string withDashes(const std::string& text) {
    std::string out;
    // Each '-' becomes backslash-dash, matching how the generated page writes dashes; for example
    // "--level" becomes "\-\-level".
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

class ManPageTest : public qs::test::FolderTest {
protected:
    // The tree is described into app_ in the constructor, so every test sees the full command tree
    // before its body runs.
    ManPageTest() : FolderTest("qs-cli-manpage") { DescribeCommandTree(app_, ctx_); }

    std::ostringstream discard_;
    // discard_ is declared before ctx_, so it already exists when ctx_ binds both out and err to
    // it.
    Context ctx_{.out = discard_, .err = discard_};
    CLI::App app_{kProgramDescription, kProgramName};
};

TEST_F(ManPageTest, CliPageHasEveryCommandAndOption) {
    const auto commands = CommandsOf(app_);
    // A fixed version makes the title line predictable for the exact prefix check below.
    const std::string page = CliManPage(commands, "9.8.7");
    EXPECT_EQ(page.rfind(".TH QUILLSEND\\-CLI 1 \"\" \"quillsend\\-cli 9.8.7\"", 0), 0u)
        << page.substr(0, 80);
    EXPECT_NE(page.find(".SS \"quillsend\\-cli machines rename NAME NEW_NAME\""), std::string::npos);
    EXPECT_NE(page.find("\\fB\\-\\-level\\fR \\fITEXT\\fR\nWhat NAME names: machine (default), domain or "
                        "provider (one of: machine, domain, provider)"),
              std::string::npos);
    // Guards against a tree that is empty or cut short, where the loop below would pass without
    // checking anything.
    ASSERT_GT(commands.size(), 20u);
    for (const CommandInfo& command : commands) {
        std::string path = "quillsend\\-cli";
        for (const std::string& word : command.path) path += " " + withDashes(word);
        // The root command has an empty path and is found as ".B quillsend-cli"; every other
        // command is found by its .SS heading prefix, e.g. {"machines","rename"} gives ".SS
        // \"quillsend\-cli machines rename".
        EXPECT_NE(page.find(command.path.empty() ? ".B quillsend-cli" : ".SS \"" + path), std::string::npos)
            << path;
        for (const OptionInfo& option : command.options) {
            // Only the last entry of option.names is looked for, in bold and with escaped dashes.
            const std::string name = withDashes(option.names.back());
            EXPECT_NE(page.find("\\fB" + name + "\\fR"), std::string::npos) << path << " " << name;
        }
    }
    // groff reads a file, so the page is written into the test folder first; any warning text
    // makes this comparison fail.
    EXPECT_EQ(groffWarnings(write("quillsend-cli.1", page)), "");
}

TEST_F(ManPageTest, DesktopPageHasTheProgramsOptions) {
    const std::string page = DesktopManPage("9.8.7");
    EXPECT_EQ(page.rfind(".TH QUILLSEND 1 \"\" \"quillsend 9.8.7\"", 0), 0u) << page.substr(0, 80);
    for (const qs::app::DesktopOption& option : qs::app::kDesktopOptions) {
        // Each desktop option must appear as its bold escaped --name and italic value name on one
        // line, with its escaped description on the next.
        const std::string expected = "\\fB" + withDashes(std::string("--") + option.name) + "\\fR \\fI" +
                                     option.valueName + "\\fR\n" + withDashes(option.description) + "\n";
        EXPECT_NE(page.find(expected), std::string::npos) << option.name;
    }
    EXPECT_EQ(groffWarnings(write("quillsend.1", page)), "");
}

}  // namespace
