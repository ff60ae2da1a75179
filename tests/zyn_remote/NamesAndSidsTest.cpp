// Pure parts of the remote administration library: name forms, the machine-name guard,
// OS kinds, SID text and classes, ICMP and network message texts.

#include <gtest/gtest.h>

#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/OsKind.h"
#include "zyn/Ping.h"
#include "zyn/SecurityId.h"

namespace qs::zyn {
namespace {

// Exercises helpers of the remote administration library that need no lab network. It covers
// machine-name prefixes and the name guard, mapping version texts and local platform numbers to OS
// kinds, SID parsing, printing and class tests, and message texts for ICMP and network status
// codes. Each test builds its inputs from literals and compares the returned values. Where a test
// reads the recorded error, it checks text set by the failing call just before.
TEST(MachineNameForms, PrefixIsAddedAndRemovedAsTheLibraryExpects)
{
    EXPECT_EQ(IncludeUncPrefix(""), "");
    EXPECT_EQ(IncludeUncPrefix("PC01"), "\\\\PC01");
    EXPECT_EQ(IncludeUncPrefix("\\PC01"), "\\\\PC01");
    EXPECT_EQ(IncludeUncPrefix("\\\\PC01"), "\\\\PC01");
    EXPECT_EQ(ExcludeUncPrefix("PC01"), "PC01");
    EXPECT_EQ(ExcludeUncPrefix("\\\\PC01"), "PC01");
    EXPECT_EQ(ExcludeUncPrefix("\\PC01"), "\\PC01");
}

TEST(MachineNameForms, LocalNameInAnyCaseAndFormIsLocal)
{
    SetLocalComputerName("OPERATOR");
    EXPECT_TRUE(IsLocalMachine(""));
    EXPECT_TRUE(IsLocalMachine("\\\\"));
    EXPECT_TRUE(IsLocalMachine("operator"));
    EXPECT_TRUE(IsLocalMachine("\\\\Operator"));
    EXPECT_FALSE(IsLocalMachine("PC01"));
    ResetLocalComputerName();
}

TEST(MachineNameGuard, NamesThatCouldChangeAPathAreRefusedWithARecordedReason)
{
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
            EXPECT_EQ(LastErrorText().rfind("Invalid machine name: ", 0), 0u) << c.name;
        }
    }
    ClearLastError();
    CheckMachineName("PC\n01");
    EXPECT_EQ(LastErrorText(), "Invalid machine name: PC?01");
}

TEST(OsKinds, RemoteVersionTextMapsByMajorAndMinor)
{
    // Only the major and minor numbers count: "5.1.2600" maps as 5.1. A missing or unreadable
    // minor, as in "5" or "5.x", still gives W2K. An unreadable major, an empty text, or 6.2, 6.3
    // and 10.0 all give unknown.
    const std::pair<const char*, OsKind> cases[] = {
        {"3.51", osNT3}, {"4.0", osNT4},   {"5.0", osW2K},      {"5.1", osXP},
        {"5.2", osW2K3}, {"6.0", osVista}, {"6.1", osWin7},     {"6.2", osUnknown},
        {"6.3", osUnknown}, {"10.0", osUnknown}, {"", osUnknown}, {"x.1", osUnknown},
        {"5.x", osW2K},  {"5", osW2K},     {"5.1.2600", osXP},
    };
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(OsKindFromVersion(text), kind) << text;
}

TEST(OsKinds, LocalPlatformMapsByFamily)
{
    // The local mapping differs from the remote text: NT 6.2 gives Vista here while "6.2" gave
    // unknown, and 10.0 is still unknown. The 9x family is told apart by minor 0, 10 and 90.
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::NT, 6, 2), osVista);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::NT, 5, 1), osXP);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::NT, 10, 0), osUnknown);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Windows9x, 4, 0), osWin95);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Windows9x, 4, 10), osWin98);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Windows9x, 4, 90), osWinMe);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Win32s, 3, 1), osWin32s);
}

TEST(SidText, RoundTripsThroughTextAndBinaryForms)
{
    // These cover one, two and five sub-authorities. Each must survive both text to binary to text
    // and toBytes to fromBytes unchanged.
    for (const char* text : {"S-1-5-18", "S-1-5-32-544", "S-1-5-21-3623811015-3361044348-30300820-1013"}) {
        Sid sid;
        ASSERT_TRUE(StringToSid(text, sid)) << text;
        std::string back;
        ASSERT_TRUE(SidToString(sid, back));
        EXPECT_EQ(back, text);
        const auto fromBytes = Sid::fromBytes(sid.toBytes());
        ASSERT_TRUE(fromBytes.has_value());
        EXPECT_EQ(*fromBytes, sid);
    }
}

