// The network API layer over a small simulated network.

#include <gtest/gtest.h>

#include "FakeNetwork.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"

namespace qs::zyn {
namespace {

using test::FakeNetwork;

class NetApiTest : public ::testing::Test {
protected:
    NetApiTest() : scope_(net.platform())
    {
        ResetLocalComputerName();
        net.machine("PC01");
        ClearLastError();
    }

    FakeNetwork net;
    platform::ScopedPlatform scope_;
};

TEST_F(NetApiTest, DomainMembershipKinds)
{
    auto& pc = net.machine("PC01");
    DomainMembership kind = dmWorkgroup;
    std::string name;

    pc.domain = platform::PrimaryDomainInfo{"PC01", *platform::Sid::parse("S-1-5-21-1-2-3")};
    ASSERT_TRUE(GetDomainMembership("\\\\PC01", kind, name));
    EXPECT_EQ(kind, dmDomain);  // a domain SID decides, whatever the name
    EXPECT_TRUE(IsDomainMember("PC01"));

    pc.domain = platform::PrimaryDomainInfo{"pc01", std::nullopt};
    ASSERT_TRUE(GetDomainMembership("PC01", kind, name));
    EXPECT_EQ(kind, dmOwnName);

    pc.domain = platform::PrimaryDomainInfo{"WORKGROUP", std::nullopt};
    ASSERT_TRUE(GetDomainMembership("PC01", kind, name));
    EXPECT_EQ(kind, dmWorkgroup);
    EXPECT_EQ(name, "WORKGROUP");
    EXPECT_FALSE(IsDomainMember("PC01"));

    pc.lsaStatus = platform::kStatusAccessDenied;
    EXPECT_FALSE(GetDomainMembership("PC01", kind, name));
    EXPECT_EQ(LastErrorCode(), platform::kErrorAccessDenied);
}

TEST_F(NetApiTest, GroupEnumerationRepeatsUntilNothingNewArrives)
{
    auto& pc = net.machine("PC01");
    pc.globalGroups["jdoe"] = {"Domain Users", "Staff", "Sales", "Printers"};
    pc.groupBatch = 2;  // every call answers the first two again, like a call without resume handle
    std::vector<std::string> groups{"Administrators"};  // entries the caller already had
    ASSERT_TRUE(GetUserGroups("PC01", "jdoe", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"Administrators", "Domain Users", "Staff"}));
    EXPECT_EQ(net.netCalls, 2);

    pc.groupBatch = 0;
    groups = {"Administrators", "Backup Operators", "Power Users", "Users"};
    ASSERT_TRUE(GetUserGroups("PC01", "jdoe", groups));
    EXPECT_EQ(groups.size(), 8u);  // earlier entries do not count towards this account's total

    EXPECT_FALSE(GetUserLocalGroups("PC01", "nobody", groups));
    EXPECT_EQ(LastErrorText(), "The user name could not be found");
}

TEST_F(NetApiTest, RemoteTimeFollowsTheTimeZoneField)
{
    auto& tod = net.machine("PC01").tod;
    tod.year = 2024;
    tod.month = 3;
    tod.day = 1;
    tod.hours = 12;
    tod.mins = 30;
    tod.secs = 0;
    tod.hunds = 50;
    tod.timezone = -1;
    const double base = 45352.0 + (12 * 3600 + 30 * 60 + 0.5) / 86400.0;  // 2024-03-01 12:30:00.50
    double value = 0;
    ASSERT_TRUE(GetRemoteTime("PC01", value));
    EXPECT_NEAR(value, base, 1e-9);
    tod.timezone = -60;  // one hour east of UTC
    ASSERT_TRUE(GetRemoteTime("PC01", value));
    EXPECT_NEAR(value, base + 60.0 / 1440.0, 1e-9);
    net.machine("PC01").todStatus = platform::kErrorAccessDenied;
    EXPECT_FALSE(GetRemoteTime("PC01", value));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorAccessDenied));
}

