#pragma once
// ICMP echo. Mirrors:
//   icmpCreateFile   IcmpCreateFile
//   icmpSendEcho     IcmpSendEcho
//   icmpCloseHandle  IcmpCloseHandle
// icmpSendEcho answers the number of replies, like the real call; when it is 0,
// reply.status holds the IP_STATUS code that GetLastError would give (11010 timed out,
// 11003 host unreachable, ...). It blocks for at most timeoutMs and returns early, with
// no reply, when the calling worker is abandoned.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Win32.h"

namespace qs::platform {

using IcmpHandle = std::uint64_t;

// ICMP_ECHO_REPLY with its echoed data.
struct EchoReply {
    std::string address;  // dotted address that answered
    std::uint32_t status = kIpSuccess;
    std::uint32_t roundTripTime = 0;  // milliseconds
    std::vector<std::uint8_t> data;   // the echoed payload
};

class IcmpEcho {
public:
    virtual ~IcmpEcho() = default;
    virtual Status icmpCreateFile(IcmpHandle& handle) = 0;
    // destination: dotted IPv4 address (callers resolve names first).
    virtual std::uint32_t icmpSendEcho(IcmpHandle handle, const std::string& destination,
                                       const std::vector<std::uint8_t>& payload, std::uint32_t timeoutMs,
                                       EchoReply& reply) = 0;
    virtual Status icmpCloseHandle(IcmpHandle handle) = 0;
};

}  // namespace qs::platform