TEST(SidText, MalformedTextsAreRefused)
{
    Sid sid;
    EXPECT_FALSE(StringToSid("S-1-5-21-1-2-3-4-5-6-7-8", sid));  // nine sub-authorities
    EXPECT_TRUE(StringToSid("S-1-5-21-1-2-3-4-5-6-7", sid));   // eight are allowed
    // A SID with no sub-authority fails, as do a non-digit field, an empty field and 4294967296,
    // which is one past the largest 32-bit value.
    EXPECT_FALSE(StringToSid("S-1-5", sid));
    EXPECT_FALSE(StringToSid("S-1-5-x-1", sid));
    EXPECT_FALSE(StringToSid("S-1-5--1", sid));
    EXPECT_FALSE(StringToSid("S-1-5-21-4294967296", sid));
    // Trailing text after the last number, or any first letter other than S, makes the whole text
    // fail.
    EXPECT_FALSE(StringToSid("S-1-5-21-1-2-3-1004_Classes", sid));
    EXPECT_FALSE(StringToSid("X-1-5-18", sid));
}

TEST(SidText, InvalidStructureIsRecorded)
{
    Sid sid;
    // Only the revision is set on a default Sid. Revision 2 is enough for SidToString to refuse it
    // and record the structure message.
    sid.revision = 2;
    std::string text;
    EXPECT_FALSE(SidToString(sid, text));
    EXPECT_EQ(LastErrorText(), "Invalid SID Structure");
}

TEST(SidClasses, RelativeIdentifierDecidesTheClass)
{
    auto sidOf = [](const char* text) {
        Sid sid;
        EXPECT_TRUE(StringToSid(text, sid));
        return sid;
    };
    // The domain RIDs 500 and 512 and the alias 544 all count as administrators. 545 counts as
    // users but not as administrators.
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-21-1-2-3-500"), acAdministrators));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-21-1-2-3-512"), acAdministrators));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-544"), acAdministrators));
    EXPECT_FALSE(SidIsOfClass(sidOf("S-1-5-32-545"), acAdministrators));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-545"), acUsers));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-21-1-2-3-514"), acGuests));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-551"), acBackupOperators));
    // acAny accepts an RID outside every named class, here 999.
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-999"), acAny));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-999"), 9));

    ClearLastError();
    const Sid system = sidOf("S-1-5-18");
    std::uint32_t rid = 0;
    // S-1-5-18 has only one sub-authority, so SidRid gives no RID. SidIsOfClass then fails even
    // for acAny.
    EXPECT_FALSE(SidRid(system, rid));
    EXPECT_EQ(LastErrorText(), "SID does not contain the miminum required sub authorities.");
    EXPECT_FALSE(SidIsOfClass(system, acAny));
}

TEST(SidText, ProfileSidTextsAreToldApart)
{
    // With the second argument true, only the S-1-5-21 account form passes, and S-1-5-18 is
    // refused. With false, S-1-5-18 passes. A lower-case s is accepted either way.
    EXPECT_TRUE(IsUserSidString("S-1-5-21-1-2-3-1004", true));
    EXPECT_TRUE(IsUserSidString("s-1-5-21-1-2-3-1004", true));
    EXPECT_FALSE(IsUserSidString("S-1-5-18", true));
    EXPECT_TRUE(IsUserSidString("S-1-5-18", false));
    EXPECT_FALSE(IsUserSidString("S-1-5", false));
    // A suffix after the numbers, a non-SID name, or a text with far more sub-authorities than
    // eight is refused.
    EXPECT_FALSE(IsUserSidString("S-1-5-21-1-2-3-1004_Classes", true));
    EXPECT_FALSE(IsUserSidString(".DEFAULT", false));
    EXPECT_FALSE(IsUserSidString("S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17-18-19-20-21-22-23-24-25-26-27-28-29-30-31-32", false));
}

TEST(StatusTexts, IcmpCodesAndUnknownCodes)
{
    EXPECT_EQ(IcmpStatusText(0), "No error");
    EXPECT_EQ(IcmpStatusText(11010), "Request timed out");
    EXPECT_EQ(IcmpStatusText(11018), "Bad Destination");
    EXPECT_EQ(IcmpStatusText(11255), "Pending");
    // A code without its own text reads as "ICMP error #" followed by the number.
    EXPECT_EQ(IcmpStatusText(11022), "ICMP error #11022");
}

TEST(StatusTexts, NetworkCodesLoseTheirClosingPeriod)
{
    // 2221 gets its message without the final period. Code 5 matches the system text exactly, and
    // unknown 2999 still yields some text.
    EXPECT_EQ(NetApiErrorText(2221), "The user name could not be found");
    EXPECT_EQ(NetApiErrorText(5), SystemMessageText(5));
    EXPECT_FALSE(NetApiErrorText(2999).empty());
}

}  // namespace
}  // namespace qs::zyn
