// The lsarpc, srvsvc and wkssvc layouts: requests byte by byte, answers decoded from fixtures.

#include <gtest/gtest.h>

#include <functional>

#include "live_rpc/FakePipe.h"
#include "platform/live/rpc/Lsarpc.h"
#include "platform/live/rpc/RpcSession.h"
#include "platform/live/rpc/Srvsvc.h"
#include "platform/live/rpc/Wkssvc.h"

namespace qs::platform::live::rpc {
namespace {

using test::Bytes;
using test::putLe;

using qs::test::numbered;
using qs::test::withHandle;

// For calls that take numbered() as their handle, the expected stub is built by withHandle from
// the bytes listed.
TEST(NetworkInterfacesTest, RequestsHaveTheirWireLayout) {
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // On the wire this SID is a u32 conformance 2, revision 1, sub-authority count 2, authority 0
    // 0 0 0 0 5, then 32 and 544 (0x220) as little-endian u32s.
    const Sid admins = *Sid::parse("S-1-5-32-544");
    // In LsarOpenPolicy2 the server name is a pointer (referent 0x00020000) to 4 characters, "\\A"
    // plus NUL, and the access mask 0x801 ends the stub as 01 08 00 00. LookupNames writes both
    // name headers before either body. "c" has one character, so two pad bytes realign the next
    // u32.
    const std::vector<Case> cases = {
        {"LsarOpenPolicy2",
         lsarpc::encodeOpenPolicy2("\\\\A", 0x801),
         {0,  0, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, '\\', 0, '\\', 0, 'A', 0, 0, 0,  // system name
          24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0,    0, 4,   0, 2, 0,  // attributes
          12, 0, 0, 0, 2, 0, 1, 0,  // quality of service
          1,  8, 0, 0}},
        {"LsarQueryInformationPolicy", lsarpc::encodeQueryInformationPolicy(numbered(), 5),
         withHandle({5, 0})},
        {"LsarLookupNames: headers of every name, then their buffers",
         lsarpc::encodeLookupNames(numbered(), {"ab", "c"}),
         withHandle({2, 0, 0, 0, 2, 0, 0, 0,                                 // count, conformance
                     4, 0, 4, 0, 0, 0, 2, 0, 2, 0, 2, 0, 4,   0, 2,   0,     // two headers
                     2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0,     // "ab"
                     1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'c', 0, 0,   0,     // "c", pad
                     0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,   0, 0,   0})},  // sids, level, mapped
        {"LsarLookupSids", lsarpc::encodeLookupSids(numbered(), {admins}),
         withHandle({1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 4,  0, 2, 0,  // buffer, array, pointer
                     2, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0,  // S-1-5-32-544
                     0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  0, 0, 0})},
        {"NetrRemoteTOD", srvsvc::encodeRemoteTOD("\\\\A"), {0, 0, 2, 0, 4,    0, 0,    0, 0,   0, 0, 0,
                                                             4, 0, 0, 0, '\\', 0, '\\', 0, 'A', 0, 0, 0}},
        {"NetrWkstaTransportEnum level 0",
         wkssvc::encodeTransportEnum("\\\\A"),
         {0,    0,    2,    0,    4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, '\\', 0, '\\', 0, 'A', 0, 0, 0,  //
          0,    0,    0,    0,    0, 0, 0, 0, 4, 0, 2, 0, 0, 0, 0, 0, 0,    0, 0,    0,  // level, container
          0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 2, 0, 0, 0, 0, 0}},
    };
    // Each mismatch is reported with the case name, so one wrong encoder does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// A referenced-domain list of one domain, as LookupNames and LookupSids answer it.
void putDomains(NdrWriter& w, const std::string& name, const Sid& sid) {
    // Written in the order the decoders read it: a pointer to the list, its entry count 1, a
    // pointer to the array, 32, and the array's conformance 1. Then comes one entry whose name
    // header and SID pointer come before the deferred name body and SID.
    w.pointer(true);
    w.u32(1);
    w.pointer(true);
    w.u32(32);
    w.u32(1);
    w.unicodeStringHeader(name, false);
    w.pointer(true);
    w.unicodeStringBody(name, false);
    w.sid(sid);
}

TEST(NetworkInterfacesTest, LookupAnswersJoinDomainsAndRelativeIds) {
    const Sid domain = *Sid::parse("S-1-5-21-1-2-3");
    NdrWriter names;
    putDomains(names, "SRV1", domain);
    // After the domains, translated SIDs come as count, pointer and conformance. Each entry is a
    // u16 use, a u32 relative id and a u32 domain index.
    names.u32(2);
    names.pointer(true);
    names.u32(2);
    names.u16(1);  // user
    names.u32(1000);
    names.u32(0);
    names.u16(8);  // unknown
    names.u32(0);
    // Domain index 0xFFFFFFFF points at no domain, so this entry decodes with an empty
    // referencedDomain.
    names.u32(0xFFFFFFFF);
    names.u32(1);
    // This trailing status is what decodeLookupNames returns; the entries themselves go into
    // found.
    names.u32(lsarpc::kStatusSomeNotMapped);
    std::vector<AccountLookup> found;
    EXPECT_EQ(lsarpc::decodeLookupNames(names.data(), found), lsarpc::kStatusSomeNotMapped);
    ASSERT_EQ(found.size(), 2u);
    // The domain SID S-1-5-21-1-2-3 with relative id 1000 appended.
    EXPECT_EQ(found[0].sid.toString(), "S-1-5-21-1-2-3-1000");
    EXPECT_EQ(found[0].referencedDomain, "SRV1");
    EXPECT_EQ(found[0].use, SidNameUse::User);
    EXPECT_EQ(found[1].use, SidNameUse::Unknown);
    EXPECT_EQ(found[1].referencedDomain, "");

    // For SIDs, each translated name puts its string header between the u16 use and the u32 domain
    // index, and the name's body follows the array.
    NdrWriter sids;
    putDomains(sids, "BUILTIN", *Sid::parse("S-1-5-32"));
    sids.u32(1);
    sids.pointer(true);
    sids.u32(1);
    sids.u16(4);  // alias
    sids.unicodeStringHeader(std::string("Administrators"), false);
    sids.u32(0);
    sids.unicodeStringBody(std::string("Administrators"), false);
    sids.u32(1);
    sids.u32(0);
    // found is reused: it now holds one entry, not the two from the names answer.
    EXPECT_EQ(lsarpc::decodeLookupSids(sids.data(), found), 0u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Administrators");
    EXPECT_EQ(found[0].referencedDomain, "BUILTIN");
    EXPECT_EQ(found[0].use, SidNameUse::Alias);

    Bytes badIndex = sids.take();
    badIndex[badIndex.size() - 8 - 32] = 5;  // the domain index of the one name: past the list
    EXPECT_THROW(lsarpc::decodeLookupSids(badIndex, found), NdrError);
}

TEST(NetworkInterfacesTest, ReferencedDomainNamesAreNoLongerThanDomainNamesCanBe) {
    // Every entry copies its domain's name: 1000 entries naming one name of 32 Ki characters
    // would take ~100 MB from an answer of 80 KB.
    const auto answer = [](const std::string& domainName, std::uint32_t entries) {
        NdrWriter w;
        putDomains(w, domainName, *Sid::parse("S-1-5-21-1-2-3"));
        w.u32(entries);
        w.pointer(true);
        w.u32(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            w.u16(1);
            w.u32(1000 + i);
            w.u32(0);
        }
        w.u32(entries);
        w.u32(0);
        return w.take();
    };
    std::vector<AccountLookup> found;
    // 255 characters is accepted and copied into every entry.
    EXPECT_EQ(lsarpc::decodeLookupNames(answer(std::string(255, 'd'), 2), found), 0u);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].referencedDomain, std::string(255, 'd'));
    // A 256-character domain name is refused with NdrError, here in an answer of 1000 entries.
    EXPECT_THROW(lsarpc::decodeLookupNames(answer(std::string(256, 'd'), 1000), found), NdrError);
}

TEST(NetworkInterfacesTest, DomainInformationWithAndWithoutSid) {
    NdrWriter member;
    member.pointer(true);
    member.u16(lsarpc::kPolicyPrimaryDomainInformation);
    // The u16 union tag leaves the stream at an odd multiple of 2, so it is padded to 4 before the
    // name header.
    member.align(4);
    member.unicodeStringHeader(std::string("CORP"), false);
    member.pointer(true);
    member.unicodeStringBody(std::string("CORP"), false);
    member.sid(*Sid::parse("S-1-5-21-7-8-9"));
    // Trailing status, returned by decodeDomainInformation.
    member.u32(0);
    PrimaryDomainInfo info;
    EXPECT_EQ(lsarpc::decodeDomainInformation(member.data(), info), 0u);
    EXPECT_EQ(info.name, "CORP");
    ASSERT_TRUE(info.sid);
    EXPECT_EQ(info.sid->toString(), "S-1-5-21-7-8-9");

    // Same layout with tag 3, name length and maximum 6, and a null SID pointer (the four zeros
    // after referent 0x00020004). Then comes the body: 3, 0, 3, "WG1", two pad bytes and status 0.
    const Bytes workgroup = {0, 0, 2, 0, 3, 0, 0, 0, 6, 0, 6,   0, 4,   0, 2,   0, 0, 0, 0, 0, 3, 0,
                             0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'W', 0, 'G', 0, '1', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(lsarpc::decodeDomainInformation(workgroup, info), 0u);
    EXPECT_EQ(info.name, "WG1");
    EXPECT_FALSE(info.sid);
}

TEST(NetworkInterfacesTest, TimeOfDayAndTransports) {
    // A non-null pointer to the structure, then twelve u32 fields and the status, all pushed as
    // 4-byte little-endian values.
    Bytes tod = {0, 0, 2, 0};
    // 0xFFFFFF88 is the seventh field and reads back as timezone -120, being 2^32 - 120 as signed
    // 32-bit. The final 0 is the returned status.
    for (std::uint32_t v : {1765000000u, 120u, 13u, 5u, 7u, 12u, 0xFFFFFF88u, 310u, 14u, 12u, 2026u, 1u, 0u})
        putLe(tod, v, 4);
    TimeOfDayInfo info;
    EXPECT_EQ(srvsvc::decodeRemoteTOD(tod, info), 0u);
    EXPECT_EQ(info.elapsedt, 1765000000u);
    EXPECT_EQ(info.timezone, -120);
    EXPECT_EQ(info.year, 2026u);
    EXPECT_EQ(info.weekday, 1u);
    // Without the last 8 bytes the final field and the status are missing, so decoding runs off
    // the end and throws.
    EXPECT_THROW(srvsvc::decodeRemoteTOD(Bytes(tod.begin(), tod.end() - 8), info), NdrError);

    NdrWriter w;
    // Level and union tag 0, then a pointer to the container holding entry count 1 and a pointer
    // to a one-entry array. The entry is u32 0, VC count 2, two string pointers and u32 0, with
    // both strings following as deferred bodies.
    w.u32(0);
    w.u32(0);
    w.pointer(true);
    w.u32(1);
    w.pointer(true);
    w.u32(1);
    w.u32(0);
    w.u32(2);
    w.pointer(true);
    w.pointer(true);
    w.u32(0);
    w.conformantVaryingString("\\Device\\NetBT_Tcpip_{1}", true);
    w.conformantVaryingString("00155D010203", true);
    // A total count 1, a non-null resume-handle pointer whose value is 0, then status 0.
    w.u32(1);
    w.pointer(true);
    w.u32(0);
    w.u32(0);
    std::vector<WkstaTransportInfo> transports;
    EXPECT_EQ(wkssvc::decodeTransportEnum(w.data(), transports), 0u);
    ASSERT_EQ(transports.size(), 1u);
    EXPECT_EQ(transports[0].numberOfVcs, 2u);
    EXPECT_EQ(transports[0].transportName, "\\Device\\NetBT_Tcpip_{1}");
    EXPECT_EQ(transports[0].transportAddress, "00155D010203");
}

TEST(NetworkInterfacesTest, OneShotCallsOverAFreshPipe) {
    test::ScriptedServer server;
    // Every TOD request is answered with a fault, so callOnce must turn the fault status into the
    // Win32 code 1745 and fill why.
    server.operations[srvsvc::kNetrRemoteTOD] = [](const Bytes&) -> Bytes {
        throw test::FaultAnswer{0xC002002E};
    };
    // Counts opener calls: each callOnce opens its own pipe, so two calls make 2.
    int opened = 0;
    const PipeOpener opener = [&](const std::string&, const std::string& pipe,
                                  std::unique_ptr<RpcTransport>& t) {
        ++opened;
        // Any pipe but srvsvc fails to open, and callOnce hands the opener's kErrorFileNotFound
        // straight back.
        if (pipe != "srvsvc") return kErrorFileNotFound;
        t = std::make_unique<test::FakePipe>(server.handler());
        return kErrorSuccess;
    };
    std::string why;
    TimeOfDayInfo info;
    const auto decode = [&info](std::span<const std::uint8_t> stub) {
        return srvsvc::decodeRemoteTOD(stub, info);
    };
    EXPECT_EQ(callOnce(opener, "A", "srvsvc", srvsvc::interfaceId(), srvsvc::kNetrRemoteTOD,
                       srvsvc::encodeRemoteTOD("\\\\A"), decode, why),
              1745u);
    // Operation 28 in the reason is the kNetrRemoteTOD number that was called.
    EXPECT_EQ(why, "RPC fault 0xC002002E on operation 28");
    EXPECT_EQ(callOnce(opener, "A", "wkssvc", srvsvc::interfaceId(), 5, {}, decode, why), kErrorFileNotFound);
    EXPECT_EQ(opened, 2);
}

}  // namespace
}  // namespace qs::platform::live::rpc
