#pragma once
// The server service (srvsvc pipe): the remote time of day.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/NetworkManagement.h"
#include "platform/live/rpc/Pdu.h"

namespace qs::platform::live::rpc::srvsvc {

SyntaxId interfaceId();

inline constexpr std::uint16_t kNetrRemoteTOD = 28;

// serverName as the caller of NetRemoteTOD gives it ("\\PC01").
std::vector<std::uint8_t> encodeRemoteTOD(const std::string& serverName);
// The NET_API_STATUS of the answer; `info` is filled when the server sent it.
Status decodeRemoteTOD(std::span<const std::uint8_t> stub, TimeOfDayInfo& info);

}  // namespace qs::platform::live::rpc::srvsvc
