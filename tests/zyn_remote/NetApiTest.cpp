// The network API layer over a small lab network, and the texts of its codes.

#include <gtest/gtest.h>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"

namespace qs::zyn {
namespace {

using platform::host::SecretText;
using test::LabFixture;

// Runs the network API layer against a scripted lab network. The fixture registers PC01, and each
// test adds computers, accounts and JSON settings before calling open(). open() builds the
// platform from the lab and keeps it in scope_ for the rest of the test. The lab script records
// every call with its machine, subject and detail, and can be told to answer a named call with an
// error code, which is how tests reach failure paths. Tests check return values and the recorded
// error, then count or inspect recorded calls to see what reached the network.
class NetApiTest : public ::testing::Test {
protected:
    NetApiTest() { lab.computer("PC01"); }
    // The reset runs even when an assertion ends the test early, so no name override leaks into
    // the next test.
    ~NetApiTest() override { ResetLocalComputerName(); }

    void open(platform::lab::LabOptions options = LabFixture::zeroLatency()) {
        // The local name is reset and the error cleared after the platform is built, so each test
        // starts with no override and no earlier error.
        scope_.emplace(lab.open(std::move(options)).platform());
        ResetLocalComputerName();
        ClearLastError();
    }

    LabFixture lab;
    std::optional<platform::ScopedPlatform> scope_;
};

TEST_F(NetApiTest, DomainMembershipKinds) {
    lab.computer("CORP");  // a member of CORP that bears the domain's name
    lab.computer("PC02").workgroup("pc02");
    lab.computer("PC03").workgroup("WORKGROUP");
    open();
    DomainMembership kind = dmWorkgroup;
    std::string name;

    ASSERT_TRUE(GetDomainMembership("\\\\CORP", kind, name));
    // CORP shares its name with the domain yet still reads as dmDomain. PC02's workgroup "pc02"
    // matches its own name in another case and reads as dmOwnName.
    EXPECT_EQ(kind, dmDomain);  // a domain SID decides, whatever the name
    EXPECT_TRUE(IsDomainMember("PC01"));

    ASSERT_TRUE(GetDomainMembership("PC02", kind, name));
    EXPECT_EQ(kind, dmOwnName);

    ASSERT_TRUE(GetDomainMembership("PC03", kind, name));
    EXPECT_EQ(kind, dmWorkgroup);
    EXPECT_EQ(name, "WORKGROUP");
    EXPECT_FALSE(IsDomainMember("PC03"));

    // Denying LsaOpenPolicy makes the call fail with that code. A count of zero open policies
    // shows the failure path leaves no handle open.
    lab.script().answer("LsaOpenPolicy", "PC01", platform::kErrorAccessDenied);
    EXPECT_FALSE(GetDomainMembership("PC01", kind, name));
    EXPECT_EQ(LastErrorCode(), platform::kErrorAccessDenied);
    EXPECT_EQ(lab.network().openHandles().lsaPolicies, 0u);
}

TEST_F(NetApiTest, GroupEnumerationRepeatsUntilNothingNewArrives) {
    lab.account("Staff", 1300, {}, "group");
    lab.account("Sales", 1301, {}, "group");
    lab.account("Printers", 1302, {}, "group");
    lab.account("asmith", 1107, {"Domain Users", "Staff", "Sales", "Printers"});
    lab.labJson()["domains"][0]["controllers"] = nlohmann::json::array({"DC01", "DC02"});
    lab.computer("DC02");
    // Every call answers the first two again, like a call without resume handle.
    lab.computer("DC01").json()["groupBatch"] = 2;
    open();
    std::vector<std::string> groups{"Administrators"};  // entries the caller already had
    ASSERT_TRUE(GetUserGroups("DC01", "asmith", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"Administrators", "Domain Users", "Staff"}));
    EXPECT_EQ(lab.script().count("NetUserGetGroups"), 2u);

    groups = {"Administrators", "Backup Operators", "Power Users", "Users"};
    ASSERT_TRUE(GetUserGroups("DC02", "asmith", groups));
    // DC02 answers all four groups, so the list grows from four entries to eight.
    EXPECT_EQ(groups.size(), 8u);  // earlier entries do not count towards this account's total

