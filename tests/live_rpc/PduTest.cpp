/*
 * Checks the connection-oriented DCE/RPC PDU helpers: UUID parsing into wire byte order, bind and
 * request encoding, and decoding of headers, bind_ack, fault and response PDUs. Every expected
 * header is 16 bytes: version 5.0, type, flags, data representation 0x10, fragment length,
 * authentication length and call id. All of these fields are little-endian. Malformed input must
 * throw NdrError, and for headers the error's offset points at the offending field.
 */
#include <gtest/gtest.h>

#include "platform/live/rpc/Pdu.h"

namespace qs::platform::live::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The abstract syntax used for binds below, with major version 1 and minor version 0.
const SyntaxId kWinreg{Uuid::parse("338cd001-2244-31f1-aaaa-900038001003"), 1, 0};

TEST(PduTest, UuidIsWrittenWithItsFirstThreeFieldsLittleEndian) {
    // 8a885d04-1ceb-11c9 is written 04 5d 88 8a, eb 1c, c9 11, while the last eight bytes keep
    // their text order.
    EXPECT_EQ(ndrTransferSyntax().uuid.bytes,
              (std::array<std::uint8_t, 16>{0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11, 0x9f, 0xe8, 0x08,
                                            0x00, 0x2b, 0x10, 0x48, 0x60}));
    // Refused: an empty string, a last group one digit short, a non-hex digit, and dashes in the
    // wrong places.
    for (const char* bad : {"", "8a885d04-1ceb-11c9-9fe8-08002b10486", "8a885d04-1ceb-11c9-9fe8-08002b10486g",
                            "8a885d041ceb-11c9-9fe8-08002b1048600"})
        EXPECT_THROW(Uuid::parse(bad), std::invalid_argument) << bad;
}

TEST(PduTest, BindOffersOneContextWithNdr) {
    // Fragment length 0x48 is 72 bytes. That is 16 header bytes, then max xmit and recv 4280
    // (0x10b8), group 0, and the context list header. Last come two syntax ids of a 16-byte UUID
    // and 4-byte version each.
    const Bytes expected = {
        0x05, 0x00, 0x0b, 0x03, 0x10, 0x00, 0x00, 0x00,
        0x48, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // header
        0xb8, 0x10, 0xb8, 0x10, 0x00, 0x00, 0x00, 0x00,  // frags, group
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  // one context: id 0, one transfer syntax
        0x01, 0xd0, 0x8c, 0x33, 0x44, 0x22, 0xf1, 0x31,
        0xaa, 0xaa, 0x90, 0x00, 0x38, 0x00, 0x10, 0x03,  // winreg
        0x01, 0x00, 0x00, 0x00,                          // v1.0
        0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11,
        0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60,  // NDR
        0x02, 0x00, 0x00, 0x00};                         // v2
    EXPECT_EQ(encodeBind(7, kWinreg, 4280, 4280), expected);
}

TEST(PduTest, BindAckGivesTheContextResultAndFragmentSizes) {
    // The secondary address is a u16 length 13 and "\PIPE\winreg" with its NUL. One pad byte puts
    // the result list at offset 40, and the PDU is 68 bytes.
    const Bytes ack = {
        0x05, 0x00, 0x0c, 0x03, 0x10, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0xb8, 0x10, 0x00, 0x08, 0x45, 0x23, 0x01, 0x00,  // xmit 4280, recv 2048, group
        0x0d, 0x00, '\\', 'P',  'I',  'P',  'E',  '\\', 'w',  'i',  'n',  'r',  'e',  'g',  0x00,
        0x00,                    // pad to 4
        0x01, 0x00, 0x00, 0x00,  // one result
        0x00, 0x00, 0x00, 0x00,  // accepted
        0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11, 0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48,
        0x60, 0x02, 0x00, 0x00, 0x00};
    const BindAck a = decodeBindAck(ack);
    EXPECT_EQ(a.maxXmitFrag, 4280);
    EXPECT_EQ(a.maxRecvFrag, 2048);
    EXPECT_EQ(a.assocGroupId, 0x12345u);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.transferSyntax, ndrTransferSyntax());

    // Dropping 4 bytes and setting the length byte to the new size 64 keeps the header consistent,
    // so the refusal must come from the body ending inside the transfer syntax.
    Bytes cut(ack.begin(), ack.end() - 4);
    cut[8] = static_cast<std::uint8_t>(cut.size());
    EXPECT_THROW(decodeBindAck(cut), NdrError);
    EXPECT_THROW(decodeBindAck(Bytes(ack.begin(), ack.end() - 1)), NdrError);  // length disagrees
}

