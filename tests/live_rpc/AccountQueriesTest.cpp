/*
 * Tests the account RPC messages byte by byte. It checks the request encodings for enumerating
 * computer accounts and naming the caller. It then decodes hand-built answers made with putLe:
 * putString lays out one string behind its pointer, and usersAnswer builds a whole enumeration
 * batch with a count that may differ from its entries. The decoders must return the resume point,
 * names and status of a good answer, and throw NdrError for counts that do not fit or lengths that
 * are off.
 */
#include <gtest/gtest.h>

#include <functional>

#include "live_rpc/FakePipe.h"
#include "platform/live/rpc/AccountQueries.h"

namespace qs::platform::live::rpc::accounts {
namespace {

using qs::test::numbered;
using qs::test::withHandle;
using test::putLe;

// Little-endian throughout: 7 becomes 7,0,0,0, 0x10000 becomes 0,0,1,0, and the two trust flags
// together come out as 0x80,1,0,0.
TEST(AccountQueriesTest, RequestsHaveTheirWireLayout) {
    // Resume point, the trust-account filter, the preferred length.
    EXPECT_EQ(encodeEnumerateUsers(numbered(), 7, kWorkstationTrustAccount | kServerTrustAccount, 0x10000),
              withHandle({7, 0, 0, 0, 0x80, 1, 0, 0, 0, 0, 1, 0}));
    // The system name; a null user name and an authority name whose inner pointer is null: both for
    // the server to fill in.
    EXPECT_EQ(encodeGetUserName("\\\\A"),
              (Bytes{0, 0, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, '\\', 0, '\\', 0, 'A', 0, 0, 0,  //
                     0, 0, 0, 0, 4, 0, 2, 0, 0, 0, 0, 0}));
}

// One RPC_UNICODE_STRING behind its pointer: the header, then the buffer.
void putString(Bytes& b, const std::string& text, std::uint32_t referent) {
    // Length and maximum length are in bytes, two per character, with no terminator counted:
    // "dadmin" gives 12 and 12.
    putLe(b, 2 * text.size(), 2);
    putLe(b, 2 * text.size(), 2);
    putLe(b, referent, 4);
    // Maximum count, offset 0 and actual count, all in characters, precede the buffer.
    for (std::uint32_t v :
         {static_cast<std::uint32_t>(text.size()), 0u, static_cast<std::uint32_t>(text.size())})
        putLe(b, v, 4);
    // Each character's byte is widened to a 16-bit unit, and the buffer is padded to a multiple of
    // 4 bytes.
    for (char c : text) putLe(b, static_cast<unsigned char>(c), 2);
    while (b.size() % 4) b.push_back(0);
}

TEST(AccountQueriesTest, TheCallerIsNamedWithItsAuthority) {
    Bytes answer;
    // The pointer to the user name, whose string follows at once.
    putLe(answer, 0x20000, 4);
    putString(answer, "dadmin", 0x20004);
    // 0x20008 is the outer pointer to the authority and 0x2000C the pointer inside it to the
    // buffer. The final 0 is the status.
    putLe(answer, 0x20008, 4);
    putLe(answer, 0x2000C, 4);
    putString(answer, "CORP", 0x20010);
    putLe(answer, 0, 4);
    std::string user, authority;
    EXPECT_EQ(decodeGetUserName(answer, user, authority), 0u);
    EXPECT_EQ(user, "dadmin");
    EXPECT_EQ(authority, "CORP");

    // Without an authority (a null pointer) only the name.
    Bytes nameOnly;
    putLe(nameOnly, 0x20000, 4);
    putString(nameOnly, "x", 0x20004);
    // A null authority pointer, then a status of 0. authority, which still held "CORP", must come
    // back empty.
    putLe(nameOnly, 0, 4);
    putLe(nameOnly, 0, 4);
    EXPECT_EQ(decodeGetUserName(nameOnly, user, authority), 0u);
    EXPECT_EQ(user, "x");
    EXPECT_EQ(authority, "");
}

// An enumeration batch: resume point, the buffer with its entries (relative id and name), the count.
Bytes usersAnswer(const std::vector<std::string>& names, std::uint32_t claimed, std::uint32_t status) {
    Bytes b;
    putLe(b, 3, 4);  // resume
    putLe(b, 0x20000, 4);
    // claimed is written both as the entry count and as the array's maximum count, apart from
    // names.size(), so a test can claim more entries than it supplies.
    putLe(b, claimed, 4);
    putLe(b, 0x20004, 4);
    putLe(b, claimed, 4);
    std::uint32_t referent = 0x20008;
    for (std::size_t i = 0; i < names.size(); ++i) {
        putLe(b, 1100 + i, 4);
        putLe(b, 2 * names[i].size(), 2);
        putLe(b, 2 * names[i].size(), 2);
        // Incremented before use, so the first entry's buffer referent is 0x2000C and the second's
        // 0x20010.
        putLe(b, referent += 4, 4);
    }
    for (const auto& n : names) {
        for (std::uint32_t v :
             {static_cast<std::uint32_t>(n.size()), 0u, static_cast<std::uint32_t>(n.size())})
            putLe(b, v, 4);
        for (char c : n) putLe(b, static_cast<unsigned char>(c), 2);
        while (b.size() % 4) b.push_back(0);
    }
    putLe(b, static_cast<std::uint32_t>(names.size()), 4);
    putLe(b, status, 4);
    return b;
}

TEST(AccountQueriesTest, ComputerAccountsAndTheirFaults) {
    std::uint32_t resume = 0;
    std::vector<std::string> names;
    // kStatusMoreEntries comes back as the result while resume (3) and both names are still filled
    // in.
    EXPECT_EQ(decodeEnumerateUsers(usersAnswer({"PC1$", "DC$"}, 2, kStatusMoreEntries), resume, names),
              kStatusMoreEntries);
    EXPECT_EQ(resume, 3u);
    EXPECT_EQ(names, (std::vector<std::string>{"PC1$", "DC$"}));

    struct Case {
        const char* name;
        std::function<void()> decode;
    };
    const Bytes good = usersAnswer({"PC1$"}, 1, 0);
    const std::vector<Case> cases = {
        {"more entries claimed than the array holds",
         [&] { decodeEnumerateUsers(usersAnswer({"A$"}, 2, 0), resume, names); }},
        {"more entries than any batch may hold",
         [&] { decodeEnumerateUsers(usersAnswer({}, 1001, 0), resume, names); }},
        {"cut short", [&] { decodeEnumerateUsers(Bytes(good.begin(), good.end() - 6), resume, names); }},
        {"bytes after the status",
         [&] {
             Bytes longer = good;
             longer.push_back(0);
             decodeEnumerateUsers(longer, resume, names);
         }},
    };
    // Each malformed batch must throw NdrError rather than return partial names.
    for (const auto& c : cases) EXPECT_THROW(c.decode(), NdrError) << c.name;
}

}  // namespace
}  // namespace qs::platform::live::rpc::accounts
