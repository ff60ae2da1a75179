// Service control and ping over a small simulated network.

#include <gtest/gtest.h>

#include "FakeNetwork.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/Ping.h"
#include "zyn/Service.h"

namespace qs::zyn {
namespace {

using test::FakeNetwork;

// Each fake machine's CurrentVersion value lives under this key; tests rewrite it to change which
// OS kind the code under test assumes.
constexpr const char* kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class ServiceTest : public ::testing::Test {
protected:
    // scope_ takes net.platform() in the initializer list, so net must stay declared before scope_
    // for it to exist at that point.
    ServiceTest() : scope_(net.platform())
    {
        // Runs before machine setup and before any call under test, so each test starts from the
        // same local-name state.
        ResetLocalComputerName();
        auto& pc = net.machine("PC01");
        pc.setText(kCurrentVersion, "CurrentVersion", "5.1");
        // The keys are lower case while tests ask for "RemoteRegistry" and "LanmanServer", so for
        // these tests to pass the service lookup must ignore case.
        pc.services["remoteregistry"] = test::makeService("Remote Registry", platform::kServiceStopped);
        // LanmanServer lists Browser and Dfs as dependents and both are running, which is what the
        // stop-with-dependents test relies on.
        pc.services["lanmanserver"] = test::makeService("Server", platform::kServiceRunning, {"Browser", "Dfs"});
        pc.services["browser"] = test::makeService("Computer Browser", platform::kServiceRunning);
        pc.services["dfs"] = test::makeService("Distributed File System", platform::kServiceRunning);
        // Clears errors left over from setup, so the first LastError check sees only the call
        // under test.
        ClearLastError();
    }

    FakeNetwork net;
    platform::ScopedPlatform scope_;
};

TEST_F(ServiceTest, RunningStateAndStartingAService)
{
    EXPECT_FALSE(IsServiceRunning("PC01", "RemoteRegistry"));
    // A name with leading backslashes reaches the same machine.
    EXPECT_TRUE(StartServiceOnMachine("\\\\PC01", "RemoteRegistry"));
    EXPECT_TRUE(IsServiceRunning("PC01", "RemoteRegistry"));
    EXPECT_TRUE(IsRemoteRegistryRunning("PC01"));
    // Every service handle opened along the way must have been closed.
    EXPECT_EQ(net.openServiceHandles(), 0u);
}

TEST_F(ServiceTest, MissingRightsOrServiceAnswerFalseWithTheReason)
{
    // Opening the service manager on PC01 now fails with access denied, and that reason must reach
    // LastErrorText.
    net.machine("PC01").managerStatus = platform::kErrorAccessDenied;
    EXPECT_FALSE(IsServiceRunning("PC01", "RemoteRegistry"));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorAccessDenied));
    // Restored so that the next checks reach the service lookup itself.
    net.machine("PC01").managerStatus = 0;

    EXPECT_FALSE(IsServiceRunning("PC01", "NoSuchService"));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorServiceDoesNotExist));
    // Starting a service that does not exist still returns true.
    EXPECT_TRUE(StartServiceOnMachine("PC01", "NoSuchService"));
    EXPECT_EQ(net.openServiceHandles(), 0u);
}

TEST_F(ServiceTest, RemoteRegistryIsJudgedByTheOsKind)
{
    auto& pc = net.machine("PC01");
    // At CurrentVersion 4.0 the answer is true without opening the service manager at all.
    pc.setText(kCurrentVersion, "CurrentVersion", "4.0");
    EXPECT_TRUE(IsRemoteRegistryRunning("PC01"));
    EXPECT_EQ(net.serviceManagerOpens, 0);

    pc.setText(kCurrentVersion, "CurrentVersion", "6.2");
    // At 6.2 the answer is false even with the service running, so the version decides the result.
    pc.services["remoteregistry"].state = platform::kServiceRunning;
    EXPECT_FALSE(IsRemoteRegistryRunning("PC01"));

    // An unreadable registry also gives false, again without touching the service manager.
    pc.registryStatus = platform::kErrorAccessDenied;
    pc.setText(kCurrentVersion, "CurrentVersion", "5.1");
    EXPECT_FALSE(IsRemoteRegistryRunning("PC01"));
    EXPECT_EQ(net.serviceManagerOpens, 0);
}

