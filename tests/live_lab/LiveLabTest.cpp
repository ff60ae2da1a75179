// The live test network holds what the live backend's tests rely on, checked with Samba's own
// client tools from inside the client namespace: administrative shares open for the
// administrator and refuse a wrong password, the registry answers the keys the shortcut pipeline
// reads, the silent server never answers, and nothing is routed off the machine.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/LiveLab.h"
#include "support/TestDirectory.h"

namespace {

using namespace std::chrono_literals;
using qs::test::LiveLabTest;
using qs::test::LiveServer;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LiveNetworkTest : public LiveLabTest {
protected:
    qs::test::LiveCommandResult smbclient(const std::string& unc, const std::filesystem::path& credentials,
                                          const std::string& command) const {
        return lab().runInClient({"smbclient", unc, "-A", credentials.string(), "-c", command}, 30s);
    }

    qs::test::LiveCommandResult registry(const LiveServer& server, const std::string& verb,
                                         const std::string& key) const {
        return lab().runInClient({"net", "rpc", "registry", verb, key, "-S", server.address, "-A",
                                  lab().credentialsFile().string()},
                                 30s);
    }
};

TEST_F(LiveNetworkTest, AdministrativeSharesOpenForTheAdministratorOfEveryServer) {
    for (const auto& server : lab().servers()) {
        SCOPED_TRACE(server.name);
        const auto c = smbclient("//" + server.address + "/C$", lab().credentialsFile(), "ls");
        ASSERT_EQ(c.exitCode, 0) << c.out << c.err;
        for (const char* folder :
             {"Users", "Documents and Settings", "Windows", "Program Files", "ProgramData"})
            EXPECT_TRUE(contains(c.out, folder)) << folder << " missing in\n" << c.out;

        const auto profile = smbclient("//" + server.address + "/C$", lab().credentialsFile(),
                                       "ls \"Users\\" + server.lastUser + "\\Desktop\"");
        EXPECT_EQ(profile.exitCode, 0) << profile.out << profile.err;

        // ADMIN$ is the Windows folder, also when the server is named rather than addressed: the
        // client finds names by broadcast on the test bridge.
        const auto admin = smbclient("//" + server.name + "/ADMIN$", lab().credentialsFile(), "ls");
        ASSERT_EQ(admin.exitCode, 0) << admin.out << admin.err;
        EXPECT_TRUE(contains(admin.out, "System32")) << admin.out;
    }
}

TEST_F(LiveNetworkTest, AWrongPasswordIsALogonFailureAndWritesNothing) {
    const auto dir = qs::test::freshTestDirectory("live_lab_wrong_password");
    const auto wrong = dir / "wrong.txt";
    {
        std::ofstream out(wrong);
        out << "username = " << lab().adminUser() << "\npassword = not-the-lab-password\n";
    }
    const auto& server = lab().servers().front();
    const auto refused = smbclient("//" + server.address + "/C$", wrong, "mkdir wrong-password-was-here");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(contains(refused.out + refused.err, "NT_STATUS_LOGON_FAILURE")) << refused.out << refused.err;

    const auto listing = smbclient("//" + server.address + "/C$", lab().credentialsFile(), "ls");
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_FALSE(contains(listing.out, "wrong-password-was-here"));
}

TEST_F(LiveNetworkTest, RegistryAnswersWhatThePipelineReads) {
    for (const auto& server : lab().servers()) {
        SCOPED_TRACE(server.name);
        const auto version =
            registry(server, "enumerate", R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion)");
        ASSERT_EQ(version.exitCode, 0) << version.out << version.err;
        EXPECT_TRUE(contains(version.out, "Valuename  = CurrentVersion")) << version.out;
        EXPECT_TRUE(contains(version.out, R"(Value      = "6.1")")) << version.out;
        EXPECT_TRUE(contains(version.out, "Valuename  = SystemRoot")) << version.out;

        const auto folders = registry(
            server, "enumerate", R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders)");
        EXPECT_TRUE(contains(folders.out, R"("C:\Users\Public\Desktop")")) << folders.out << folders.err;

        // The last value of the imported file arrives too (the import drops it when the file lacks
        // a final blank line).
        const auto name = registry(server, "enumerate",
                                   R"(HKLM\SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName)");
        EXPECT_TRUE(contains(name.out, "\"" + server.name + "\"")) << name.out << name.err;

        // The last user named by the registry is an account of the server whose SID has a profile,
        // and whose hive is loaded exactly when the server says the user is logged on.
        const auto logon = registry(
            server, "enumerate", R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI)");
        EXPECT_TRUE(contains(logon.out, server.name + "\\" + server.lastUser)) << logon.out << logon.err;
        const auto lookup =
            lab().runInClient({"rpcclient", server.address, "-A", lab().credentialsFile().string(), "-c",
                               "lookupnames " + server.lastUser},
                              30s);
        EXPECT_TRUE(contains(lookup.out, server.userSid + " (User: 1)")) << lookup.out << lookup.err;
        const auto profile =
            registry(server, "enumerate",
                     R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\)" + server.userSid);
        EXPECT_TRUE(contains(profile.out, R"("C:\Users\)" + server.lastUser + "\""))
            << profile.out << profile.err;
        const auto users = registry(server, "enumerate", "HKU");
        ASSERT_EQ(users.exitCode, 0) << users.err;
        EXPECT_EQ(contains(users.out, "Keyname   = " + server.userSid + "_Classes"), server.userLoggedOn)
            << users.out;
    }
}

