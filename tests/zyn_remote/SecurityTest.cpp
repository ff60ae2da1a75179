// Account lookups, administrator checks, profile accounts and credential connections over a
// small simulated network.

#include <gtest/gtest.h>

#include "FakeNetwork.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/Security.h"

namespace qs::zyn {
namespace {

using platform::SidNameUse;
using test::FakeNetwork;

constexpr const char* kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWinlogon = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";

class SecurityTest : public ::testing::Test {
protected:
    SecurityTest() : scope_(net.platform())
    {
        ResetLocalComputerName();
        auto& op = net.machine("OPERATOR");
        op.setText(kCurrentVersion, "CurrentVersion", "5.1");
        op.setText(kWinlogon, "DefaultUserName", "op");
        op.setText(kWinlogon, "DefaultDomainName", "CORP");
        auto& pc = net.machine("PC01");
        pc.setText(kCurrentVersion, "CurrentVersion", "5.1");
        pc.domain = platform::PrimaryDomainInfo{"CORP", *platform::Sid::parse("S-1-5-21-1-2-3")};
        net.addAccount("*", "Administrators", "S-1-5-32-544", SidNameUse::Alias, "BUILTIN");
        net.addAccount("*", "SYSTEM", "S-1-5-18", SidNameUse::WellKnownGroup, "NT AUTHORITY");
        net.addAccount("*", "Domain Admins", "S-1-5-21-1-2-3-512", SidNameUse::Group, "CORP");
        net.addAccount("*", "Users", "S-1-5-32-545", SidNameUse::Alias, "BUILTIN");
        ClearLastError();
    }

