#pragma once
// Connection-oriented DCE/RPC PDUs: the 16-byte common header and the bodies a client sends
// (bind, request) and reads (bind_ack, bind_nak, response, fault). Data representation is
// always little-endian ASCII with NDR; authentication comes from the SMB session under the
// pipe, so no PDU carries an authentication trailer.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/live/rpc/Ndr.h"

namespace qs::platform::live::rpc {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};  // in wire order (first three fields little-endian)
    // "8a885d04-1ceb-11c9-9fe8-08002b104860"; throws std::invalid_argument on anything else.
    static Uuid parse(std::string_view text);
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

struct SyntaxId {
    Uuid uuid;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    friend bool operator==(const SyntaxId&, const SyntaxId&) = default;
};

// The NDR 2.0 transfer syntax.
SyntaxId ndrTransferSyntax();

enum class PduType : std::uint8_t {
    Request = 0,
    Response = 2,
    Fault = 3,
    Bind = 11,
    BindAck = 12,
    BindNak = 13,
};

inline constexpr std::uint8_t kPfcFirstFrag = 0x01;
inline constexpr std::uint8_t kPfcLastFrag = 0x02;
inline constexpr std::size_t kPduHeaderSize = 16;
inline constexpr std::size_t kRequestHeaderSize = 24;  // common header + alloc hint, context, opnum

struct PduHeader {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint16_t fragLength = 0;
    std::uint16_t authLength = 0;
    std::uint32_t callId = 0;
};

// Reads the 16 header bytes; NdrError when they are not a version 5.0 little-endian PDU or
// announce a fragment shorter than its header.
PduHeader decodeHeader(std::span<const std::uint8_t> header);

std::vector<std::uint8_t> encodeBind(std::uint32_t callId, const SyntaxId& abstractSyntax,
                                     std::uint16_t maxXmitFrag, std::uint16_t maxRecvFrag);

struct BindAck {
    std::uint16_t maxXmitFrag = 0;
    std::uint16_t maxRecvFrag = 0;
    std::uint32_t assocGroupId = 0;
    std::uint16_t result = 0;  // of the one presentation context: 0 accepted
    std::uint16_t reason = 0;
    SyntaxId transferSyntax;
};
// pdu: the whole fragment, header included.
BindAck decodeBindAck(std::span<const std::uint8_t> pdu);
// The bind_nak's provider reject reason.
std::uint16_t decodeBindNak(std::span<const std::uint8_t> pdu);

// The fragments of one request; each at most maxFragment bytes (at least one fragment, even
// for an empty stub).
std::vector<std::vector<std::uint8_t>> encodeRequest(std::uint32_t callId, std::uint16_t contextId,
                                                     std::uint16_t opnum, std::span<const std::uint8_t> stub,
                                                     std::uint16_t maxFragment);

// The stub bytes of one response fragment.
std::span<const std::uint8_t> responseStub(std::span<const std::uint8_t> pdu);
// The status code of a fault PDU.
std::uint32_t faultStatus(std::span<const std::uint8_t> pdu);

}  // namespace qs::platform::live::rpc
