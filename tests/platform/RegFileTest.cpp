/*
 * Tests the .reg reader and writer. parseRegFile takes raw file bytes and a file name, works out
 * the format and encoding, and returns keys with their values in file order. writeRegFile produces
 * bytes that parseRegFile must read back unchanged. The helpers build the same text either as
 * plain bytes or as UTF-16LE with a byte-order mark, so one input can be tried in both encodings.
 * A failure comes back as a RegFileError that carries the line number and starts its message with
 * "file:line: ".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/formats/RegFile.h"

using namespace qs::platform;
using qs::platform::RegValue;

namespace {

// Copies the string's bytes unchanged, for inputs meant as UTF-8 or 8-bit text with no byte-order
// mark.
std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Builds a UTF-16LE file as an export has it on disk: FF FE first, then each code unit with its
// low byte first, so 'A' (0x0041) becomes 41 00. The text passes through utf8ToUtf16, so a
// non-ASCII input also works.
std::vector<std::uint8_t> utf16(const std::string& ascii) {
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    for (char16_t c : utf8ToUtf16(ascii)) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// One key holding eight values, in this order: the default value (@), a string with escaped
// backslashes and quotes, a dword, hex binary, hex(2) split over two lines by a trailing
// backslash, hex(7), hex(b) and a "-" deletion. A "[-...]" deleted key follows, and CRLF line ends
// are used as in a regedit export.
const char* kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\n"
    "@=\"default\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"Q\\\"\"\r\n"
    "\"Count\"=dword:0000001f\r\n"
    "\"Blob\"=hex:01,02,ff\r\n"
    "\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,\\\r\n"
    "  00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,80\r\n"
    "\"Gone\"=-\r\n"
    "\r\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n";

}  // namespace

TEST(RegFile, ReadsEveryValueKindOfAUtf16Export) {
    const RegFile f = parseRegFile(utf16(kExport), "export.reg");
    ASSERT_EQ(f.format, RegFileFormat::Version5);
    ASSERT_EQ(f.keys.size(), 2u);
    const auto& v = f.keys[0].values;
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].name, "");
    EXPECT_EQ(regText(v[0].value), "default");
    // After parsing, each doubled backslash becomes a single one and each backslash-quote becomes
    // a quote.
    EXPECT_EQ(regText(v[1].value), "C:\\Program Files\\\"Q\"");
    EXPECT_EQ(v[2].value.data, regDword(0x1f).data);
    EXPECT_EQ(v[3].value.type, qs::platform::kRegBinary);
    EXPECT_EQ(v[3].value.data, (std::vector<std::uint8_t>{1, 2, 0xff}));
    EXPECT_EQ(v[4].value.type, qs::platform::kRegExpandSz);
    // hex(2) data is UTF-16LE. The "00,00" on the continuation line is its terminator, so the
    // bytes joined across both lines must equal regString of the same text.
    EXPECT_EQ(v[4].value.data, regString("%SystemRoot%").data);  // UTF-16 continued over two lines
    EXPECT_EQ(v[5].value.data, regMultiString({"a", "b"}).data);
    // hex(b) bytes are read little-endian: 01 comes first and 80 last, which gives
    // 0x8000000000000001.
    EXPECT_EQ(v[6].value.data, regQword(0x8000000000000001ULL).data);
    EXPECT_TRUE(v[7].deleted);
    EXPECT_TRUE(f.keys[1].deleted);
    EXPECT_EQ(f.keys[1].path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Old");
}

// Each value must come back with the same name, type and bytes from both encodings. The set covers
// quotes, a backslash, non-ASCII text, an expand-string type that differs from the plain string
// type, a multi-string, 100 bytes of binary and the empty default name.
TEST(RegFile, WriterOutputReadsBackIdenticallyInBothEncodings) {
    RegFile f;
    f.keys.push_back({"HKEY_CURRENT_USER\\Software\\Quillsend\\Settings", false, {}, 0});
    f.keys[0].values = {
        {"Name", false, regString("Zoë \"quoted\" \\ back"), 0},
        {"Workers", false, regDword(12), 0},
        {"Env", false, regString("%TEMP%\\x", qs::platform::kRegExpandSz), 0},
        {"List", false, regMultiString({"one", "twö"}), 0},
        {"Raw", false, RegValue{qs::platform::kRegBinary, std::vector<std::uint8_t>(100, 0xAB)}, 0},
        {"", false, regString("default"), 0}};
    for (auto encoding : {RegFileEncoding::Utf16LeBom, RegFileEncoding::Utf8}) {
        const RegFile back = parseRegFile(writeRegFile(f, encoding), "x.reg");
        ASSERT_EQ(back.keys.size(), 1u);
        ASSERT_EQ(back.keys[0].values.size(), f.keys[0].values.size());
        for (std::size_t i = 0; i < f.keys[0].values.size(); ++i) {
            EXPECT_EQ(back.keys[0].values[i].name, f.keys[0].values[i].name);
            EXPECT_EQ(back.keys[0].values[i].value.type, f.keys[0].values[i].value.type) << i;
            EXPECT_EQ(back.keys[0].values[i].value.data, f.keys[0].values[i].value.data) << i;
        }
    }
}

// REGEDIT4 has no byte-order mark. Its hex(2) holds one byte per character rather than UTF-16, yet
// regText still gives "%windir%". The lone byte E9 in a quoted string is read as Windows-1252 and
// returned as UTF-8.
TEST(RegFile, Regedit4KeepsAnsiStringDataAndReadsWindows1252) {
    const std::string text =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex(2):25,77,69,6e,64,69,72,25,00\n\"B\"=\"caf\xe9\"\n";
    const RegFile f = parseRegFile(bytes(text), "old.reg");
    EXPECT_EQ(f.format, RegFileFormat::Regedit4);
    EXPECT_EQ(regText(f.keys[0].values[0].value), "%windir%");
    EXPECT_EQ(regText(f.keys[0].values[1].value), "caf\xc3\xa9");  // é in UTF-8
}

TEST(RegFile, ErrorsNameFileAndLine) {
    struct Case {
        std::string text;
        int line;
    };
    const std::vector<Case> cases{
        {"hello\n", 1},
        {"REGEDIT4\n\n\"A\"=\"x\"\n", 3},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:123456789\n", 3},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:1,zz\n", 3},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X\n", 2},
        {"REGEDIT4\n[NOT_A_ROOT\\X]\n", 2},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"open\n", 3},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:01,\\\n", 3},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\n\n\"A\"=something\n", 5},
    };
    for (const auto& c : cases) {
        // If the parse returns, ADD_FAILURE records that case and the loop goes on to the next
        // one.
        try {
            parseRegFile(bytes(c.text), "lab/PC01.reg");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RegFileError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with "lab/PC01.reg:<line>: ".
            EXPECT_EQ(std::string(e.what()).rfind("lab/PC01.reg:" + std::to_string(c.line) + ": ", 0), 0u)
                << e.what();
        }
    }
}

// A four-byte UTF-8 sequence must survive a trip through a surrogate pair. A lone C3 lead byte
// must give exactly one UTF-16 unit, rather than being dropped or raising an error.
TEST(RegFile, Utf16SurrogatesAndInvalidUtf8Survive) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(emoji)), emoji);
    EXPECT_EQ(utf8ToUtf16("\xC3").size(), 1u);  // a cut sequence becomes one replacement character
}
