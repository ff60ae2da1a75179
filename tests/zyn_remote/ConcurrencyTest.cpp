// Many workers on many computers at once, as the action run drives the library: workers that
// share a computer race for its hive. Meant to run under the tsan preset as well.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/Ping.h"
#include "zyn/Registry.h"
#include "zyn/Security.h"
#include "zyn/Service.h"
#include "zyn/UserProfile.h"

namespace qs::zyn {
namespace {

using test::LabFixture;

constexpr int kMachines = 16;
constexpr int kWorkers = 32;
constexpr int kRounds = 8;

std::string machineName(int i) {
    return "PC" + std::to_string(100 + i);
}

// Computer i: XP or Vista, its own last user user<i> with a profile, the remote registry
// stopped until a worker starts it, and a ping of i milliseconds.
void buildMachine(LabFixture& lab, int i) {
    const std::string user = "user" + std::to_string(i);
    const auto rid = static_cast<std::uint32_t>(2000 + i);
    lab.account(user, rid);
    auto& pc = lab.computer(machineName(i));
    if (i % 2 == 0) pc.version("6.0", "6002");
    pc.json()["services"][0]["state"] = "stopped";
    pc.json()["icmp"] = {{"rttMs", i}};
    pc.reg(
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\n"
        "\"windir\"=\"%SystemRoot%\"\n\"ComSpec\"=\"%SystemRoot%\\\\cmd.exe\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
        "\"DefaultUserName\"=\"" +
        user +
        "\"\n\"DefaultDomainName\"=\"CORP\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI]\n"
        "\"LastLoggedOnSAMUser\"=\"CORP\\\\" +
        user + "\"\n");
    pc.profile(LabFixture::corpSid(rid), user, "[HKEY_CURRENT_USER\\Software\\x]\r\n\"y\"=\"z\"\r\n");
}

TEST(Concurrency, ManyWorkersOnManyComputers) {
    LabFixture lab;
    for (int i = 0; i < kMachines; ++i) buildMachine(lab, i);
    platform::ScopedPlatform scope(lab.platform());
    ResetLocalComputerName();

    std::atomic<int> failures{0};
    auto worker = [&](int w) {
        for (int round = 0; round < kRounds; ++round) {
            const int i = (w + round) % kMachines;
            const std::string name = machineName(i);
            std::uint32_t rtt = 0;
            bool ok = PingHost(name, 100, rtt) && rtt == static_cast<std::uint32_t>(i == 0 ? 1 : i);
            StartServiceOnMachine(name, "RemoteRegistry");
            ok = ok && IsRemoteRegistryRunning(name);
            OsKind kind = osUnknown;
            ok = ok && GetRemoteOsKind(name, kind) && kind == (i % 2 ? osXP : osVista);
            std::string user, domain, sid;
            ok = ok && LookupLastLoggedOnUserSid(name, user, domain, sid) &&
                 user == "user" + std::to_string(i);
            std::string hive;
            ok = ok && GetUserHiveFile(name, sid, hive) &&
                 hive == "C:\\Documents and Settings\\user" + std::to_string(i) + "\\ntuser.dat";
            // Workers that share a computer race for its hive: exactly one load wins each time.
            if (LoadUserHive(name, hive, sid)) UnloadUserHive(name, sid);
            HKey root = 0;
            int index = 0;
            ok = ok && ConnectWithCredentials(name, root, {}, false, index) && index == -1;
            CloseRegistryRoot(root);
            if (!ok) ++failures;
            (void)LastErrorText();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) threads.emplace_back(worker, w);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    const auto handles = lab.network().openHandles();
    EXPECT_EQ(handles.registryKeys, 0u);
    EXPECT_EQ(handles.services, 0u);
}

}  // namespace
}  // namespace qs::zyn
