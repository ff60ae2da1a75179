/*
 * Builds and parses connection-oriented DCE/RPC PDUs, using NdrWriter and NdrReader for the byte
 * layout. Encoders write the 16-byte common header with a fragment length of 0 and patch it in
 * once the whole PDU exists. Each decoder goes through bodyReader, which checks the header, the
 * type, the announced length and a minimum size, then positions the reader after the header.
 * encodeRequest splits a stub into fragments, and responseStub and faultStatus expose the bodies
 * that a client reassembles.
 */
#include "platform/live/rpc/Pdu.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qs::platform::live::rpc {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void putSyntax(NdrWriter& w, const SyntaxId& s) {
    // The UUID bytes are already in wire order, so a syntax takes 16 bytes plus two u16 version
    // numbers.
    w.bytes(s.uuid.bytes);
    w.u16(s.major);
    w.u16(s.minor);
}

SyntaxId getSyntax(NdrReader& r) {
    SyntaxId s;
    const auto bytes = r.bytes(16);
    std::copy(bytes.begin(), bytes.end(), s.uuid.bytes.begin());
    s.major = r.u16();
    s.minor = r.u16();
    return s;
}

void putHeader(NdrWriter& w, PduType type, std::uint8_t flags, std::uint16_t fragLength,
               std::uint32_t callId) {
    // Version 5.0, then type and flags, then four data representation bytes, then fragment length
    // at offset 8, a zero authentication length at 10 and the call id at 12.
    w.u8(5);
    w.u8(0);
    w.u8(static_cast<std::uint8_t>(type));
    w.u8(flags);
    w.u8(0x10);  // little-endian integers, ASCII characters
    w.u8(0);     // IEEE floating point
    w.u8(0);
    w.u8(0);
    w.u16(fragLength);
    w.u16(0);
    w.u32(callId);
}

void patchFragLength(std::vector<std::uint8_t>& pdu) {
    // Bytes 8 and 9 hold the size low byte first, so a 72-byte PDU gets 0x48, 0x00.
    pdu[8] = static_cast<std::uint8_t>(pdu.size());
    pdu[9] = static_cast<std::uint8_t>(pdu.size() >> 8);
}

// A reader over a whole fragment positioned after the common header, with the fragment's
// announced length checked against what was read.
NdrReader bodyReader(std::span<const std::uint8_t> pdu, PduType expected, std::size_t minimum) {
    // first() with the min lets a fragment shorter than 16 bytes reach decodeHeader's size check
    // instead of overrunning the span. The error offsets point at the fields involved: 2 for the
    // type and 8 for the length.
    const PduHeader h = decodeHeader(pdu.first(std::min(pdu.size(), kPduHeaderSize)));
    if (h.type != static_cast<std::uint8_t>(expected))
        throw NdrError("unexpected PDU type " + std::to_string(h.type), 2);
    if (h.fragLength != pdu.size()) throw NdrError("fragment length disagrees with the fragment", 8);
    if (pdu.size() < minimum) throw NdrError("PDU too short for its type", pdu.size());
    NdrReader r(pdu);
    // The reader keeps the whole fragment, so its offsets and any alignment count from the start
    // of the PDU.
    r.bytes(kPduHeaderSize);
    return r;
}

}  // namespace

// The length and hyphen checks fix the groups, so each pass reads two hex digits into one byte and
// steps over the four hyphens, giving exactly 16 bytes.
Uuid Uuid::parse(std::string_view text) {
    // 8-4-4-4-12 hexadecimal digits; the first three groups are little-endian on the wire.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        throw std::invalid_argument("not a UUID: " + std::string(text));
    std::array<std::uint8_t, 16> plain{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-') continue;
        const int hi = hexDigit(text[i]);
        const int lo = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) throw std::invalid_argument("not a UUID: " + std::string(text));
        plain[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
        ++i;
    }
    Uuid u;
    u.bytes = plain;
    // The first three groups are reversed into little-endian order: text starting
    // "00112233-4455-6677" becomes bytes 33 22 11 00 55 44 77 66.
    std::reverse(u.bytes.begin(), u.bytes.begin() + 4);
    std::reverse(u.bytes.begin() + 4, u.bytes.begin() + 6);
    std::reverse(u.bytes.begin() + 6, u.bytes.begin() + 8);
    return u;
}

SyntaxId ndrTransferSyntax() {
    return {Uuid::parse("8a885d04-1ceb-11c9-9fe8-08002b104860"), 2, 0};
}

