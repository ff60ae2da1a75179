/*
 * Encodes and decodes the workstation transport enumeration at level 0. The request asks for every
 * entry at once with an empty container and no resume position. The decoder checks the level and
 * union arm, reads each entry's fixed fields first and remembers which of its two strings are
 * present, then reads those strings in the same entry order. It then reads the total, the optional
 * resume handle and the status, which must end the answer.
 */
#include "platform/live/rpc/Wkssvc.h"

#include "platform/live/rpc/Ndr.h"

namespace qs::platform::live::rpc::wkssvc {

namespace {
// Upper bound on the entry count accepted from an answer.
constexpr std::uint32_t kMaxTransports = 1000;
}

SyntaxId interfaceId() {
    return {Uuid::parse("6bffd098-a112-3610-9833-46c3f87e345a"), 1, 0};
}

std::vector<std::uint8_t> encodeTransportEnum(const std::string& serverName) {
    NdrWriter w;
    w.pointer(true);
    w.conformantVaryingString(serverName, true);
    w.u32(0);  // level
    w.u32(0);  // union discriminant: level 0
    w.pointer(true);
    w.u32(0);  // container: no entries yet
    w.pointer(false);
    // Preferred maximum length: no limit, so the server can answer all entries in one reply.
    w.u32(0xFFFFFFFF);  // MAX_PREFERRED_LENGTH
    w.pointer(true);    // resume handle
    w.u32(0);
    return w.take();
}

Status decodeTransportEnum(std::span<const std::uint8_t> stub, std::vector<WkstaTransportInfo>& transports) {
    NdrReader r(stub);
    transports.clear();
    const std::uint32_t level = r.u32();
    const std::uint32_t arm = r.u32();
    // Only level 0 with union arm 0 is understood; anything else fails the read.
    if (level != 0 || arm != 0) r.fail("transport information of level " + std::to_string(level));
    if (r.pointer()) {
        const std::uint32_t entries = r.u32();
        if (r.pointer()) {
            // The array's count must equal the container's entry count and stay within
            // kMaxTransports.
            if (r.u32() != entries || entries > kMaxTransports) r.fail("transport count disagrees");
            // Pointer flags of each entry, kept until the strings that follow all fixed parts are
            // read.
            std::vector<std::pair<bool, bool>> strings;
            for (std::uint32_t i = 0; i < entries; ++i) {
                WkstaTransportInfo t;
                t.qualityOfService = r.u32();
                t.numberOfVcs = r.u32();
                const bool name = r.pointer();
                const bool address = r.pointer();
                t.wanIsh = r.u32() != 0;
                strings.emplace_back(name, address);
                transports.push_back(std::move(t));
            }
            for (std::uint32_t i = 0; i < entries; ++i) {
                // Strings are read in the same order as the entries, at most 1024 characters each.
                if (strings[i].first) transports[i].transportName = r.conformantVaryingString(1024);
                if (strings[i].second) transports[i].transportAddress = r.conformantVaryingString(1024);
            }
        }
    }
    r.u32();  // total entries
    // The resume handle is skipped when present.
    if (r.pointer()) r.u32();
    const Status s = r.u32();
    if (r.remaining() != 0) r.fail("bytes after the status");
    return s;
}

}  // namespace qs::platform::live::rpc::wkssvc