    FakeNetwork net;
    platform::ScopedPlatform scope_;
};

TEST_F(SecurityTest, LookupTriesThreeFormsAndChecksTheType)
{
    net.addAccount(".", "PC01\\jdoe", "S-1-5-21-7-7-7-1004", SidNameUse::User, "PC01");
    Sid sid;
    std::string domain;
    ASSERT_TRUE(LookupSidOfAccount("\\\\PC01", "jdoe", kUserSidTypes, sid, domain));
    EXPECT_EQ(domain, "PC01");
    EXPECT_EQ(net.lookups, (std::vector<std::string>{"PC01|jdoe", ".|PC01\\jdoe"}));

    net.lookups.clear();
    EXPECT_FALSE(LookupSidOfAccount("PC01", "Users", kUserSidTypes, sid, domain));
    EXPECT_EQ(LastErrorCode(), platform::kErrorNoneMapped);  // form c's failure is the one recorded
    EXPECT_EQ(net.lookups.size(), 3u);

    net.addAccount("PC01", "PC01\\Users", "S-1-5-32-545", SidNameUse::Alias, "BUILTIN");
    net.accounts.erase("*|users");
    EXPECT_FALSE(LookupSidOfAccount("PC01", "Users", kUserSidTypes, sid, domain));
    EXPECT_EQ(LastErrorText(), "LookupAccountNamev3 returned the wrong type of SID");

    std::string text;
    net.addAccount("PC01", "jdoe", "S-1-5-21-7-7-7-1004", SidNameUse::User, "PC01");
    ASSERT_TRUE(GetAccountSidString("PC01", "jdoe", text));
    EXPECT_EQ(text, "S-1-5-21-7-7-7-1004");
}

TEST_F(SecurityTest, AnAccountWithRelativeIdentifier500NeedsNoGroupWalk)
{
    net.addAccount("DC01", "op", "S-1-5-21-1-2-3-500", SidNameUse::User, "CORP");
    EXPECT_TRUE(HasAdministratorRights("PC01"));
    EXPECT_EQ(net.netCalls, 1);  // the domain controller's name only
}

TEST_F(SecurityTest, DomainAdminsAmongTheGlobalGroupsMakesAnAdministrator)
{
    net.addAccount("DC01", "op", "S-1-5-21-1-2-3-1107", SidNameUse::User, "CORP");
    auto& pc = net.machine("PC01");
    pc.localGroups["corp\\op"] = {"Users"};
    pc.globalGroups["corp\\op"] = {"Domain Admins"};
    EXPECT_TRUE(HasAdministratorRights("PC01"));
    pc.globalGroups["corp\\op"] = {"Domain Users"};
    EXPECT_FALSE(HasAdministratorRights("PC01"));
}

TEST_F(SecurityTest, NotADomainMemberMeansNoLookupAtAll)
{
    net.machine("PC01").domain = platform::PrimaryDomainInfo{"WORKGROUP", std::nullopt};
    EXPECT_FALSE(HasAdministratorRights("PC01"));
    EXPECT_TRUE(net.lookups.empty());
}

TEST_F(SecurityTest, NestedGroupsThatFormACycleEndTheWalk)
{
    net.addAccount("*", "GroupA", "S-1-5-21-1-2-3-3001", SidNameUse::Group, "CORP");
    net.addAccount("*", "GroupB", "S-1-5-21-1-2-3-3002", SidNameUse::Group, "CORP");
    auto& pc = net.machine("PC01");
    pc.globalGroups["jdoe"] = {"GroupA"};
    pc.globalGroups["groupa"] = {"GroupB"};
    pc.globalGroups["groupb"] = {"GroupA"};
    EXPECT_FALSE(IsMemberOfClass("PC01", "jdoe", acAdministrators));
    pc.globalGroups["groupb"] = {"GroupA", "Domain Admins"};
    EXPECT_TRUE(IsMemberOfClass("PC01", "jdoe", acAdministrators));
}

TEST_F(SecurityTest, ProfileUserNamesHonourTheExclusionList)
{
    auto& pc = net.machine("PC01");
    const char* sids[] = {"S-1-5-21-7-7-7-500", "S-1-5-21-7-7-7-501", "S-1-5-21-7-7-7-1005", "S-1-5-21-7-7-7-1006"};
    const char* names[] = {"Administrator", "guest", "guests", "jdoe"};
    for (int i = 0; i < 4; ++i) {
        pc.addKey(std::string("HKU\\") + sids[i]);
        pc.addKey(std::string("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + sids[i]);
        net.addAccount("PC01", std::string("PC01\\") + names[i], sids[i], SidNameUse::User, "PC01");
    }
    std::vector<std::string> users;
    ASSERT_TRUE(GetProfileUserNames("PC01", users, false, "Administrator,Guest"));
    EXPECT_EQ(users, (std::vector<std::string>{"guests", "jdoe"}));
    users.clear();
    ASSERT_TRUE(GetProfileUserNames("PC01", users, true, ""));
    EXPECT_EQ(users.size(), 4u);
    EXPECT_NE(std::find(users.begin(), users.end(), "PC01\\jdoe"), users.end());
}

TEST_F(SecurityTest, DescriptorAllowsTheAddedAccounts)
{
    SelfRelativeSecurityDescriptorBuilder builder;
    ASSERT_TRUE(builder.AddAllowed("ADMINISTRATORS", 0xF003F));
    EXPECT_FALSE(builder.AddAllowed("Administrators", 1));  // already in the list
    ASSERT_TRUE(builder.AddAllowed("SYSTEM", 0xF003F));
    EXPECT_FALSE(builder.AddAllowed("NoSuchAccount", 1));
    std::vector<std::uint8_t> sd;
    ASSERT_TRUE(builder.Build(sd));
    // 20-byte header, then an ACL of 2 x 16 + 16 + 12 bytes holding two allowed entries.
    ASSERT_EQ(sd.size(), 20u + 60u);
    EXPECT_EQ(sd[0], 1);
    EXPECT_EQ(sd[2] | sd[3] << 8, 0x8007);
    EXPECT_EQ(sd[16], 20);
    EXPECT_EQ(sd[20], 2);                     // ACL revision
    EXPECT_EQ(sd[22] | sd[23] << 8, 60);      // ACL size
    EXPECT_EQ(sd[24], 2);                     // ACE count
    EXPECT_EQ(sd[28], 0);                     // first ACE: allowed
    EXPECT_EQ(sd[30] | sd[31] << 8, 8 + 16);  // S-1-5-32-544 is 16 bytes
    EXPECT_EQ(sd[32] | sd[33] << 8 | sd[34] << 16, 0xF003F);
    const auto sid = platform::Sid::fromBytes(std::vector<std::uint8_t>(sd.begin() + 36, sd.begin() + 52));
    ASSERT_TRUE(sid.has_value());
    EXPECT_EQ(sid->toString(), "S-1-5-32-544");
}

TEST_F(SecurityTest, TheOperatorsOwnAccessNeverTouchesTheCredentials)
{
    HKey root = 0;
    int index = 7;
    const std::vector<AltCredential> credentials{{true, "CORP\\admin", "pw"}};
    ASSERT_TRUE(ConnectWithCredentials("PC01", root, credentials, false, index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(net.connectionLog.empty());
    EXPECT_NE(root, 0u);
    CloseRegistryRoot(root);
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

TEST_F(SecurityTest, CredentialsAreTriedInOrderAfterCancellingTheConnection)
{
    auto& pc = net.machine("PC01");
    pc.registryStatus = platform::kErrorAccessDenied;
    pc.registryUsers = {"corp\\admin"};
    pc.credentials["corp\\admin"] = "right";
    const std::vector<AltCredential> credentials{{true, "CORP\\admin", "wrong"}, {false, "CORP\\admin", "right"}};
    HKey root = 0;
    int index = -1;
    ASSERT_TRUE(ConnectWithCredentials("PC01", root, credentials, false, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(net.connectionLog, (std::vector<std::string>{"cancel \\\\PC01", "add \\\\PC01 CORP\\admin", "cancel \\\\PC01",
                                                           "add \\\\PC01 CORP\\admin"}));
    CloseRegistryRoot(root);

    bool used = false;
    CancelConnection("PC01", true);
    ASSERT_TRUE(ConnectWithCredential("PC01", root, true, false, "right", "CORP\\admin", used));
    EXPECT_TRUE(used);
    CloseRegistryRoot(root);

    CancelConnection("PC01", true);
    EXPECT_FALSE(ConnectWithCredential("PC01", root, true, false, "wrong", "CORP\\admin", used));
    EXPECT_EQ(LastErrorText(), SystemMessageText(platform::kErrorLogonFailure));
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

TEST_F(SecurityTest, TheWriteProbeLeavesNoKeyBehind)
{
    net.localVersion = {platform::kVerPlatformWin32Windows, 4, 10, 0};
    HKey root = 0;
    ASSERT_TRUE(TestRegistryAccess("PC01", false, root));
    EXPECT_FALSE(net.machine("PC01").hasKey(std::string("HKLM\\") + kProbeKey));
    EXPECT_FALSE(net.lastDescriptor.empty());
    CloseRegistryRoot(root);

    net.lastDescriptor.clear();
    ASSERT_TRUE(TestRegistryAccess("PC01", true, root));  // skipped on anything but Vista
    EXPECT_TRUE(net.lastDescriptor.empty());
    CloseRegistryRoot(root);
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

}  // namespace
}  // namespace qs::zyn