    EXPECT_FALSE(GetUserLocalGroups("PC01", "nobody", groups));
    // The unknown account gets the text for code 2221, without its period.
    EXPECT_EQ(LastErrorText(), "The user name could not be found");
}

TEST_F(NetApiTest, RemoteTimeFollowsTheTimeZoneField) {
    lab.computer("PC01").json()["clock"] = {{"utcOffsetMinutes", nullptr}};
    lab.computer("PC02").json()["clock"] = {{"utcOffsetMinutes", 60}};  // one hour east of UTC
    auto options = LabFixture::zeroLatency();
    options.clock = [] {
        using namespace std::chrono;
        return sys_days{year{2024} / 3 / 1} + hours{12} + minutes{30} + milliseconds{500};
    };
    open(options);
    // The value is a day count plus the fraction of the day. 12:30:00.5 is 45000.5 seconds, and
    // 45000.5 / 86400 is about 0.52084. A null offset adds nothing.
    const double base = 45352.0 + (12 * 3600 + 30 * 60 + 0.5) / 86400.0;  // 2024-03-01 12:30:00.50
    double value = 0;
    ASSERT_TRUE(GetRemoteTime("PC01", value));
    EXPECT_NEAR(value, base, 1e-9);
    ASSERT_TRUE(GetRemoteTime("PC02", value));
    // An offset of 60 minutes adds 60 / 1440, about 0.04167 of a day.
    EXPECT_NEAR(value, base + 60.0 / 1440.0, 1e-9);
    lab.script().answer("NetRemoteTOD", "PC01", platform::kErrorAccessDenied);
    EXPECT_FALSE(GetRemoteTime("PC01", value));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorAccessDenied));
}

TEST_F(NetApiTest, MacAddressNeedsTwoTransportsAndAPrimaryOne) {
    lab.computer("PC01").json()["transports"] = {
        {{"name", "\\Device\\NetBT_Tcpip_{A1}"}, {"address", "000C293A115F"}, {"qos", 0xFFFF}}};
    lab.computer("PC02").json()["transports"] = {
        {{"name", "\\Device\\NetbiosSmb"}, {"address", "000000000000"}},
        {{"name", "\\Device\\NetBT_Tcpip_{A1}"}, {"address", "000C293A115F"}, {"qos", 0xFFFF}},
        {{"name", "\\Device\\NetBT_Tcpip_{B2}"}, {"address", "000C29000002"}, {"qos", 0xFFFF}}};
    open();
    std::string mac;
    // A single transport yields no address, even though it has the same name and qos as PC02's
    // primary one.
    EXPECT_FALSE(GetMacAddress("PC01", true, mac));
    EXPECT_EQ(LastErrorText(), "MAC Address entry not found ");

    std::vector<TransportRec> records;
    ASSERT_EQ(EnumTransports("PC02", records), 3u);
    // The short name is the braced part of the device name, so NetbiosSmb gets an empty one. Of
    // the two transports with the same qos, only the first is primary.
    EXPECT_EQ(records[0].ShortName, "");
    EXPECT_EQ(records[1].ShortName, "{A1}");
    EXPECT_TRUE(records[1].Primary);
    EXPECT_FALSE(records[2].Primary);
    // With true, the twelve hex digits are split into dashed pairs. With false, they come back as
    // stored.
    ASSERT_TRUE(GetMacAddress("PC02", true, mac));
    EXPECT_EQ(mac, "00-0C-29-3A-11-5F");
    ASSERT_TRUE(GetMacAddress("PC02", false, mac));
    EXPECT_EQ(mac, "000C293A115F");
}

TEST_F(NetApiTest, PasswordMarkersReachTheConnectionAsNullOrEmpty) {
    lab.computer("PC01").json()["credentials"] = {{{"user", "PC01\\Administrator"}, {"password", ""}}};
    open();
    // The recorded details show the one-byte secret '\x03' reaching the connection as an empty
    // password and '\x02' as the default password. Only the empty one matches the lab's stored
    // credential, which is empty.
    EXPECT_TRUE(AddConnection("PC01", "PC01\\Administrator", SecretText(std::string(1, '\x03')), 0));
    EXPECT_FALSE(AddConnection("PC01", "PC01\\Administrator", SecretText(std::string(1, '\x02')), 0));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorLogonFailure));
    // The connection made by the first add is cancelled before the third add.
    ASSERT_TRUE(CancelConnection("PC01", true));
    EXPECT_TRUE(AddConnection("PC01", "", SecretText(), 0));
    const auto added = lab.script().calls("WNetAddConnection2");
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].detail, "empty password");
    EXPECT_EQ(added[1].detail, "default password");
    // The machine is recorded in UNC form although the call gave the bare name.
    EXPECT_EQ(added.back().machine, "\\\\PC01");
    EXPECT_EQ(added.back().subject, "");  // no user name: the caller's own account
}

