/*
 * These tests check how the lab network behaves under load and how it handles cancellation.
 * Computers are declared up front but loaded only when a call first reaches them. Many threads run
 * registry, hive, file and service calls on shared computers at the same time, to be run under the
 * tsan preset. An AbandonToken, bound to a worker thread through an AbandonScope, cuts short a
 * ping that would otherwise wait out its full time-out, and makes that thread's later calls fail
 * with an aborted status.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Abandon.h"
#include "platform/formats/RegFile.h"
#include "support/LabFixture.h"

using namespace qs::platform;
using qs::test::LabFixture;

TEST(LabThreads, ComputersLoadWhenFirstTouched) {
    LabFixture lab;
    // Thirty computers are declared, but none is loaded yet.
    for (int i = 0; i < 30; ++i) lab.computer("PC" + std::to_string(i));
    // Opening the network loads no computer until a call reaches one.
    auto& network = lab.open();
    EXPECT_EQ(network.loadedComputerCount(), 0u);
    HKey root = 0;
    // Connecting to PC7 loads exactly that computer.
    ASSERT_EQ(network.platform().registry.connectRegistry("\\\\PC7", kHkeyLocalMachine, root), 0u);
    EXPECT_EQ(network.loadedComputerCount(), 1u);
}

// Many workers on many computers at once, each doing what a per-computer run does: connect,
// read, load and unload a hive, write and remove a file, query a service. Run under the tsan
// preset to check the backend's locking.
TEST(LabThreads, ManyWorkersOnManyComputers) {
    LabFixture lab;
    constexpr int kComputers = 8;
    for (int i = 0; i < kComputers; ++i) {
        // Each computer gets a user profile whose hive holds one Environment value, so that there
        // is an NTUSER.DAT to load below.
        lab.computer("PC" + std::to_string(i))
            .profile(LabFixture::corpSid(1106), "jdoe",
                     "[HKEY_CURRENT_USER\\Environment]\r\n\"A\"=\"1\"\r\n");
    }
    auto& p = lab.platform();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    // There are 24 workers on 8 computers. The index (w + round) % 8 spreads them, so worker 3 in
    // round 6 uses PC1, and several workers share each computer in every round.
    for (int w = 0; w < 24; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < 10; ++round) {
                const std::string name = "PC" + std::to_string((w + round) % kComputers);
                HKey hklm = 0, users = 0, key = 0;
                // A failure is counted, but the round goes on with its other steps.
                if (p.registry.connectRegistry("\\\\" + name, kHkeyLocalMachine, hklm)) ++failures;
                RegValue v;
                if (!p.registry.openKey(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", kKeyRead,
                                        key)) {
                    if (p.registry.queryValue(key, "CurrentVersion", v)) ++failures;
                    p.registry.closeKey(key);
                }
                p.registry.closeKey(hklm);
                // Two workers may race for the same hive: one loads, the other sees it loaded.
                if (!p.registry.connectRegistry("\\\\" + name, kHkeyUsers, users)) {
                    // The key name is unique to each worker, but every worker on a computer loads
                    // the same hive file. A load can therefore meet a sharing violation.
                    const std::string keyName = "S-" + std::to_string(w);
                    const Status load =
                        p.registry.loadKey(users, keyName, "C:\\Documents and Settings\\jdoe\\NTUSER.DAT");
                    // The hive is unloaded only when the load succeeded.
                    if (load == 0 && p.registry.unloadKey(users, keyName)) ++failures;
                    if (load != 0 && load != kErrorSharingViolation) ++failures;
                    p.registry.closeKey(users);
                }
                // The file name includes the worker number, so concurrent writes never target the
                // same file.
                const std::string file = "\\\\" + name + "\\C$\\w" + std::to_string(w) + ".lnk";
                if (p.files.writeFile(file, {1, 2, 3}, CreateDisposition::CreateAlways)) ++failures;
                if (p.files.deleteFile(file)) ++failures;
                ScHandle m = 0, s = 0;
                // The service handle is closed before the manager that it was opened through.
                if (!p.services.openSCManager(name, kScManagerAllAccess, m)) {
                    if (!p.services.openService(m, "RemoteRegistry", kServiceAllAccess, s)) {
                        ServiceStatus st;
                        if (p.services.queryServiceStatus(s, st)) ++failures;
                        p.services.closeServiceHandle(s);
                    }
                    p.services.closeServiceHandle(m);
                }
            }
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(LabThreads, AbandonedWorkerLeavesAPingWaitAtOnce) {
    LabFixture lab;
    // PC01 never answers pings, so an echo waits for its full time-out.
    lab.computer("PC01").json()["icmp"] = {{"answers", false}};
    auto options = LabFixture::zeroLatency();
    // The other latencies stay at zero, but the echo's 60000 ms time-out is really waited for.
    options.latencyFactor = 1;  // the time-out is really waited for
    lab.open(options);
    auto& p = lab.platform();
    AbandonToken token;
    std::atomic<std::uint32_t> status{0};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        // The scope binds the token to this thread, so abandoning it affects only this thread's
        // calls.
        AbandonScope scope(token);
        IcmpHandle h = 0;
        p.icmp.icmpCreateFile(h);
        EchoReply reply;
        p.icmp.icmpSendEcho(h, "10.0.0.12", std::vector<std::uint8_t>(32, 'X'), 60000, reply);
        status = reply.status;
        HKey root = 0;
        // Once abandoned, the thread's later calls fail with an aborted status. Any other result
        // sets status to 1, so the final check fails.
        if (p.registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, root) != kErrorOperationAborted)
            status = 1;
    });
    // The pause gives the worker time to enter the echo wait before the token is abandoned.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    token.abandon();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(status.load(), kIpReqTimedOut);
}
