// The remote administration library against small lab networks: each computer is built in
// the test with the lab's own folder format.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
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

// The per-user shell folders key, used both to build profile contents and to read them back.
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Winlogon and the system variables of a computer whose last user was `user` of CORP.
std::string standardRegistry(const std::string& user) {
    // The SOFTWARE\Test key holds an empty string and a dword 7, which the type-checked read test
    // uses.
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
           "\"DefaultUserName\"=\"" +
           user +
           "\"\n\"DefaultDomainName\"=\"CORP\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\n"
           "\"windir\"=\"%SystemRoot%\"\n\"ComSpec\"=\"%SystemRoot%\\\\system32\\\\cmd.exe\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\n\"Empty\"=\"\"\n\"Number\"=dword:00000007\n";
}

class LabTest : public ::testing::Test {
protected:
    // PC01's profile stores a Desktop shell folder for jdoe, which the hive and shell-folder reads
    // expect.
    LabTest() {
        lab.computer("ADMIN01").reg(standardRegistry("admin"));
        auto& pc = lab.computer("PC01");
        pc.reg(standardRegistry("jdoe"));
        pc.profile(LabFixture::corpSid(1106), "jdoe",
                   "[HKEY_CURRENT_USER\\" + std::string(kShellFolders) +
                       "]\r\n\"Desktop\"=\"C:\\\\Documents and Settings\\\\jdoe\\\\Desktop\"\r\n");
    }

    // The platform is installed only after a test has configured its computers and faults. The
    // last error is cleared so that LastErrorText checks see only this test's errors.
    void open() {
        scope_.emplace(lab.platform());
        ClearLastError();
    }

    LabFixture lab;
    std::optional<platform::ScopedPlatform> scope_;
};

// "", "admin01" and "\\Admin01" are all taken as the local name, ignoring case and the UNC prefix.
// None of them connects remotely, so the refused registry fault never applies and the root stays
// HKEY_LOCAL_MACHINE.
TEST_F(LabTest, TheLocalNameNeverConnectsRemotely) {
    lab.computer("ADMIN01").faults()["registry"] = "refused";
    open();
    for (const char* name : {"", "admin01", "\\\\Admin01"}) {
        ZynRegistry reg(platform::kKeyRead);
        reg.SetRootKey(platform::kHkeyLocalMachine);
        EXPECT_TRUE(reg.ConnectTo(name)) << name;
        EXPECT_EQ(reg.RootKey(), platform::kHkeyLocalMachine);
    }
    EXPECT_TRUE(CanConnectRegistry("PC01"));
}