TEST_F(ServiceTest, StopWithRunningDependentsListsThem)
{
    ZynService service("PC01");
    service.SelectService("LanmanServer");
    ASSERT_NE(service.ServiceHandle(), 0u);
    EXPECT_EQ(service.DisplayName(), "Server");
    // Stop fails while Browser and Dfs run, and the error text is the system message followed by
    // each dependent's display name, quoted, one per line.
    EXPECT_FALSE(service.Stop());
    EXPECT_EQ(service.ErrorText(), SystemMessageText(platform::kErrorDependentServicesRunning) +
                                       "\r\n \"Computer Browser\"\r\n \"Distributed File System\"");
    service.SelectService("Browser");
    // Browser has no dependents, so it stops and the error text is cleared.
    EXPECT_TRUE(service.Stop());
    EXPECT_EQ(service.ErrorText(), "");
}

TEST_F(ServiceTest, StopAndWaitGivesUpWhenTheCheckPointStalls)
{
    // This service's stop never completes, so its check point never moves.
    net.machine("PC01").services["browser"].stopHangs = true;
    ZynService service("PC01");
    service.SelectService("Browser");
    EXPECT_FALSE(service.StopAndWait());
    // 100 ms, then one wait of the hint plus 100 ms, and no more.
    EXPECT_EQ(net.sleeps, (std::vector<long long>{100, 2100}));

    // Clears the recorded sleeps so the second run is counted on its own.
    net.sleeps.clear();
    service.SelectService("Dfs");
    EXPECT_TRUE(service.StopAndWait());
    // Dfs stops at once, so only the first 100 ms sleep happens.
    EXPECT_EQ(net.sleeps, (std::vector<long long>{100}));
}

class PingTest : public ::testing::Test {
protected:
    PingTest() : scope_(net.platform())
    {
        // Only "pc01" is in DNS; the tests ask for "PC01".
        net.dns["pc01"] = {"10.0.0.11"};
        // The third number is the round trip; the test expects a 0 here to be reported as 1.
        net.echo["10.0.0.11"] = {1, 0, 0};
        net.echo["10.0.0.12"] = {1, 0, 17};
        ClearLastError();
    }

    FakeNetwork net;
    platform::ScopedPlatform scope_;
};

TEST_F(PingTest, OneReplyGivesItsRoundTripAtLeastOne)
{
    std::uint32_t rtt = 0;
    // The leading backslashes are removed before the name lookup, so net.resolved records "PC01".
    EXPECT_TRUE(PingHost("\\\\PC01", 500, rtt));
    EXPECT_EQ(rtt, 1u);
    EXPECT_EQ(net.resolved, std::vector<std::string>{"PC01"});
    // The echo payload is 32 'X' bytes.
    EXPECT_EQ(net.lastPayload, std::vector<std::uint8_t>(32, 'X'));
    EXPECT_TRUE(PingHost("10.0.0.12", 500, rtt));
    EXPECT_EQ(rtt, 17u);
    EXPECT_EQ(net.resolved.size(), 1u);  // a dotted address is not looked up
}

TEST_F(PingTest, FailuresAreRecordedAndNothingIsSentForUnknownNames)
{
    std::uint32_t rtt = 0;
    // An unknown name fails at lookup with kWsaHostNotFound, and no echo request is sent.
    EXPECT_FALSE(PingHost("ghost", 500, rtt));
    EXPECT_EQ(LastErrorCode(), platform::kWsaHostNotFound);
    EXPECT_EQ(net.echoRequests, 0);

    // A name that resolves to text that is not an address fails as host unreachable.
    net.dns["weird"] = {"not-an-address"};
    EXPECT_FALSE(PingHost("weird", 500, rtt));
    EXPECT_EQ(LastErrorCode(), platform::kErrorHostUnreachable);

    EXPECT_FALSE(PingHost("10.0.0.99", 500, rtt));
    EXPECT_EQ(LastErrorText(), "Request timed out");
    // No reply with a nonzero status puts that status number into the error text.
    net.echo["10.0.0.98"] = {0, 11777, 0};
    EXPECT_FALSE(PingHost("10.0.0.98", 500, rtt));
    EXPECT_EQ(LastErrorText(), "ICMP error #11777");
}

}  // namespace
}  // namespace qs::zyn
