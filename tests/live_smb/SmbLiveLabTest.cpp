// Browsing and files on the live test network (Samba servers in network namespaces of their
// own). libsmbclient learns its network interfaces once per process, so the walk runs in a
// process of its own inside the client namespace: this program again, with one test chosen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "platform/live/SmbNetwork.h"
#include "support/LiveLab.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChildSwitch = "QS_LIVE_SMB_IN_CLIENT";

std::vector<std::string> walk(NetworkConnections& wnet, const NetResource* container, Status& status) {
    std::vector<std::string> names;
    EnumHandle handle = 0;
    status =
        wnet.wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, container, handle);
    if (status) return names;
    std::vector<NetResource> entries;
    std::uint32_t count = 1000;
    while ((status = wnet.wnetEnumResource(handle, count, 32000, entries)) == 0) {
        for (const auto& e : entries) names.push_back(e.remoteName);
        count = 1000;
    }
    if (status == kErrorNoMoreItems) status = 0;
    wnet.wnetCloseEnum(handle);
    return names;
}

// Runs only as the child the test below starts inside the client namespace; it prints what it
// found for the parent to check.
TEST(SmbLiveLabChild, WalkTheNetwork) {
    if (!std::getenv(kChildSwitch)) GTEST_SKIP() << "runs only inside the live lab's client namespace";
    SmbOptions options;
    options.timeout = 10s;
    SmbNetwork network = makeSmbNetwork(options);
    Status status = 0;
    const auto providers = walk(*network.connections, nullptr, status);
    ASSERT_EQ(status, 0u);
    ASSERT_EQ(providers, std::vector<std::string>{"Microsoft Windows Network"});
    NetResource provider;
    provider.displayType = kResourceDisplayTypeNetwork;
    provider.usage = kResourceUsageReserved;
    provider.provider = providers[0];
    const auto domains = walk(*network.connections, &provider, status);
    ASSERT_EQ(status, 0u);
    for (const auto& domain : domains) {
        NetResource d;
        d.displayType = kResourceDisplayTypeDomain;
        d.usage = kResourceUsageContainer;
        d.remoteName = domain;
        d.provider = providers[0];
        for (const auto& machine : walk(*network.connections, &d, status))
            std::printf("FOUND %s %s\n", domain.c_str(), machine.c_str());
    }
    // The administrator's password arrives on standard input, never on a command line.
    std::string password;
    std::getline(std::cin, password);
    const char* user = std::getenv("QS_LIVE_SMB_USER");
    const char* first = std::getenv("QS_LIVE_SMB_FIRST");
    const char* second = std::getenv("QS_LIVE_SMB_SECOND");
    const char* silent = std::getenv("QS_LIVE_SMB_SILENT");
    const auto browseAgain = [&](const char* step) {
        for (const auto& domain : domains) {
            NetResource d;
            d.displayType = kResourceDisplayTypeDomain;
            d.usage = kResourceUsageContainer;
            d.remoteName = domain;
            d.provider = providers[0];
            Status st = 0;
            const auto m = walk(*network.connections, &d, st);
            std::printf("AFTER %s %zu %u\n", step, m.size(), st);
        }
    };
    if (user && first && second && silent && !password.empty()) {
        NetResource one;
        one.remoteName = std::string("\\\\") + first;
        std::printf("CONNECT %u\n",
                    network.connections->wnetAddConnection2(one, password, std::string(user), 0));
        const std::string file = std::string("\\\\") + first + "\\C$\\qs-live-smb-test.lnk";
        const std::vector<std::uint8_t> content{'L', 0, 0, 0, 1, 2, 3};
        std::vector<std::uint8_t> back;
        const Status written = network.files->writeFile(file, content, CreateDisposition::CreateAlways);
        const Status read = network.files->readFile(file, back);
        const Status removed = network.files->deleteFile(file);
        std::printf("FILES %u %u %u %s\n", written, read, removed, back == content ? "same" : "different");
        NetResource two;
        two.remoteName = std::string("\\\\") + second;
        std::printf("WRONG %u\n",
                    network.connections->wnetAddConnection2(two, password + "x", std::string(user), 0));
        std::uint32_t attributes = 0;
        std::printf("SILENT %u\n",
                    network.files->getFileAttributes(std::string("\\\\") + silent + "\\C$", attributes));
        std::printf("CANCEL %u\n", network.connections->wnetCancelConnection2(one.remoteName, 0, true));
        browseAgain("connections");
        // An own logon the servers refuse: the browse master the network elected is asked
        // without any user, so it never sees the logon and browsing goes on.
        network.credentials->setDefault(credentialFor(user, password + "-not-this-one"));
        browseAgain("ownlogon");
    }
}

class SmbLiveLabTest : public test::LiveLabTest {};

TEST_F(SmbLiveLabTest, BrowsesFilesAndCredentialsOnTheLabNetwork) {
    if (std::getenv(kChildSwitch)) GTEST_SKIP() << "the child runs only the walk";
    // The lab's tools read the lab's client configuration, not the one the loopback tests of
    // this program put into HOME.
    const char* home = std::getenv("HOME");
    const std::string ownHome = home ? home : "";
    ::setenv("HOME", lab().clientHome().c_str(), 1);
    const bool filled = lab().waitForBrowseList(150s);
    if (home)
        ::setenv("HOME", ownHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    ASSERT_TRUE(filled) << "the lab's browse list did not fill";
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto& servers = lab().servers();
    ASSERT_GE(servers.size(), 2u);
    const auto result = lab().runInClient(
        {"env", std::string(kChildSwitch) + "=1", "HOME=" + lab().clientHome().string(),
         "QS_LIVE_SMB_USER=" + lab().adminUser(), "QS_LIVE_SMB_FIRST=" + servers[0].name,
         "QS_LIVE_SMB_SECOND=" + servers[1].address, "QS_LIVE_SMB_SILENT=" + lab().silentAddress(), self,
         "--gtest_filter=SmbLiveLabChild.WalkTheNetwork"},
        120s, lab().adminPassword() + "\n");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const auto& server : lab().servers())
        EXPECT_NE(result.out.find("FOUND " + lab().workgroup() + " \\\\" + server.name + "\n"),
                  std::string::npos)
            << server.name << " missing in:\n"
            << result.out;
    // A file written by NetBIOS name through C$, read back and removed; a wrong password for
    // the second server after a good connection to the first; the silent server's time-out.
    EXPECT_NE(result.out.find("CONNECT 0\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("FILES 0 0 0 same\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("WRONG 1326\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("SILENT 53\n"), std::string::npos) << result.out;
    // Credentials that came and went leave the browse list as it was.
    EXPECT_NE(result.out.find("CANCEL 0\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("AFTER connections " + std::to_string(servers.size()) + " 0\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("AFTER ownlogon " + std::to_string(servers.size()) + " 0\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find(lab().adminPassword()), std::string::npos);
    EXPECT_EQ(result.err.find(lab().adminPassword()), std::string::npos);
}

}  // namespace
}  // namespace qs::platform::live
