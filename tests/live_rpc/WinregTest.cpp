/*
 * Tests the registry encoders and decoders offline: requests are compared with literal byte lists,
 * and answers come from hand-written stubs. The decoders must return the answer's status and
 * report the size needed when the buffer is too small. They must also accept both time-stamp
 * layouts for EnumKey, turn byte lengths into character counts, and throw NdrError on truncated or
 * overlong answers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "live_rpc/FakePipe.h"
#include "platform/live/rpc/Winreg.h"

namespace qs::platform::live::rpc::winreg {
namespace {

using qs::test::numbered;
using qs::test::withHandle;

TEST(WinregTest, RequestsHaveTheirWireLayout) {
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // The commented byte groups in the expectations mark the fields of each request in wire order.
    const std::vector<Case> cases = {
        {"OpenHKLM: no server name, maximum allowed", encodeOpenRoot(0x02000000), {0, 0, 0, 0, 0, 0, 0, 2}},
        {"OpenKey: name with its NUL counted, options, access", encodeOpenKey(numbered(), "ab", kKeyRead),
         withHandle({6, 0, 6, 0, 0,    0, 2,   0, 3,   0, 0, 0, 0, 0,
                     0, 0, 3, 0, 0,    0, 'a', 0, 'b', 0, 0, 0, 0, 0,  //
                     0, 0, 0, 0, 0x19, 0, 2,   0})},
        {"QueryValue of the default value with a 16-byte buffer", encodeQueryValue(numbered(), "", 16),
         withHandle({2,  0, 2, 0, 0,  0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // name, pad
                     4,  0, 2, 0, 0,  0, 0, 0,                                                  // type
                     8,  0, 2, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // data
                     12, 0, 2, 0, 16, 0, 0, 0,                                                  // size
                     16, 0, 2, 0, 0,  0, 0, 0})},                                               // length
        {"SetValue: type, conformant data, size", encodeSetValue(numbered(), "v", {kRegDword, {1, 2, 3, 4}}),
         withHandle({4, 0, 4, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'v', 0, 0, 0,  //
                     4, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4, 4, 0, 0, 0})},
        {"EnumKey: empty name and class buffers, a time stamp", encodeEnumKey(numbered(), 3),
         withHandle({3,  0, 0, 0,                                                              // index
                     0,  0, 0, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // name
                     4,  0, 2, 0, 0, 0, 0, 2, 8, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // class
                     12, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0})},                                   // time
        {"UnLoadKey", encodeUnLoadKey(numbered(), ""),
         withHandle({2, 0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(WinregTest, QueryValueAnswersGiveDataOrTheSizeNeeded) {
    // The answer carries the type, the data with its byte count, the size, the length and the
    // status; the data is the UTF-16 bytes as sent, NUL included.
    const Bytes text = {0, 0, 2, 0, 1, 0, 0, 0,  // REG_SZ
                        4, 0, 2, 0, 8, 0, 0, 0, 0,  0, 0, 0, 8, 0, 0, 0, '6', 0, '.', 0, '1', 0, 0, 0,  //
                        8, 0, 2, 0, 8, 0, 0, 0, 12, 0, 2, 0, 8, 0, 0, 0, 0,   0, 0,   0};
    ValueAnswer a;
    EXPECT_EQ(decodeQueryValue(text, a), 0u);
    EXPECT_EQ(a.value.type, kRegSz);
    EXPECT_EQ(a.value.data, (Bytes{'6', 0, '.', 0, '1', 0, 0, 0}));
    // needed equals the data's eight bytes.
    EXPECT_EQ(a.needed, 8u);

    // Here the data pointer is null and the status word is non-zero. The decoder returns
    // kErrorMoreData and reports 9000 as the needed size, leaving the data empty.
    const Bytes tooSmall = {0, 0, 2, 0, 1, 0, 0,    0,    4, 0, 2,  0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0,
                            0, 0, 8, 0, 2, 0, 0x28, 0x23, 0, 0, 12, 0, 2, 0, 0, 0, 0, 0, 234, 0, 0, 0};
    EXPECT_EQ(decodeQueryValue(tooSmall, a), kErrorMoreData);
    EXPECT_EQ(a.needed, 9000u);
    EXPECT_TRUE(a.value.data.empty());
}

// The head holds the key name "Sub", an empty class and the time stamp's pointer.
TEST(WinregTest, EnumKeyAcceptsBothTimeStampAlignments) {
    const Bytes head = {8,   0, 0,   2, 0,   0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                        'S', 0, 'u', 0, 'b', 0, 0, 0, 4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // class: empty
                        8,   0, 2,   0};                                  // time stamp follows
    // The first tail gives the time stamp as two 4-byte halves followed by a zero status. The
    // second puts four pad bytes before an aligned 8-byte time stamp and ends with a non-zero
    // status word.
    for (const Bytes& tail : {Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0},  // two 32-bit halves
                              Bytes{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x03, 1, 0, 0}}) {  // 64-bit, aligned
        Bytes stub = head;
        stub.insert(stub.end(), tail.begin(), tail.end());
        std::string name;
        // The tail's length selects the expected status: 12 bytes give 0, and 16 bytes give the
        // word in the last four bytes. The name decodes to "Sub" in both cases.
        const Status expected = tail.size() == 12 ? 0u : 259u;
        EXPECT_EQ(decodeEnumKey(stub, name), expected);
        EXPECT_EQ(name, "Sub");
    }
}

TEST(WinregTest, QueryInfoKeyGivesNameLengthsInCharacters) {
    // After the empty class come seven counts, an 8-byte time stamp and the status.
    const Bytes stub = {0,   0, 0, 0, 0,    0, 0, 0,  // no class
                        3,   0, 0, 0, 20,   0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 18, 0, 0, 0,
                        100, 0, 0, 0, 0x78, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0,  0, 0, 0};
    RegKeyInfo info;
    EXPECT_EQ(decodeQueryInfoKey(stub, info), 0u);
    EXPECT_EQ(info.subKeys, 3u);
    // Name lengths arrive in bytes and are halved to characters, so 20 gives 10 and 18 gives 9;
    // maxValueLen stays in bytes at 100.
    EXPECT_EQ(info.maxSubKeyLen, 10u);
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.maxValueNameLen, 9u);
    EXPECT_EQ(info.maxValueLen, 100u);
}

TEST(WinregTest, MalformedAnswersAreRefused) {
    struct Case {
        const char* name;
        std::function<void()> decode;
    };
    ContextHandle h;
    ValueAnswer a;
    std::string name;
    RegKeyInfo info;
    bool created = false;
    // Each case carries a single defect. The query-info fixture of 8 + 28 + 4 = 40 bytes has the
    // class, counts and status, but lacks the 8-byte time stamp of the valid 48-byte stub.
    const std::vector<Case> cases = {
        {"handle without status", [&] { decodeHandle(Bytes(20, 0), h); }},
        {"bytes after the status",
         [&] {
             // A 4-byte status followed by one extra byte.
             decodeStatus(Bytes{0, 0, 0, 0, 0});
         }},
        {"create key cut inside the disposition",
         [&] {
             decodeCreateKey(withHandle({4, 0, 2, 0, 1}), h, created);
         }},
        {"value data longer than its length",
         [&] {
             decodeQueryValue(
                 Bytes{0, 0, 0, 0, 4, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 2, 0, 0,  //
                       0, 0, 0, 0, 8, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0},
                 a);
         }},
        {"enum key name past the end",
         [&] {
             decodeEnumKey(Bytes{8, 0, 0, 2, 0, 0, 2, 0, 0, 1, 0, 0}, name);
         }},
        {"query info without time stamp", [&] { decodeQueryInfoKey(Bytes(8 + 28 + 4, 0), info); }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.decode(), NdrError) << c.name;
}

}  // namespace
}  // namespace qs::platform::live::rpc::winreg