TEST_F(NetApiTest, ConnectionFailuresNeverShowThePassword) {
    open();
    std::string text;
    // On failure the returned text is the logon-failure message. Neither the recorded error nor
    // any recorded call field may contain the password.
    EXPECT_FALSE(ConnectMachine("PC01", "CORP\\admin", SecretText("S3cret!"), 0, text));
    EXPECT_EQ(text, SystemMessageText(platform::kErrorLogonFailure));
    EXPECT_EQ(LastErrorText().find("S3cret!"), std::string::npos);
    EXPECT_TRUE(ConnectMachine("PC01", "", SecretText(), 0, text));
    EXPECT_EQ(text, SystemMessageText(0));
    EXPECT_TRUE(CancelConnection("PC01", true));
    // A second cancel of the same machine fails with the not-connected code.
    EXPECT_FALSE(CancelConnection("PC01", true));
    EXPECT_EQ(LastErrorCode(), platform::kErrorNotConnected);
    // A name with a share part is refused by the machine-name guard, as in the guard table.
    EXPECT_FALSE(AddConnection("PC01\\ADMIN$", "", SecretText(), 0));
    // The refused name never reached the network.
    EXPECT_EQ(lab.script().count("WNetAddConnection2") + lab.script().count("WNetCancelConnection2"), 4u);
    for (const auto& call : lab.script().calls()) {
        EXPECT_EQ((call.machine + call.subject + call.detail).find("S3cret!"), std::string::npos)
            << call.call;
    }
}

TEST_F(NetApiTest, AMissingNetworkManagementCallReadsAsAnUnloadableLibrary) {
    open();
    // Every machine answers both calls with kErrorNotSupported, and both calls turn that into the
    // library-load message. The error is cleared in between, so the second call must record it
    // again.
    for (const char* call : {"NetRemoteTOD", "NetGetDCName"})
        lab.script().answer(call, platform::lab::LabScript::kAny, platform::kErrorNotSupported);
    double value = 0;
    EXPECT_FALSE(GetRemoteTime("PC01", value));
    EXPECT_EQ(LastErrorText(), "Cannot load library \"netapi32.dll\" or linked libraries");
    std::string dc;
    ClearLastError();
    EXPECT_FALSE(GetDcName("", dc));
    EXPECT_EQ(LastErrorText(), "Cannot load library \"netapi32.dll\" or linked libraries");
}

TEST_F(NetApiTest, DomainControllerAndProviderNames) {
    open();
    std::string dc;
    // An empty domain gives DC01 in UNC form. An unknown domain fails with kNerrDcNotFound.
    ASSERT_TRUE(GetDcName("", dc));
    EXPECT_EQ(dc, "\\\\DC01");
    EXPECT_FALSE(GetDcName("NOSUCH", dc));
    EXPECT_EQ(LastErrorCode(), platform::kNerrDcNotFound);
    EXPECT_EQ(GetLanmanProviderName(), "Microsoft Windows Network");
    std::string name;
    ASSERT_TRUE(GetLocalComputerName(name));
    // ADMIN01 is the lab platform's own name, since open() reset any override.
    EXPECT_EQ(name, "ADMIN01");
}

// Plain TEST without the fixture, so these message texts are checked with no lab platform
// installed.
TEST(NetApiErrorTexts, NetworkCodesLoseTheirClosingPeriod) {
    EXPECT_EQ(NetApiErrorText(2221), "The user name could not be found");
    EXPECT_EQ(NetApiErrorText(5), SystemMessageText(5));
    EXPECT_FALSE(NetApiErrorText(2999).empty());
}

}  // namespace
}  // namespace qs::zyn
