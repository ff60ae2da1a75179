#pragma once
// The workstation service (wkssvc pipe): the transports of a computer (level 0).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/NetworkManagement.h"
#include "platform/live/rpc/Pdu.h"

namespace qs::platform::live::rpc::wkssvc {

SyntaxId interfaceId();

inline constexpr std::uint16_t kNetrWkstaTransportEnum = 5;

// serverName as the caller of NetWkstaTransportEnum gives it ("\\PC01"); all entries at once.
std::vector<std::uint8_t> encodeTransportEnum(const std::string& serverName);
// The NET_API_STATUS of the answer (0 or 234 with entries).
Status decodeTransportEnum(std::span<const std::uint8_t> stub, std::vector<WkstaTransportInfo>& transports);

}  // namespace qs::platform::live::rpc::wkssvc
