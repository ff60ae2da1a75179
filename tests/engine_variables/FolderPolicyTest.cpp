// The rules that decide whether a folder a computer names is followed: the plain form of a
// local path, "below a root" as Windows compares names, server folders, and the last check of
// a destination pieced together from names.

#include <gtest/gtest.h>

#include "engine/FolderPolicy.h"

using namespace qs::engine;

namespace {

TEST(FolderPolicyTest, OnlyAbsolutePathsOfALocalDriveHaveAPlainForm) {
    // Forward slashes become backslashes and a trailing separator is dropped. Doubled separators
    // and "." vanish, and each ".." removes the name before it: in the fifth case the two ".."
    // remove the user folder and then Users, leaving "C:\\Windows\\System32". A ".." at the
    // drive's root is refused rather than clamped, while the root "D:\\" keeps its backslash.
    struct Case {
        const char* value;
        const char* plain;  // empty: refused
    } cases[] = {
        {"C:\\Users\\jdoe\\Desktop", "C:\\Users\\jdoe\\Desktop"},
        {"c:/Users/jdoe/Desktop/", "c:\\Users\\jdoe\\Desktop"},
        {"C:\\Users\\\\jdoe\\.\\Desktop", "C:\\Users\\jdoe\\Desktop"},
        {"C:\\Users\\jdoe\\Documents\\..\\Desktop", "C:\\Users\\jdoe\\Desktop"},
        {"C:\\Users\\jdoe\\..\\..\\Windows\\System32", "C:\\Windows\\System32"},
        {"D:\\", "D:\\"},
        {"C:\\..\\Windows", ""},  // above the drive's root
        {"C:x", ""},              // relative to drive C's current folder: share C$x
        {"C:", ""},
        {"C:Users\\jdoe", ""},
        {"\\Users\\jdoe", ""},  // no drive
        {"Users\\jdoe", ""},
        {"\\\\fs01\\users\\jdoe", ""},  // a server's folder is not a local one
        {"\\\\?\\C:\\Windows", ""},
        {"\\\\.\\C:\\Windows", ""},
        {"C:\\Users\\jdoe\\Desktop:evil", ""},  // a stream, not a folder
        {"C:\\Users\\jdoe\\...\\Desktop", ""},  // Win32 strips it to nothing
        {"C:\\Users\\jdoe\\.. \\Desktop", ""},
        {"C:\\Users\\jdoe\\De*sk", ""},
        {"1:\\Users", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const LocalFolder folder = NormalizeLocalFolder(c.value);
        EXPECT_EQ(folder.path, c.plain);
        // Ties the two fields together: for every case here, a result carries either a path or a
        // reason, not both and not neither.
        EXPECT_EQ(folder.refusal.empty(), std::string(c.plain) != "") << folder.refusal;
    }
}

// The root must match whole names from the start, so a folder whose name only begins with the
// root's last name is not below it. A folder counts as below itself, "C:\\" holds the folders on
// drive C, another drive does not match, and an empty root holds nothing.
TEST(FolderPolicyTest, BelowARootComparesWholeNamesWithoutRegardToCase) {
    EXPECT_TRUE(IsWithinFolder("C:\\Users\\jdoe\\Desktop", "C:\\Users\\jdoe"));
    EXPECT_TRUE(IsWithinFolder("c:\\USERS\\JDoe\\Desktop", "C:\\Users\\jdoe"));
    EXPECT_TRUE(IsWithinFolder("C:\\Users\\jdoe", "C:\\Users\\jdoe"));
    EXPECT_TRUE(IsWithinFolder("C:\\Windows", "C:\\"));
    EXPECT_FALSE(IsWithinFolder("C:\\Users\\jdoe2\\Desktop", "C:\\Users\\jdoe"));
    EXPECT_FALSE(IsWithinFolder("C:\\Users", "C:\\Users\\jdoe"));
    EXPECT_FALSE(IsWithinFolder("D:\\Users\\jdoe\\Desktop", "C:\\Users\\jdoe"));
    EXPECT_FALSE(IsWithinFolder("C:\\Users\\jdoe", ""));
}

TEST(FolderPolicyTest, ServerFoldersNeedAPlainServerNameAndAShare) {
    // "." is dropped, and "x" is added and then removed by "..", so the path ends at the Documents
    // folder.
    const ServerFolder home = ParseServerFolder("\\\\FS01\\Home$\\jdoe\\Documents\\.\\x\\..");
    EXPECT_EQ(home.refusal, "");
    EXPECT_EQ(home.path(), "\\\\FS01\\Home$\\jdoe\\Documents");
    // Forward slashes are accepted and come out as backslashes, and the server name keeps its
    // case.
    EXPECT_EQ(ParseServerFolder("//fs01/users").path(), "\\\\fs01\\users");
    // Refused inputs: no share, long-path and device prefixes, an address, a dotted name, a name
    // with "@", a ".." that climbs past or onto the share, a colon inside a name, and a local
    // path.
    for (const char* refused :
         {"\\\\fs01", "\\\\fs01\\", "\\\\?\\UNC\\fs01\\users", "\\\\.\\pipe\\x", "\\\\10.0.0.9\\users",
          "\\\\fs01.evil.example\\users", "\\\\fs01@SSL\\users", "\\\\fs01\\users\\..\\..\\x",
          "\\\\fs01\\..\\x", "\\\\fs01\\users\\a:b", "C:\\Users"}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(ParseServerFolder(refused).refusal, "");
    }
}

TEST(FolderPolicyTest, AChosenDestinationStaysOnADriveShareOfTheComputerItself) {
    // An empty result means accepted. The computer name matches regardless of case and with or
    // without leading backslashes, and the share must be a drive letter followed by "$".
    EXPECT_EQ(CheckAdminShareFolder("\\\\PC7\\C$\\Users\\jdoe\\Desktop", "pc7"), "");
    EXPECT_EQ(CheckAdminShareFolder("\\\\PC7\\C$", "\\\\PC7"), "");
    EXPECT_EQ(CheckAdminShareFolder("\\\\PC7\\d$\\Data", "PC7"), "");
    // Unlike the parsers above, this check refuses "." and ".." instead of resolving them; it also
    // refuses ADMIN$, "C$x", another computer, a local path and empty text.
    for (const char* refused :
         {"\\\\PC7\\C$\\Users\\..\\Windows", "\\\\PC7\\C$\\Users\\.\\x", "\\\\PC7\\C$x",
          "\\\\PC7\\ADMIN$\\System32", "\\\\PC8\\C$\\Users", "\\\\PC7\\C$\\Users\\a:b", "C:\\Users", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(CheckAdminShareFolder(refused, "PC7"), "");
    }
}

// A policy over fixed roots: the scope of each kind of folder, and a server folder followed
// only when allowed and vouched for.
TEST(FolderPolicyTest, EachFolderMustLieBelowTheRootOfItsKind) {
    FolderRoots roots;
    // The roots are callbacks that the policy asks when it checks a folder.
    roots.userProfile = [] { return std::optional<std::string>("C:\\Users\\jdoe"); };
    roots.windowsFolder = [] { return std::optional<std::string>("C:\\Windows"); };
    roots.commonRoots = [] { return std::vector<std::string>{"C:\\Users", "C:\\ProgramData"}; };
    int asked = 0;
    // Counts each question and always gives a reason, but vouches only for the exact name "FS01".
    auto vouch = [&asked](const std::string& server, std::string& why) {
        ++asked;
        why = "not ours";
        return server == "FS01";
    };
    // The third argument says whether server folders are followed; the strict policy refuses them
    // without asking.
    FolderPolicy strict("PC7", roots, false, vouch);
    FolderPolicy following("PC7", roots, true, vouch);
    // Row 0 is checked against the profile, so a ".." that climbs into another user's folder is
    // refused. Row 10 is checked against the Windows folder and row 14 against the common roots.
    // Accepted values come back on PC7's admin share with the drive letter kept, so "D:\\WINNT"
    // becomes "\\\\PC7\\D$\\WINNT".
    struct Case {
        int row;  // 0 Desktop, 10 Fonts, 14 Common Startup, 24 Windows
        const char* value;
        const char* strictPath;     // empty: refused
        const char* followingPath;  // the same with server folders followed
    } cases[] = {
        {0, "C:\\Users\\jdoe\\Desktop", "\\\\PC7\\C$\\Users\\jdoe\\Desktop",
         "\\\\PC7\\C$\\Users\\jdoe\\Desktop"},
        {0, "C:\\WINDOWS\\system32", "", ""},
        {0, "C:\\Users\\jdoe\\..\\asmith\\Desktop", "", ""},
        {0, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", "", ""},
        {0, "\\\\FS01\\Home$\\jdoe\\Desktop", "", "\\\\FS01\\Home$\\jdoe\\Desktop"},
        {0, "\\\\EVIL\\x", "", ""},
        {10, "C:\\Windows\\Fonts", "\\\\PC7\\C$\\Windows\\Fonts", "\\\\PC7\\C$\\Windows\\Fonts"},
        {10, "C:\\Users\\jdoe\\Fonts", "", ""},
        {14, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
         "\\\\PC7\\C$\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
         "\\\\PC7\\C$\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
        {14, "C:\\Windows\\System32", "", ""},
        {24, "D:\\WINNT", "\\\\PC7\\D$\\WINNT", "\\\\PC7\\D$\\WINNT"},
        {24, "C:WINNT", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const FolderDestination s = strict.destinationOf(c.row, c.value);
        EXPECT_EQ(s.path, c.strictPath);
        EXPECT_EQ(s.refusal.empty(), std::string(c.strictPath) != "") << s.refusal;
        const FolderDestination f = following.destinationOf(c.row, c.value);
        EXPECT_EQ(f.path, c.followingPath);
        EXPECT_EQ(f.refusal.empty(), std::string(c.followingPath) != "") << f.refusal;
    }
    // Each of the two server values in the table is asked about once under the following policy;
    // the strict policy asks nothing.
    EXPECT_EQ(asked, 2) << "only a following policy asks about servers";
    EXPECT_EQ(strict.destinationOf(0, "").refusal, "") << "a folder that could not be read is no attack";

    // A copy whose profile callback returns nothing, so the user's row has no root to check
    // against.
    FolderRoots unknown = roots;
    unknown.userProfile = [] { return std::optional<std::string>(); };
    FolderPolicy blind("PC7", unknown, false, vouch);
    EXPECT_NE(blind.destinationOf(0, "C:\\Users\\jdoe\\Desktop").refusal, "")
        << "without the profile there is nothing to check a user's folder against";
}

}  // namespace
