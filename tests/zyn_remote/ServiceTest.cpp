// Service control over a small lab network.

#include <gtest/gtest.h>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/Service.h"

namespace qs::zyn {
namespace {

using nlohmann::json;
using test::LabFixture;

// Builds one JSON service entry; the start mode is always "manual", and "dependsOn" is left out
// entirely when the list is empty.
json service(const std::string& name, const std::string& display, const std::string& state,
             const std::vector<std::string>& dependsOn = {}) {
    json s{{"name", name}, {"display", display}, {"state", state}, {"start", "manual"}};
    if (!dependsOn.empty()) s["dependsOn"] = dependsOn;
    return s;
}

class ServiceTest : public ::testing::Test {
protected:
    // Only writes PC01's services; the platform is not installed until open(), so a test can add
    // machines or faults first.
    ServiceTest() {
        // Listed in start order: Windows lists dependents the other way round.
        lab.computer("PC01").json()["services"] =
            json::array({service("RemoteRegistry", "Remote Registry", "stopped"),
                         service("LanmanServer", "Server", "running"),
                         service("Dfs", "Distributed File System", "running", {"LanmanServer"}),
                         service("Browser", "Computer Browser", "running", {"LanmanServer"})});
    }
    // Resets the local name again on teardown, so state left by this test does not carry into the
    // next one.
    ~ServiceTest() override { ResetLocalComputerName(); }

    void open() {
        // emplace installs the platform only now, after any lab setup the test has done; the
        // optional member is what allows that delay.
        scope_.emplace(lab.platform());
        ResetLocalComputerName();
        ClearLastError();
    }
    // Counts service handles still open in the lab network; each test expects this to be zero at
    // the end.
    std::size_t openServiceHandles() { return lab.network().openHandles().services; }
    std::vector<std::string> sleeps() {
        std::vector<std::string> out;
        // Each Sleep call's subject is its duration as text, so the sleeps come back as strings
        // such as "100".
        for (const auto& c : lab.script().calls("Sleep")) out.push_back(c.subject);
        return out;
    }

    LabFixture lab;
    // Declared after lab, so it is destroyed before lab is.
    std::optional<platform::ScopedPlatform> scope_;
};

TEST_F(ServiceTest, RunningStateAndStartingAService) {
    open();
    EXPECT_FALSE(IsServiceRunning("PC01", "RemoteRegistry"));
    EXPECT_TRUE(StartServiceOnMachine("\\\\PC01", "RemoteRegistry"));
    EXPECT_TRUE(IsServiceRunning("PC01", "RemoteRegistry"));
    EXPECT_TRUE(IsRemoteRegistryRunning("PC01"));
    EXPECT_EQ(openServiceHandles(), 0u);
}

TEST_F(ServiceTest, MissingRightsOrServiceAnswerFalseWithTheReason) {
    open();
    // The next check expects a service-not-found error, so this scripted failure must not carry
    // past the first call.
    lab.script().answer("OpenSCManager", "PC01", platform::kErrorAccessDenied);
    EXPECT_FALSE(IsServiceRunning("PC01", "RemoteRegistry"));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorAccessDenied));

    EXPECT_FALSE(IsServiceRunning("PC01", "NoSuchService"));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorServiceDoesNotExist));
    EXPECT_TRUE(StartServiceOnMachine("PC01", "NoSuchService"));
    EXPECT_EQ(openServiceHandles(), 0u);
}

TEST_F(ServiceTest, RemoteRegistryIsJudgedByTheOsKind) {
    // This machine reports version 4.0 and has a stopped Remote Registry, yet it is expected to
    // count as running.
    lab.computer("NT4").version("4.0", "1381").json()["services"] =
        json::array({service("RemoteRegistry", "Remote Registry", "stopped")});
    lab.computer("WIN8").version("6.2", "9200");  // its Remote Registry runs
    // Registry reads on this machine are refused.
    lab.computer("REFUSED").faults()["registry"] = "refused";
    open();
    EXPECT_TRUE(IsRemoteRegistryRunning("NT4"));
    // The version-4.0 answer came without any service-manager open.
    EXPECT_EQ(lab.script().count("OpenSCManager"), 0u);

    // A running Remote Registry at 6.2 still answers false.
    EXPECT_FALSE(IsRemoteRegistryRunning("WIN8"));

    EXPECT_FALSE(IsRemoteRegistryRunning("REFUSED"));
    // Still zero: an unreadable registry answers false without asking the service manager.
    EXPECT_EQ(lab.script().count("OpenSCManager"), 0u);
}

TEST_F(ServiceTest, StopWithRunningDependentsListsThem) {
    open();
    ZynService service("PC01");
    service.SelectService("LanmanServer");
    ASSERT_NE(service.ServiceHandle(), 0u);
    EXPECT_EQ(service.DisplayName(), "Server");
    // Dfs is listed before Browser, but the expected message names Browser first, so dependents
    // come out in the reverse of the list order.
    EXPECT_FALSE(service.Stop());
    EXPECT_EQ(service.ErrorText(), SystemMessageText(platform::kErrorDependentServicesRunning) +
                                       "\r\n \"Computer Browser\"\r\n \"Distributed File System\"");
    service.SelectService("Browser");
    EXPECT_TRUE(service.Stop());
    EXPECT_EQ(service.ErrorText(), "");
}

TEST_F(ServiceTest, StopAndWaitGivesUpWhenTheCheckPointStalls) {
    open();
    // Stops of Browser on PC01 now hang.
    lab.script().hangServiceStops("PC01", "Browser");
    ZynService service("PC01");
    service.SelectService("Browser");
    EXPECT_FALSE(service.StopAndWait());
    // 100 ms, then one wait of the hint plus 100 ms, and no more.
    EXPECT_EQ(sleeps(), (std::vector<std::string>{"100", "2100"}));

    // Clears the recorded calls, the earlier Sleeps among them.
    lab.script().clearCalls();
    service.SelectService("Dfs");
    EXPECT_TRUE(service.StopAndWait());
    // Dfs stops promptly, after just the first sleep.
    EXPECT_EQ(sleeps(), std::vector<std::string>{"100"});
}

}  // namespace
}  // namespace qs::zyn
