#pragma once
// One DCE/RPC association over one pipe: bind to an interface, then call its operations.
// Calls are strictly one at a time. After a transport or protocol failure the pipe's state
// is unknown, so the client refuses every later call with that first failure.

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Win32.h"
#include "platform/live/rpc/Pdu.h"
#include "platform/live/rpc/RpcTransport.h"

namespace qs::platform::live::rpc {

// Win32 codes of the RPC runtime.
inline constexpr Status kRpcSUnknownIf = 1717;          // the server does not serve the interface
inline constexpr Status kRpcSCallFailed = 1726;         // "The remote procedure call failed."
inline constexpr Status kRpcSProtocolError = 1728;      // the peer broke the protocol
inline constexpr Status kRpcSProcnumOutOfRange = 1745;  // the server does not implement the operation
inline constexpr Status kRpcXBadStubData = 1783;        // "The stub received bad data."

// Fault statuses a server may put in a fault PDU.
inline constexpr std::uint32_t kNcaOpRangeError = 0x1C010002;
inline constexpr std::uint32_t kNcaUnknownInterface = 0x1C010003;
inline constexpr std::uint32_t kNcaProtocolError = 0x1C01000B;
inline constexpr std::uint32_t kNtRpcProcnumOutOfRange = 0xC002002E;

struct RpcError {
    enum class Kind {
        None,
        Transport,  // code: the transport's Win32 code
        Fault,      // code: the status of the server's fault PDU
        Protocol,   // code: the Win32 code standing for it (1717, 1728, 1783)
    };
    Kind kind = Kind::None;
    std::uint32_t code = 0;
    std::string reason;

    bool failed() const { return kind != Kind::None; }
    // The Win32 code a caller of the Windows API would see for this failure.
    Status win32() const;
};

struct CallResult {
    RpcError error;
    std::vector<std::uint8_t> stub;  // the response's stub when error.failed() is false
};

class RpcClient {
public:
    // maxFragment: the largest fragment this side sends and accepts (Windows uses 4280 on pipes).
    explicit RpcClient(std::unique_ptr<RpcTransport> transport, std::uint16_t maxFragment = 4280);

    RpcError bind(const SyntaxId& interfaceId);
    CallResult call(std::uint16_t opnum, std::span<const std::uint8_t> stub);

    bool bound() const { return bound_; }

    // Answers larger than this are refused as a protocol fault instead of filling memory.
    static constexpr std::size_t kMaxResponseStub = 16 * 1024 * 1024;
    // An answer of kMaxResponseStub bytes in fragments of the 4280 bytes Windows and Samba
    // send takes 3942 of them; a server that sends more is refused the same way.
    static constexpr std::size_t kMaxResponseFragments = 4096;

private:
    RpcError send(const std::vector<std::uint8_t>& pdu);
    // Reads one whole fragment (the header, then exactly the rest it announces).
    RpcError readFragment(std::vector<std::uint8_t>& pdu, PduHeader& header);
    RpcError broken(RpcError error);

    std::unique_ptr<RpcTransport> transport_;
    std::uint16_t maxXmit_;
    std::uint16_t maxRecv_;
    std::uint32_t nextCallId_ = 1;
    bool bound_ = false;
    RpcError brokenBy_;
};

// Why an answer whose decoding ran out of memory was refused.
std::string answerTooLarge(std::uint16_t opnum);

// Calls one operation and decodes its answer with `decode` (span of the stub -> the Win32
// status the operation answered). A failed call, or an answer that does not decode (1783),
// gives the Win32 code a Windows caller would see and says why in `why`. An answer whose
// decoding runs out of memory is the server's doing, not ours: bad stub data too.
template <class Decode>
Status invokeOperation(RpcClient& client, std::uint16_t opnum, const std::vector<std::uint8_t>& request,
                       Decode&& decode, std::string& why) {
    CallResult r = client.call(opnum, request);
    if (r.error.failed()) {
        why = r.error.reason;
        return r.error.win32();
    }
    try {
        return decode(std::span<const std::uint8_t>(r.stub));
    } catch (const NdrError& e) {
        why = "bad answer to operation " + std::to_string(opnum) + ": " + e.what();
        return kRpcXBadStubData;
    } catch (const std::bad_alloc&) {
        why = answerTooLarge(opnum);
        return kRpcXBadStubData;
    } catch (const std::length_error&) {
        why = answerTooLarge(opnum);
        return kRpcXBadStubData;
    }
}

}  // namespace qs::platform::live::rpc
