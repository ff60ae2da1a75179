// Special folders, shell-variable expansion, profile helpers and the variable rules over a
// small lab: an XP computer with a user logged on, one where nobody is, 32- and 64-bit Vista.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/MachineVariables.h"
#include "engine/PathVariables.h"
#include "engine/ProfilePaths.h"
#include "engine/SpecialFolders.h"
#include "support/LabFixture.h"
#include "support/RunCli.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"

using namespace qs::engine;
using qs::test::LabFixture;

namespace {

// Machine values that every lab computer built on it shares: windir and ComSpec refer to
// %SystemRoot%, and the Program Files folder is named.
const char* const kMachineBase = R"REG(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment]
"windir"="%SystemRoot%"
"ComSpec"="%SystemRoot%\\system32\\cmd.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion]
"ProgramFilesDir"="C:\\Program Files"
)REG";

// Common shell folders laid out under Documents and Settings.
const char* const kXpCommon = R"REG(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"Common Desktop"="C:\\Documents and Settings\\All Users\\Desktop"
"Common Programs"="C:\\Documents and Settings\\All Users\\Start Menu\\Programs"
"Common Startup"="C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup"
)REG";

// Starts with a newline so the section can follow another one when the strings are joined.
std::string winlogon(const std::string& user) {
    return "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
           "\"DefaultUserName\"=\"" +
           user + "\"\n\"DefaultDomainName\"=\"CORP\"\n";
}

class PathVariablesLabTest : public ::testing::Test {
protected:
    PathVariablesLabTest() {
        // The operator's own computer, passed second to ResolveVariables. Its logged-on user's
        // folders are what a computer with nobody logged on borrows.
        lab.computer("ADMIN01")
            .reg(std::string(kMachineBase) + kXpCommon + winlogon("admin"))
            .loggedOn("CORP\\admin", LabFixture::corpSid(1105), R"REG(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"Favorites"="C:\\Documents and Settings\\admin\\Favorites"
"Desktop"="C:\\Documents and Settings\\admin\\Desktop"
)REG");
        // A logged-on user whose folders hold the awkward cases: a variable in lower case,
        // Templates pointing at its own variable, and Cookies naming a variable that does not
        // exist.
        lab.computer("PC7")
            .reg(std::string(kMachineBase) + kXpCommon + winlogon("jdoe"))
            .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106), R"REG(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"Desktop"="C:\\Documents and Settings\\jdoe\\Desktop"
"Fonts"="%systemroot%\\Fonts"
"Favorites"="C:\\Documents and Settings\\jdoe\\Favorites"
"Templates"="%TEMPLATES%\\More"
"Cookies"="%UNKNOWNFOLDER%\\Cookies"
)REG");
        // The last user is known and the profile is on disk, but nobody is logged on.
        lab.computer("PC8")
            .reg(std::string(kMachineBase) + kXpCommon + winlogon("jdoe"))
            .profile(LabFixture::corpSid(1106), "jdoe");
        // A profile folder named after the computer, as Windows makes it when the plain name is taken.
        lab.computer("PC9")
            .reg(std::string(kMachineBase) + kXpCommon + winlogon("jdoe"))
            .profile(LabFixture::corpSid(1106), "jdoe.PC9")
            .file("C/Documents and Settings/jdoe/NTUSER.DAT", "not in use");
        // Marked as logged on through its JSON rather than loggedOn(), so no user shell folders
        // are given.
        lab.computer("PC9").json()["loggedOn"] = "CORP\\jdoe";
        for (const char* vista : {"VISTA32", "VISTA64"}) {
            auto& c = lab.computer(vista);
            c.json()["os"] = {{"name", "Windows Vista Business"},
                              {"arch", std::string(vista) == "VISTA64" ? "x64" : "x86"}};
            c.version("6.0", "6002").reg(std::string(kMachineBase) + R"REG(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"Common Desktop"="C:\\Users\\Public\\Desktop"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Authentication\LogonUI]
"LastLoggedOnSAMUser"="CORP\\jdoe"
)REG");
        }
        // A second reg call on VISTA64 adds the (x86) Program Files value to what the loop wrote.
        lab.computer("VISTA64").reg(R"REG(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion]
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"
)REG");
        // SystemRoot names a variable that does not exist, so the Windows folder cannot be
        // expanded on PC6.
        lab.computer("PC6").reg(std::string(kMachineBase) + kXpCommon + winlogon("jdoe") + R"REG(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
"SystemRoot"="%BOGUS%\\WINDOWS"
)REG");
        // Installs the lab platform for the test's lifetime, and the resets clear a cached
        // computer name and last error left by earlier tests.
        scope = std::make_unique<qs::platform::ScopedPlatform>(lab.platform());
        qs::zyn::ResetLocalComputerName();
        qs::zyn::ClearLastError();
    }

    // The triple is the target computer, the operator's computer and the OS label, which defaults
    // to "XP".
    PathVariables resolve(const std::string& machine, VariableRules rules,
                          const std::string& osLabel = "XP") {
        PathVariables vars;
        ResolveVariables({machine, "ADMIN01", osLabel}, rules, vars);
        return vars;
    }

    LabFixture lab;
    std::unique_ptr<qs::platform::ScopedPlatform> scope;
};

