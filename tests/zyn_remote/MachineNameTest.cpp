// Machine name forms and the guard that refuses names which could change a path.

#include <gtest/gtest.h>

#include "zyn/LastError.h"
#include "zyn/MachineName.h"

namespace qs::zyn {
namespace {

// Checks the machine-name helpers against fixed inputs. Adding the UNC prefix turns a one- or
// two-backslash form into exactly two backslashes and leaves an empty name empty. Removing it
// strips only a full two-backslash prefix. The guard test clears the last error before each case,
// so any refusal message it reads was written by that call.
TEST(MachineNameForms, PrefixIsAddedAndRemovedAsTheLibraryExpects) {
    EXPECT_EQ(IncludeUncPrefix(""), "");
    EXPECT_EQ(IncludeUncPrefix("PC01"), "\\\\PC01");
    EXPECT_EQ(IncludeUncPrefix("\\PC01"), "\\\\PC01");
    EXPECT_EQ(IncludeUncPrefix("\\\\PC01"), "\\\\PC01");
    EXPECT_EQ(ExcludeUncPrefix("PC01"), "PC01");
    EXPECT_EQ(ExcludeUncPrefix("\\\\PC01"), "PC01");
    EXPECT_EQ(ExcludeUncPrefix("\\PC01"), "\\PC01");
}

TEST(MachineNameForms, LocalNameInAnyCaseAndFormIsLocal) {
    // The local name set here is what IsLocalMachine compares against, so it is reset at the end
    // to keep it out of later tests.
    SetLocalComputerName("OPERATOR");
    EXPECT_TRUE(IsLocalMachine(""));
    EXPECT_TRUE(IsLocalMachine("\\\\"));
    EXPECT_TRUE(IsLocalMachine("operator"));
    EXPECT_TRUE(IsLocalMachine("\\\\Operator"));
    EXPECT_FALSE(IsLocalMachine("PC01"));
    ResetLocalComputerName();
}

TEST(MachineNameGuard, NamesThatCouldChangeAPathAreRefusedWithARecordedReason) {
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"PC01", true},
        {"\\\\PC01", true},
        {"", true},
        {"10.0.0.12", true},
        {"pc-01.corp.example", true},
        {"\\\\PC01\\C$", false},
        {"PC01/share", false},
        {"..", false},
        {"PC..01", false},
        {"C:", false},
        {std::string("PC\n01"), false},
        {std::string("PC\x7F"), false},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
    };
    for (const auto& c : cases) {
        ClearLastError();
        EXPECT_EQ(CheckMachineName(c.name), c.safe) << c.name;
        if (!c.safe) {
            // rfind with position 0 returns 0 only when the text begins with the prefix.
            EXPECT_EQ(LastErrorText().rfind("Invalid machine name: ", 0), 0u) << c.name;
        }
    }
    ClearLastError();
    CheckMachineName("PC\n01");
    // The newline is written into the recorded message as a question mark.
    EXPECT_EQ(LastErrorText(), "Invalid machine name: PC?01");
}

}  // namespace
}  // namespace qs::zyn
