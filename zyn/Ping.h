#pragma once
// The system's own synchronous ICMP echo: one request, a caller-given timeout, no retries.

#include <cstdint>
#include <string>
#include <string_view>

namespace qs::zyn {

// Four decimal fields of 0-255: the one host form that needs no name lookup.
bool IsDottedAddress(std::string_view text);

// Text of a status code of the ICMP interface; unknown codes read "ICMP error #<code>".
std::string IcmpStatusText(std::uint32_t status);

// One echo of 32 "X" bytes to a dotted address, a name or a \\name. True when exactly one reply
// came; roundTripMs then holds its round-trip time, at least 1. Every failure is recorded.
// Safe to call from many threads at once: each call owns its ICMP handle.
[[nodiscard]] bool PingHost(std::string_view host, std::uint32_t timeoutMs, std::uint32_t& roundTripMs);

}  // namespace qs::zyn