TEST_F(NetApiTest, MacAddressNeedsTwoTransportsAndAPrimaryOne)
{
    auto& pc = net.machine("PC01");
    pc.transports = {{0xFFFF, 0, "\\Device\\NetBT_Tcpip_{A1}", "000C293A115F", false}};
    std::string mac;
    EXPECT_FALSE(GetMacAddress("PC01", true, mac));
    EXPECT_EQ(LastErrorText(), "MAC Address entry not found ");

    pc.transports = {{0, 0, "\\Device\\NetbiosSmb", "000000000000", false},
                     {0xFFFF, 0, "\\Device\\NetBT_Tcpip_{A1}", "000C293A115F", false},
                     {0xFFFF, 0, "\\Device\\NetBT_Tcpip_{B2}", "000C29000002", false}};
    std::vector<TransportRec> records;
    ASSERT_EQ(EnumTransports("PC01", records), 3u);
    EXPECT_EQ(records[0].ShortName, "");
    EXPECT_EQ(records[1].ShortName, "{A1}");
    EXPECT_TRUE(records[1].Primary);
    EXPECT_FALSE(records[2].Primary);
    ASSERT_TRUE(GetMacAddress("PC01", true, mac));
    EXPECT_EQ(mac, "00-0C-29-3A-11-5F");
    ASSERT_TRUE(GetMacAddress("PC01", false, mac));
    EXPECT_EQ(mac, "000C293A115F");
}

TEST_F(NetApiTest, PasswordMarkersReachTheConnectionAsNullOrEmpty)
{
    net.machine("PC01").credentials["corp\\admin"] = "";
    EXPECT_TRUE(AddConnection("PC01", "CORP\\admin", std::string(1, '\x03'), 0));
    EXPECT_FALSE(AddConnection("PC01", "CORP\\admin", std::string(1, '\x02'), 0));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorLogonFailure));
    EXPECT_TRUE(AddConnection("PC01", "", "", 0));
    ASSERT_EQ(net.passwordsSeen.size(), 3u);
    EXPECT_EQ(net.passwordsSeen[0], std::optional<std::string>(""));
    EXPECT_EQ(net.passwordsSeen[1], std::nullopt);
    EXPECT_EQ(net.connectionLog.back(), "add \\\\PC01 <none>");
}

TEST_F(NetApiTest, ConnectionFailuresNeverShowThePassword)
{
    std::string text;
    EXPECT_FALSE(ConnectMachine("PC01", "CORP\\admin", "S3cret!", 0, text));
    EXPECT_EQ(text, SystemMessageText(platform::kErrorLogonFailure));
    EXPECT_EQ(LastErrorText().find("S3cret!"), std::string::npos);
    EXPECT_TRUE(ConnectMachine("PC01", "", "", 0, text));
    EXPECT_EQ(text, SystemMessageText(0));
    EXPECT_TRUE(CancelConnection("PC01", true));
    EXPECT_FALSE(CancelConnection("PC01", true));
    EXPECT_EQ(LastErrorCode(), platform::kErrorNotConnected);
    EXPECT_FALSE(AddConnection("PC01\\ADMIN$", "", "", 0));
    EXPECT_EQ(net.connectionLog.size(), 4u);  // the refused name never reached the network
}

TEST_F(NetApiTest, AMissingNetworkManagementCallReadsAsAnUnloadableLibrary)
{
    net.unsupportedNetStatus = platform::kErrorNotSupported;
    double value = 0;
    EXPECT_FALSE(GetRemoteTime("PC01", value));
    EXPECT_EQ(LastErrorText(), "Cannot load library \"netapi32.dll\" or linked libraries");
    std::string dc;
    ClearLastError();
    EXPECT_FALSE(GetDcName("", dc));
    EXPECT_EQ(LastErrorText(), "Cannot load library \"netapi32.dll\" or linked libraries");
}

TEST_F(NetApiTest, DomainControllerAndProviderNames)
{
    std::string dc;
    ASSERT_TRUE(GetDcName("", dc));
    EXPECT_EQ(dc, "\\\\DC01");
    net.dcStatus = platform::kNerrDcNotFound;
    EXPECT_FALSE(GetDcName("CORP", dc));
    EXPECT_EQ(LastErrorCode(), platform::kNerrDcNotFound);
    EXPECT_EQ(GetLanmanProviderName(), "Microsoft Windows Network");
    std::string name;
    ASSERT_TRUE(GetLocalComputerName(name));
    EXPECT_EQ(name, "OPERATOR");
}

}  // namespace
}  // namespace qs::zyn
