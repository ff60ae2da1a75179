// SID texts and the account classes their relative identifiers stand for.

#include <gtest/gtest.h>

#include "zyn/LastError.h"
#include "zyn/SecurityId.h"

namespace qs::zyn {
namespace {

TEST(SidText, RoundTripsThroughTextAndBinaryForms) {
    // A well-known SID, a builtin SID and a domain-style SID all come back unchanged through text,
    // and through toBytes and fromBytes they compare equal.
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

TEST(SidText, MalformedTextsAreRefused) {
    Sid sid;
    EXPECT_FALSE(StringToSid("S-1-5-21-1-2-3-4-5-6-7-8", sid));  // nine sub-authorities
    EXPECT_TRUE(StringToSid("S-1-5-21-1-2-3-4-5-6-7", sid));     // eight are allowed
    // Also refused: a SID with no sub-authority after the authority, a non-numeric part, an empty
    // part, a part above 32 bits, a trailing suffix and any prefix other than S.
    EXPECT_FALSE(StringToSid("S-1-5", sid));
    EXPECT_FALSE(StringToSid("S-1-5-x-1", sid));
    EXPECT_FALSE(StringToSid("S-1-5--1", sid));
    EXPECT_FALSE(StringToSid("S-1-5-21-4294967296", sid));
    EXPECT_FALSE(StringToSid("S-1-5-21-1-2-3-1004_Classes", sid));
    EXPECT_FALSE(StringToSid("X-1-5-18", sid));
}

TEST(SidText, InvalidStructureIsRecorded) {
    Sid sid;
    // A revision of 2 is refused as a structure error with a fixed text.
    sid.revision = 2;
    std::string text;
    EXPECT_FALSE(SidToString(sid, text));
    EXPECT_EQ(LastErrorText(), "Invalid SID Structure");
}

TEST(SidClasses, RelativeIdentifierDecidesTheClass) {
    auto sidOf = [](const char* text) {
        Sid sid;
        EXPECT_TRUE(StringToSid(text, sid));
        return sid;
    };
    // The class follows the last sub-authority. 500 and 512 under a domain SID and 544 under
    // S-1-5-32 count as administrators, while 545 counts as users and not as administrators.
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-21-1-2-3-500"), acAdministrators));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-21-1-2-3-512"), acAdministrators));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-544"), acAdministrators));
    EXPECT_FALSE(SidIsOfClass(sidOf("S-1-5-32-545"), acAdministrators));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-545"), acUsers));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-21-1-2-3-514"), acGuests));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-551"), acBackupOperators));
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-999"), acAny));
    // acAny and the plain integer class 9 both match an arbitrary relative identifier.
    EXPECT_TRUE(SidIsOfClass(sidOf("S-1-5-32-999"), 9));

    ClearLastError();
    const Sid system = sidOf("S-1-5-18");
    std::uint32_t rid = 0;
    // S-1-5-18 has a single sub-authority, too few to give a relative identifier. SidRid fails
    // with a recorded text, and no class matches, not even acAny.
    EXPECT_FALSE(SidRid(system, rid));
    EXPECT_EQ(LastErrorText(), "SID does not contain the miminum required sub authorities.");
    EXPECT_FALSE(SidIsOfClass(system, acAny));
}

TEST(SidText, ProfileSidTextsAreToldApart) {
    // With the flag true, the prefix may be in either letter case and S-1-5-18 is refused. With
    // the flag false, S-1-5-18 passes.
    EXPECT_TRUE(IsUserSidString("S-1-5-21-1-2-3-1004", true));
    EXPECT_TRUE(IsUserSidString("s-1-5-21-1-2-3-1004", true));
    EXPECT_FALSE(IsUserSidString("S-1-5-18", true));
    EXPECT_TRUE(IsUserSidString("S-1-5-18", false));
    EXPECT_FALSE(IsUserSidString("S-1-5", false));
    // A text with the _Classes suffix, a non-SID name such as .DEFAULT, a text that is too short
    // and a text with 32 sub-authorities all fail whatever the flag.
    EXPECT_FALSE(IsUserSidString("S-1-5-21-1-2-3-1004_Classes", true));
    EXPECT_FALSE(IsUserSidString(".DEFAULT", false));
    EXPECT_FALSE(IsUserSidString(
        "S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17-18-19-20-21-22-23-24-25-26-27-28-29-30-31-32",
        false));
}

}  // namespace
}  // namespace qs::zyn
