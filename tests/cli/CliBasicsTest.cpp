// The real program, started as a process: what a script sees of it (its output and exit code)
// comes from main() as well as from the commands, which the other command-line tests run in
// their own process.

#include <gtest/gtest.h>

#include "support/RunCli.h"

using qs::test::runCli;

TEST(CliBasics, VersionPrintsProgramAndVersion) {
    const auto r = runCli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("quillsend-cli ") + QS_VERSION + "\n");
}

TEST(CliBasics, UnknownCommandIsBadInput) {
    const auto r = runCli({"no-such-command"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.empty());
}
