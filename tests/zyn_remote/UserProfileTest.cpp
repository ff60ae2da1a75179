// Users, profiles, hives, system variables and shell-folder values over a small lab network.

#include <gtest/gtest.h>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/Registry.h"
#include "zyn/UserProfile.h"

namespace qs::zyn {
namespace {

using test::LabFixture;

constexpr const char* kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWinlogon = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr const char* kLogonUi =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";
constexpr const char* kProfileList = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const char* kEnvironment = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kHive = "C:\\Documents and Settings\\jdoe\\ntuser.dat";
// The hive Windows loads as HKEY_USERS\<SID>_Classes.
constexpr const char* kClassesHive =
    "C:\\Documents and Settings\\jdoe\\Local Settings\\Application Data\\Microsoft\\Windows\\UsrClass.dat";
// The SID the fixture builds for the test user's profile on PC01.
const std::string kJdoe = LabFixture::corpSid(1106);

// Puts a section header for the current user's Shell Folders key in front of the given value
// lines; profile() takes the result as the user's registry text.
std::string shellFolders(const std::string& values) {
    return "[HKEY_CURRENT_USER\\" + std::string(kShellFolders) + "]\r\n" + values;
}

class UserProfileTest : public ::testing::Test {
protected:
    UserProfileTest() {
        auto& pc = lab.computer("PC01");
        // Seeds the system environment with windir and ComSpec, both built on %SystemRoot%, plus
        // the Winlogon default user and domain.
        pc.reg(
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\n"
            "\"windir\"=\"%SystemRoot%\"\n\"ComSpec\"=\"%SystemRoot%\\\\system32\\\\cmd.exe\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
            "\"DefaultUserName\"=\"jdoe\"\n\"DefaultDomainName\"=\"CORP\"\n");
        // Registers a profile for the SID with a Desktop shell folder.
        pc.profile(kJdoe, "jdoe",
                   shellFolders("\"Desktop\"=\"C:\\\\Documents and Settings\\\\jdoe\\\\Desktop\"\r\n"));
        // Places the classes hive file that logOn loads for a "_Classes" key.
        pc.hive(
            "C/Documents and Settings/jdoe/Local Settings/Application Data/Microsoft/Windows/UsrClass.dat");
    }
    ~UserProfileTest() override { ResetLocalComputerName(); }

    void open() {
        scope_.emplace(lab.platform());
        ResetLocalComputerName();
        ClearLastError();
    }
    // What Windows does when the user logs on: the user's hives appear below HKEY_USERS.
    void logOn(const std::string& keyName) {
        // A key counts as a classes key only when it is longer than eight characters and ends in
        // "_Classes"; kJdoe + "_Classes" loads kClassesHive, and kJdoe alone loads kHive.
        const bool classes = keyName.size() > 8 && keyName.substr(keyName.size() - 8) == "_Classes";
        lab.loadHive("PC01", keyName, classes ? kClassesHive : kHive);
    }
    // Registry keys still open in the lab network; each test expects zero, so every opened key was
    // closed.
    std::size_t openKeys() { return lab.network().openHandles().registryKeys; }