PduHeader decodeHeader(std::span<const std::uint8_t> header) {
    // The reader is only used after the size check, so a short header throws "cut short" rather
    // than a read error.
    NdrReader r(header);
    if (header.size() < kPduHeaderSize) throw NdrError("PDU header cut short", header.size());
    const std::uint8_t major = r.u8();
    const std::uint8_t minor = r.u8();
    // Minor versions 0 and 1 are both accepted.
    if (major != 5 || minor > 1) throw NdrError("not a DCE/RPC 5.0 PDU", 0);
    PduHeader h;
    h.type = r.u8();
    h.flags = r.u8();
    const std::uint8_t drep = r.u8();
    // The high nibble must be 1 (little-endian) and the low nibble 0 (ASCII); the floating-point
    // byte and the two reserved bytes are skipped unchecked.
    if ((drep & 0xF0) != 0x10 || (drep & 0x0F) != 0)
        throw NdrError("data representation is not little-endian ASCII", 4);
    r.bytes(3);
    h.fragLength = r.u16();
    h.authLength = r.u16();
    h.callId = r.u32();
    if (h.fragLength < kPduHeaderSize) throw NdrError("fragment length shorter than the header", 8);
    // A non-zero authentication length is refused, since no PDU here carries an authentication
    // trailer.
    if (h.authLength != 0) throw NdrError("PDU carries authentication data that was not negotiated", 10);
    return h;
}

// This offers one presentation context, id 0, with a single transfer syntax, and association group
// 0; requests must then use context id 0.
std::vector<std::uint8_t> encodeBind(std::uint32_t callId, const SyntaxId& abstractSyntax,
                                     std::uint16_t maxXmitFrag, std::uint16_t maxRecvFrag) {
    NdrWriter w;
    putHeader(w, PduType::Bind, kPfcFirstFrag | kPfcLastFrag, 0, callId);
    w.u16(maxXmitFrag);
    w.u16(maxRecvFrag);
    w.u32(0);  // a new association group
    w.u8(1);   // one presentation context
    w.u8(0);
    w.u16(0);
    w.u16(0);  // its id
    w.u8(1);   // one transfer syntax
    w.u8(0);
    putSyntax(w, abstractSyntax);
    putSyntax(w, ndrTransferSyntax());
    auto pdu = w.take();
    patchFragLength(pdu);
    return pdu;
}

BindAck decodeBindAck(std::span<const std::uint8_t> pdu) {
    // 26 is the 16-byte header plus the two fragment sizes, the association group and the
    // secondary address length, which is everything read before the variable address.
    NdrReader r = bodyReader(pdu, PduType::BindAck, 26);
    BindAck ack;
    ack.maxXmitFrag = r.u16();
    ack.maxRecvFrag = r.u16();
    ack.assocGroupId = r.u32();
    const std::uint16_t addressLength = r.u16();
    r.bytes(addressLength);
    // After the secondary address, padding up to 4 bytes counted from the PDU start comes before
    // the result list; only the first result is read.
    r.align(4);
    const std::uint8_t results = r.u8();
    r.u8();
    r.u16();
    if (results < 1) r.fail("bind_ack without a result for the presentation context");
    ack.result = r.u16();
    ack.reason = r.u16();
    ack.transferSyntax = getSyntax(r);
    return ack;
}

std::uint16_t decodeBindNak(std::span<const std::uint8_t> pdu) {
    // 18 is the header plus the 2-byte reject reason.
    NdrReader r = bodyReader(pdu, PduType::BindNak, 18);
    return r.u16();
}

std::vector<std::vector<std::uint8_t>> encodeRequest(std::uint32_t callId, std::uint16_t contextId,
                                                     std::uint16_t opnum, std::span<const std::uint8_t> stub,
                                                     std::uint16_t maxFragment) {
    // The fragment must leave room for at least 8 stub bytes after the 24-byte request header.
    if (maxFragment < kRequestHeaderSize + 8)
        throw std::invalid_argument("fragment size too small for a request");
    // Fragment stubs end on an 8-byte boundary so no fragment splits an NDR primitive.
    const std::size_t chunk = (maxFragment - kRequestHeaderSize) / 8 * 8;
    std::vector<std::vector<std::uint8_t>> fragments;
    std::size_t at = 0;
    do {
        // For example, maxFragment 4280 gives chunks of 4256 and maxFragment 100 gives 72. The
        // do-while emits one fragment carrying both flags for an empty stub.
        const std::size_t n = std::min(chunk, stub.size() - at);
        std::uint8_t flags = 0;
        if (at == 0) flags |= kPfcFirstFrag;
        if (at + n == stub.size()) flags |= kPfcLastFrag;
        NdrWriter w;
        putHeader(w, PduType::Request, flags, 0, callId);
        w.u32(static_cast<std::uint32_t>(stub.size() - at));  // alloc hint: the stub still to come
        w.u16(contextId);
        w.u16(opnum);
        w.bytes(stub.subspan(at, n));
        auto pdu = w.take();
        patchFragLength(pdu);
        fragments.push_back(std::move(pdu));
        at += n;
    } while (at < stub.size());
    return fragments;
}

std::span<const std::uint8_t> responseStub(std::span<const std::uint8_t> pdu) {
    // This only validates; the returned span points into pdu and skips the 24 bytes before the
    // stub.
    bodyReader(pdu, PduType::Response, kRequestHeaderSize);
    return pdu.subspan(kRequestHeaderSize);
}

std::uint32_t faultStatus(std::span<const std::uint8_t> pdu) {
    // 28 bytes is the request-sized header plus the 4-byte status, which sits at offset 24.
    NdrReader r = bodyReader(pdu, PduType::Fault, kRequestHeaderSize + 4);
    r.bytes(8);  // alloc hint, context id, cancel count, flags
    return r.u32();
}

}  // namespace qs::platform::live::rpc
