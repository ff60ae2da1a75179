// Account lookups, administrator checks, profile accounts and credential connections over a
// small lab network.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/Security.h"

namespace qs::zyn {
namespace {

using platform::host::SecretText;
using test::LabFixture;

// The Winlogon key whose DefaultUserName the tests change to switch the remembered last user.
constexpr const char* kWinlogon = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

// The operator's computer remembers `user` of CORP as its last user: that is who
// HasAdministratorRights asks about.
std::string lastUser(const std::string& user) {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
           "\"DefaultUserName\"=\"" +
           user + "\"\n\"DefaultDomainName\"=\"CORP\"\n";
}

class SecurityTest : public ::testing::Test {
protected:
    SecurityTest() {
        // ADMIN01, the operator's computer, remembers op of CORP as its last user. PC01 exists
        // with the lab defaults.
        lab.computer("ADMIN01").reg(lastUser("op"));
        lab.computer("PC01");
    }
    ~SecurityTest() override { ResetLocalComputerName(); }

    void open() {
        scope_.emplace(lab.platform());
        ResetLocalComputerName();
        ClearLastError();
    }

    // "SYSTEM|ACCOUNT" of each account lookup, in order.
    std::vector<std::string> lookups() {
        std::vector<std::string> out;
        for (const auto& c : lab.script().calls("LookupAccountName"))
            out.push_back(c.machine + "|" + c.subject);
        return out;
    }
    std::size_t netCalls() {
        const auto all = lab.script().calls();
        // Counts every logged call whose name starts with "Net". An rfind at position 0 tests only
        // the prefix.
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [](const auto& c) { return c.call.rfind("Net", 0) == 0; }));
    }
    // "add \\NAME USER" / "cancel \\NAME" of each connection call, in order.
    std::vector<std::string> connectionLog() {
        std::vector<std::string> out;
        for (const auto& c : lab.script().calls()) {
            if (c.call == "WNetAddConnection2")
                out.push_back("add " + c.machine + " " + (c.subject.empty() ? "<none>" : c.subject));
            else if (c.call == "WNetCancelConnection2")
                out.push_back("cancel " + c.machine);
        }
        return out;
    }
    std::size_t openKeys() { return lab.network().openHandles().registryKeys; }

    LabFixture lab;
    std::optional<platform::ScopedPlatform> scope_;
};

TEST_F(SecurityTest, LookupTriesThreeFormsAndChecksTheType) {
    // ADMIN01 holds a local kiosk account. PC01 has its own machine SID, a jdoe account with
    // relative identifier 1004 and an empty Staff group.
    lab.computer("ADMIN01").json()["localAccounts"] = {{{"name", "kiosk"}, {"rid", 1004}}};
    auto& pc = lab.computer("PC01");
    pc.json()["sid"] = "S-1-5-21-7-7-7";
    pc.json()["localAccounts"] = {{{"name", "jdoe"}, {"rid", 1004}}};
    pc.json()["localGroups"] = {{"Staff", nlohmann::json::array()}};
    open();

    // The plain name is not found; the second form asks the local computer for COMPUTER\name.
    lab.script().answer("LookupAccountName", "ADMIN01", platform::kErrorNoneMapped);
    Sid sid;
    std::string domain;
    // The first lookup gets the machine name without its backslashes. The second goes to "." with
    // COMPUTER\name, and the domain it reports is the computer's name.
    ASSERT_TRUE(LookupSidOfAccount("\\\\ADMIN01", "kiosk", kUserSidTypes, sid, domain));
    EXPECT_EQ(domain, "ADMIN01");
    EXPECT_EQ(lookups(), (std::vector<std::string>{"ADMIN01|kiosk", ".|ADMIN01\\kiosk"}));

    lab.script().clearCalls();
    // A name that none of the three forms finds fails after exactly three lookups.
    EXPECT_FALSE(LookupSidOfAccount("PC01", "Users", kUserSidTypes, sid, domain));
    EXPECT_EQ(LastErrorCode(), platform::kErrorNoneMapped);  // form c's failure is the one recorded
    EXPECT_EQ(lookups().size(), 3u);

    // Only the third form finds the name, and it names a group.
    lab.script().answer("LookupAccountName", "PC01", platform::kErrorNoneMapped);
    EXPECT_FALSE(LookupSidOfAccount("PC01", "Staff", kUserSidTypes, sid, domain));
    // A name that is found but has a SID of the wrong type is refused, with a text naming the
    // third lookup.
    EXPECT_EQ(LastErrorText(), "LookupAccountNamev3 returned the wrong type of SID");

    std::string text;
    // The account SID text is PC01's machine SID with jdoe's relative identifier appended.
    ASSERT_TRUE(GetAccountSidString("PC01", "jdoe", text));
    EXPECT_EQ(text, "S-1-5-21-7-7-7-1004");
}

