/*
 * Tests LiveNetworkManagement in three ways. It checks how a moment becomes time-of-day fields. It
 * checks how server names are validated and which RPC pipe each call opens, using an injected
 * opener that records (server, pipe) and fails. It checks the errors of calls that have no client.
 * A lab test then runs the full live network against a Samba server. That test works on a thread
 * that first enters the client network, opens an IPC connection with the administrator credential,
 * and makes its calls over it. It stores every result in one Outcome struct, and all checks run
 * after the thread is joined.
 */
#include <gtest/gtest.h>
#include <strings.h>

#include <chrono>
#include <thread>

#include "platform/LastOsError.h"
#include "platform/live/LiveNetwork.h"
#include "platform/live/LiveNetworkManagement.h"
#include "platform/live/LiveUnavailable.h"
#include "support/LiveLab.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono;

TEST(LiveNetworkManagementTest, TimeOfDayFieldsOfAMoment) {
    struct Case {
        sys_days day;
        milliseconds time;
        std::uint32_t hours, mins, secs, hunds, dayOfMonth, month, year, weekday;
    };
    // Weekday counts from Sunday as 0: 1 Jan 1970 was a Thursday (4), 14 Dec 2026 a Monday (1), 29
    // Feb 2000 a Tuesday (2); hundredths truncate, so 257 ms gives 25 and 999 ms gives 99.
    const Case cases[] = {
        {sys_days{1970y / 1 / 1}, 0ms, 0, 0, 0, 0, 1, 1, 1970, 4},
        {sys_days{2026y / 12 / 14}, 22h + 50min + 30s + 257ms, 22, 50, 30, 25, 14, 12, 2026, 1},
        {sys_days{2000y / 2 / 29}, 23h + 59min + 59s + 999ms, 23, 59, 59, 99, 29, 2, 2000, 2},
    };
    for (const auto& c : cases) {
        const auto moment = system_clock::time_point(c.day) + c.time;
        // The expected fields are those of the moment itself, so the -60 offset is only copied
        // into timezone and does not shift them.
        const TimeOfDayInfo info = timeOfDayAt(moment, -60);
        SCOPED_TRACE(info.year);
        EXPECT_EQ(info.elapsedt, duration_cast<seconds>(moment.time_since_epoch()).count());
        EXPECT_EQ(info.hours, c.hours);
        EXPECT_EQ(info.mins, c.mins);
        EXPECT_EQ(info.secs, c.secs);
        EXPECT_EQ(info.hunds, c.hunds);
        EXPECT_EQ(info.day, c.dayOfMonth);
        EXPECT_EQ(info.month, c.month);
        EXPECT_EQ(info.year, c.year);
        EXPECT_EQ(info.weekday, c.weekday);
        EXPECT_EQ(info.timezone, -60);
    }
}

