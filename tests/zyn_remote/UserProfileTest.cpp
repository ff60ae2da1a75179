// Users, profiles, hives, system variables and shell-folder values over a small simulated network.

#include <gtest/gtest.h>

#include "FakeNetwork.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/Registry.h"
#include "zyn/UserProfile.h"

namespace qs::zyn {
namespace {

using test::FakeNetwork;
using test::textValue;

constexpr const char* kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWinlogon = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr const char* kLogonUi = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";
constexpr const char* kProfileList = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const char* kEnvironment = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kJdoe = "S-1-5-21-10-20-30-1004";
constexpr const char* kHive = "C:\\Documents and Settings\\jdoe\\ntuser.dat";

class UserProfileTest : public ::testing::Test {
protected:
    UserProfileTest() : scope_(net.platform())
    {
        ResetLocalComputerName();
        auto& pc = net.machine("PC01");
        pc.setText(kCurrentVersion, "CurrentVersion", "5.1");
        pc.setText(kCurrentVersion, "SystemRoot", "C:\\WINDOWS");
        pc.set(kEnvironment, "windir", textValue("%SystemRoot%", platform::kRegExpandSz));
        pc.set(kEnvironment, "ComSpec", textValue("%SystemRoot%\\system32\\cmd.exe", platform::kRegExpandSz));
        pc.setText(kWinlogon, "DefaultUserName", "jdoe");
        pc.setText(kWinlogon, "DefaultDomainName", "CORP");
        pc.set(std::string(kProfileList) + "\\" + kJdoe, "ProfileImagePath",
               textValue("%SystemDrive%\\Documents and Settings\\jdoe", platform::kRegExpandSz));
        pc.hiveFiles[test::lowerText(kHive)][kShellFolders]["Desktop"] =
            textValue("C:\\Documents and Settings\\jdoe\\Desktop");
        net.addAccount("PC01", "CORP\\jdoe", kJdoe, platform::SidNameUse::User, "CORP");
        ClearLastError();
    }

    void logOn(const std::string& sid) { net.machine("PC01").addKey("HKU\\" + sid); }