TEST_F(LiveNetworkTest, RegistryTakesWritesFromTheAdministratorWithWindowsCodes) {
    const auto& server = lab().servers().front();
    const std::string key = R"(HKLM\SOFTWARE\QuillsendLiveLabProbe)";
    ASSERT_EQ(registry(server, "createkey", key + R"(\Child)").exitCode, 0);
    // A key with sub-keys is not deleted (Windows answers 5), a missing one answers 2.
    const auto refused = registry(server, "deletekey", key);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(contains(refused.out + refused.err, "WERR_ACCESS_DENIED")) << refused.out << refused.err;
    EXPECT_EQ(registry(server, "deletekey", key + R"(\Child)").exitCode, 0);
    EXPECT_EQ(registry(server, "deletekey", key).exitCode, 0);
    const auto gone = registry(server, "deletekey", key);
    EXPECT_NE(gone.exitCode, 0);
    EXPECT_TRUE(contains(gone.out + gone.err, "WERR_FILE_NOT_FOUND")) << gone.out << gone.err;
}

TEST_F(LiveNetworkTest, SilentServerAcceptsAConnectionAndNeverAnswers) {
    // In a thread of its own, so only that thread joins the client namespace.
    std::string error;
    bool connected = false;
    int answered = -1;
    std::thread([&] {
        if (!lab().enterClientNetwork(error)) return;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(445);
        ::inet_pton(AF_INET, lab().silentAddress().c_str(), &address.sin_addr);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (connected) {
            // The start of an SMB negotiate request: a server would answer at once.
            const unsigned char hello[] = {0x00, 0x00, 0x00, 0x04, 0xfe, 'S', 'M', 'B'};
            (void)::send(fd, hello, sizeof hello, MSG_NOSIGNAL);
            pollfd wait{fd, POLLIN, 0};
            answered = ::poll(&wait, 1, 1500);
        }
        ::close(fd);
    }).join();
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_TRUE(connected);
    EXPECT_EQ(answered, 0) << "the silent server sent something or closed the connection";
}

TEST_F(LiveNetworkTest, ClientReachesTheServersAndNothingOffTheMachine) {
    const auto route = lab().runInClient({"ip", "route", "get", "192.0.2.1"}, 10s);
    EXPECT_NE(route.exitCode, 0) << route.out;
    EXPECT_TRUE(contains(route.err, "unreachable")) << route.err;
    const auto local = lab().runInClient({"ip", "route", "get", lab().servers().front().address}, 10s);
    EXPECT_EQ(local.exitCode, 0) << local.err;

    // The system resolver knows the servers by name and nothing else.
    for (const auto& server : lab().servers()) {
        const auto known = lab().runInClient({"getent", "hosts", server.name}, 10s);
        EXPECT_EQ(known.exitCode, 0) << server.name << ": " << known.err;
        EXPECT_TRUE(contains(known.out, server.address)) << known.out;
    }
    const auto unknown = lab().runInClient({"getent", "hosts", "unknown.quillsend.example"}, 10s);
    EXPECT_EQ(unknown.exitCode, 2) << unknown.out << unknown.err;
}

TEST_F(LiveNetworkTest, ThePasswordShowsOnlyWhenAskedFor) {
    const auto password = lab().adminPassword();
    ASSERT_GE(password.size(), 12u);
    const auto status = qs::test::runLiveCommand({lab().script().string(), "status"}, 30s);
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_FALSE(contains(status.out + status.err, password));
    // Asking for it again finds the running network and says nothing more.
    const auto again = qs::test::runLiveCommand({lab().script().string(), "up", "--for-tests"}, 60s);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(contains(again.out + again.err, password));
    EXPECT_TRUE(contains(again.err, "already up")) << again.err;

    // The way docs/live-network.md hands it to Quillsend: on standard input, inside the client
    // namespace, and never shown again.
    const auto dir = qs::test::freshTestDirectory("live_lab_credentials");
    const std::vector<std::string> cli = {"env",        "HOME=" + dir.string(),  QS_CLI_PATH,
                                          "--data-dir", (dir / "data").string(), "credentials"};
    auto add = cli;
    add.insert(add.end(), {"add", "--domain", lab().workgroup(), "--user", lab().adminUser()});
    const auto added = lab().runInClient(add, 30s, password + "\n");
    EXPECT_EQ(added.exitCode, 0) << added.out << added.err;
    auto list = cli;
    list.push_back("list");
    const auto listed = lab().runInClient(list, 30s);
    EXPECT_TRUE(contains(listed.out, lab().workgroup())) << listed.out << listed.err;
    EXPECT_FALSE(contains(added.out + added.err + listed.out + listed.err, password));
    std::filesystem::remove_all(dir);

    const auto asked = qs::test::runLiveCommand({lab().script().string(), "credentials"}, 30s);
    EXPECT_TRUE(contains(asked.out, "password = " + password));
    EXPECT_EQ(
        std::filesystem::status(lab().credentialsFile()).permissions() & std::filesystem::perms::others_all,
        std::filesystem::perms::none);
}

TEST_F(LiveNetworkTest, BrowseListNamesEveryServerInTheWorkgroup) {
    ASSERT_TRUE(lab().waitForBrowseList(90s)) << "the browse list did not fill within 90 s";
    const auto tree = lab().runInClient({"smbtree", "-S", "-A", lab().credentialsFile().string()}, 30s);
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    // The workgroup first, then its servers with their comments, as a Windows browse list shows them.
    const auto workgroup = tree.out.find(lab().workgroup() + "\n");
    ASSERT_NE(workgroup, std::string::npos) << tree.out;
    for (const auto& server : lab().servers()) {
        const auto at = tree.out.find("\\\\" + server.name + " ");
        EXPECT_GT(at, workgroup) << server.name << " missing in\n" << tree.out;
    }
    EXPECT_TRUE(contains(tree.out, "Live lab file server")) << tree.out;
}

}  // namespace
