// 32 workers over 16 lab computers at once, the way the action run and the connection
// analysis drive the library. Run it under the tsan preset too.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/NetApi.h"
#include "zyn/Ping.h"
#include "zyn/Registry.h"
#include "zyn/Security.h"
#include "zyn/Service.h"
#include "zyn/UserProfile.h"

namespace qs::zyn {
namespace {

using platform::host::SecretText;
using test::LabFixture;

// 32 workers over 16 computers means each computer gets exactly two workers in round 0, where w %
// 16 is used. Six rounds per worker give 192 passes in all.
constexpr int kComputers = 16;
constexpr int kWorkers = 32;
constexpr int kRounds = 6;

// Computer names run from WS100 to WS115.
std::string computerName(int i) {
    return "WS" + std::to_string(100 + i);
}

TEST(LabConcurrency, ThirtyTwoWorkersOnSixteenComputers) {
    LabFixture lab;
    for (int i = 0; i < kComputers; ++i) {
        auto& c = lab.computer(computerName(i));
        // Odd-numbered computers report version 6.1, which the worker later expects as osWin7. The
        // others keep the lab default and are expected as osXP.
        if (i % 2) c.version("6.1", "7601");
        // Every third computer has its first service stopped, so on those computers the worker's
        // start-if-stopped step runs, possibly from two workers at once.
        if (i % 3 == 0) c.json()["services"][0]["state"] = "stopped";
        c.reg(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
            "\"DefaultUserName\"=\"jdoe\"\n\"DefaultDomainName\"=\"CORP\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI]\n"
            "\"LastLoggedOnSAMUser\"=\"CORP\\\\jdoe\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\n"
            "\"windir\"=\"%SystemRoot%\"\n\"ComSpec\"=\"%SystemRoot%\\\\system32\\\\cmd.exe\"\n");
        // Each computer keeps a profile for the same CORP SID, which the worker expects as the
        // last user everywhere.
        c.profile(LabFixture::corpSid(1106), "jdoe");
    }
    // The scope installs the lab platform once, for all threads, before any of them starts.
    platform::ScopedPlatform scope(lab.platform());

    std::mutex failureMutex;
    std::vector<std::string> failures;
    std::atomic<int> hiveLoads{0};
    auto worker = [&](int w) {
        for (int round = 0; round < kRounds; ++round) {
            // After round 0 the computer is (w * 7 + round) % 16. For example, worker 3 in round 2
            // takes (21 + 2) % 16 = 7.
            const int i = round == 0 ? w % kComputers : (w * 7 + round) % kComputers;
            const std::string name = computerName(i);
            bool ok = true;
            std::string step;
            // Only the first failing step is recorded as step, and ok stays false for the rest of
            // the round.
            auto check = [&](bool passed, const char* what) {
                if (ok && !passed) step = what;
                ok = ok && passed;
            };
            std::uint32_t rtt = 0;
            check(PingHost(name, 500, rtt), "ping");
            // The start is not checked itself. Only the running state afterwards counts, so a race
            // between two workers starting the same service does not fail the round.
            if (!IsRemoteRegistryRunning(name)) StartServiceOnMachine(name, "RemoteRegistry");
            check(IsRemoteRegistryRunning(name), "remote registry");
            OsKind kind = osUnknown;
            check(GetRemoteOsKind(name, kind) && kind == (i % 2 ? osWin7 : osXP), "os kind");
            check(IsDomainMember(name), "domain member");
            std::string user, domain, sid;
            const bool interactive = IsInteractiveLogon(name, user, domain, sid);
            // Nobody is logged on, so the logon is not interactive, yet the SID of the last user
            // still comes back.
            check(!interactive && sid == LabFixture::corpSid(1106), "last user");
            std::string hive;
            check(GetUserHiveFile(name, sid, hive), "hive file");
            // Each computer's hive is loaded by one worker only, as one worker holds one computer.
            if (w == i && round == 0) {
                check(LoadUserHive(name, hive, sid), "load hive");
                ++hiveLoads;
                std::string value;
                check(ReadShellFolderValue(name, platform::kHkeyLocalMachine,
                                           "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot",
                                           "", value) == sfFound &&
                          value == "C:\\WINDOWS",
                      "machine value");
                check(UnloadUserHive(name, sid), "unload hive");
            }
            VariableList variables;
            check(GetRemoteEnvironment(name, variables) && variables.Size() == 6, "environment");
            HKey root = 0;
            bool used = true;
            // Own access is enough on these computers, so the credential must not be used.
            check(
                ConnectWithCredential(name, root, true, false, SecretText("pw"), "CORP\\jdoe", used) && !used,
                "registry access");
            CloseRegistryRoot(root);
            if (!ok) {
                std::lock_guard lock(failureMutex);
                failures.push_back(name + ": " + step + ": " + LastErrorText());
            }
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) threads.emplace_back(worker, w);
    for (auto& t : threads) t.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
    EXPECT_EQ(hiveLoads.load(), kComputers);
    // After every unload, no computer should still show the user's hive key.
    for (int i = 0; i < kComputers; ++i)
        EXPECT_FALSE(UserHiveKeyExists(computerName(i), LabFixture::corpSid(1106))) << computerName(i);
}

}  // namespace
}  // namespace qs::zyn