    FakeNetwork net;
    platform::ScopedPlatform scope_;
};

TEST_F(UserProfileTest, LastUserComesFromWinlogonBefore2008)
{
    std::string user, domain;
    ASSERT_TRUE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(user, "jdoe");
    EXPECT_EQ(domain, "CORP");

    net.machine("PC01").keys[test::lowerText(kWinlogon)].erase("defaultdomainname");
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(LastErrorText(), "No Default User/Domain name available.");

    net.machine("PC01").removeKey(kWinlogon);
    ClearLastError();
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(user, "");  // nothing left over from the earlier answer
    EXPECT_EQ(domain, "");
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

TEST_F(UserProfileTest, VistaAndSevenReadLogonUi)
{
    auto& pc = net.machine("PC01");
    pc.setText(kCurrentVersion, "CurrentVersion", "6.1");
    std::string user, domain;
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(LastErrorText(),
              "The registry key \"\\..\\Windows\\CurrentVersion\\Authentication\\LogonUI\" cannot be opened or does not exist.");

    pc.addKey(kLogonUi);
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(LastErrorText(), "The Registry Value \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\"
                               "LastLoggedOnSAMUser\" does not exist");

    pc.setText(kLogonUi, "LastLoggedOnSAMUser", "CORP\\asmith");
    ASSERT_TRUE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(user, "asmith");
    EXPECT_EQ(domain, "CORP");

    pc.setText(kCurrentVersion, "CurrentVersion", "6.2");  // unknown kinds use Winlogon
    ASSERT_TRUE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(user, "jdoe");
}

TEST_F(UserProfileTest, InteractiveLogonNeedsTheClassesKeyFromWindows2000On)
{
    std::string user, domain, sid;
    EXPECT_FALSE(IsInteractiveLogon("PC01", user, domain, sid));
    EXPECT_EQ(sid, kJdoe);

    ASSERT_TRUE(LoadUserHive("PC01", kHive, kJdoe));
    EXPECT_FALSE(IsInteractiveLogon("PC01", user, domain, sid));
    EXPECT_EQ(GetInteractiveUserSid("PC01"), "");

    net.machine("PC01").setText(kCurrentVersion, "CurrentVersion", "4.0");
    EXPECT_TRUE(IsInteractiveLogon("PC01", user, domain, sid));
    net.machine("PC01").setText(kCurrentVersion, "CurrentVersion", "5.1");

    logOn(std::string(kJdoe) + "_Classes");
    EXPECT_TRUE(GetLoggedOnUserSid("PC01", sid));
    EXPECT_EQ(GetInteractiveUserSid("PC01"), kJdoe);
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

TEST_F(UserProfileTest, AHiveIsLoadedOnceAndUnloaded)
{
    logOn(kJdoe);
    EXPECT_FALSE(LoadUserHive("PC01", kHive, kJdoe));
    EXPECT_EQ(LastErrorText(), std::string("The Hive for user: ") + kJdoe + " is already loaded.");
    EXPECT_TRUE(net.hiveLoads.empty());

    ASSERT_TRUE(UnloadUserHive("PC01", kJdoe));
    EXPECT_FALSE(UserHiveKeyExists("PC01", kJdoe));
    ASSERT_TRUE(LoadUserHive("PC01", kHive, kJdoe));
    EXPECT_EQ(net.hiveLoads, std::vector<std::string>{std::string(kJdoe) + "<-" + kHive});
    EXPECT_TRUE(UserHiveKeyExists("PC01", kJdoe));
    EXPECT_FALSE(UnloadUserHive("PC01", "S-1-5-21-9-9-9-9"));
    EXPECT_EQ(LastErrorCode(), platform::kErrorInvalidParameter);
    EXPECT_FALSE(LoadUserHive("NOSUCH", kHive, kJdoe));
    EXPECT_EQ(LastErrorCode(), platform::kErrorBadNetpath);
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

TEST_F(UserProfileTest, VariablesExpandFromTheListAndStopAtAMissingOne)
{
    VariableList list;
    list.Add("%SYSTEMROOT%", "C:\\WINNT");
    std::string text = "%SystemRoot%\\Profiles\\x";
    ASSERT_TRUE(ExpandVariables(text, list));
    EXPECT_EQ(text, "C:\\WINNT\\Profiles\\x");

    text = "%SystemRoot%\\%USERNAME%\\%systemroot%";
    EXPECT_FALSE(ExpandVariables(text, list));
    EXPECT_EQ(text, "C:\\WINNT\\%USERNAME%\\C:\\WINNT");
    EXPECT_EQ(LastErrorCode(), platform::kErrorNoToken);

    text = "no variables here";
    EXPECT_TRUE(ExpandVariables(text, list));

    list.Add("%LOOP%", "x%LOOP%");  // a value naming itself must not expand forever
    text = "%LOOP%";
    EXPECT_FALSE(ExpandVariables(text, list));
}

TEST_F(UserProfileTest, RemoteEnvironmentIsBuiltFromTheMachinesRegistry)
{
    VariableList list;
    ASSERT_TRUE(GetRemoteEnvironment("PC01", list));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{
                                "%SYSTEMROOT%=C:\\WINDOWS", "%SYSTEMDRIVE%=C:", "%TMP%=C:\\WINDOWS\\Temp",
                                "%TEMP%=C:\\WINDOWS\\Temp", "%WINDIR%=C:\\WINDOWS", "%COMSPEC%=C:\\WINDOWS\\system32\\cmd.exe"}));

    net.machine("PC01").removeKey(kEnvironment);
    EXPECT_FALSE(GetRemoteEnvironment("PC01", list));
    EXPECT_EQ(LastErrorText(), "The registry key \"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SYSTEM\\CurrentControlSet"
                               "\\Control\\Session Manager\\Environment\" cannot be opened or does not exist.");
    EXPECT_FALSE(GetRemoteEnvironment("NOSUCH", list));
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

TEST_F(UserProfileTest, ProfilePathsAndHiveFile)
{
    std::string path;
    ASSERT_TRUE(ZynGetProfileImagePath("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Documents and Settings\\jdoe");
    ASSERT_TRUE(ZynGetProfilesDirectory("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Documents and Settings");
    ASSERT_TRUE(GetUserHiveFile("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Documents and Settings\\jdoe\\ntuser.dat");

    net.machine("PC01").setText(std::string(kProfileList) + "\\" + kJdoe, "ProfileImagePath", "C:\\Users\\jdoe\\");
    ASSERT_TRUE(ZynGetProfilesDirectory("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Users");

    path = "kept";
    EXPECT_FALSE(ZynGetProfileImagePath("PC01", "S-1-5-21-1-1-1-1", path));
    EXPECT_EQ(path, "kept");
}

TEST_F(UserProfileTest, ProfileSidsAreLoadedUserSidsWithAProfile)
{
    for (const char* key : {"S-1-5-18", ".DEFAULT", kJdoe, "S-1-5-21-10-20-30-1004_Classes", "S-1-5-21-10-20-30-1111"})
        logOn(key);
    net.machine("PC01").addKey(std::string(kProfileList) + "\\S-1-5-18");
    std::vector<std::string> sids;
    ASSERT_TRUE(GetProfileSids(sids, "PC01"));
    EXPECT_EQ(sids, std::vector<std::string>{kJdoe});
    EXPECT_FALSE(GetProfileSids(sids, "NOSUCH"));
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

TEST_F(UserProfileTest, ShellFolderValueResultCodes)
{
    std::string value;
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Desktop", "", value), sfNoUserSid);
    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "ZynGetProfilesDirectory", "", value), sfNoUserSid);

    net.machine("PC01").hiveFiles[test::lowerText(kHive)][kShellFolders]["Cookies"] = textValue("");
    ASSERT_TRUE(LoadUserHive("PC01", kHive, kJdoe));
    logOn(std::string(kJdoe) + "_Classes");
    // An empty value is not a folder, with or without a suffix.
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Cookies", "\\x", value), sfValueMissing);
    EXPECT_EQ(value, "");
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Desktop", "\\Tools", value), sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings\\jdoe\\Desktop\\Tools");
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Favorites", "\\x", value), sfValueMissing);
    EXPECT_EQ(value, "");
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, "Software\\Nope", "Desktop", "", value), sfUnreachable);
    EXPECT_EQ(ReadShellFolderValue("NOSUCH", platform::kHkeyLocalMachine, "SOFTWARE", "x", "", value), sfUnreachable);

    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "ZynGetProfilesDirectory", "", value), sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings");
    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "ZynGetProfileImagePath", "", value), sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings\\jdoe");
    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "NoSuchFunction", "", value), sfUnreachable);

    net.machine("PC01").setText("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "C:\\Program Files");
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                   "ProgramFilesDir", "", value),
              sfFound);
    EXPECT_EQ(value, "C:\\Program Files");
    EXPECT_EQ(net.openRegistryHandles(), 0u);
}

}  // namespace
}  // namespace qs::zyn