TEST_F(PathVariablesLabTest, LoggedOnUsersFoldersBecomeAdminSharePaths) {
    const auto vars = resolve("PC7", VariableRules::Interactive);
    using V = PathVariable;
    // Every local path comes back on the computer's admin share. The Fonts value
    // "%systemroot%\\Fonts" expands to "C:\\WINDOWS\\Fonts" and is then moved to
    // "\\\\PC7\\C$\\WINDOWS\\Fonts".
    EXPECT_EQ(vars.get(V::DesktopDirectory), "\\\\PC7\\C$\\Documents and Settings\\jdoe\\Desktop");
    EXPECT_EQ(DestinationFolder("rsfDeskTop", vars), "\\\\PC7\\C$\\Documents and Settings\\jdoe\\Desktop");
    EXPECT_EQ(vars.get(V::Fonts), "\\\\PC7\\C$\\WINDOWS\\Fonts");  // %systemroot% in another case
    EXPECT_EQ(vars.get(V::RootDir), "\\\\PC7\\C$");
    EXPECT_EQ(DestinationFolder("rsfRecent", vars), "\\\\PC7\\C$");
    EXPECT_EQ(vars.get(V::WinDir), "\\\\PC7\\C$\\WINDOWS");
    EXPECT_EQ(vars.get(V::WinSysDir), "\\\\PC7\\C$\\WINDOWS\\System32");
    EXPECT_EQ(vars.get(V::ProgramFilesDir), "\\\\PC7\\C$\\Program Files");
    EXPECT_EQ(vars.get(V::ProfileCurr), "\\\\PC7\\C$\\Documents and Settings\\jdoe");
    EXPECT_EQ(vars.get(V::ProfileAll), "\\\\PC7\\C$\\Documents and Settings\\All Users");
    EXPECT_EQ(vars.get(V::TempFolder), "\\\\PC7\\C$\\Documents and Settings\\jdoe\\Local Settings\\Temp");
    EXPECT_EQ(vars.get(V::QuickLaunch),
              "\\\\PC7\\C$\\Documents and Settings\\jdoe\\Application Data\\Microsoft\\"
              "Internet Explorer\\Quick Launch");
    EXPECT_EQ(vars.get(V::CommonPrograms),
              "\\\\PC7\\C$\\Documents and Settings\\All Users\\Start Menu\\Programs");
    // Values that cannot be read stay empty.
    EXPECT_EQ(vars.get(V::NetHood), "");
    // Templates refers to itself and Cookies to an unknown variable, so both stay empty rather
    // than keep the raw text.
    EXPECT_EQ(vars.get(V::Templates), "");
    EXPECT_EQ(vars.get(V::CookiesDir), "");
}