// Which pipe of which server each call asks for, with the server failing to answer.
TEST(LiveNetworkManagementTest, CallsReachTheirPipeOnTheNamedServer) {
    std::vector<std::pair<std::string, std::string>> opened;
    // The opener records each server and pipe and refuses every connection, so no call gets
    // further than choosing its pipe.
    LiveNetworkManagement netapi([&](const std::string& server, const std::string& pipe,
                                     std::unique_ptr<rpc::RpcTransport>&) -> Status {
        opened.emplace_back(server, pipe);
        return kErrorBadNetpath;
    });
    TimeOfDayInfo tod;
    // Leading backslashes are stripped: the server reaches the opener as "PC01"; bare names and IP
    // addresses pass through unchanged.
    EXPECT_EQ(netapi.netRemoteTOD("\\\\PC01", tod), kErrorBadNetpath);
    std::vector<WkstaTransportInfo> transports;
    EXPECT_EQ(netapi.netWkstaTransportEnum("PC02", transports), kErrorBadNetpath);
    EXPECT_TRUE(transports.empty());
    LsaHandle policy = 0;
    const NtStatus lsa = netapi.lsaOpenPolicy("\\\\10.1.2.3", kPolicyViewLocalInformation, policy);
    // The LSA status maps back to the opener's error; the handle stays 0 and no policy is counted
    // as open.
    EXPECT_EQ(netapi.lsaNtStatusToWinError(lsa), kErrorBadNetpath);
    EXPECT_EQ(policy, 0u);
    EXPECT_EQ(netapi.openPolicyCount(), 0u);
    // Time of day uses srvsvc, transport enumeration uses wkssvc, and policy opening uses lsarpc.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PC01", "srvsvc"}, {"PC02", "wkssvc"}, {"10.1.2.3", "lsarpc"}};
    EXPECT_EQ(opened, expected);

    // Names that would change which pipe is opened never reach the opener.
    opened.clear();
    // A share suffix, a path separator, a space and a wildcard are each rejected with
    // kErrorInvalidName before any pipe is opened.
    for (const char* bad : {"\\\\PC01\\IPC$", "PC01/../x", "\\\\PC 01", "PC01?"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(netapi.netRemoteTOD(bad, tod), kErrorInvalidName);
        EXPECT_NE(netapi.lsaOpenPolicy(bad, kPolicyViewLocalInformation, policy), kStatusSuccess);
    }
    EXPECT_TRUE(opened.empty());
    // Unknown policies.
    PrimaryDomainInfo info;
    // Handle 77 was never issued, so querying or closing it fails.
    EXPECT_NE(netapi.lsaQueryPrimaryDomain(77, info), kStatusSuccess);
    EXPECT_NE(netapi.lsaClose(77), kStatusSuccess);
}

TEST(LiveNetworkManagementTest, CallsWithoutAClientSayWhatIsMissing) {
    LiveNetworkManagement netapi([](const std::string&, const std::string&,
                                    std::unique_ptr<rpc::RpcTransport>&) -> Status { return 53; });
    NameBatch names;
    std::string dc;
    // The groups of a user go over the SAM pipe: its opener's failure is the answer.
    EXPECT_EQ(netapi.netUserGetGroups("\\\\PC01", "jo", 4096, names), 53u);
    EXPECT_EQ(netapi.netUserGetLocalGroups("\\\\PC01", "jo", 0, 4096, names), 53u);
    // An empty server means this computer, which has no SAM to ask, so the call returns not
    // supported with a fixed detail text.
    EXPECT_EQ(netapi.netUserGetGroups("", "jo", 4096, names), kErrorNotSupported);
    EXPECT_EQ(TakeLastOsErrorDetail(), "not available from Linux: this computer's groups");
    EXPECT_EQ(netapi.netGetDCName("", "", dc), kErrorNotSupported);
    EXPECT_EQ(TakeLastOsErrorDetail(),
              "not available from Linux: network management (domain controller name)");
}

// The complete live network against a Samba server of the test network: the connection
// with the administrator's credential carries the RPC calls.
class LiveNetworkSambaTest : public test::LiveLabTest {};

TEST_F(LiveNetworkSambaTest, TimeOfDayDomainAndAccountsOverTheServersPipes) {
    const auto& server = lab().servers().front();
    struct Outcome {
        Status connected = 0;
        Status tod = 0;
        TimeOfDayInfo info;
        NtStatus opened = 0, queried = 0, closed = 0;
        PrimaryDomainInfo domain;
        Status transports = 0;
        Status groups = 0, firstOnly = 0, localGroups = 0, noUser = 0;
        NameBatch global, first, local;
        Status byName = 0, bySid = 0, unknown = 0;
        AccountLookup account, again;
        std::string error;
    };
    Outcome o;
    std::thread client([&] {
        // Failure to enter the client network is reported through error, which the first assertion
        // after join prints.
        if (!lab().enterClientNetwork(o.error)) return;
        LiveNetwork network;
        Platform& p = network.platform();
        NetResource ipc;
        ipc.type = kResourceTypeAny;
        ipc.remoteName = "\\\\" + server.address;
        // A nonzero status means refused; the RPC calls below all depend on this connection.
        o.connected = p.wnet.wnetAddConnection2(ipc, lab().adminPassword(), lab().adminUser(), 0);
        if (o.connected) {
            o.error = "connection refused: " + TakeLastOsErrorDetail();
            return;
        }
        o.tod = p.netapi.netRemoteTOD("\\\\" + server.address, o.info);
        LsaHandle policy = 0;
        o.opened = p.netapi.lsaOpenPolicy("\\\\" + server.address, kPolicyViewLocalInformation, policy);
        if (o.opened == kStatusSuccess) {
            o.queried = p.netapi.lsaQueryPrimaryDomain(policy, o.domain);
            o.closed = p.netapi.lsaClose(policy);
        }
        o.byName = p.security.lookupAccountName("\\\\" + server.address, lab().adminUser(), o.account);
        // The SID found by name is looked up again, with the server given without backslashes, to
        // check the round trip.
        if (o.byName == 0) o.bySid = p.security.lookupAccountSid(server.address, o.account.sid, o.again);
        AccountLookup none;
        o.unknown = p.security.lookupAccountName("\\\\" + server.address, "no-such-user-q7", none);
        o.groups =
            p.netapi.netUserGetGroups("\\\\" + server.address, lab().adminUser(), 0xFFFFFFFF, o.global);
        // A buffer too small for the first name: nothing in it, and more data waiting.
        o.firstOnly = p.netapi.netUserGetGroups("\\\\" + server.address, lab().adminUser(), 1, o.first);
        o.localGroups = p.netapi.netUserGetLocalGroups("\\\\" + server.address, lab().adminUser(),
                                                       kLgIncludeIndirect, 0xFFFFFFFF, o.local);
        NameBatch ignored;
        o.noUser = p.netapi.netUserGetGroups("\\\\" + server.address, "no-such-user-q7", 0xFFFFFFFF, ignored);
        std::vector<WkstaTransportInfo> list;
        o.transports = p.netapi.netWkstaTransportEnum("\\\\" + server.address, list);
        // Drops the connection even when some calls failed, forcing it closed.
        p.wnet.wnetCancelConnection2("\\\\" + server.address, 0, true);
    });
    client.join();
    ASSERT_TRUE(o.error.empty()) << o.error;
    ASSERT_EQ(o.connected, 0u);
    ASSERT_EQ(o.tod, 0u);
    const auto now = system_clock::to_time_t(system_clock::now());
    // The server clock must agree with the local clock to within 60 seconds.
    EXPECT_LE(std::llabs(static_cast<long long>(o.info.elapsedt) - static_cast<long long>(now)), 60);
    EXPECT_GE(o.info.year, 2024u);
    ASSERT_EQ(o.opened, kStatusSuccess);
    EXPECT_EQ(o.queried, kStatusSuccess);
    EXPECT_EQ(o.closed, kStatusSuccess);
    EXPECT_EQ(::strcasecmp(o.domain.name.c_str(), lab().workgroup().c_str()), 0) << o.domain.name;
    EXPECT_FALSE(o.domain.sid.has_value());  // a workgroup member has no domain SID
    ASSERT_EQ(o.byName, 0u);
    EXPECT_EQ(o.account.use, SidNameUse::User);
    EXPECT_EQ(::strcasecmp(o.account.name.c_str(), lab().adminUser().c_str()), 0) << o.account.name;
    ASSERT_EQ(o.bySid, 0u);
    EXPECT_EQ(o.again.sid, o.account.sid);
    EXPECT_EQ(::strcasecmp(o.again.name.c_str(), lab().adminUser().c_str()), 0) << o.again.name;
    EXPECT_EQ(o.unknown, kErrorNoneMapped);
    ASSERT_EQ(o.groups, 0u) << TakeLastOsErrorDetail();
    EXPECT_FALSE(o.global.names.empty());
    EXPECT_EQ(o.global.totalEntries, o.global.names.size());
    // With a 1-byte limit, no name fits: the result is more-data with an empty list, and the total
    // still counts every group.
    EXPECT_EQ(o.firstOnly, kErrorMoreData);
    EXPECT_TRUE(o.first.names.empty());
    EXPECT_EQ(o.first.totalEntries, o.global.totalEntries);
    ASSERT_EQ(o.localGroups, 0u);
    // Samba's test servers list no alias membership for the account; whatever comes is a name.
    EXPECT_EQ(o.local.totalEntries, o.local.names.size());
    for (const auto& name : o.local.names) EXPECT_FALSE(name.empty());
    // An unknown user returns the NET error code, not an empty list.
    EXPECT_EQ(o.noUser, kNerrUserNotFound);
    // Samba does not serve the transport list: a failure, never an empty success.
    EXPECT_NE(o.transports, 0u);
}

}  // namespace
}  // namespace qs::platform::live
