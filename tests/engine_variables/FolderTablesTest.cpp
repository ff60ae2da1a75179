/*
 * Checks the fixed tables and string helpers that the path variables are built from. The
 * special-folder table is indexed by row, and the shell-variable table points into it by folder
 * code. Its order is tested because a lookup takes the first variable that matches. The other
 * tests fix how a drive path becomes an admin-share path, how TextBetween cuts a path, how the
 * variable store caps and names its entries, and how destination names map to entries.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/PathVariables.h"
#include "engine/SpecialFolders.h"

using namespace qs::engine;

TEST(FolderTables, EveryShellVariableLeadsToAFolderRow) {
    const auto& folders = SpecialFolderTable();
    // Each record's row equals its position, so a row number can index the table directly.
    for (std::size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(folders[i].row, static_cast<int>(i));
    for (const auto& var : ShellVariableTable()) {
        const bool found = std::any_of(folders.begin(), folders.end(), [&](const SpecialFolderRecord& f) {
            return f.folderCode == var.folderCode;
        });
        EXPECT_TRUE(found) << var.variable;
        // Each variable name is wrapped in percent signs.
        EXPECT_EQ(var.variable.front(), '%');
        EXPECT_EQ(var.variable.back(), '%');
    }
    // Table order decides which variable wins: %WINSYSDIR% must be found before %WINDIR%
    // would match inside it... and %SYSTEMROOT% before %SYSTEM%.
    EXPECT_EQ(ShellVariableTable()[0].variable, "%WINSYSDIR%");
    EXPECT_EQ(ShellVariableTable()[27].variable, "%SYSTEMROOT%");
    EXPECT_EQ(ShellVariableTable()[28].variable, "%SYSTEM%");
    // Row 25 adds "\\System32" to the Windows folder, and row 28 is answered by a function rather
    // than a registry value.
    EXPECT_EQ(folders[25].suffix, "\\System32");
    EXPECT_EQ(folders[29].locationName, "");
    EXPECT_EQ(folders[28].root, FolderRoot::Function);
    EXPECT_EQ(folders[28].valueName, "ZynGetProfileImagePath");
    EXPECT_EQ(folders[34].valueName, "ZynGetProfilesDirectory");
}

TEST(AdminSharePath, OnlyDriveLetterPathsMove) {
    // The computer name is upper-cased and the drive letter kept as written, so "d:" becomes
    // "\\\\PC7\\d$". Text that does not start with a drive letter gives "".
    EXPECT_EQ(ToAdminSharePath("pc7", "C:\\WINDOWS"), "\\\\PC7\\C$\\WINDOWS");
    EXPECT_EQ(ToAdminSharePath("PC7", "C:\\Documents and Settings\\jo\\Desktop"),
              "\\\\PC7\\C$\\Documents and Settings\\jo\\Desktop");
    EXPECT_EQ(ToAdminSharePath("pc7", "d:"), "\\\\PC7\\d$");
    EXPECT_EQ(ToAdminSharePath("pc7", ""), "");
    EXPECT_EQ(ToAdminSharePath("pc7", "\\\\srv\\share"), "");
    EXPECT_EQ(ToAdminSharePath("pc7", "%SystemRoot%"), "");
}

TEST(TextBetween, CutsOnlyWhenBothMarkersFollowEachOther) {
    // Returns what lies between the start marker and the next end marker after it. If no end
    // marker follows the start, as in the third case, or there is no start marker, the input comes
    // back whole.
    EXPECT_EQ(TextBetween("\\\\PC\\C$\\Documents and Settings\\All Users\\Desktop",
                          "Documents and Settings\\", "\\"),
              "All Users");
    EXPECT_EQ(TextBetween("\\\\PC\\C$\\Users\\Public\\Desktop", "Users\\", "\\"), "Public");
    EXPECT_EQ(TextBetween("\\\\PC\\C$\\Users\\Public", "Users\\", "\\"), "\\\\PC\\C$\\Users\\Public");
    EXPECT_EQ(TextBetween("no marker", "Users\\", "\\"), "no marker");
    EXPECT_EQ(TextBetween("", "Users\\", "\\"), "");
}

TEST(PathVariableTable, HoldsAtMost255CharactersAndNamesThe31Variables) {
    PathVariables vars;
    vars.set(PathVariable::WinDir, std::string(300, 'x'));
    EXPECT_EQ(vars.get(PathVariable::WinDir).size(), 255u);
    // "é" takes two bytes in UTF-8, so 254 x plus "é" is 256 bytes but only 255 characters, and it
    // is kept whole. After 255 x, the "é" is the 256th character and is cut.
    vars.set(PathVariable::WinDir, std::string(254, 'x') + "é");  // the cut counts characters
    EXPECT_EQ(vars.get(PathVariable::WinDir), std::string(254, 'x') + "é");
    vars.set(PathVariable::WinDir, std::string(255, 'x') + "é");
    EXPECT_EQ(vars.get(PathVariable::WinDir), std::string(255, 'x'));
    EXPECT_TRUE(vars.get(PathVariable::RootDir).empty());

    int named = 0;
    // The store has kPathVariableCount slots, but only 31 have a variable name; each true result
    // counts as 1.
    for (std::size_t i = 0; i < kPathVariableCount; ++i)
        named += HasVariableName(static_cast<PathVariable>(i));
    EXPECT_EQ(named, 31);
    EXPECT_EQ(PathVariableName(PathVariable::RootDir), "%rootdir%");
    EXPECT_EQ(PathVariableName(PathVariable::PrintHood), "%printhood%");
}

TEST(DestinationFolder, ExactCaseSensitiveNamesOnly) {
    PathVariables vars;
    for (std::size_t i = 0; i < kPathVariableCount; ++i)
        vars.set(static_cast<PathVariable>(i), "entry" + std::to_string(i));
    const struct {
        const char* name;
        PathVariable entry;
    } cases[] = {
        {"rsfDeskTop", PathVariable::DesktopDirectory},
        {"rsfDesktopDirectory", PathVariable::DesktopDirectory},
        {"rsfRecent", PathVariable::RootDir},
        {"rsfTasks", PathVariable::RootDir},
        {"rsfStartup", PathVariable::StartupCurrentUser},
        {"rsfCookies", PathVariable::CookiesDir},
        {"rsfUserProfile", PathVariable::ProfileCurr},
        {"rsfProfileDirectory", PathVariable::ProfileCurr},
        {"rsfProfileAllUsersNew", PathVariable::AllUsersProfile},
        {"rsfTemp", PathVariable::TempFolder},
        {"rsfTempInternetFiles", PathVariable::TempInternetFiles},
        {"rsfQuickLaunch", PathVariable::QuickLaunch},
        {"rsfSystem", PathVariable::WinSysDir},
        {"rsfAdmintools", PathVariable::AdminTools},
    };
    for (const auto& c : cases) EXPECT_EQ(DestinationFolder(c.name, vars), vars.get(c.entry)) << c.name;
    EXPECT_EQ(DestinationFolder("rsfDesktop", vars), "");  // letter case matters
    EXPECT_EQ(DestinationFolder("rsfdesktop", vars), "");
    EXPECT_EQ(DestinationFolder("", vars), "");
}
