// The echo component over a small lab: the name lookup's end on the port's thread, one request at
// a time with its reply record, and the failures a window writes into its results.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/LabFixture.h"
#include "zyn/PingComponent.h"

namespace qs::zyn {
namespace {

using test::LabFixture;

// Members initialise in declaration order: the lab is configured before ScopedPlatform installs
// its platform, and the component is built on a queued port whose pending calls the test runs
// itself.
class PingComponentTest : public ::testing::Test {
protected:
    static bool configure(LabFixture& lab) {
        // PC01 answers echoes in 7 ms; MUTE never answers, so a request to it times out.
        lab.computer("PC01").json()["icmp"] = {{"answers", true}, {"rttMs", 7}};
        lab.computer("MUTE").json()["icmp"] = {{"answers", false}};
        return true;
    }

    void SetUp() override {
        // Each callback only appends what it receives, so tests can check both the values and the
        // number of calls.
        ping.OnDnsLookupDone = [this](int error) { lookups.push_back(error); };
        ping.OnEchoReply = [this](int replies) { replies_.push_back(replies); };
        ping.OnDisplay = [this](const std::string& text) { displayed.push_back(text); };
    }

    void waitForLookup() {
        // Runs queued port work in 5 ms waits until the lookup callback has fired, giving up after
        // 1000 waits.
        for (int i = 0; i < 1000 && lookups.empty(); ++i) port.waitAndRun(std::chrono::milliseconds(5));
    }

    LabFixture lab;
    bool configured = configure(lab);  // before the lab opens
    platform::ScopedPlatform scope{lab.platform()};
    QueuedUiPort port;
    PingComponent ping{port};
    std::vector<int> lookups;
    std::vector<int> replies_;
    std::vector<std::string> displayed;
};

TEST_F(PingComponentTest, NameLookupEndsOnThePortThenTheEchoIsAnswered) {
    ping.StartNameLookup("PC01");
    EXPECT_TRUE(lookups.empty());  // a name is looked up apart and reported through the port
    waitForLookup();
    ASSERT_EQ(lookups, std::vector<int>{0});
    EXPECT_EQ(ping.LookupResult(), "10.0.0.12");

    ping.Address = ping.LookupResult();
    // SendEcho returns the number of replies, and the lab keeps each request with its 56-byte
    // payload.
    EXPECT_EQ(ping.SendEcho(), 1);
    EXPECT_EQ(replies_, std::vector<int>{1});
    EXPECT_EQ(ping.LastReply().roundTripTime, 7u);
    EXPECT_EQ(ping.LastReply().dataSize, 56u);
    EXPECT_EQ(ping.ReplyAddress(), "10.0.0.12");
    EXPECT_EQ(ping.StatusText(), "No error");
    const auto sent = lab.script().calls("IcmpSendEcho", "PC01");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].detail.size(), 56u);
}

TEST_F(PingComponentTest, DottedAddressNeedsNoLookup) {
    // A dotted address completes at once with error 0, before any port work runs, and no name
    // query is made.
    ping.StartNameLookup("10.0.0.12");
    EXPECT_EQ(lookups, std::vector<int>{0});
    EXPECT_EQ(ping.LookupResult(), "10.0.0.12");
    EXPECT_EQ(lab.script().count("gethostbyname"), 0u);
}

TEST_F(PingComponentTest, FailuresAsTheWindowSeesThem) {
    ping.StartNameLookup("NOWHERE");
    waitForLookup();
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_NE(lookups[0], 0);

    // An echo to MUTE fails with the timeout text, yet the reply address still names the target.
    ping.Timeout = 900;
    ping.Address = "10.0.0.13";  // MUTE
    EXPECT_EQ(ping.SendEcho(), 0);
    EXPECT_EQ(ping.StatusText(), "Request timed out");
    EXPECT_EQ(ping.ReplyAddress(), "10.0.0.13");

    // An unresolvable name in Address makes SendEcho return 0 and show one display message naming
    // the host.
    ping.Address = "NOWHERE";
    EXPECT_EQ(ping.SendEcho(), 0);
    EXPECT_EQ(displayed, std::vector<std::string>{"Unable to resolve NOWHERE"});

    // The broadcast address is refused with status 11018 and its own display text.
    ping.Address = "255.255.255.255";
    EXPECT_EQ(ping.SendEcho(), 0);
    EXPECT_EQ(ping.LastReply().status, 11018u);
    EXPECT_EQ(displayed.back(), "Invalid host address");
}

TEST_F(PingComponentTest, LookupStillRunningIsCancelledOnce) {
    {
        QueuedUiPort ownPort;
        std::vector<int> ends;
        {
            PingComponent component(ownPort);
            component.OnDnsLookupDone = [&ends](int error) { ends.push_back(error); };
            component.StartNameLookup("PC01");
        }  // freed before its answer was delivered
        ownPort.runPending();
        EXPECT_EQ(ends, std::vector<int>{kLookupCancelled});
    }
    ping.StartNameLookup("PC01");
    ping.CancelNameLookup();
    port.runPending();
    EXPECT_TRUE(lookups.empty());
    EXPECT_FALSE(ping.lookupRunning());
}

}  // namespace
}  // namespace qs::zyn
