/*
 * Resolves a host to a dotted address and sends it one ICMP echo through the installed platform's
 * interface, recording every failure with the library's last-error functions. IsDottedAddress
 * decides whether a name lookup is needed at all, and resolve turns a name into the first address
 * the resolver answers. PingHost resolves, opens a handle, sends and reads the reply, then closes
 * the handle whether or not a reply came.
 */
#include "zyn/Ping.h"

#include <charconv>
#include <vector>

#include "platform/LastOsError.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"
#include "zyn/PlatformAccess.h"

namespace qs::zyn {
namespace {

// Length of the echo's payload; each byte is 'X'.
constexpr std::size_t kPayloadBytes = 32;

}  // namespace

bool IsDottedAddress(std::string_view text) {
    int fields = 0;
    while (true) {
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || ptr == text.data() || value > 255) return false;
        ++fields;
        text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
        if (text.empty()) return fields == 4;
        // A fifth field, or any separator other than a dot, means the text is not an address.
        if (text.front() != '.' || fields == 4) return false;
        text.remove_prefix(1);
    }
}

namespace {

bool resolve(std::string_view host, std::string& address) {
    if (IsDottedAddress(host)) {
        address = std::string(host);
        return true;
    }
    std::vector<std::string> addresses;
    // ExcludeUncPrefix lets a \\name be looked up as the bare name.
    const platform::Status status = PlatformResolver().getHostByName(ExcludeUncPrefix(host), addresses);
    if (status != platform::kErrorSuccess) {
        platform::SetLastOsError(status);
        RecordLastOSError();
        return false;
    }
    // Only the first address is used; a resolver that answers with no address, or with one that is
    // not dotted, counts as an unreachable host.
    if (addresses.empty() || !IsDottedAddress(addresses.front())) {
        RecordErrorCode(platform::kErrorHostUnreachable);
        return false;
    }
    address = addresses.front();
    return true;
}

}  // namespace

bool PingHost(std::string_view host, std::uint32_t timeoutMs, std::uint32_t& roundTripMs) {
    std::string address;
    if (!resolve(host, address)) return false;
    auto& icmp = PlatformIcmp();
    platform::IcmpHandle handle = 0;
    const platform::Status opened = icmp.icmpCreateFile(handle);
    if (opened != platform::kErrorSuccess) {
        platform::SetLastOsError(opened);
        RecordLastOSError();
        return false;
    }
    const std::vector<std::uint8_t> payload(kPayloadBytes, 'X');
    platform::EchoReply reply;
    const std::uint32_t replies = icmp.icmpSendEcho(handle, address, payload, timeoutMs, reply);
    bool answered = false;
    if (replies == 1) {
        LogTrace("IcmpSendEcho returned OK");
        // A round-trip time of 0 is raised to 1, so a success never reports a zero time.
        roundTripMs = reply.roundTripTime == 0 ? 1 : reply.roundTripTime;
        answered = true;
    } else {
        // Any count but exactly one records the reply's status text as the error.
        RecordErrorMessage(IcmpStatusText(reply.status), false, ERR_CUSTOM_MESSAGE);
    }
    // The handle is closed on both paths, after the reply has been read.
    icmp.icmpCloseHandle(handle);
    return answered;
}

}  // namespace qs::zyn
