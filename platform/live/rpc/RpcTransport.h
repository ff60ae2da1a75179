#pragma once
// The byte pipe an RPC client talks through: in practice a named pipe on a server's IPC$
// share, in tests an in-memory double. The client never asks for more bytes than the PDU
// it expects still holds, because a read past the end of an answer on an SMB pipe only
// returns when the SMB time-out expires.

#include <cstdint>
#include <span>
#include <string>

#include "platform/Win32.h"

namespace qs::platform::live::rpc {

class RpcTransport {
public:
    virtual ~RpcTransport() = default;

    // Sends the whole buffer. Answers 0 or a Win32 code: 995 when the calling thread's
    // worker was abandoned, 1722 when the pipe broke or the peer stopped answering.
    virtual Status write(std::span<const std::uint8_t> bytes) = 0;

    // Fills `bytes` completely or fails: exactly bytes.size() bytes, never a longer read.
    // Waits at most the transport's time-out and ends early (995) when the calling thread's
    // worker is abandoned. A peer that closes the pipe before the buffer is full is 1722.
    virtual Status read(std::span<std::uint8_t> bytes) = 0;

    // Why the last failing call failed, in words fit for an error text (never a credential).
    virtual std::string lastErrorText() const { return {}; }
};

}  // namespace qs::platform::live::rpc
