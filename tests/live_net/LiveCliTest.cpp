// quillsend-cli on the live network, run inside the test network's client namespace against
// a Samba server standing in for a Windows computer.

#include <gtest/gtest.h>

#include <filesystem>

#include "live_net/NetNamespaces.h"
#include "support/LiveLab.h"
#include "support/TestDirectory.h"

namespace qs::test {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LiveCliTest : public LiveLabTest {
protected:
    void SetUp() override {
        LiveLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A home of the test's own: the client's Samba configuration where libsmbclient looks
        // for it, and the user's Quillsend configuration (the credential key) beside it.
        home_ = freshTestDirectory("live_net_cli");
        std::filesystem::create_directories(home_ / ".smb");
        std::filesystem::copy_file(lab().clientConfiguration(), home_ / ".smb" / "smb.conf");
    }
    void TearDown() override {
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }

    LiveCommandResult cli(std::vector<std::string> args, const std::string& input = {}) {
        std::vector<std::string> argv = {"env",        "HOME=" + home_.string(),  QS_CLI_PATH,
                                         "--data-dir", (home_ / "data").string(), "--network",
                                         "live"};
        argv.insert(argv.end(), args.begin(), args.end());
        return lab().runInClient(argv, 120s, input);
    }

    std::filesystem::path home_;
};

TEST_F(LiveCliTest, VariablesAreReadFromTheServersRegistry) {
    const auto& server = lab().servers().front();
    const std::string password = lab().adminPassword();
    const auto added = cli({"credentials", "add", "--domain", lab().workgroup(), "--user", lab().adminUser()},
                           password + "\n");
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;

    const auto variables = cli({"variables", server.name, "--domain", lab().workgroup()});
    EXPECT_EQ(variables.exitCode, 0) << variables.out << variables.err;
    // The Windows folder the server's registry gives (Samba answers c:\Windows), on its share.
    EXPECT_TRUE(contains(variables.out, "%windir%\t\\\\" + server.name + "\\c$\\Windows\n"))
        << variables.out << variables.err;
    EXPECT_FALSE(contains(variables.out + variables.err + added.out + added.err, password));
}

// The echo tool over live ICMP and the system resolver, in a namespace of the test's own with
// nothing but its loopback: an address that answers, one with no route, a name from the
// hosts file.
TEST(LiveCliPingTest, PingToolAnswersFromTheLiveNetwork) {
    if (!NetNamespaces::available()) GTEST_SKIP() << "network namespaces need root";
    NetNamespaces net("cli");
    const std::string isolated = net.add("i");
    const auto home = freshTestDirectory("live_net_ping");
    const auto r =
        runLiveCommand({"ip", "netns", "exec", isolated, QS_CLI_PATH, "--data-dir", (home / "data").string(),
                        "--network", "live", "tools", "ping", "127.0.0.1", "10.9.9.9", "localhost"},
                       60s);
    std::filesystem::remove_all(home);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;  // one computer never answered
    EXPECT_TRUE(contains(r.out, "127.0.0.1\tReceived 56 bytes from 127.0.0.1 in ")) << r.out;
    EXPECT_TRUE(
        contains(r.out, "10.9.9.9\tFailed to ping host (10.9.9.9) : Destination network unreachable\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "localhost\tReceived 56 bytes from 127.0.0.1 in ")) << r.out;
}

}  // namespace
}  // namespace qs::test
