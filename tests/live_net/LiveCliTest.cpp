// quillsend-cli on the live network, run inside the test network's client namespace against
// a Samba server standing in for a Windows computer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "live_net/NetNamespaces.h"
#include "support/LiveCliHome.h"
#include "support/LiveLab.h"
#include "support/LnkInfo.h"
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
        cliHome_.emplace("live_net_cli", lab().clientConfiguration());
        home_ = cliHome_->path();
    }
    LiveCommandResult cli(std::vector<std::string> args, const std::string& input = {}) {
        return lab().runInClient(cliHome_->command(args), 120s, input);
    }

    // The credential of the servers' administrator for the workgroup, as `credentials add` keeps it.
    void addAlternateCredential(const std::string& password) {
        const auto added =
            cli({"credentials", "add", "--domain", lab().workgroup(), "--user", lab().adminUser()},
                password + "\n");
        ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    }

    std::string logText() const { return cliHome_->logText(); }

    std::optional<LiveCliHome> cliHome_;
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

// Linux has no logon of the operator's own to present, and an anonymous session is not one:
// without a credential the registry stays closed (Samba would let an anonymous caller read it).
// The account named as the own logon opens it.
TEST_F(LiveCliTest, TheRegistryOpensWithTheOwnLogonNeverAnonymously) {
    const auto& server = lab().servers().front();
    const auto refused = cli({"variables", server.name, "--domain", lab().workgroup()});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.err, "\\\\" + server.name)) << refused.err;

    const std::string password = lab().adminPassword();
    const auto logon =
        cli({"credentials", "logon", "--domain", server.name, "--user", lab().adminUser()}, password + "\n");
    ASSERT_EQ(logon.exitCode, 0) << logon.out << logon.err;
    const auto variables = cli({"variables", server.name, "--domain", lab().workgroup()});
    EXPECT_EQ(variables.exitCode, 0) << variables.out << variables.err;
    EXPECT_TRUE(contains(variables.out, "%windir%\t\\\\" + server.name + "\\c$\\Windows\n")) << variables.out;
    const auto shown = cli({"credentials", "logon"});
    EXPECT_EQ(shown.out, "Own logon: " + server.name + "\\" + lab().adminUser() + "\n");
    EXPECT_FALSE(
        contains(logon.out + logon.err + variables.out + variables.err + shown.out + logText(), password));
}

// The whole action over SMB: the link lands in the logged-on user's desktop on the server's C$,
// another tool reads it back, and the remove action takes it away again.
TEST_F(LiveCliTest, RunCreateWritesARealLinkAndRunRemoveDeletesIt) {
    const auto& server = lab().servers().front();
    const std::string password = lab().adminPassword();
    addAlternateCredential(password);
    const auto added = cli({"definitions", "add", "--kind", "normal", "--demo", "--name", "Live Demo"});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const auto link = server.drive / "Users" / server.lastUser / "Desktop" / "Notepad.lnk";
    std::filesystem::remove(link);

    const std::vector<std::string> run = {"--definition", "Live Demo",       "--machines", server.name,
                                          "--domain",     lab().workgroup(), "--no-delay"};
    auto create = std::vector<std::string>{"run", "create"};
    create.insert(create.end(), run.begin(), run.end());
    const auto created = cli(create);
    ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    EXPECT_TRUE(contains(created.out, "Initialize Alternate Credential")) << created.out;
    EXPECT_TRUE(contains(created.out, "Creating Shortcut Successfully - Live Demo")) << created.out;
    ASSERT_TRUE(std::filesystem::exists(link)) << link;
    const LnkInfo info = readWithLnkInfo(link);
    EXPECT_EQ(info.exitCode, 0) << info.raw;
    EXPECT_EQ(info["Description"], "Notepad Link Demo") << info.raw;
    EXPECT_EQ(info["Working directory"], "%windir%") << info.raw;

    auto remove = std::vector<std::string>{"run", "remove"};
    remove.insert(remove.end(), run.begin(), run.end());
    const auto removed = cli(remove);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_FALSE(std::filesystem::exists(link));
    EXPECT_FALSE(contains(created.out + created.err + removed.out + removed.err + logText(), password));
}

