/*
 * Checks the NDR encoder and decoder. NdrWriter output is compared byte for byte with expected
 * wire forms. A stream the writer produced is read back field by field with NdrReader. Truncated
 * or inconsistent stubs must make the reader throw NdrError, carrying a reason text and the stub
 * offset where it stopped. Every multi-byte value here is little-endian, and each primitive is
 * preceded by zero padding up to a multiple of its own size.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/live/rpc/Ndr.h"

namespace qs::platform::live::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Tracing the padding: the u8 is at 0 and one pad byte puts the u16 at 2-3. The next u8 is at 4,
// and three pad bytes put the u32 at 8-11. Four more pad bytes put the u64 at 16-23, 24 bytes in
// all.
TEST(NdrWriterTest, PrimitivesLandOnTheirNaturalAlignment) {
    NdrWriter w;
    w.u8(0xAA);
    w.u16(0x1122);
    w.u8(0xBB);
    w.u32(0x33445566);
    w.u64(0x0102030405060708ULL);
    EXPECT_EQ(w.data(), (Bytes{0xAA, 0, 0x22, 0x11, 0xBB, 0, 0, 0, 0x66, 0x55, 0x44, 0x33,
                               0,    0, 0,    0,    8,    7, 6, 5, 4,    3,    2,    1}));
}

TEST(NdrWriterTest, StringsAndPointersHaveTheirWireForm) {
    struct Case {
        const char* name;
        std::function<void(NdrWriter&)> write;
        Bytes expected;
    };
    // Conformant-varying strings count characters (maximum, offset 0, actual), while an
    // RPC_UNICODE_STRING header gives Length and MaximumLength in bytes. So "ab" gives 4 and 4
    // before referent 0x00020000, then 2, 0, 2 in its body. The empty registry string still holds
    // its NUL: 2 bytes, one character.
    const std::vector<Case> cases = {
        {"conformant varying with NUL",
         [](NdrWriter& w) { w.conformantVaryingString("ab", true); },
         {3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 0, 0, 0}},
        {"non-ASCII text as UTF-16",
         [](NdrWriter& w) { w.conformantVaryingString("\xC3\xA9", false); },
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xE9, 0}},
        {"RPC_UNICODE_STRING without NUL",
         [](NdrWriter& w) { w.unicodeString(std::string("ab"), false); },
         {4, 0, 4, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0}},
        {"registry string counts its NUL",
         [](NdrWriter& w) { w.unicodeString(std::string(""), true); },
         {2, 0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"string header after a 16-bit field starts on 4 bytes",
         [](NdrWriter& w) {
             // The u16 ends at offset 2, so two pad bytes put the header's Length at offset 4.
             w.u16(7);
             w.unicodeStringHeader(std::string("a"), false);
         },
         {7, 0, 0, 0, 2, 0, 2, 0, 0, 0, 2, 0}},
        {"null string", [](NdrWriter& w) { w.unicodeString(std::nullopt, false); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"buffer for the server to fill",
         [](NdrWriter& w) { w.unicodeStringBuffer(3); },
         {0, 0, 6, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"referent ids count up, null is 0",
         [](NdrWriter& w) {
             // Each non-null pointer takes the next referent id, 0x00020000 then 0x00020004; the
             // null one writes 0 and uses up no id.
             w.pointer(true);
             w.pointer(false);
             w.pointer(true);
         },
         {0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 2, 0}},
        {"varying bytes with room to spare",
         [](NdrWriter& w) {
             // Three pad bytes follow the u8, then maximum 16, offset 0 and actual count 2; only
             // the 2 bytes themselves are written, not 16.
             w.u8(9);
             w.conformantVaryingBytes(Bytes{1, 2}, 16);
         },
         {9, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        // A fresh writer per case, so every expected stream starts at offset 0 with referent id
        // 0x00020000.
        NdrWriter w;
        c.write(w);
        EXPECT_EQ(w.data(), c.expected) << c.name;
    }
}

// The reader must take each field in the writer's order and skip the same padding; remaining()
// being 0 at the end shows both sides agree on every pad byte.
TEST(NdrReaderTest, ReadsBackWhatTheWriterWrote) {
    const Sid sid = *Sid::parse("S-1-5-21-1004336348-1177238915-682003330-512");
    ContextHandle handle;
    // Bytes 1, 2, 3 and on make the handle non-null, which is checked against a
    // default-constructed handle at the end.
    for (std::size_t i = 0; i < handle.bytes.size(); ++i) handle.bytes[i] = static_cast<std::uint8_t>(i + 1);
    NdrWriter w;
    w.u8(7);
    w.contextHandle(handle);
    // The path contains non-ASCII UTF-8 that must survive the trip through UTF-16 and back
    // unchanged.
    w.unicodeString(std::string("Software\\\xC3\xA9t\xC3\xA9"), true);
    w.sid(sid);
    w.u64(0xFFEEDDCCBBAA9988ULL);
    w.conformantBytes(Bytes{5, 6, 7});

    NdrReader r(w.data());
    EXPECT_EQ(r.u8(), 7);
    EXPECT_EQ(r.contextHandle(), handle);
    EXPECT_EQ(r.unicodeString(), "Software\\\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(r.sid(), sid);
    EXPECT_EQ(r.u64(), 0xFFEEDDCCBBAA9988ULL);
    EXPECT_EQ(r.conformantBytes(), (Bytes{5, 6, 7}));
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_FALSE(handle.isNull());
    EXPECT_TRUE(ContextHandle{}.isNull());
}

TEST(NdrReaderTest, RefusesMalformedStubsWithReasonAndOffset) {
    struct Case {
        const char* name;
        Bytes stub;
        std::function<void(NdrReader&)> read;
        std::size_t offset;
        const char* reason;
    };
    // String offsets are 12, just past the three 4-byte counts. The SID case has conformance 1 at
    // 0-3, revision at 4 and sub-authority count 2 at 5, so the mismatch is reported at 6. The
    // byte array claims 0xFF bytes after its 4-byte count but has only 1.
    const std::vector<Case> cases = {
        {"u32 cut short", {1, 2, 3}, [](NdrReader& r) { r.u32(); }, 0, "stub ends inside a 32-bit integer"},
        {"padding beyond the end",
         {1},
         [](NdrReader& r) {
             r.u8();
             // The u8 leaves the reader at 1, and the u32 needs three pad bytes the one-byte stub
             // lacks, so the error reports offset 1, where the padding starts.
             r.u32();
         },
         1,
         "stub ends inside alignment padding"},
        {"string actual count above maximum",
         {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0},
         [](NdrReader& r) { r.conformantVaryingString(); },
         12,
         "string's actual count exceeds its maximum count"},
        {"string claims more than the stub holds",
         {9, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'a', 0},
         [](NdrReader& r) { r.conformantVaryingString(); },
         12,
         "stub ends inside a string"},
        {"string longer than allowed",
         {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0},
         [](NdrReader& r) { r.conformantVaryingString(); },
         12,
         "string of 16777216 characters is too long"},
        {"unicode string length above its maximum",
         {6, 0, 4, 0, 0, 0, 2, 0},
         [](NdrReader& r) { r.unicodeString(); },
         8,
         "string length exceeds its maximum length"},
        {"unicode string buffer disagrees with its length",
         {4, 0, 4, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0},
         [](NdrReader& r) { r.unicodeString(); },
         8,
         "string buffer of 1 characters disagrees with its length 4"},
        {"sid counts disagree",
         {1, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0},
         [](NdrReader& r) { r.sid(); },
         6,
         "security identifier with a bad sub-authority count"},
        {"byte array longer than the stub",
         {0xFF, 0, 0, 0, 1},
         [](NdrReader& r) { r.conformantBytes(); },
         4,
         "stub ends inside a byte array"},
        {"context handle cut short", Bytes(19, 0), [](NdrReader& r) { r.contextHandle(); }, 0,
         "stub ends inside a context handle"},
    };
    // A read that returns normally fails the case; only NdrError is caught, so any other exception
    // ends the test.
    for (const auto& c : cases) {
        NdrReader r(c.stub);
        try {
            c.read(r);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const NdrError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.name;
            EXPECT_EQ(e.offset(), c.offset) << c.name;
        }
    }
}

}  // namespace
}  // namespace qs::platform::live::rpc