TEST_F(SecurityTest, AnAccountWithRelativeIdentifier500NeedsNoGroupWalk) {
    lab.computer("ADMIN01").reg(lastUser("Administrator"));
    open();
    // LastErrorText is streamed so a failure shows why.
    EXPECT_TRUE(HasAdministratorRights("PC01")) << LastErrorText();
    EXPECT_EQ(netCalls(), 1u);  // the domain controller's name only
    EXPECT_EQ(lab.script().count("NetGetDCName"), 1u);
}

TEST_F(SecurityTest, DomainAdminsAmongTheGlobalGroupsMakesAnAdministrator) {
    // op is put in Domain Admins with relative identifier 1107, and op2 gets no named groups.
    // PC01's local Users group holds both.
    lab.account("op", 1107, {"Domain Admins"});
    lab.account("op2", 1108);
    lab.computer("PC01").json()["localGroups"] = {
        {"Users", nlohmann::json::array({"CORP\\op", "CORP\\op2"})}};
    open();
    EXPECT_TRUE(HasAdministratorRights("PC01"));
    lab.setText("ADMIN01", kWinlogon, "DefaultUserName", "op2");  // in Domain Users only
    EXPECT_FALSE(HasAdministratorRights("PC01"));
}

TEST_F(SecurityTest, NotADomainMemberMeansNoLookupAtAll) {
    lab.computer("PC01").workgroup("WORKGROUP");
    open();
    // With PC01 in a workgroup, HasAdministratorRights answers false before any account lookup.
    EXPECT_FALSE(HasAdministratorRights("PC01"));
    EXPECT_EQ(lab.script().count("LookupAccountName"), 0u);
}

TEST_F(SecurityTest, NestedGroupsThatFormACycleEndTheWalk) {
    // The walk follows the local groups a name belongs to. A local group named like the CORP
    // group it holds lets it go round: jdoe -> GroupA -> GroupB -> GroupA.
    lab.account("GroupA", 3001, {}, "group");
    lab.account("GroupB", 3002, {}, "group");
    const nlohmann::json cycle = {{"GroupA", nlohmann::json::array({"CORP\\jdoe", "CORP\\GroupB"})},
                                  {"GroupB", nlohmann::json::array({"CORP\\GroupA"})}};
    lab.computer("PC01").json()["localGroups"] = cycle;
    auto withAdmins = cycle;
    // PC02 adds an Administrators group holding CORP\GroupB, which the walk from jdoe reaches
    // through GroupA. PC01 has no such group, so the walk there ends on the cycle with false.
    withAdmins["Administrators"] = nlohmann::json::array({"PC02\\Administrator", "CORP\\GroupB"});
    lab.computer("PC02").json()["localGroups"] = withAdmins;
    open();
    EXPECT_FALSE(IsMemberOfClass("PC01", "jdoe", acAdministrators));
    EXPECT_TRUE(IsMemberOfClass("PC02", "jdoe", acAdministrators));
}

TEST_F(SecurityTest, ProfileUserNamesHonourTheExclusionList) {
    auto& pc = lab.computer("PC01");
    pc.json()["sid"] = "S-1-5-21-7-7-7";
    pc.json()["localAccounts"] = {{{"name", "guests"}, {"rid", 1005}}, {{"name", "jdoe"}, {"rid", 1006}}};
    // Each SID gets both an HKEY_USERS hive and a ProfileList entry. The SIDs ending in 500 and
    // 501 have no entry in localAccounts.
    for (const char* sid :
         {"S-1-5-21-7-7-7-500", "S-1-5-21-7-7-7-501", "S-1-5-21-7-7-7-1005", "S-1-5-21-7-7-7-1006"})
        pc.reg(std::string("[HKEY_USERS\\") + sid +
               "]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" +
               sid + "]\n");
    open();
    std::vector<std::string> users;
    // The exclusion list removes Administrator and Guest by whole name, so "guests" stays. With
    // the flag true and no exclusions, all four come back, named COMPUTER\name.
    ASSERT_TRUE(GetProfileUserNames("PC01", users, false, "Administrator,Guest"));
    EXPECT_EQ(users, (std::vector<std::string>{"guests", "jdoe"}));
    users.clear();
    ASSERT_TRUE(GetProfileUserNames("PC01", users, true, ""));
    EXPECT_EQ(users.size(), 4u);
    EXPECT_NE(std::find(users.begin(), users.end(), "PC01\\jdoe"), users.end());
}