TEST_F(PathVariablesLabTest, NobodyLoggedOnTakesTheOperatorsFoldersMovedToTheComputer) {
    // With nobody logged on, the user folders come from the operator on ADMIN01 and are placed on
    // PC8's C$, while the common folders come from PC8 itself.
    const auto vars = resolve("PC8", VariableRules::NoLogon);
    EXPECT_EQ(vars.get(PathVariable::Favorites), "\\\\PC8\\C$\\Documents and Settings\\admin\\Favorites");
    EXPECT_EQ(vars.get(PathVariable::DesktopDirectory),
              "\\\\PC8\\C$\\Documents and Settings\\admin\\Desktop");
    EXPECT_EQ(vars.get(PathVariable::StartupAllUsers),
              "\\\\PC8\\C$\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup");
    // The last user's profile is not in use, so the answer is the user's folder by name.
    EXPECT_EQ(vars.get(PathVariable::ProfileCurr), "\\\\PC8\\C$\\Documents and Settings\\jdoe");
    // Empty for PC8 because nobody is logged on there; PC7 gives its logged-on user's folder.
    EXPECT_EQ(CurrentUserFolderName("PC8"), "");
    EXPECT_EQ(CurrentUserFolderName("PC7"), "jdoe");
}

TEST_F(PathVariablesLabTest, FallbackRulesAreInteractiveWithTwoFixedEntries) {
    PathVariables vars;
    // Fallback writes over an earlier value: both fixed entries become the root share, and the
    // other entries follow the interactive rules.
    vars.set(PathVariable::CommonFavorites, "earlier");
    ResolveVariables({"PC7", "ADMIN01", "XP"}, VariableRules::Fallback, vars);
    EXPECT_EQ(vars.get(PathVariable::CommonFavorites), "\\\\PC7\\C$");
    EXPECT_EQ(vars.get(PathVariable::AdminTools), "\\\\PC7\\C$");
    EXPECT_EQ(vars.get(PathVariable::DesktopDirectory), "\\\\PC7\\C$\\Documents and Settings\\jdoe\\Desktop");
}

TEST_F(PathVariablesLabTest, TheProfileInUseIsFoundUnderUserDomainOrComputerNames) {
    // The profile is found under the folder carrying the computer's name, even though a
    // plain-named folder with an NTUSER.DAT exists on the same drive.
    EXPECT_EQ(CurrentUserProfilePath("PC9"), "\\\\PC9\\C$\\Documents and Settings\\jdoe.PC9");
    EXPECT_EQ(CurrentUserFolderName("PC9"), "jdoe.PC9");
    EXPECT_EQ(QuickLaunchPath("PC9"),
              "\\\\PC9\\C$\\Documents and Settings\\jdoe.PC9\\Application Data\\"
              "Microsoft\\Internet Explorer\\Quick Launch");
}

TEST_F(PathVariablesLabTest, ProgramFilesOnVistaByBitness) {
    // Without an (x86) value, the 32-bit computer leaves that entry empty. On the 64-bit one, the
    // Program Files entry takes the (x86) folder as well.
    const auto x86 = resolve("VISTA32", VariableRules::Interactive, "VISTA");
    EXPECT_EQ(x86.get(PathVariable::ProgramFilesDirX86), "");
    EXPECT_EQ(x86.get(PathVariable::ProgramFilesDir), "\\\\VISTA32\\C$\\Program Files");
    const auto x64 = resolve("VISTA64", VariableRules::Interactive, "VISTA");
    EXPECT_EQ(x64.get(PathVariable::ProgramFilesDirX86), "\\\\VISTA64\\C$\\Program Files (x86)");
    EXPECT_EQ(x64.get(PathVariable::ProgramFilesDir), "\\\\VISTA64\\C$\\Program Files (x86)");
    EXPECT_EQ(x64.get(PathVariable::ProfileAll), "\\\\VISTA64\\C$\\Users\\Public");
    // "Public" is the folder under Users in the Common Desktop value.
    EXPECT_EQ(AllUsersFolderName("VISTA64"), "Public");
    EXPECT_EQ(x64.get(PathVariable::ProfileCurr), "\\\\VISTA64\\C$\\Users\\jdoe");
    EXPECT_EQ(x64.get(PathVariable::TempFolder), "\\\\VISTA64\\C$\\Users\\jdoe\\AppData\\Local\\Temp");
}

