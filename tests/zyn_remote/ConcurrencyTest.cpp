// Many workers on many computers at once, as the action run drives the library.
// Meant to run under the tsan preset as well.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeNetwork.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/Ping.h"
#include "zyn/Registry.h"
#include "zyn/Security.h"
#include "zyn/Service.h"
#include "zyn/UserProfile.h"

namespace qs::zyn {
namespace {

using test::FakeNetwork;
using test::textValue;

constexpr int kMachines = 16;
constexpr int kWorkers = 32;
constexpr int kRounds = 8;

std::string machineName(int i)
{
    return "PC" + std::to_string(100 + i);
}

void buildMachine(FakeNetwork& net, int i)
{
    const std::string name = machineName(i);
    const std::string sid = "S-1-5-21-5-5-5-" + std::to_string(2000 + i);
    const std::string hive = "C:\\Documents and Settings\\user" + std::to_string(i) + "\\ntuser.dat";
    auto& pc = net.machine(name);
    pc.setText("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", i % 2 ? "5.1" : "6.0");
    pc.setText("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "C:\\WINDOWS");
    pc.setText("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "windir", "%SystemRoot%");
    pc.setText("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "ComSpec", "%SystemRoot%\\cmd.exe");
    pc.setText("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "DefaultUserName", "user" + std::to_string(i));
    pc.setText("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "DefaultDomainName", "CORP");
    pc.setText("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI", "LastLoggedOnSAMUser",
               "CORP\\user" + std::to_string(i));
    pc.set("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid, "ProfileImagePath",
           textValue("%SystemDrive%\\Documents and Settings\\user" + std::to_string(i), platform::kRegExpandSz));
    pc.hiveFiles[test::lowerText(hive)]["Software"]["x"] = textValue("y");
    pc.services["remoteregistry"] = test::makeService("Remote Registry", platform::kServiceStopped);
    net.addAccount(name, "CORP\\user" + std::to_string(i), sid, platform::SidNameUse::User, "CORP");
    net.dns[test::lowerText(name)] = {"10.1.0." + std::to_string(i + 1)};
    net.echo["10.1.0." + std::to_string(i + 1)] = {1, 0, static_cast<std::uint32_t>(i)};
}

TEST(Concurrency, ManyWorkersOnManyComputers)
{
    FakeNetwork net;
    for (int i = 0; i < kMachines; ++i)
        buildMachine(net, i);
    platform::ScopedPlatform scope(net.platform());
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
            ok = ok && LookupLastLoggedOnUserSid(name, user, domain, sid) && user == "user" + std::to_string(i);
            std::string hive;
            ok = ok && GetUserHiveFile(name, sid, hive) &&
                 hive == "C:\\Documents and Settings\\user" + std::to_string(i) + "\\ntuser.dat";
            // Workers that share a computer race for its hive: exactly one load wins each time.
            if (LoadUserHive(name, hive, sid))
                UnloadUserHive(name, sid);
            HKey root = 0;
            int index = 0;
            ok = ok && ConnectWithCredentials(name, root, {}, false, index) && index == -1;
            CloseRegistryRoot(root);
            if (!ok)
                ++failures;
            (void)LastErrorText();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back(worker, w);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(net.openRegistryHandles(), 0u);
    EXPECT_EQ(net.openServiceHandles(), 0u);
}

}  // namespace
}  // namespace qs::zyn
