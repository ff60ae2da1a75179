#pragma once
// An in-memory pipe for the RPC client: what the client writes goes to a scripted server
// function, whose answer becomes readable. A read of more bytes than the server answered
// fails (on a real SMB pipe it would hang until the SMB time-out), so every test also checks
// that the client never reads past the fragment it was told about.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/live/rpc/Pdu.h"
#include "platform/live/rpc/RpcTransport.h"

namespace qs::test {

using Bytes = std::vector<std::uint8_t>;

class FakePipe : public platform::live::rpc::RpcTransport {
public:
    using Server = std::function<Bytes(std::span<const std::uint8_t> written)>;
    explicit FakePipe(Server server) : server_(std::move(server)) {}

    platform::Status write(std::span<const std::uint8_t> bytes) override {
        written.emplace_back(bytes.begin(), bytes.end());
        const Bytes answer = server_(bytes);
        pending_.insert(pending_.end(), answer.begin(), answer.end());
        return 0;
    }
    platform::Status read(std::span<std::uint8_t> bytes) override {
        if (bytes.size() > pending_.size()) {
            overRead = true;
            return 1722;
        }
        for (auto& b : bytes) {
            b = pending_.front();
            pending_.pop_front();
        }
        return 0;
    }
    std::string lastErrorText() const override { return "pipe closed by the fake server"; }

    std::vector<Bytes> written;
    bool overRead = false;

private:
    Server server_;
    std::deque<std::uint8_t> pending_;
};

// Server-side PDUs, built field by field as a server would send them.
inline void putLe(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes pduHeader(std::uint8_t type, std::uint8_t flags, std::uint32_t callId) {
    Bytes b{5, 0, type, flags, 0x10, 0, 0, 0, 0, 0, 0, 0};
    putLe(b, callId, 4);
    return b;
}

inline Bytes finish(Bytes b) {
    b[8] = static_cast<std::uint8_t>(b.size());
    b[9] = static_cast<std::uint8_t>(b.size() >> 8);
    return b;
}

inline Bytes responsePdu(std::uint32_t callId, std::uint8_t flags, const Bytes& stub,
                         std::uint32_t allocHint = 0) {
    Bytes b = pduHeader(2, flags, callId);
    putLe(b, allocHint ? allocHint : stub.size(), 4);
    putLe(b, 0, 4);  // context 0, cancel count, reserved
    b.insert(b.end(), stub.begin(), stub.end());
    return finish(b);
}

inline Bytes faultPdu(std::uint32_t callId, std::uint32_t status) {
    Bytes b = pduHeader(3, 3, callId);
    putLe(b, 32, 4);
    putLe(b, 0, 4);
    putLe(b, status, 4);
    putLe(b, 0, 4);
    return finish(b);
}

inline Bytes bindAckPdu(std::uint32_t callId, std::uint16_t result, std::uint16_t maxXmit = 4280,
                        std::uint16_t maxRecv = 4280) {
    Bytes b = pduHeader(12, 3, callId);
    putLe(b, maxXmit, 2);
    putLe(b, maxRecv, 2);
    putLe(b, 0x12345, 4);
    const std::string addr = "\\PIPE\\winreg";
    putLe(b, addr.size() + 1, 2);
    b.insert(b.end(), addr.begin(), addr.end());
    b.push_back(0);
    while (b.size() % 4) b.push_back(0);
    b.insert(b.end(), {1, 0, 0, 0});
    putLe(b, result, 2);
    putLe(b, result ? 2 : 0, 2);
    const auto ndr = platform::live::rpc::ndrTransferSyntax();
    b.insert(b.end(), ndr.uuid.bytes.begin(), ndr.uuid.bytes.end());
    putLe(b, 2, 4);
    return finish(b);
}

// A context handle whose 20 bytes count 1, 2, 3, ..., so a fixture shows where it stands.
inline platform::live::rpc::ContextHandle numbered() {
    platform::live::rpc::ContextHandle h;
    for (std::size_t i = 0; i < h.bytes.size(); ++i) h.bytes[i] = static_cast<std::uint8_t>(i + 1);
    return h;
}

// A request stub that starts with numbered() and goes on with `rest`.
inline Bytes withHandle(Bytes rest) {
    const platform::live::rpc::ContextHandle h = numbered();
    rest.insert(rest.begin(), h.bytes.begin(), h.bytes.end());
    return rest;
}

inline std::uint32_t callIdOf(std::span<const std::uint8_t> pdu) {
    return pdu[12] | (pdu[13] << 8) | (pdu[14] << 16) | (static_cast<std::uint32_t>(pdu[15]) << 24);
}

}  // namespace qs::test

namespace qs::test {

// Answers to requests by operation number: the answer function gets the request's stub and
// gives the answer's stub (a fault when it throws FaultAnswer). Requests are kept for checks.
struct FaultAnswer {
    std::uint32_t status;
};

struct ScriptedServer {
    std::map<std::uint16_t, std::function<Bytes(const Bytes& request)>> operations;
    std::vector<std::pair<std::uint16_t, Bytes>> calls;  // opnum and stub of each request
    std::uint16_t bindResult = 0;
    Bytes pending;  // stub fragments of the request being received

    FakePipe::Server handler() {
        return [this](std::span<const std::uint8_t> pdu) -> Bytes {
            const std::uint32_t callId = callIdOf(pdu);
            if (pdu[2] == 11) return bindAckPdu(callId, bindResult);
            pending.insert(pending.end(), pdu.begin() + 24, pdu.end());
            if (!(pdu[3] & platform::live::rpc::kPfcLastFrag)) return {};
            const std::uint16_t opnum = static_cast<std::uint16_t>(pdu[22] | (pdu[23] << 8));
            Bytes request;
            request.swap(pending);
            calls.emplace_back(opnum, request);
            const auto it = operations.find(opnum);
            if (it == operations.end()) return faultPdu(callId, 0x1C010002);
            try {
                // Answers longer than a fragment come in several, as a server sends them.
                const Bytes stub = it->second(request);
                const std::size_t chunk = 4280 - 24;
                Bytes out;
                std::size_t at = 0;
                do {
                    const std::size_t n = std::min(chunk, stub.size() - at);
                    std::uint8_t flags = 0;
                    if (at == 0) flags |= 1;
                    if (at + n == stub.size()) flags |= 2;
                    const Bytes fragment =
                        responsePdu(callId, flags, Bytes(stub.begin() + at, stub.begin() + at + n),
                                    static_cast<std::uint32_t>(stub.size() - at));
                    out.insert(out.end(), fragment.begin(), fragment.end());
                    at += n;
                } while (at < stub.size());
                return out;
            } catch (const FaultAnswer& f) {
                return faultPdu(callId, f.status);
            }
        };
    }
};

// A stub of a context handle numbered n, then a status.
inline Bytes handleAnswer(std::uint8_t n, std::uint32_t status = 0) {
    Bytes b(20, 0);
    if (status == 0) {
        b[4] = n;
        b[19] = 0xAA;
    }
    putLe(b, status, 4);
    return b;
}

inline Bytes statusAnswer(std::uint32_t status) {
    Bytes b;
    putLe(b, status, 4);
    return b;
}

}  // namespace qs::test
