// Ping over a small lab network, and the texts of ICMP codes.

#include <gtest/gtest.h>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/Ping.h"

namespace qs::zyn {
namespace {

using test::LabFixture;

class PingTest : public ::testing::Test {
protected:
    PingTest() {
        // Each computer's "icmp" entry scripts its echo reply. PC01 and PC02 get a round trip in
        // milliseconds, and ODD gets a status in place of a reply.
        lab.computer("PC01").json()["icmp"] = {{"rttMs", 0}};
        lab.computer("PC02").json()["icmp"] = {{"rttMs", 17}};
        lab.computer("ODD").json()["icmp"] = {{"status", 11777}};
    }

    // Installs the lab platform and clears the recorded error, so each later check sees only what
    // the ping under test left behind.
    void open() {
        scope_.emplace(lab.platform());
        ClearLastError();
    }

    LabFixture lab;
    // Stays empty until open() emplaces it, so a test can still change the lab before the platform
    // scope exists.
    std::optional<platform::ScopedPlatform> scope_;
};

TEST_F(PingTest, OneReplyGivesItsRoundTripAtLeastOne) {
    open();
    std::uint32_t rtt = 0;
    // The leading backslashes are dropped before the name lookup, which receives plain "PC01". The
    // echo then goes to the resolved address with a 32-byte payload of 'X'.
    EXPECT_TRUE(PingHost("\\\\PC01", 500, rtt));
    // The scripted reply of 0 ms is reported as 1, so a successful ping never gives a zero round
    // trip.
    EXPECT_EQ(rtt, 1u);
    const auto lookups = lab.script().calls("gethostbyname");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].machine, "PC01");
    const auto echoes = lab.script().calls("IcmpSendEcho");
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].machine, lab.computer("PC01").address());
    EXPECT_EQ(echoes[0].detail, std::string(32, 'X'));

    EXPECT_TRUE(PingHost(lab.computer("PC02").address(), 500, rtt));
    EXPECT_EQ(rtt, 17u);
    EXPECT_EQ(lab.script().count("gethostbyname"), 1u);  // a dotted address is not looked up
}

TEST_F(PingTest, FailuresAreRecordedAndNothingIsSentForUnknownNames) {
    open();
    std::uint32_t rtt = 0;
    EXPECT_FALSE(PingHost("ghost", 500, rtt));
    // An unresolvable name records the resolver's host-not-found code, and no echo is sent.
    EXPECT_EQ(LastErrorCode(), platform::kWsaHostNotFound);
    EXPECT_EQ(lab.script().count("IcmpSendEcho"), 0u);

    // A resolver that answers success without an address.
    lab.script().answer("gethostbyname", "weird", 0);
    EXPECT_FALSE(PingHost("weird", 500, rtt));
    EXPECT_EQ(LastErrorCode(), platform::kErrorHostUnreachable);
    EXPECT_EQ(lab.script().count("IcmpSendEcho"), 0u);

    // An address with no lab computer behind it gets no reply, which is recorded as the timeout
    // text. ODD's status has no text of its own, so it is shown by number.
    EXPECT_FALSE(PingHost("10.0.0.99", 500, rtt));
    EXPECT_EQ(LastErrorText(), "Request timed out");
    EXPECT_FALSE(PingHost(lab.computer("ODD").address(), 500, rtt));
    EXPECT_EQ(LastErrorText(), "ICMP error #11777");
}

TEST(IcmpStatusTexts, KnownCodesAndUnknownCodes) {
    EXPECT_EQ(IcmpStatusText(0), "No error");
    EXPECT_EQ(IcmpStatusText(11010), "Request timed out");
    EXPECT_EQ(IcmpStatusText(11018), "Bad Destination");
    EXPECT_EQ(IcmpStatusText(11255), "Pending");
    // A code inside the same range that has no known text falls back to "ICMP error #" followed by
    // the number.
    EXPECT_EQ(IcmpStatusText(11022), "ICMP error #11022");
}

}  // namespace
}  // namespace qs::zyn