// The logged-on user of the lab's servers has pointed his printer shortcuts folder at System32
// in his own registry, as any user can. A link to that folder is refused with the reason, and
// neither the creation nor the removal touches System32: not even a file of the same name
// that is already there.
TEST_F(LiveCliTest, AUserFolderPointedAtSystem32IsNotFollowed) {
    const auto& server = lab().servers().front();
    addAlternateCredential(lab().adminPassword());
    const auto added = cli({"definitions", "add", "--kind", "normal", "--demo", "--name", "Printers",
                            "--location", "rsfPrintHood"});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const auto planted = server.drive / "Windows" / "System32" / "Notepad.lnk";
    std::ofstream(planted) << "the system's own file";
    const std::vector<std::string> run = {"--definition", "Printers",        "--machines", server.name,
                                          "--domain",     lab().workgroup(), "--no-delay"};
    for (const char* action : {"create", "remove"}) {
        auto argv = std::vector<std::string>{"run", action};
        argv.insert(argv.end(), run.begin(), run.end());
        const auto r = cli(argv);
        EXPECT_EQ(r.exitCode, 1) << action << r.out << r.err;
        EXPECT_TRUE(contains(r.out + r.err,
                             "The folder \"PrintHood\" (C:\\Windows\\System32) lies outside "
                             "the user's profile folder"))
            << action << r.out << r.err;
        std::ifstream in(planted);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "the system's own file") << action;
    }
    std::filesystem::remove(planted);
}

// A Directory Copy whose source is a folder of the operator's own computer (besides UNC paths
// the only kind the live backend reads): the tree lands in the user's desktop on the server's
// C$, and the removal takes back what it brought while a file of the user's there stays.
TEST_F(LiveCliTest, DirectoryCopyFromTheOperatorsOwnFolderIsCreatedAndRemoved) {
    namespace fs = std::filesystem;
    const auto& server = lab().servers().front();
    addAlternateCredential(lab().adminPassword());
    const fs::path kit = home_ / "Kit";
    for (const char* f : {"setup.exe", "docs/readme.txt"}) {
        fs::create_directories((kit / f).parent_path());
        std::ofstream(kit / f) << f;
    }
    const auto added =
        cli({"definitions", "add", "--kind", "directorycopy", "--name", "Kit", "--source", kit.string()});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const fs::path copy = server.drive / "Users" / server.lastUser / "Desktop" / "Kit";
    fs::remove_all(copy);

    const std::vector<std::string> run = {
        "--definition", "Kit", "--machines", server.name, "--domain", lab().workgroup(), "--no-delay"};
    auto create = std::vector<std::string>{"run", "create"};
    create.insert(create.end(), run.begin(), run.end());
    const auto created = cli(create);
    ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    EXPECT_TRUE(contains(created.out, "Creating Directory Shortcut Successfully - Kit")) << created.out;
    for (const char* f : {"setup.exe", "docs/readme.txt"}) {
        std::ifstream in(copy / f);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, f);
    }
    std::ofstream(copy / "docs" / "mine.txt") << "the user's";

    auto remove = std::vector<std::string>{"run", "remove"};
    remove.insert(remove.end(), run.begin(), run.end());
    const auto removed = cli(remove);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_TRUE(contains(removed.out, "Removing Directory Shortcut Successfully - Kit")) << removed.out;
    EXPECT_FALSE(fs::exists(copy / "setup.exe"));
    EXPECT_FALSE(fs::exists(copy / "docs" / "readme.txt"));
    EXPECT_TRUE(fs::exists(copy / "docs" / "mine.txt"));
    EXPECT_TRUE(fs::exists(kit / "docs" / "readme.txt"));
    fs::remove_all(copy);
}

TEST_F(LiveCliTest, AWrongPasswordIsALogonFailure) {
    const auto& server = lab().servers().front();
    const std::string wrong = "not-" + lab().adminPassword();
    addAlternateCredential(wrong);
    const auto r = cli({"--forcelog", "variables", server.name, "--domain", lab().workgroup()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "Initialize Alternate Credential Failed \\\\" + server.name)) << r.err;
    const std::string log = logText();
    EXPECT_TRUE(contains(log, "The user name or password is incorrect.")) << log;
    EXPECT_FALSE(contains(r.out + r.err + log, wrong));
}