// Each case fails in a different way and must record its own error code.
TEST_F(PathVariablesLabTest, ReadSpecialFolderRecordsWhyAValueIsMissing) {
    const struct {
        const char* machine;
        int row;
        std::uint32_t code;
    } cases[] = {
        {"PC7", 30, 1203},   // no "Common Templates" value
        {"PC7", 35, 1016},   // no SchedulingAgent key
        {"PC8", 0, 1245},    // nobody logged on: no user branch to read
        {"NOPE", 24, 1016},  // no such computer
    };
    for (const auto& c : cases) {
        // Cleared before each case so the code checked is the one this call recorded.
        qs::zyn::ClearLastError();
        std::string path = "stale";
        EXPECT_FALSE(ReadSpecialFolder(c.machine, c.row, path)) << c.machine;
        // A failed read empties the output instead of leaving the caller's "stale" text.
        EXPECT_EQ(path, "");
        EXPECT_EQ(qs::zyn::LastErrorCode(), c.code) << c.machine;
    }
    std::string path;
    // Row 25 reads the Windows folder plus "\\System32" as a local path, not an admin-share path.
    EXPECT_TRUE(ReadSpecialFolder("PC7", 25, path));
    EXPECT_EQ(path, "C:\\WINDOWS\\System32");
}

TEST_F(PathVariablesLabTest, ExpansionStopsAtUnknownAndSelfReferencingVariables) {
    std::string path = "%FOO%\\x";
    // An unknown variable fails the whole expansion, and the error text quotes the input.
    EXPECT_FALSE(ExpandShellVariables("PC7", path));
    EXPECT_EQ(qs::zyn::LastErrorText(),
              "The string \"%FOO%\\x\" does not contain a valid Shell Folder Variable");

    path = "%WinDir%\\a;%windir%\\b";
    // Variable names match regardless of case, and every occurrence is replaced.
    EXPECT_TRUE(ExpandShellVariables("PC7", path));
    EXPECT_EQ(path, "C:\\WINDOWS\\a;C:\\WINDOWS\\b");

    path = "%TEMPLATES%";  // Templates is "%TEMPLATES%\More" on PC7
    // A value that leads back to its own variable stops the expansion with an error.
    EXPECT_FALSE(ExpandShellVariables("PC7", path));
    EXPECT_NE(qs::zyn::LastErrorText().find("lead back to themselves"), std::string::npos)
        << qs::zyn::LastErrorText();
}

TEST_F(PathVariablesLabTest, HelpersForTheWindowsFolder) {
    std::string letter, name;
    EXPECT_TRUE(WindowsDriveLetter("PC7", letter));
    EXPECT_EQ(letter, "C");
    EXPECT_TRUE(WindowsFolderName("PC7", name));
    EXPECT_EQ(name, "WINDOWS");
    // An unreachable computer gives no drive letter.
    EXPECT_FALSE(WindowsDriveLetter("NOPE", letter));
    // A system folder that cannot be expanded names no drive: the profile paths take C.
    EXPECT_FALSE(WindowsDriveLetter("PC6", letter));
    EXPECT_EQ(letter, "");
    // The drive falls back to C when the Windows folder names none, and the profile path is built
    // on C$.
    EXPECT_EQ(SystemDriveOrC("PC6"), "C");
    EXPECT_EQ(CurrentUserProfilePath("PC6"), "\\\\PC6\\C$\\Documents and Settings\\jdoe");
    EXPECT_EQ(InstallerUserDataKey("PC7"), "S-1-5-18");
    // Temp on an unreachable computer still falls back to the C$ root.
    EXPECT_EQ(TempPath("NOPE"), "\\\\NOPE\\C$");

    // An unreachable computer gives empty entries, never a share named "$".
    const auto vars = resolve("NOPE", VariableRules::Interactive);
    EXPECT_EQ(vars.get(PathVariable::RootDir), "");
    EXPECT_EQ(vars.get(PathVariable::ProgramFilesDir), "");
}