    LabFixture lab;
    std::optional<platform::ScopedPlatform> scope_;
};

TEST_F(UserProfileTest, LastUserComesFromWinlogonBefore2008) {
    open();
    std::string user, domain;
    // At the default CurrentVersion the answer comes from the Winlogon values.
    ASSERT_TRUE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(user, "jdoe");
    EXPECT_EQ(domain, "CORP");

    // Once the domain value is gone, the call fails with a fixed message.
    lab.deleteValue("PC01", kWinlogon, "DefaultDomainName");
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(LastErrorText(), "No Default User/Domain name available.");

    // With the whole key gone it fails without an error code, and both outputs are emptied.
    lab.deleteKey("PC01", kWinlogon);
    ClearLastError();
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(user, "");  // nothing left over from the earlier answer
    EXPECT_EQ(domain, "");
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(UserProfileTest, VistaAndSevenReadLogonUi) {
    open();
    // CurrentVersion 6.1 switches the source to the LogonUI key, which does not exist yet.
    lab.setText("PC01", kCurrentVersion, "CurrentVersion", "6.1");
    std::string user, domain;
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    // The key path in the message is shortened, starting with "\..\".
    EXPECT_EQ(LastErrorText(),
              "The registry key \"\\..\\Windows\\CurrentVersion\\Authentication\\LogonUI\" cannot be opened "
              "or does "
              "not exist.");

    // The key now exists, but the value the call needs is still absent.
    lab.createKey("PC01", kLogonUi);
    EXPECT_FALSE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(LastErrorText(),
              "The Registry Value \"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI\\"
              "LastLoggedOnSAMUser\" does not exist");

    // The value is split at the backslash, so the part before it becomes the domain and the rest
    // the user.
    lab.setText("PC01", kLogonUi, "LastLoggedOnSAMUser", "CORP\\asmith");
    ASSERT_TRUE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(user, "asmith");
    EXPECT_EQ(domain, "CORP");

    lab.setText("PC01", kCurrentVersion, "CurrentVersion", "6.2");  // unknown kinds use Winlogon
    ASSERT_TRUE(GetLastLoggedOnUser("PC01", user, domain));
    EXPECT_EQ(user, "jdoe");
}

TEST_F(UserProfileTest, InteractiveLogonNeedsTheClassesKeyFromWindows2000On) {
    open();
    std::string user, domain, sid;
    // The answer is false, but sid is filled with the profile's SID anyway.
    EXPECT_FALSE(IsInteractiveLogon("PC01", user, domain, sid));
    EXPECT_EQ(sid, kJdoe);

    // Loading only the user's hive is not enough, because the _Classes key is still absent.
    ASSERT_TRUE(LoadUserHive("PC01", kHive, kJdoe));
    EXPECT_FALSE(IsInteractiveLogon("PC01", user, domain, sid));
    EXPECT_EQ(GetInteractiveUserSid("PC01"), "");

    // At CurrentVersion 4.0 the loaded user hive alone counts as an interactive logon; 5.1 is then
    // put back.
    lab.setText("PC01", kCurrentVersion, "CurrentVersion", "4.0");
    EXPECT_TRUE(IsInteractiveLogon("PC01", user, domain, sid));
    lab.setText("PC01", kCurrentVersion, "CurrentVersion", "5.1");

    // Adding the classes hive, as a logon would, makes both the logged-on SID and the interactive
    // SID checks succeed.
    logOn(kJdoe + "_Classes");
    EXPECT_TRUE(GetLoggedOnUserSid("PC01", sid));
    EXPECT_EQ(GetInteractiveUserSid("PC01"), kJdoe);
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(UserProfileTest, AHiveIsLoadedOnceAndUnloaded) {
    open();
    // The hive is loaded through the fixture, not through LoadUserHive.
    logOn(kJdoe);
    // The second load is refused before any RegLoadKey call is made.
    EXPECT_FALSE(LoadUserHive("PC01", kHive, kJdoe));
    EXPECT_EQ(LastErrorText(), "The Hive for user: " + kJdoe + " is already loaded.");
    EXPECT_EQ(lab.script().count("RegLoadKey"), 0u);

    ASSERT_TRUE(UnloadUserHive("PC01", kJdoe));
    EXPECT_FALSE(UserHiveKeyExists("PC01", kJdoe));
    // After the unload, the load goes through exactly one RegLoadKey, with the SID as its subject
    // and the hive path as its detail.
    ASSERT_TRUE(LoadUserHive("PC01", kHive, kJdoe));
    const auto loads = lab.script().calls("RegLoadKey");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].subject + "<-" + loads[0].detail, kJdoe + "<-" + kHive);
    EXPECT_TRUE(UserHiveKeyExists("PC01", kJdoe));
    // Unloading a SID that is not loaded fails with kErrorInvalidParameter.
    EXPECT_FALSE(UnloadUserHive("PC01", "S-1-5-21-9-9-9-9"));
    EXPECT_EQ(LastErrorCode(), platform::kErrorInvalidParameter);
    // An unknown machine fails with kErrorBadNetpath.
    EXPECT_FALSE(LoadUserHive("NOSUCH", kHive, kJdoe));
    EXPECT_EQ(LastErrorCode(), platform::kErrorBadNetpath);
    EXPECT_EQ(openKeys(), 0u);
}

TEST(VariableExpansion, VariablesExpandFromTheListAndStopAtAMissingOne) {
    VariableList list;
    // The list name is upper case inside percent signs, yet "%SystemRoot%" and "%systemroot%" both
    // match it, so names are compared without case.
    list.Add("%SYSTEMROOT%", "C:\\WINNT");
    std::string text = "%SystemRoot%\\Profiles\\x";
    ASSERT_TRUE(ExpandVariables(text, list));
    EXPECT_EQ(text, "C:\\WINNT\\Profiles\\x");

    text = "%SystemRoot%\\%USERNAME%\\%systemroot%";
    // Known variables on both sides are replaced and the unknown one stays as it is, but the
    // result is false with kErrorNoToken.
    EXPECT_FALSE(ExpandVariables(text, list));
    EXPECT_EQ(text, "C:\\WINNT\\%USERNAME%\\C:\\WINNT");
    EXPECT_EQ(LastErrorCode(), platform::kErrorNoToken);

    text = "no variables here";
    // Text without variables needs nothing and returns true.
    EXPECT_TRUE(ExpandVariables(text, list));

    list.Add("%LOOP%", "x%LOOP%");  // a value naming itself must not expand forever
    text = "%LOOP%";
    // Expansion gives up and returns false instead of looping.
    EXPECT_FALSE(ExpandVariables(text, list));
}

TEST_F(UserProfileTest, RemoteEnvironmentIsBuiltFromTheMachinesRegistry) {
    open();
    VariableList list;
    // SystemRoot, SystemDrive, TMP and TEMP come first; windir and ComSpec follow from the
    // Environment key with %SystemRoot% expanded, and every name is upper case inside percent
    // signs.
    ASSERT_TRUE(GetRemoteEnvironment("PC01", list));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"%SYSTEMROOT%=C:\\WINDOWS",
                                                      "%SYSTEMDRIVE%=C:", "%TMP%=C:\\WINDOWS\\Temp",
                                                      "%TEMP%=C:\\WINDOWS\\Temp", "%WINDIR%=C:\\WINDOWS",
                                                      "%COMSPEC%=C:\\WINDOWS\\system32\\cmd.exe"}));

    lab.deleteKey("PC01", kEnvironment);
    // Without the Environment key the call fails.
    EXPECT_FALSE(GetRemoteEnvironment("PC01", list));
    EXPECT_EQ(LastErrorText(),
              "The registry key \"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SYSTEM\\CurrentControlSet"
              "\\Control\\Session Manager\\Environment\" cannot be opened or does not exist.");
    // An unknown machine fails as well.
    EXPECT_FALSE(GetRemoteEnvironment("NOSUCH", list));
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(UserProfileTest, ProfilePathsAndHiveFile) {
    open();
    std::string path;
    ASSERT_TRUE(ZynGetProfileImagePath("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Documents and Settings\\jdoe");
    // The profiles directory is the parent of the image path.
    ASSERT_TRUE(ZynGetProfilesDirectory("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Documents and Settings");
    ASSERT_TRUE(GetUserHiveFile("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Documents and Settings\\jdoe\\ntuser.dat");

    // A trailing backslash is dropped before the parent is taken, so "C:\Users\<name>\" gives
    // "C:\Users".
    lab.setText("PC01", std::string(kProfileList) + "\\" + kJdoe, "ProfileImagePath", "C:\\Users\\jdoe\\");
    ASSERT_TRUE(ZynGetProfilesDirectory("PC01", kJdoe, path));
    EXPECT_EQ(path, "C:\\Users");

    // When the SID is unknown, the output is left untouched.
    path = "kept";
    EXPECT_FALSE(ZynGetProfileImagePath("PC01", "S-1-5-21-1-1-1-1", path));
    EXPECT_EQ(path, "kept");
}

TEST_F(UserProfileTest, ProfileSidsAreLoadedUserSidsWithAProfile) {
    // Keys of HKEY_USERS: the system's, the default user's, jdoe's two and a user without a profile.
    for (const std::string& key :
         {std::string("S-1-5-18"), kJdoe, kJdoe + "_Classes", LabFixture::corpSid(1111)})
        lab.computer("PC01").reg("[HKEY_USERS\\" + key + "]\n");
    // Only S-1-5-18 gets a ProfileList entry here, and the user's SID has one from profile().
    lab.computer("PC01").reg(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18]\n");
    open();
    std::vector<std::string> sids;
    ASSERT_TRUE(GetProfileSids(sids, "PC01"));
    // The _Classes key, the SID without a profile and S-1-5-18 are all left out, although S-1-5-18
    // has a ProfileList entry.
    EXPECT_EQ(sids, std::vector<std::string>{kJdoe});
    // An unknown machine fails.
    EXPECT_FALSE(GetProfileSids(sids, "NOSUCH"));
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(UserProfileTest, ShellFolderValueResultCodes) {
    // Replaces the profile with one that also has an empty Cookies value.
    lab.computer("PC01").profile(
        kJdoe, "jdoe",
        shellFolders("\"Desktop\"=\"C:\\\\Documents and Settings\\\\jdoe\\\\Desktop\"\r\n"
                     "\"Cookies\"=\"\"\r\n"));
    open();
    std::string value;
    // Before any user hive is loaded there is no user SID, so a HKEY_USERS read and a
    // named-function read both give sfNoUserSid.
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Desktop", "", value),
              sfNoUserSid);
    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "ZynGetProfilesDirectory", "", value),
              sfNoUserSid);

    // Loads both hives, so a user SID can now be found.
    ASSERT_TRUE(LoadUserHive("PC01", kHive, kJdoe));
    logOn(kJdoe + "_Classes");
    // An empty value is not a folder, with or without a suffix.
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Cookies", "\\x", value),
              sfValueMissing);
    EXPECT_EQ(value, "");
    // The suffix is appended to the value that was found.
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Desktop", "\\Tools", value),
              sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings\\jdoe\\Desktop\\Tools");
    // A missing value gives sfValueMissing and clears the output.
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, kShellFolders, "Favorites", "\\x", value),
              sfValueMissing);
    EXPECT_EQ(value, "");
    // An unknown key path and an unknown machine both give sfUnreachable.
    EXPECT_EQ(ReadShellFolderValue("PC01", platform::kHkeyUsers, "Software\\Nope", "Desktop", "", value),
              sfUnreachable);
    EXPECT_EQ(ReadShellFolderValue("NOSUCH", platform::kHkeyLocalMachine, "SOFTWARE", "x", "", value),
              sfUnreachable);

    // Under kNamedFunctionRoot the value name is a function name, run for the user's SID, and the
    // key is empty.
    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "ZynGetProfilesDirectory", "", value),
              sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings");
    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "ZynGetProfileImagePath", "", value),
              sfFound);
    EXPECT_EQ(value, "C:\\Documents and Settings\\jdoe");
    // An unknown function name gives sfUnreachable.
    EXPECT_EQ(ReadShellFolderValue("PC01", kNamedFunctionRoot, "", "NoSuchFunction", "", value),
              sfUnreachable);

    lab.setText("PC01", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                "C:\\Program Files");
    // A HKEY_LOCAL_MACHINE read needs no user SID.
    EXPECT_EQ(
        ReadShellFolderValue("PC01", platform::kHkeyLocalMachine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "", value),
        sfFound);
    EXPECT_EQ(value, "C:\\Program Files");
    EXPECT_EQ(openKeys(), 0u);
}

}  // namespace
}  // namespace qs::zyn