// ReadStringEX accepts an empty string and overwrites the preset "x". For a dword it fails and
// records the allowed types along with the key path and value name.
TEST_F(LabTest, TypeCheckedReadsOfLabValues) {
    open();
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    ASSERT_TRUE(reg.ConnectTo("PC01"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Test"));
    std::string text = "x";
    EXPECT_TRUE(reg.ReadStringEX("Empty", text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(reg.ReadStringEX("Number", text));
    EXPECT_EQ(
        LastErrorText(),
        "ReadStringEX Error: The data must be [rdString, rdExpandString] in \"SOFTWARE\\Test\\Number\"");
}

// Version 6.0 maps to osVista, while 6.2 maps to no known kind.
TEST_F(LabTest, OsKindsAndTheRemoteRegistryService) {
    lab.computer("NT4").version("4.0", "1381").json()["services"][0]["state"] = "stopped";
    lab.computer("VISTA").version("6.0", "6002");
    lab.computer("WIN8").version("6.2", "9200");
    lab.computer("PC01").json()["services"][0]["state"] = "stopped";
    open();
    OsKind kind = osUnknown;
    ASSERT_TRUE(GetRemoteOsKind("VISTA", kind));
    EXPECT_EQ(kind, osVista);
    ASSERT_TRUE(GetRemoteOsKind("WIN8", kind));
    EXPECT_EQ(kind, osUnknown);
    // NT4's service is marked stopped, yet it counts as running because no service query is made
    // on NT 4.
    EXPECT_TRUE(IsRemoteRegistryRunning("NT4"));  // no service query on NT 4
    EXPECT_FALSE(IsRemoteRegistryRunning("PC01"));
    EXPECT_TRUE(StartServiceOnMachine("PC01", "RemoteRegistry"));
    EXPECT_TRUE(IsRemoteRegistryRunning("PC01"));
    // Starting a service the computer does not have still reports true.
    EXPECT_TRUE(StartServiceOnMachine("PC01", "NoSuchService"));
}

// A refused service manager makes the query return false, and the recorded text is the system
// message for access denied.
TEST_F(LabTest, RefusedServiceManagerAnswersFalseWithTheReason) {
    lab.computer("PC02").faults()["serviceManager"] = "refused";
    open();
    EXPECT_FALSE(IsServiceRunning("PC02", "RemoteRegistry"));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorAccessDenied));
}

// PC02 has a user logged on and counts as interactive. PC01 does not, but still reports its last
// user's SID from its registry.
TEST_F(LabTest, LoggedOnUserIsInteractiveButAHiveWeLoadIsNot) {
    lab.computer("PC02")
        .reg(standardRegistry("jdoe"))
        .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106),
                  "[HKEY_CURRENT_USER\\" + std::string(kShellFolders) +
                      "]\r\n\"Desktop\"=\"C:\\\\Documents and Settings\\\\jdoe\\\\Desktop\"\r\n");
    open();
    std::string user, domain, sid;
    EXPECT_TRUE(IsInteractiveLogon("PC02", user, domain, sid));
    EXPECT_EQ(sid, LabFixture::corpSid(1106));

    EXPECT_FALSE(IsInteractiveLogon("PC01", user, domain, sid));
    EXPECT_EQ(sid, LabFixture::corpSid(1106));
    std::string hive;
    ASSERT_TRUE(GetUserHiveFile("PC01", sid, hive));
    EXPECT_EQ(hive, "C:\\Documents and Settings\\jdoe\\ntuser.dat");
    ASSERT_TRUE(LoadUserHive("PC01", hive, sid));
    EXPECT_FALSE(IsInteractiveLogon("PC01", user, domain, sid));
    // A second load of the same hive fails, naming the SID.
    EXPECT_FALSE(LoadUserHive("PC01", hive, sid));
    EXPECT_EQ(LastErrorText(), "The Hive for user: " + sid + " is already loaded.");

    std::string value;
    // Not interactive: the user branch cannot be chosen, the machine's own values can.
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Desktop", "", value),
              sfNoUserSid);
    // The suffix "\Tools" is appended to the stored Desktop path.
    EXPECT_EQ(ReadShellFolderValue("PC02", platform::kHkeyUsers, kShellFolders, "Desktop", "\\Tools", value),
              sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings\\jdoe\\Desktop\\Tools");
    // kNamedFunctionRoot selects a value by function name instead of by registry key.
    EXPECT_EQ(ReadShellFolderValue("PC02", kNamedFunctionRoot, "", "ZynGetProfilesDirectory", "", value),
              sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings");
    EXPECT_TRUE(UnloadUserHive("PC01", sid));
    EXPECT_FALSE(UserHiveKeyExists("PC01", sid));
}

// Variables are looked up with their percent signs, in lower case, and their values are already
// expanded, so %SystemRoot% inside ComSpec becomes C:\WINDOWS.
TEST_F(LabTest, RemoteEnvironmentAndVariables) {
    open();
    VariableList list;
    ASSERT_TRUE(GetRemoteEnvironment("PC01", list));
    const std::string* comspec = list.Find("%comspec%");
    ASSERT_NE(comspec, nullptr);
    EXPECT_EQ(*comspec, "C:\\WINDOWS\\system32\\cmd.exe");
    // Known variables are replaced and unknown ones are left as written. The call returns false
    // because one stayed unexpanded.
    std::string text = "%WINDIR%\\%NOPE%";
    EXPECT_FALSE(ExpandVariables(text, list));
    EXPECT_EQ(text, "C:\\WINDOWS\\%NOPE%");
}

// A reported round-trip time of 0 ms comes back as 1. The UNC prefix is accepted on the host name.
TEST_F(LabTest, PingAnswersAndTimeouts) {
    lab.computer("PC02").json()["icmp"] = {{"rttMs", 0}};
    lab.computer("PC03").json()["icmp"] = {{"answers", false}};
    open();
    std::uint32_t rtt = 0;
    ASSERT_TRUE(PingHost("\\\\PC02", 200, rtt));
    EXPECT_EQ(rtt, 1u);
    EXPECT_FALSE(PingHost("PC03", 200, rtt));
    EXPECT_EQ(LastErrorText(), "Request timed out");
    // An unknown host also fails, and no error text is checked for it.
    EXPECT_FALSE(PingHost("NOWHERE", 200, rtt));
}

TEST_F(LabTest, DomainFactsAndGroups) {
    lab.computer("DC01");
    open();
    EXPECT_TRUE(IsDomainMember("PC01"));
    std::string dc;
    ASSERT_TRUE(GetDcName("", dc));
    // The domain controller's name comes back in a form that still needs ExcludeUncPrefix to give
    // the bare DC01.
    EXPECT_EQ(ExcludeUncPrefix(dc), "DC01");
    std::vector<std::string> groups;
    ASSERT_TRUE(GetUserGroups(dc, "admin", groups));
    EXPECT_NE(std::find(groups.begin(), groups.end(), "Domain Admins"), groups.end());
    EXPECT_TRUE(HasAdministratorRights("PC01")) << LastErrorText();
}

// Own access is tried first: PC01 allows it, so the credential is ignored and used stays false.
TEST_F(LabTest, OwnAccessFirstThenTheAlternateCredential) {
    lab.computer("PC02").json()["access"] = {{"registry", {"PC02\\Administrator"}}};
    lab.computer("PC02").json()["credentials"] = {{{"user", "PC02\\Administrator"}, {"password", "s3cret"}}};
    open();
    HKey root = 0;
    bool used = true;
    ASSERT_TRUE(
        ConnectWithCredential("PC01", root, true, false, SecretText("ignored"), "CORP\\nobody", used));
    EXPECT_FALSE(used);
    CloseRegistryRoot(root);

    // PC02 allows only its Administrator, so the wrong password fails and the recorded error must
    // not contain it.
    EXPECT_FALSE(
        ConnectWithCredential("PC02", root, true, false, SecretText("wrong"), "PC02\\Administrator", used));
    EXPECT_EQ(LastErrorText().find("wrong"), std::string::npos);
    ASSERT_TRUE(
        ConnectWithCredential("PC02", root, true, false, SecretText("s3cret"), "PC02\\Administrator", used))
        << LastErrorText();
    EXPECT_TRUE(used);
    CloseRegistryRoot(root);
    CancelConnection("PC02", true);
}

}  // namespace
}  // namespace qs::zyn

