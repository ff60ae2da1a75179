/*
 * Checks the naming helpers behind shortcut creation and removal: show names to show values, link
 * file names for creating and removing, and admin share paths mapped to local paths.
 */
#include <gtest/gtest.h>

#include "engine/ShortcutFiles.h"

using namespace qs::engine;

// Only the exact names count, and every other string gives 1.
TEST(ShowCmdValue, ExactNamesOnly) {
    EXPECT_EQ(ShowCmdValue("Maximized"), 3);
    EXPECT_EQ(ShowCmdValue("Minimized"), 2);
    EXPECT_EQ(ShowCmdValue("Normal"), 1);
    EXPECT_EQ(ShowCmdValue("minimized"), 1);
    EXPECT_EQ(ShowCmdValue(""), 1);
}

// Creating keeps an existing .lnk ending in any case and otherwise appends .lnk. Removing adds a
// leading backslash and replaces the last extension with .lnk, so Setup.exe becomes \Setup.lnk.
// The dot in the folder "v1.2" is not taken as an extension.
TEST(LinkFileNames, CreateAndRemoveFollowTheirOwnRules) {
    const struct {
        const char* linkName;
        const char* created;
        const char* removed;
    } cases[] = {
        {"Notepad", "Notepad.lnk", "\\Notepad.lnk"},
        {"Notepad.LNK", "Notepad.LNK", "\\Notepad.lnk"},
        {"Setup.exe", "Setup.exe.lnk", "\\Setup.lnk"},
        {"Tools\\Setup", "Tools\\Setup.lnk", "\\Tools\\Setup.lnk"},
        {"v1.2\\Setup", "v1.2\\Setup.lnk", "\\v1.2\\Setup.lnk"},
        {"\\Setup.exe", "\\Setup.exe.lnk", "\\Setup.lnk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(createdLinkFileName(c.linkName), c.created) << c.linkName;
        EXPECT_EQ(removedLinkFileName(c.linkName), c.removed) << c.linkName;
    }
}

TEST(AdminSharePaths, MapBackToTheComputersOwnPath) {
    EXPECT_EQ(localPathOfAdminShare("\\\\PC7\\C$\\Documents and Settings\\jo\\Desktop"),
              "C:\\Documents and Settings\\jo\\Desktop");
    EXPECT_EQ(localPathOfAdminShare("\\\\PC7\\D$"), "D:\\");
    EXPECT_EQ(localPathOfAdminShare("\\\\PC7\\D$\\"), "D:\\");
    EXPECT_EQ(localPathOfAdminShare("\\\\PC7\\share\\x"), "");
    EXPECT_EQ(localPathOfAdminShare("C:\\x"), "");
}