// A credential goes to the computers the operator queued under its domain: not to one the
// browse list shows in another workgroup, and not to one whose domain only the browse list named.
TEST_F(LiveCliTest, ACredentialIsWithheldWhereOnlyTheNetworkVouchesForTheDomain) {
    ASSERT_TRUE(lab().waitForBrowseList(std::chrono::seconds(90))) << "the browse list never filled";
    const auto& server = lab().servers().front();
    const std::string password = lab().adminPassword();
    addAlternateCredential(password);
    const auto other =
        cli({"credentials", "add", "--domain", "OTHERDOM", "--user", lab().adminUser()}, password + "\n");
    ASSERT_EQ(other.exitCode, 0) << other.out << other.err;

    const auto elsewhere =
        cli({"run", "fetch", "--machines", server.name, "--domain", "OTHERDOM", "--no-delay"});
    EXPECT_TRUE(contains(elsewhere.out, "Alternate Credential Withheld")) << elsewhere.out << elsewhere.err;
    EXPECT_TRUE(contains(elsewhere.out, server.name + " is listed under " + lab().workgroup() +
                                            " in the browse list, not OTHERDOM"))
        << elsewhere.out;
    EXPECT_FALSE(contains(elsewhere.out, "Initialize Alternate Credential\n")) << elsewhere.out;

    const auto browsed = cli({"run", "fetch", "--machines", server.name, "--no-delay"});
    EXPECT_TRUE(contains(browsed.out, "by the browse list alone")) << browsed.out << browsed.err;

    // Queued by the operator under the workgroup the browse list agrees with: the credential works.
    const auto queued =
        cli({"run", "fetch", "--machines", server.name, "--domain", lab().workgroup(), "--no-delay"});
    EXPECT_EQ(queued.exitCode, 0) << queued.out << queued.err;
    EXPECT_TRUE(contains(queued.out, "Initialize Alternate Credential")) << queued.out;
    EXPECT_FALSE(contains(queued.out, "Alternate Credential Withheld")) << queued.out;
}