TEST(PduTest, RequestIsCutIntoFragmentsOfTheNegotiatedSize) {
    Bytes stub(100);
    for (std::size_t i = 0; i < stub.size(); ++i) stub[i] = static_cast<std::uint8_t>(i);
    // Each fragment spends 24 bytes on the request header, leaving 40 stub bytes in 64: 40, 40 and
    // 20, hence sizes 64, 64, 44. The allocation hint is the stub still to send: 100, 60, 20.
    const auto fragments = encodeRequest(9, 0, 17, stub, 64);
    ASSERT_EQ(fragments.size(), 3u);
    const std::uint8_t flags[] = {kPfcFirstFrag, 0, kPfcLastFrag};
    const std::uint32_t hints[] = {100, 60, 20};
    const std::size_t sizes[] = {64, 64, 44};
    Bytes joined;
    for (std::size_t i = 0; i < 3; ++i) {
        const Bytes& f = fragments[i];
        ASSERT_EQ(f.size(), sizes[i]) << i;
        EXPECT_EQ(decodeHeader(f).fragLength, sizes[i]);
        EXPECT_EQ(f[2], 0) << "request type";
        EXPECT_EQ(f[3], flags[i]) << i;
        EXPECT_EQ(f[16] | (f[17] << 8), static_cast<int>(hints[i])) << i;
        EXPECT_EQ(f[22] | (f[23] << 8), 17) << "opnum";
        EXPECT_EQ(decodeHeader(f).callId, 9u);
        joined.insert(joined.end(), f.begin() + 24, f.end());
    }
    EXPECT_EQ(joined, stub);

    // An empty stub still makes one 24-byte fragment, with flags 3 (first and last) and allocation
    // hint 0.
    const auto empty = encodeRequest(1, 0, 5, {}, 4280);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], (Bytes{5, 0, 0, 3, 0x10, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}));
}

TEST(PduTest, HeaderRefusesWhatIsNotAVersion5LittleEndianPdu) {
    struct Case {
        const char* name;
        Bytes header;
        std::size_t offset;
    };
    // Offsets: 10 for a header cut at 10 bytes, 0 for version 4, 4 for data representation 0x00, 8
    // for length 15, and 10 for a nonzero authentication length.
    const std::vector<Case> cases = {
        {"cut short", {5, 0, 2, 3, 0x10, 0, 0, 0, 24, 0}, 10},
        {"version 4", {4, 0, 2, 3, 0x10, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0}, 0},
        {"big-endian", {5, 0, 2, 3, 0x00, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0}, 4},
        {"fragment shorter than its header", {5, 0, 2, 3, 0x10, 0, 0, 0, 15, 0, 0, 0, 1, 0, 0, 0}, 8},
        {"authentication trailer", {5, 0, 2, 3, 0x10, 0, 0, 0, 40, 0, 8, 0, 1, 0, 0, 0}, 10},
    };
    for (const auto& c : cases) {
        try {
            decodeHeader(c.header);
            ADD_FAILURE() << c.name;
        } catch (const NdrError& e) {
            EXPECT_EQ(e.offset(), c.offset) << c.name;
        }
    }
}

TEST(PduTest, FaultAndResponseBodies) {
    // Fault: allocation hint 32, then status bytes 2e 00 02 c0, which read little-endian as
    // 0xC002002E.
    const Bytes fault = {5,  0, 3, 3, 0x10, 0, 0, 0, 32,   0,    0,    0,    2, 0, 0, 0,
                         32, 0, 0, 0, 0,    0, 0, 0, 0x2e, 0x00, 0x02, 0xc0, 0, 0, 0, 0};
    EXPECT_EQ(faultStatus(fault), 0xC002002Eu);
    EXPECT_THROW(responseStub(fault), NdrError);

    // Response: fragment length 28 and allocation hint 4, with the stub being the 4 bytes after
    // the 24-byte header.
    const Bytes response = {5, 0, 2, 3, 0x10, 0, 0, 0, 28, 0, 0,    0,    2,    0,
                            0, 0, 4, 0, 0,    0, 0, 0, 0,  0, 0xde, 0xad, 0xbe, 0xef};
    const auto stub = responseStub(response);
    EXPECT_EQ(Bytes(stub.begin(), stub.end()), (Bytes{0xde, 0xad, 0xbe, 0xef}));
    EXPECT_THROW(faultStatus(response), NdrError);
}

}  // namespace
}  // namespace qs::platform::live::rpc
