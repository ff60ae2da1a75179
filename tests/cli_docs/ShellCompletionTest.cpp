// quillsend-cli completion bash|zsh: the scripts are valid for their shells and complete from
// the command tree; the bash one is run as bash-completion runs it, with COMP_WORDS and
// COMP_CWORD set, and what it answers in COMPREPLY is checked.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/CliInProcess.h"
#include "support/TestDirectory.h"

namespace {

using qs::test::runCliInProcess;

struct ShellResult {
    int exitCode = -1;
    std::string out;
};

// Runs a command line through /bin/sh; standard error joins standard output.
ShellResult shell(const std::string& command) {
    ShellResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveProgram(const std::string& name) {
    return shell("command -v " + name).exitCode == 0;
}

class ShellCompletionTest : public qs::test::FolderTest {
protected:
    ShellCompletionTest() : FolderTest("qs-cli-completion") {}

    std::string script(const std::string& shellName) {
        const auto r = runCliInProcess({"--data-dir", dir_.string(), "completion", shellName});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return write("completion." + shellName, r.out);
    }

    // COMPREPLY, one word a line, for the words typed so far; the last one is being completed.
    std::string bashComplete(const std::string& file, const std::string& words) {
        const std::string program = "source '" + file + "'; COMP_WORDS=(" + words +
                                    "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quillsend_cli; "
                                    "printf '%s\\n' \"${COMPREPLY[@]}\"";
        const std::string programFile = write("complete.bash", program);
        const ShellResult r = shell("bash '" + programFile + "'");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

TEST_F(ShellCompletionTest, BashScriptIsValidAndNamesTheCommandTree) {
    const std::string file = script("bash");
    const ShellResult check = shell("bash -n '" + file + "'");
    EXPECT_EQ(check.exitCode, 0) << check.out;
    const std::string text = read("completion.bash");
    for (const char* expected : {"'machines') echo 'list add to-text rename delete describe unmark'",
                                 "'machines rename|--level') echo 'machine domain provider'", "--data-dir",
                                 "complete -o bashdefault -o default -F _quillsend_cli quillsend-cli"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(ShellCompletionTest, BashCompletesCommandsOptionsAndValuesFromThePartTyped) {
    const std::string file = script("bash");
    const struct {
        const char* words;
        const char* reply;
    } cases[] = {
        {"quillsend-cli mach", "machines\n"},
        {"quillsend-cli ''", "completion\ncredentials\ndefinitions\n"},  // the first few, in order
        {"quillsend-cli machines re", "rename\n"},
        {"quillsend-cli --data-dir /tmp/d machines de", "delete\ndescribe\n"},  // an option's value skipped
        // "machines" is the folder here, not a command: "re" is a top-level command.
        {"quillsend-cli --data-dir machines re", "results\n"},
        {"quillsend-cli machines delete --y", "--yes\n"},
        {"quillsend-cli machines rename --level d", "domain\n"},
        {"quillsend-cli machines rename --level ''", "machine\ndomain\nprovider\n"},
        {"quillsend-cli completion ''", ""},  // a positional: left to the shell's file names
        {"quillsend-cli --net", "--network\n"},
        {"quillsend-cli machines list --file ''", ""},  // a file: left to the shell's file names
    };
    for (const auto& c : cases) {
        const std::string reply = bashComplete(file, c.words);
        if (std::string(c.words) == "quillsend-cli ''") {
            EXPECT_EQ(reply.substr(0, std::string(c.reply).size()), c.reply) << c.words;
        } else {
            EXPECT_EQ(reply, c.reply == std::string() ? "\n" : c.reply) << c.words;  // printf's one line
        }
    }
}

TEST_F(ShellCompletionTest, ZshScriptIsValid) {
    const std::string file = script("zsh");
    const std::string text = read("completion.zsh");
    EXPECT_EQ(text.rfind("#compdef quillsend-cli\n", 0), 0u);
    EXPECT_NE(text.find("'machines rename|--level') echo 'machine domain provider'"), std::string::npos);
    EXPECT_NE(text.find("'machines|commands') reply=("), std::string::npos);
    if (!haveProgram("zsh")) GTEST_SKIP() << "zsh is not installed";
    const ShellResult check = shell("zsh -n '" + file + "'");
    EXPECT_EQ(check.exitCode, 0) << check.out;
    // The function itself, with the completion system's builtins standing in as printers.
    const std::string driver = write("drive.zsh", "source '" + file + "' 2>/dev/null\n" + R"(
compadd() { print -r -- "compadd $*"; }
_describe() { print -r -- "describe ${(P)4}"; }
_files() { print files; }
words=(quillsend-cli machines rename --level ''); CURRENT=5; _quillsend_cli
words=(quillsend-cli machines delete --); CURRENT=4; _quillsend_cli
words=(quillsend-cli lab check ''); CURRENT=4; _quillsend_cli
)");
    const ShellResult r = shell("zsh -f '" + driver + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("compadd -- machine domain provider\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--yes:Answer \"Delete selected items?\" with OK"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nfiles\n"), std::string::npos) << r.out;
}

TEST_F(ShellCompletionTest, AnUnknownShellIsBadInput) {
    const auto r = runCliInProcess({"--data-dir", dir_.string(), "completion", "fish"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("fish"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
