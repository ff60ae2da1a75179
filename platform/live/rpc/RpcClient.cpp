/*
 * Runs one DCE/RPC association over an RpcTransport: a bind, then calls that send request
 * fragments and reassemble the response fragments into one stub. Transport and protocol failures
 * are recorded in brokenBy_, and every later bind or call returns that error without doing any
 * I/O. A fault or a refused bind does not break the client. Fragment sizes start at the
 * constructor's maxFragment and shrink to what the bind_ack allows; each bind or call takes the
 * next call id. RpcError::win32 maps each kind of error onto a Win32 status.
 */
#include "platform/live/rpc/RpcClient.h"

#include <algorithm>
#include <cstdio>

namespace qs::platform::live::rpc {

namespace {

std::string hex32(std::uint32_t v) {
    char text[16];
    // For example, 5 becomes "0x00000005".
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

RpcError protocolError(Status code, std::string reason) {
    return {RpcError::Kind::Protocol, code, std::move(reason)};
}

}  // namespace

Status RpcError::win32() const {
    switch (kind) {
        case Kind::None:
            return kErrorSuccess;
        case Kind::Transport:
        case Kind::Protocol:
            return code;
        case Kind::Fault:
            break;
    }
    // Only faults reach this switch. A fault status of 5 stays 5; a status of 0x10000 or more that
    // matches no case becomes kRpcSCallFailed.
    switch (code) {
        case kNcaOpRangeError:
        case kNtRpcProcnumOutOfRange:
            return kRpcSProcnumOutOfRange;
        case kNcaUnknownInterface:
            return kRpcSUnknownIf;
        case kNcaProtocolError:
            return kRpcSProtocolError;
        case kStatusAccessDenied:
            return kErrorAccessDenied;
        default:
            // Small statuses are Win32 codes already (5, 1783, ...), as Windows servers send them.
            return code < 0x10000 ? code : kRpcSCallFailed;
    }
}

std::string answerTooLarge(std::uint16_t opnum) {
    return "answer to operation " + std::to_string(opnum) + " decodes to more than memory holds";
}

RpcClient::RpcClient(std::unique_ptr<RpcTransport> transport, std::uint16_t maxFragment)
    : transport_(std::move(transport)), maxXmit_(maxFragment), maxRecv_(maxFragment) {}

RpcError RpcClient::broken(RpcError error) {
    // Only transport and protocol errors stick, because after them the pipe may be out of step; a
    // fault passes through without being recorded.
    if (error.kind == RpcError::Kind::Transport || error.kind == RpcError::Kind::Protocol) brokenBy_ = error;
    return error;
}

RpcError RpcClient::send(const std::vector<std::uint8_t>& pdu) {
    const Status s = transport_->write(pdu);
    if (s != kErrorSuccess) {
        // The transport's own text is preferred, with a generic one used when it is empty.
        std::string why = transport_->lastErrorText();
        return broken({RpcError::Kind::Transport, s, why.empty() ? "writing to the pipe failed" : why});
    }
    return {};
}

RpcError RpcClient::readFragment(std::vector<std::uint8_t>& pdu, PduHeader& header) {
    // Exactly the 16 header bytes are read first; the rest is read only after the announced length
    // has been checked against maxRecv_, so a server cannot make this allocate more than was
    // negotiated.
    pdu.assign(kPduHeaderSize, 0);
    Status s = transport_->read(pdu);
    if (s == kErrorSuccess) {
        try {
            header = decodeHeader(pdu);
        } catch (const NdrError& e) {
            return broken(protocolError(kRpcSProtocolError, "bad PDU header: " + std::string(e.what())));
        }
        if (header.fragLength > maxRecv_)
            return broken(protocolError(kRpcSProtocolError,
                                        "fragment of " + std::to_string(header.fragLength) +
                                            " bytes exceeds the negotiated " + std::to_string(maxRecv_)));
        pdu.resize(header.fragLength);
        s = transport_->read(std::span(pdu).subspan(kPduHeaderSize));
    }
    // A failure of either of the two reads ends up here.
    if (s != kErrorSuccess) {
        std::string why = transport_->lastErrorText();
        return broken({RpcError::Kind::Transport, s, why.empty() ? "reading from the pipe failed" : why});
    }
    return {};
}

RpcError RpcClient::bind(const SyntaxId& interfaceId) {
    if (brokenBy_.failed()) return brokenBy_;
    // The call id is used up even when the bind fails.
    const std::uint32_t callId = nextCallId_++;
    if (RpcError e = send(encodeBind(callId, interfaceId, maxXmit_, maxRecv_)); e.failed()) return e;
    std::vector<std::uint8_t> pdu;
    PduHeader h;
    if (RpcError e = readFragment(pdu, h); e.failed()) return e;
    try {
        if (h.callId != callId)
            return broken(protocolError(kRpcSProtocolError, "bind answered with another call id"));
        if (h.type == static_cast<std::uint8_t>(PduType::BindNak))
            return protocolError(kRpcSUnknownIf,
                                 "bind refused, reason " + std::to_string(decodeBindNak(pdu)));
        // This throws NdrError for any type other than bind_ack, and the catch below turns that
        // into a protocol error.
        const BindAck ack = decodeBindAck(pdu);
        if (ack.result != 0)
            return protocolError(kRpcSUnknownIf, "interface not served (bind result " +
                                                     std::to_string(ack.result) + ", reason " +
                                                     std::to_string(ack.reason) + ")");
        if (!(ack.transferSyntax == ndrTransferSyntax()))
            return broken(protocolError(kRpcSProtocolError, "server chose a transfer syntax other than NDR"));
        // The 32-byte floor matches what encodeRequest requires, so later calls with maxXmit_
        // cannot throw there.
        if (ack.maxRecvFrag < kRequestHeaderSize + 8 || ack.maxXmitFrag < kRequestHeaderSize + 8)
            return broken(protocolError(kRpcSProtocolError, "server's fragment sizes are too small"));
        // For example, offering 4280 to a server that receives at most 1024 leaves maxXmit_ at
        // 1024.
        maxXmit_ = std::min(maxXmit_, ack.maxRecvFrag);
        // Neither side sends more than it said it would: we offered maxRecv_, the server
        // promised at most maxXmitFrag.
        maxRecv_ = std::min(maxRecv_, ack.maxXmitFrag);
    } catch (const NdrError& e) {
        return broken(protocolError(kRpcSProtocolError, "bad bind answer: " + std::string(e.what())));
    }
    // bound_ is set only after every check has passed.
    bound_ = true;
    return {};
}

CallResult RpcClient::call(std::uint16_t opnum, std::span<const std::uint8_t> stub) {
    CallResult result;
    if (brokenBy_.failed()) {
        result.error = brokenBy_;
        return result;
    }
    if (!bound_) {
        result.error = protocolError(kRpcSProtocolError, "call before a successful bind");
        return result;
    }
    const std::uint32_t callId = nextCallId_++;
    // Context id 0 is the one presentation context that bind offers; all fragments are sent before
    // any reading starts.
    for (const auto& fragment : encodeRequest(callId, 0, opnum, stub, maxXmit_)) {
        if (RpcError e = send(fragment); e.failed()) {
            result.error = e;
            return result;
        }
    }
    // Any failure drops the fragments read so far: a caller never sees part of an answer.
    const auto failWith = [&result](RpcError error) {
        result.error = std::move(error);
        result.stub.clear();
        return std::move(result);
    };
    bool first = true;
    for (std::size_t fragments = 1;; ++fragments) {
        // Empty fragments add nothing to the stub, so only their number ends a server that
        // never sends the last one.
        if (fragments > kMaxResponseFragments)
            return failWith(broken(protocolError(
                kRpcSProtocolError,
                "response of more than " + std::to_string(kMaxResponseFragments) + " fragments")));
        std::vector<std::uint8_t> pdu;
        PduHeader h;
        if (RpcError e = readFragment(pdu, h); e.failed()) return failWith(e);
        try {
            if (h.callId != callId)
                return failWith(broken(protocolError(kRpcSProtocolError, "answer for another call id")));
            if (h.type == static_cast<std::uint8_t>(PduType::Fault)) {
                // A fault is one fragment; once it is read the pipe is ready for the next call.
                const std::uint32_t status = faultStatus(pdu);
                return failWith({RpcError::Kind::Fault, status,
                                 "RPC fault " + hex32(status) + " on operation " + std::to_string(opnum)});
            }
            // The first fragment read must carry the first flag, and no later fragment may carry
            // it.
            if (first != ((h.flags & kPfcFirstFrag) != 0))
                return failWith(broken(protocolError(kRpcSProtocolError, "response fragments out of order")));
            const auto part = responseStub(pdu);
            // The cap is checked before appending, so the stub never grows past kMaxResponseStub.
            if (result.stub.size() + part.size() > kMaxResponseStub)
                return failWith(broken(protocolError(kRpcSProtocolError, "response larger than 16 MiB")));
            result.stub.insert(result.stub.end(), part.begin(), part.end());
        } catch (const NdrError& e) {
            return failWith(
                broken(protocolError(kRpcSProtocolError, "bad response: " + std::string(e.what()))));
        }
        first = false;
        // Without the last flag the loop reads another fragment, and the fragment count check runs
        // before each read.
        if (h.flags & kPfcLastFrag) return result;
    }
}

}  // namespace qs::platform::live::rpc