// The browse list of the test network's workgroup, through the command line's network scan.
TEST_F(LiveCliTest, ScanNetworkListsTheServers) {
    ASSERT_TRUE(lab().waitForBrowseList(std::chrono::seconds(90))) << "the browse list never filled";
    const auto scanned = cli({"scan", "network"});
    ASSERT_EQ(scanned.exitCode, 0) << scanned.out << scanned.err;
    const auto listed = cli({"machines", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
    EXPECT_TRUE(contains(listed.out, "Microsoft Windows Network\n  " + lab().workgroup() + "\n"))
        << listed.out;
    for (const auto& server : lab().servers())
        EXPECT_TRUE(contains(listed.out, "    " + server.name + "\n")) << listed.out;
}

// A server that accepts the connection and never answers, reached by its name (from the hosts
// file, and from a NetBIOS name-query answer only): the second Ctrl+C of a run ends the wait at
// once instead of after the SMB time-out (10 s).
TEST_F(LiveCliTest, ASilentServerByNameIsLeftAtTheSecondInterrupt) {
    const std::string program = std::string("env HOME=") + home_.string() + " " + QS_CLI_PATH +
                                " --data-dir " + (home_ / "data").string() + " --network live";
    ASSERT_EQ(cli({"definitions", "add", "--kind", "normal", "--demo", "--name", "Demo"}).exitCode, 0);
    for (const std::string& name : {lab().silentName(), lab().silentNetBiosName()}) {
        const std::string script = program + " run create --definition Demo --machines " + name +
                                   " --domain " + lab().workgroup() +
                                   " --no-delay &\n"
                                   "pid=$!\n"
                                   "sleep 2; kill -INT $pid; sleep 0.3; kill -INT $pid\n"
                                   "start=$(date +%s%N); wait $pid; rc=$?\n"
                                   "echo \"exit=$rc after=$(( ($(date +%s%N) - start) / 1000000 ))\"\n";
        const auto r = lab().runInClient({"bash", "-c", script}, std::chrono::seconds(60));
        ASSERT_EQ(r.exitCode, 0) << name << r.out << r.err;
        EXPECT_TRUE(contains(r.err, "Stopping now")) << name << r.err;
        EXPECT_TRUE(contains(r.err, "Cancelled: 1 of 1 computers processed")) << name << r.err;
        // It was past the ping (the name was found) and waiting on the server.
        EXPECT_TRUE(contains(r.out, name + "\tPinging for 3000ms response time")) << r.out;
        EXPECT_FALSE(contains(r.out, "Failed to Ping")) << r.out;
        const auto at = r.out.find("exit=1 after=");
        ASSERT_NE(at, std::string::npos) << name << r.out;
        const long waited = std::stol(r.out.substr(at + 13));
        // Well inside the 10 s the SMB layer would wait; the test prints what it measured.
        EXPECT_LT(waited, 5000) << name << ": ms from the second interrupt to the end";
        std::printf("silent server as %s: ended %ld ms after the second interrupt\n", name.c_str(), waited);
    }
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

// A server that answers the first bytes and then stalls holds a call inside the SMB library,
// which nothing interrupts before its time-out. The second Ctrl+C still ends the command at once
// (after its results are out), leaving that call behind instead of waiting for it.
TEST(LiveCliStallTest, TheSecondInterruptDoesNotWaitForACallThatStalls) {
    if (!NetNamespaces::available()) GTEST_SKIP() << "network namespaces need root";
    NetNamespaces net("cli");
    const std::string isolated = net.add("s");
    const auto home = freshTestDirectory("live_net_stall");
    std::filesystem::create_directories(home / ".smb");
    std::ofstream(home / ".smb" / "smb.conf") << "[global]\n  name resolve order = lmhosts\n";
    std::ofstream(home / "stall.py")
        << "import socket\n"
           "s = socket.socket()\n"
           "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
           "s.bind(('127.0.0.1', 445))\n"
           "s.listen(64)\n"
           "held = []\n"
           "while True:\n"
           "    c, _ = s.accept()\n"
           "    c.recv(4096)\n"
           "    c.send(b'\\x00\\x00\\x00\\x64')  # promises 100 bytes, sends none\n"
           "    held.append(c)\n";
    const std::string program = "env HOME=" + home.string() + " " + QS_CLI_PATH + " --data-dir " +
                                (home / "data").string() + " --network live";
    const std::string script =
        "timeout 60 python3 " + (home / "stall.py").string() +
        " & server=$!\n"
        "sleep 0.5\n"
        "echo stall-pw | " +
        program + " credentials add --domain D --user u >/dev/null || exit 90\n" + program +
        " definitions add --kind normal --demo --name Demo >/dev/null || exit 91\n" + program +
        " run create --definition Demo --machines 127.0.0.1 --domain D --no-delay &\n"
        "pid=$!\n"
        "sleep 3; kill -INT $pid; sleep 0.3; kill -INT $pid\n"
        "start=$(date +%s%N); wait $pid; rc=$?\n"
        "echo \"exit=$rc after=$(( ($(date +%s%N) - start) / 1000000 ))\"\n"
        "kill $server\n";
    const auto r = runLiveCommand({"ip", "netns", "exec", isolated, "bash", "-c", script}, 90s);
    std::filesystem::remove_all(home);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "Stopping now")) << r.err;
    EXPECT_TRUE(contains(r.err, "Cancelled: 1 of 1 computers processed")) << r.err;
    const auto at = r.out.find("exit=1 after=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const long waited = std::stol(r.out.substr(at + 13));
    // Well inside the 10 s the SMB library waits for an answer; the test prints what it measured.
    EXPECT_LT(waited, 5000) << "ms from the second interrupt to the end";
    std::printf("stalled SMB call: ended %ld ms after the second interrupt\n", waited);
}

}  // namespace
}  // namespace qs::test
