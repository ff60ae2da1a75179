// A computer with nobody logged on, worked from Linux: the no-logon rules take the user folders
// from the computer's own default-user profile (Linux has no registry of its own to take the
// operator's folders from), and the link lands in C:\Users\Default\Desktop on its share.
// Needs the test network's third server: scripts/live-lab up --servers 3.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/LiveCliHome.h"
#include "support/LiveLab.h"
#include "support/TestDirectory.h"

namespace qs::test {
namespace {

using namespace std::chrono_literals;

// True when part occurs anywhere in text.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LiveNoLogonTest : public LiveLabTest {
protected:
    // The base SetUp may skip or fail, and then no CLI home is made. cliHome_ is optional because
    // it can only be built once the lab is up.
    void SetUp() override {
        LiveLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        cliHome_.emplace("live_net_nologon", lab().clientConfiguration());
        home_ = cliHome_->path();
    }
    // Each command runs in the client with this test's home, gets 120 seconds, and receives input
    // on its standard input.
    LiveCommandResult cli(std::vector<std::string> args, const std::string& input = {}) {
        return lab().runInClient(cliHome_->command(args), 120s, input);
    }

    // The first lab server with nobody logged on, or null when there is none, which makes the test
    // skip.
    const LiveServer* idleServer() const {
        for (const auto& server : lab().servers())
            if (!server.userLoggedOn) return &server;
        return nullptr;
    }

    std::optional<LiveCliHome> cliHome_;
    std::filesystem::path home_;
};

TEST_F(LiveNoLogonTest, TheDefaultUsersFoldersOfTheComputerItselfAreUsed) {
    const LiveServer* server = idleServer();
    if (!server) GTEST_SKIP() << "no server with nobody logged on: start the network with up --servers 3";
    // The admin password is fed on standard input followed by a newline, as the credentials prompt
    // reads it.
    const auto added = cli({"credentials", "add", "--domain", lab().workgroup(), "--user", lab().adminUser()},
                           lab().adminPassword() + "\n");
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;

    const auto variables = cli({"variables", server->name, "--domain", lab().workgroup()});
    ASSERT_EQ(variables.exitCode, 0) << variables.out << variables.err;
    // The variables output has one line per variable: name, a tab, the path, a newline. Matching
    // the whole line pins the path to \\NAME\C$\Users\Default.
    const std::string share = "\\\\" + server->name + "\\C$\\Users\\Default";
    EXPECT_TRUE(contains(variables.out, "%desktopdirectory%\t" + share + "\\Desktop\n")) << variables.out;
    EXPECT_TRUE(contains(variables.out,
                         "%startupcurrentuser%\t" + share +
                             "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\n"))
        << variables.out;
    // Machine folders come from the computer's own HKEY_LOCAL_MACHINE.
    EXPECT_TRUE(contains(variables.out,
                         "%commondesktopdirectory%\t\\\\" + server->name + "\\C$\\Users\\Public\\Desktop\n"))
        << variables.out;

    ASSERT_EQ(cli({"definitions", "add", "--kind", "normal", "--demo", "--name", "Live Demo"}).exitCode, 0);
    const auto link = server->drive / "Users" / "Default" / "Desktop" / "Notepad.lnk";
    // The link is removed first, so its existence after run create proves that this run wrote it.
    std::filesystem::remove(link);
    // The same arguments serve create and remove, so remove targets exactly the definition,
    // machine and domain that create used.
    const std::vector<std::string> run = {"--definition", "Live Demo",       "--machines", server->name,
                                          "--domain",     lab().workgroup(), "--no-delay"};
    auto create = std::vector<std::string>{"run", "create"};
    create.insert(create.end(), run.begin(), run.end());
    const auto created = cli(create);
    EXPECT_EQ(created.exitCode, 0) << created.out << created.err;
    // The create output must show that the no-logon rules were chosen for this computer.
    EXPECT_TRUE(contains(created.out, "No Interactive Logon")) << created.out;
    EXPECT_TRUE(std::filesystem::exists(link)) << created.out << created.err;

    auto remove = std::vector<std::string>{"run", "remove"};
    remove.insert(remove.end(), run.begin(), run.end());
    const auto removed = cli(remove);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    // Removing must take away the very link that create placed in the default user's desktop on
    // the share.
    EXPECT_FALSE(std::filesystem::exists(link));
}

}  // namespace
}  // namespace qs::test