TEST_F(PathVariablesLabTest, FetchVariablesShows44LinesInOrder) {
    MachineVariables result;
    std::string error;
    ASSERT_TRUE(FetchMachineVariables("PC7", "CORP", result, error)) << error;
    EXPECT_TRUE(result.interactiveLogon);
    EXPECT_EQ(result.osLabel, "XP");
    EXPECT_FALSE(result.usedFallbackRules);
    const auto& lines = result.lines;
    // The 31 named variables come first, followed by the 13 lines listed in `tail`, for 44 in all.
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(lines.front().variable, "%rootdir%");
    EXPECT_EQ(lines[30].variable, "%printhood%");
    const char* tail[] = {"%windowsfolder%",
                          "%rootdir%",
                          "%profilerootpart%",
                          "%installdrive%",
                          "%profilecurr%",
                          "%username%",
                          "%UserDomain%",
                          "%InstUserData%",
                          "%InstUserDataRemote%",
                          "%WobGetAllUsersPath%",
                          "%WobGetCurrentUserPath%",
                          "%WobGetUserName%",
                          "%WobGetAllUsersPartName%"};
    for (std::size_t i = 0; i < std::size(tail); ++i) EXPECT_EQ(lines[31 + i].variable, tail[i]);
    auto valueAt = [&](std::size_t i) { return lines[i].value; };
    // The tail repeats %rootdir% and %profilecurr%, so each pair must carry the same value.
    EXPECT_EQ(valueAt(0), valueAt(32));  // %rootdir% twice
    EXPECT_EQ(valueAt(7), valueAt(35));  // %profilecurr% twice
    EXPECT_EQ(valueAt(31), "WINDOWS");
    EXPECT_EQ(valueAt(33), "Documents and Settings");
    EXPECT_EQ(valueAt(34), "C:");
    EXPECT_EQ(valueAt(36), "jdoe");
    EXPECT_EQ(valueAt(37), "CORP");
    EXPECT_EQ(valueAt(42), "jdoe");
    EXPECT_EQ(valueAt(43), "All Users");
    // Every line carries the domain passed in and the computer asked for.
    for (const auto& l : lines) {
        EXPECT_EQ(l.domain, "CORP");
        EXPECT_EQ(l.computer, "PC7");
    }

    // The same result object is reused, and the second fetch replaces its lines.
    ASSERT_TRUE(FetchMachineVariables("PC8", "CORP", result, error)) << error;
    EXPECT_FALSE(result.interactiveLogon);
    ASSERT_EQ(result.lines.size(), 44u);
    EXPECT_EQ(result.lines[36].value, "");  // nobody logged on: no user name
    EXPECT_EQ(result.lines[9].value, "\\\\PC8\\C$\\Documents and Settings\\admin\\Favorites");

    EXPECT_FALSE(FetchMachineVariables("NOPE", "CORP", result, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PathVariablesLabTest, CommandLinePrintsTheLinesAsTextOrJson) {
    // Writes the lab to disk so the separately run command can read it through --lab.
    lab.write();
    auto r =
        qs::test::runCli({"--lab", lab.dir().string(), "variables", "PC7", "--domain", "CORP", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    // The JSON is an array with one object per line, and the value sits under "data".
    ASSERT_EQ(json.size(), 44u);
    EXPECT_EQ(json[0]["variable"], "%rootdir%");
    EXPECT_EQ(json[0]["data"], "\\\\PC7\\C$");
    EXPECT_EQ(json[0]["domain"], "CORP");

    r = qs::test::runCli({"--lab", lab.dir().string(), "variables", "PC7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 45 newlines: one header line and the 44 variable lines.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 45);
    EXPECT_EQ(r.out.rfind("Domain\tComputer\tVariable\tData\n", 0), 0u);

    r = qs::test::runCli({"--lab", lab.dir().string(), "variables", "NOPE"});
    // An unreachable computer exits with 1, while a name carrying path characters exits with 2 and
    // writes one line to the error stream.
    EXPECT_EQ(r.exitCode, 1);
    r = qs::test::runCli({"--lab", lab.dir().string(), "variables", "..\\x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

}  // namespace
