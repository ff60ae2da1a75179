/*
 * Checks the SAMR encoders and decoders offline against hand-built stubs, with no server involved.
 * Requests must equal fixed byte lists exactly, and answers must decode to the expected ids and
 * names. Answers that are cut short or inconsistent must throw NdrError rather than yield a
 * partial result.
 */
#include <gtest/gtest.h>

#include <functional>

#include "live_rpc/FakePipe.h"
#include "platform/live/rpc/Samr.h"

namespace qs::platform::live::rpc::samr {
namespace {

using test::putLe;

using qs::test::numbered;
using qs::test::withHandle;

// Each case pairs an encoder's output with a literal byte list. Cases that take a handle from
// numbered() build their expectation with withHandle, and the case name is streamed so a mismatch
// names the request.
TEST(SamrTest, RequestsHaveTheirWireLayout) {
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"OpenDomain: access, then the SID with its count first",
         encodeOpenDomain(numbered(), 0x02000000, *Sid::parse("S-1-5-32")),
         withHandle({0, 0, 0, 2, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0})},
        {"LookupNamesInDomain: count, then an array of 1000 carrying one name",
         encodeLookupNames(numbered(), {"ab"}),
         withHandle({1, 0, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  //
                     4, 0, 4, 0, 0,    0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0})},
        {"LookupIdsInDomain", encodeLookupIds(numbered(), {513, 1000}),
         withHandle({2, 0, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 2, 0, 0, 0xE8, 3, 0, 0})},
        {"OpenUser", encodeOpenUser(numbered(), 0x100, 1000), withHandle({0, 1, 0, 0, 0xE8, 3, 0, 0})},
        {"GetAliasMembership: pointers of every SID, then the SIDs",
         encodeGetAliasMembership(numbered(), {*Sid::parse("S-1-5-32-544")}),
         withHandle({1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 4,  0, 2, 0,  //
                     2, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(SamrTest, AnswersAndTheirFaults) {
    Bytes groups = {0, 0, 2, 0, 2, 0, 0, 0, 4, 0, 2, 0, 2, 0, 0, 0};
    // Each id is followed by a second word, and the list ends with a zero word; the expectation
    // below shows that the decoder keeps only the ids.
    for (std::uint32_t v : {513u, 7u, 1100u, 7u, 0u}) putLe(groups, v, 4);
    std::vector<std::uint32_t> rids;
    EXPECT_EQ(decodeRelativeIds(groups, rids), 0u);
    // From the five words 513, 7, 1100, 7, 0 the result is {513, 1100}.
    EXPECT_EQ(rids, (std::vector<std::uint32_t>{513, 1100}));

    Bytes names;
    for (std::uint32_t v : {1u, 0x20000u, 1u}) putLe(names, v, 4);
    names.insert(names.end(), {8, 0, 8, 0, 4, 0, 2,   0, 4,   0, 0,   0, 0,   0,
                               0, 0, 4, 0, 0, 0, 'N', 0, 'o', 0, 'n', 0, 'e', 0});
    for (std::uint32_t v : {1u, 0x20008u, 1u, 2u, 0u}) putLe(names, v, 4);
    std::vector<std::string> found;
    EXPECT_EQ(decodeLookupIds(names, found), 0u);
    EXPECT_EQ(found, std::vector<std::string>{"None"});

    struct Case {
        const char* name;
        std::function<void()> decode;
    };
    std::vector<std::uint32_t> uses;
    Bytes countsDisagree = {1, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 5, 0, 0, 0,
                            6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes ridsWithoutUses = {1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 5, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Each fixture carries a single defect. The "groups cut short" case drops the last 6 bytes of
    // the valid answer above, losing its final word and half of the word before it.
    const std::vector<Case> cases = {
        {"array count disagrees with its conformance", [&] { decodeAliasMembership(countsDisagree, rids); }},
        {"relative ids without their uses", [&] { decodeLookupNames(ridsWithoutUses, rids, uses); }},
        {"groups cut short", [&] { decodeRelativeIds(Bytes(groups.begin(), groups.end() - 6), rids); }},
    };
    // The lambdas capture the fixtures by reference, so every fixture must outlive this loop.
    for (const auto& c : cases) EXPECT_THROW(c.decode(), NdrError) << c.name;
}

}  // namespace
}  // namespace qs::platform::live::rpc::samr