namespace qs::zyn {
namespace {

// The clock is fixed at 2024-03-01 12:00 UTC. PC01 reports no time zone, and PC02 reports +120
// minutes.
TEST(LabNetApi, TimeZonesTransportsAndGroupBatches) {
    LabFixture lab;
    lab.computer("PC01").json()["clock"] = {{"utcOffsetMinutes", nullptr}};
    lab.computer("PC02").json()["clock"] = {{"utcOffsetMinutes", 120}};
    lab.computer("PC02").json()["transports"] = {
        {{"name", "\\Device\\NetBT_Tcpip_{A1}"}, {"address", "000C293A115F"}, {"qos", 65535}}};
    lab.computer("DC01").json()["groupBatch"] = 1;
    auto options = LabFixture::zeroLatency();
    options.clock = [] {
        return std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{12};
    };
    platform::ScopedPlatform scope(lab.open(options).platform());

    double time = 0;
    ASSERT_TRUE(GetRemoteTime("PC01", time));
    EXPECT_NEAR(time, 45352.5, 1e-6);  // 2024-03-01 12:00, no zone known: as reported
    ASSERT_TRUE(GetRemoteTime("PC02", time));
    // +120 minutes is 2 / 24 of a day added to the day-based value.
    EXPECT_NEAR(time, 45352.5 + 2.0 / 24, 1e-6);

    std::string mac;
    // PC02's only transport entry yields no MAC address.
    EXPECT_FALSE(GetMacAddress("PC02", true, mac));
    EXPECT_EQ(LastErrorText(), "MAC Address entry not found ");
    ASSERT_TRUE(GetMacAddress("PC01", true, mac));
    // 17 characters is six two-digit hex groups with five separators.
    EXPECT_EQ(mac.size(), 17u);

    // One entry per call and no resume handle: the second call brings nothing new and ends it.
    std::vector<std::string> groups;
    ASSERT_TRUE(GetUserGroups("DC01", "admin", groups));
    EXPECT_EQ(groups.size(), 1u);
}

}  // namespace
}  // namespace qs::zyn

namespace qs::zyn {
namespace {

// ProbeWriteAccess must remove its probe key again once the write has succeeded.
TEST(LabSecurity, WriteProbeAndProfileAccounts) {
    LabFixture lab;
    lab.computer("PC01").loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    platform::ScopedPlatform scope(lab.platform());

    ZynRegistry reg(platform::kKeyRead | platform::kKeyWrite);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    ASSERT_TRUE(reg.ConnectTo("PC01"));
    HKey root = 0;
    ASSERT_TRUE(ProbeWriteAccess(reg, root)) << LastErrorText();
    EXPECT_FALSE(reg.KeyExists(std::string("\\") + kProbeKey));

    std::vector<std::string> names;
    ASSERT_TRUE(GetProfileUserNames("PC01", names, true, ""));
    EXPECT_EQ(names, std::vector<std::string>{"CORP\\jdoe"});
    names.clear();
    // With false and a list naming JDOE in another case, nothing comes back.
    ASSERT_TRUE(GetProfileUserNames("PC01", names, false, "Administrator,JDOE"));
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace qs::zyn
