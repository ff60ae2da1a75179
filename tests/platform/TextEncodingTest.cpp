/*
 * Tests the UTF-8, UTF-16 and Windows-1252 conversions. decodeUtf8 reads one code point at an
 * index and moves the index on only when it succeeds. isValidUtf8, sanitizeUtf8 and the UTF-16
 * round trip must agree on which bytes are malformed and how each is replaced. The Windows-1252
 * conversions take an UnassignedBytes rule and report through an out-flag whether anything was
 * lost. isAscii is checked at every byte position across lengths that do and do not fill groups of
 * eight.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/formats/TextEncoding.h"

using namespace qs::platform;

namespace {

// The replacement character U+FFFD encoded as UTF-8. It is the expected output wherever input
// cannot be decoded.
const std::string kReplacement = "\xEF\xBF\xBD";

// Code points on each side of the 1-, 2-, 3- and 4-byte limits (0x7F/0x80, 0x7FF/0x800,
// 0xFFFF/0x10000) and the last one, 0x10FFFF. Each must encode to exactly these bytes and decode
// back from them.
TEST(TextEncoding, CodePointsAtEachLengthBoundaryRoundTrip) {
    struct Case {
        char32_t cp;
        const char* utf8;
    };
    const Case cases[] = {{0x41, "A"},
                          {0x7F, "\x7F"},
                          {0x80, "\xC2\x80"},
                          {0x7FF, "\xDF\xBF"},
                          {0x800, "\xE0\xA0\x80"},
                          {0xFFFF, "\xEF\xBF\xBF"},
                          {0x10000, "\xF0\x90\x80\x80"},
                          {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const auto& c : cases) {
        std::string encoded;
        appendUtf8(encoded, c.cp);
        EXPECT_EQ(encoded, c.utf8) << std::hex << static_cast<std::uint32_t>(c.cp);
        // at == encoded.size() afterwards proves the decoder used the whole sequence and nothing
        // less.
        std::size_t at = 0;
        EXPECT_EQ(decodeUtf8(encoded, at), c.cp) << std::hex << static_cast<std::uint32_t>(c.cp);
        EXPECT_EQ(at, encoded.size());
        EXPECT_TRUE(isValidUtf8(encoded));
    }
}

// Every reader replaces a malformed sequence's first byte only and reads on from the next,
// so a good character right after a bad byte survives.
TEST(TextEncoding, MalformedUtf8BecomesOneReplacementPerByte) {
    // Trace of "cut before ASCII": E2 opens a three-byte sequence, but 'A' is not a continuation
    // byte. E2 is replaced, reading resumes at 82, a lone continuation byte that is also replaced,
    // and then 'A' is kept. Overlong forms, surrogates and values above 0x10FFFF fail the same
    // way, one replacement per byte.
    struct Case {
        const char* what;
        std::string bytes;
        std::string sanitized;
    };
    const Case cases[] = {
        {"stray byte", "a\xFF", "a" + kReplacement},
        {"lone continuation",
         "\x80"
         "b",
         kReplacement + "b"},
        {"cut at the end", "a\xC3", "a" + kReplacement},
        {"cut before ASCII",
         "\xE2\x82"
         "A",
         kReplacement + kReplacement + "A"},
        {"overlong slash", "\xC0\xAF", kReplacement + kReplacement},
        {"surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(isValidUtf8(c.bytes)) << c.what;
        EXPECT_EQ(sanitizeUtf8(c.bytes), c.sanitized) << c.what;
        // Converting to UTF-16 and back must give the same text as sanitizeUtf8, so both paths
        // replace the same bytes.
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.bytes)), c.sanitized) << c.what;
        // In every case the first byte other than 'a' or 'b' is where the malformed sequence
        // starts. decodeUtf8 must refuse it there and leave at where it was.
        std::size_t at = c.bytes.find_first_not_of("ab");
        const std::size_t before = at;
        EXPECT_FALSE(decodeUtf8(c.bytes, at).has_value()) << c.what;
        EXPECT_EQ(at, before) << c.what;
    }
}

TEST(TextEncoding, Utf16SurrogatePairsJoinAndLoneHalvesAreReplaced) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
    EXPECT_EQ(utf8ToUtf16(emoji), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD83D, 0xDE00}), emoji);
    // The raw bytes are 3D D8 then 00 DE, the same pair read low byte first, followed by 41 00 for
    // "A". The explicit length of 6 keeps the zero bytes that would otherwise end the literal.
    EXPECT_EQ(utf16LeToUtf8(std::string("\x3D\xD8\x00\xDE"
                                        "A\x00",
                                        6)),
              emoji + "A");

    struct Case {
        const char* what;
        std::u16string units;
        std::string utf8;
    };
    // A high surrogate with no low one after it, a low surrogate with no high one before it, and a
    // reversed pair each become one replacement per unit. The ASCII that follows is kept.
    const Case cases[] = {
        {"high at the end", {u'a', 0xD83D}, "a" + kReplacement},
        {"high before ASCII", {0xD83D, u'b'}, kReplacement + "b"},
        {"lone low", {0xDE00}, kReplacement},
        {"reversed pair", {0xDE00, 0xD83D}, kReplacement + kReplacement},
    };
    for (const auto& c : cases) EXPECT_EQ(utf16ToUtf8(c.units), c.utf8) << c.what;
}

TEST(TextEncoding, Windows1252HighControlsRange) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    // Assigned bytes in 0x80–0x9F, plus E9 from the range above, must map the same way under both
    // rules and convert back without loss.
    const Case cases[] = {{0x80, "\xE2\x82\xAC"}, {0x8A, "\xC5\xA0"}, {0x92, "\xE2\x80\x99"},
                          {0x99, "\xE2\x84\xA2"}, {0x9F, "\xC5\xB8"}, {0xE9, "\xC3\xA9"}};
    for (const auto& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        for (auto unassigned : {UnassignedBytes::AsC1Controls, UnassignedBytes::Missing}) {
            EXPECT_EQ(windows1252ToUtf8(byte, unassigned), c.utf8) << int{c.byte};
            // lossless starts false, so the check below only passes if the call set it to true.
            bool lossless = false;
            EXPECT_EQ(utf8ToWindows1252(c.utf8, unassigned, &lossless), byte) << int{c.byte};
            EXPECT_TRUE(lossless);
        }
    }
}

// The table files keep any byte through a round trip; .reg files and links treat the
// unassigned bytes as characters Windows-1252 does not have.
TEST(TextEncoding, Windows1252UnassignedBytesFollowTheChosenRule) {
    std::string allBytes;
    // All 256 byte values. Under AsC1Controls they must go to UTF-8 and back unchanged, with
    // lossless still true.
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    bool lossless = false;
    const auto kept = UnassignedBytes::AsC1Controls;
    EXPECT_EQ(utf8ToWindows1252(windows1252ToUtf8(allBytes, kept), kept, &lossless), allBytes);
    EXPECT_TRUE(lossless);

    // These are the five bytes Windows-1252 leaves unassigned. AsC1Controls turns each into the
    // code point of the same value, so 0x81 becomes U+0081, encoded as C2 81. Missing turns each
    // into a replacement character. Converting that code point back under Missing gives "?" and
    // clears lossless.
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        const std::string byte(1, static_cast<char>(b));
        std::string c1Control;
        appendUtf8(c1Control, b);
        EXPECT_EQ(windows1252ToUtf8(byte, kept), c1Control) << int{b};
        EXPECT_EQ(windows1252ToUtf8(byte, UnassignedBytes::Missing), kReplacement) << int{b};
        EXPECT_EQ(utf8ToWindows1252(c1Control, UnassignedBytes::Missing, &lossless), "?") << int{b};
        EXPECT_FALSE(lossless);
    }
}

TEST(TextEncoding, Utf8ToWindows1252MarksWhatItCouldNotKeep) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string eightBit;
        bool lossless;
    };
    // A character with no Windows-1252 byte becomes a single "?", even when it is three or four
    // UTF-8 bytes long. U+0080 has none, because byte 0x80 holds the character the earlier table
    // maps it to. A malformed byte also becomes "?" and leaves the bytes around it alone.
    const Case cases[] = {
        {"Latin-1 and euro", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80", true},
        {"CJK", "\xE6\x97\xA5", "?", false},
        {"outside the BMP", "\xF0\x9F\x98\x80", "?", false},
        {"C1 control 0x80 has no byte", "\xC2\x80", "?", false},
        {"malformed",
         "a\xFF"
         "b",
         "a?b", false},
    };
    for (auto unassigned : {UnassignedBytes::AsC1Controls, UnassignedBytes::Missing}) {
        for (const auto& c : cases) {
            // lossless starts as the opposite of the expected value, so a match proves the call
            // wrote it under either rule.
            bool lossless = !c.lossless;
            EXPECT_EQ(utf8ToWindows1252(c.utf8, unassigned, &lossless), c.eightBit) << c.what;
            EXPECT_EQ(lossless, c.lossless) << c.what;
        }
    }
}

TEST(TextEncoding, IsAscii) {
    EXPECT_TRUE(isAscii(""));
    // The explicit length of 3 keeps the NUL. Both NUL and 0x7F count as ASCII, so only a byte
    // above 127 may fail the check.
    EXPECT_TRUE(isAscii(std::string("a\x7F\0", 3)));
    EXPECT_FALSE(isAscii("a\xC3\xA9"));
    // The bytes are checked eight at a time: one byte above 127 anywhere, in a whole group of
    // eight or in the rest after the last one, is found.
    for (std::size_t length = 1; length <= 24; ++length) {
        const std::string plain(length, '\x7F');
        EXPECT_TRUE(isAscii(plain)) << length;
        // Moving 0x80 through every position of lengths 1 to 24 puts it in the first, middle and
        // last group of eight, and in each remainder of one to seven bytes.
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = plain;
            text[at] = '\x80';
            EXPECT_FALSE(isAscii(text)) << at << " of " << length;
        }
    }
}

}  // namespace