TEST_F(SecurityTest, DescriptorAllowsTheAddedAccounts) {
    open();
    SelfRelativeSecurityDescriptorBuilder builder;
    ASSERT_TRUE(builder.AddAllowed("ADMINISTRATORS", 0xF003F));
    // A name already added is refused in any letter case, and so is a name that cannot be looked
    // up.
    EXPECT_FALSE(builder.AddAllowed("Administrators", 1));  // already in the list
    ASSERT_TRUE(builder.AddAllowed("SYSTEM", 0xF003F));
    EXPECT_FALSE(builder.AddAllowed("NoSuchAccount", 1));
    std::vector<std::uint8_t> sd;
    ASSERT_TRUE(builder.Build(sd));
    // 20-byte header, then an ACL of 2 x 16 + 16 + 12 bytes holding two allowed entries.
    ASSERT_EQ(sd.size(), 20u + 60u);
    EXPECT_EQ(sd[0], 1);
    EXPECT_EQ(sd[2] | sd[3] << 8, 0x8007);
    // Offset 16 of the self-relative header holds the DACL offset, which points just past the
    // 20-byte header.
    EXPECT_EQ(sd[16], 20);
    EXPECT_EQ(sd[20], 2);                     // ACL revision
    EXPECT_EQ(sd[22] | sd[23] << 8, 60);      // ACL size
    EXPECT_EQ(sd[24], 2);                     // ACE count
    EXPECT_EQ(sd[28], 0);                     // first ACE: allowed
    EXPECT_EQ(sd[30] | sd[31] << 8, 8 + 16);  // S-1-5-32-544 is 16 bytes
    EXPECT_EQ(sd[32] | sd[33] << 8 | sd[34] << 16, 0xF003F);
    // The SID starts after the 4-byte ACE header and the 4-byte mask, at byte 36, and spans 16
    // bytes.
    const auto sid = platform::Sid::fromBytes(std::vector<std::uint8_t>(sd.begin() + 36, sd.begin() + 52));
    ASSERT_TRUE(sid.has_value());
    EXPECT_EQ(sid->toString(), "S-1-5-32-544");
}

TEST_F(SecurityTest, TheOperatorsOwnAccessNeverTouchesTheCredentials) {
    open();
    HKey root = 0;
    int index = 7;
    const std::vector<AltCredentialsEntry> credentials{{true, "CORP\\admin", SecretText("pw")}};
    // The operator's own account reaches PC01, so the index becomes -1 and no WNet connection is
    // added or cancelled.
    ASSERT_TRUE(ConnectWithCredentials("PC01", root, credentials, false, index)) << LastErrorText();
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(connectionLog().empty());
    EXPECT_NE(root, 0u);
    CloseRegistryRoot(root);
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(SecurityTest, CredentialsAreTriedInOrderAfterCancellingTheConnection) {
    // The operator's own account may not reach the registry; the right password of a
    // credential the computer accepts may.
    auto& pc = lab.computer("PC01");
    // PC01's registry admits only PC01\Administrator, so the operator's own account fails. The lab
    // accepts CORP\admin only with the password "right".
    pc.json()["access"] = {{"registry", nlohmann::json::array({"PC01\\Administrator"})}};
    pc.json()["credentials"] = {{{"user", "CORP\\admin"}, {"password", "right"}}};
    open();
    const std::vector<AltCredentialsEntry> credentials{{true, "CORP\\admin", SecretText("wrong")},
                                                       {false, "CORP\\admin", SecretText("right")}};
    HKey root = 0;
    int index = -1;
    // The first entry's wrong password fails and the second succeeds, and the index names the
    // entry that was used. Each try cancels the connection to \\PC01 before adding one.
    ASSERT_TRUE(ConnectWithCredentials("PC01", root, credentials, false, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(connectionLog(), (std::vector<std::string>{"cancel \\\\PC01", "add \\\\PC01 CORP\\admin",
                                                         "cancel \\\\PC01", "add \\\\PC01 CORP\\admin"}));
    CloseRegistryRoot(root);

    bool used = false;
    // Cancels the connection left by the last success, so the single-credential attempt below
    // starts without one.
    CancelConnection("PC01", true);
    ASSERT_TRUE(ConnectWithCredential("PC01", root, true, false, SecretText("right"), "CORP\\admin", used));
    EXPECT_TRUE(used);
    CloseRegistryRoot(root);

    CancelConnection("PC01", true);
    // A wrong password fails, and the last error text is the system message for a logon failure.
    EXPECT_FALSE(ConnectWithCredential("PC01", root, true, false, SecretText("wrong"), "CORP\\admin", used));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorLogonFailure));
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(SecurityTest, TheWriteProbeLeavesNoKeyBehind) {
    open();
    // The probe is made only where the local platform is not NT.
    lab.script().setLocalVersion(platform::OsVersionInfo{platform::kVerPlatformWin32Windows, 4, 10, 0});
    HKey root = 0;
    // The probe creates its key on PC01 with an 80-byte security descriptor and removes it again,
    // so kProbeKey is absent afterwards.
    ASSERT_TRUE(TestRegistryAccess("PC01", false, root)) << LastErrorText();
    EXPECT_FALSE(lab.keyExists("PC01", std::string("HKLM\\") + kProbeKey));
    const auto created = lab.script().calls("RegCreateKeyEx", "PC01");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].detail, "security descriptor: 80 bytes");
    CloseRegistryRoot(root);

    lab.script().clearCalls();
    ASSERT_TRUE(TestRegistryAccess("PC01", true, root));  // skipped on anything but Vista
    EXPECT_EQ(lab.script().count("RegCreateKeyEx"), 0u);
    CloseRegistryRoot(root);
    EXPECT_EQ(openKeys(), 0u);
}

}  // namespace
}  // namespace qs::zyn
