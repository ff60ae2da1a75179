// ICMP echo and host name resolution of the lab.

#include <algorithm>

#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace {

constexpr Status kWsaInterrupted = 10004;

bool isDotted(const std::string& text) {
    int dots = 0;
    for (char ch : text) {
        if (ch == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(ch)))
            return false;
    }
    return dots == 3;
}

}  // namespace

Status LabIcmp::icmpCreateFile(IcmpHandle& handle) {
    handle = lab_.newHandle();
    std::lock_guard lock(mutex_);
    handles_[handle] = true;
    return 0;
}

Status LabIcmp::icmpCloseHandle(IcmpHandle handle) {
    std::lock_guard lock(mutex_);
    return handles_.erase(handle) ? 0 : kErrorInvalidHandle;
}

std::size_t LabIcmp::openHandleCount() {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

std::uint32_t LabIcmp::icmpSendEcho(IcmpHandle handle, const std::string& destination,
                                    const std::vector<std::uint8_t>& payload, std::uint32_t timeoutMs,
                                    EchoReply& reply) {
    // The lambda fills reply while it works out the reply count, so every early return still
    // reaches the single SetLastOsError step below.
    const std::uint32_t replies = [&]() -> std::uint32_t {
        reply = {};
        reply.address = destination;
        {
            std::lock_guard lock(mutex_);
            if (!handles_.count(handle)) {
                reply.status = kIpGeneralFailure;
                return 0;
            }
        }
        // The handle is checked before the address, so an unknown handle reports kIpGeneralFailure
        // even for a malformed destination.
        if (!isDotted(destination)) {
            reply.status = kIpBadDestination;
            return 0;
        }
        // An address that no lab computer owns leaves c null, which further down becomes a timeout
        // after the full timeoutMs, not an error.
        const std::string host = lab_.hostForAddress(destination);
        auto c = host.empty() ? nullptr : lab_.computer(host);
        if (lab_.script.active()) {
            const std::string sent(payload.begin(), payload.end());
            // A script entry overrides the whole simulation: a nonzero scripted status fails the
            // send, and zero echoes the payload back as one reply with no round-trip time set.
            if (auto s = scripted(lab_, "IcmpSendEcho", destination, c.get(), "", sent)) {
                reply.status = *s;
                if (*s) return 0;
                reply.data = payload;
                return 1;
            }
        }
        // Timeouts are charged in simulated time: the caller waits the whole timeoutMs before
        // kIpReqTimedOut is reported.
        const auto timedOut = [&] {
            lab_.simulatedWait(std::chrono::milliseconds(timeoutMs));
            reply.status = kIpReqTimedOut;
            return 0u;
        };
        if (!c) return timedOut();
        if (Status s = lab_.enter(c.get(), "IcmpSendEcho")) {
            // An aborted entry is reported as an ordinary timeout; any other refusal status is
            // passed through as the IP status.
            reply.status = s == kErrorOperationAborted ? kIpReqTimedOut : s;
            return 0;
        }
        if (c->config.faults.offline || !c->config.icmpAnswers) return timedOut();
        if (c->config.icmpStatus) {
            reply.status = c->config.icmpStatus;
            return 0;
        }
        // A round trip longer than the timeout waits only timeoutMs; for example, 1500 ms against
        // a 1000 ms timeout waits 1000 ms and then times out.
        if (c->config.icmpRoundTripMs > timeoutMs) return timedOut();
        // A false return from simulatedWait also ends the send as a timeout, even though the round
        // trip fit the limit.
        if (!lab_.simulatedWait(std::chrono::milliseconds(c->config.icmpRoundTripMs))) {
            reply.status = kIpReqTimedOut;
            return 0;
        }
        reply.status = kIpSuccess;
        reply.roundTripTime = c->config.icmpRoundTripMs;
        reply.data = payload;
        return 1;
    }();
    if (replies == 0) SetLastOsError(reply.status);  // IcmpSendEcho reports the IP status there
    return replies;
}

Status LabResolver::getHostByName(const std::string& name, std::vector<std::string>& addresses) {
    addresses.clear();
    // A name lookup reaches the resolver, not the computer it names.
    if (auto s = scripted(lab_, "gethostbyname", name, nullptr)) return *s;
    if (lab_.enter(nullptr, "gethostbyname")) return kWsaInterrupted;
    if (name.empty()) return kWsaHostNotFound;
    // A dotted address comes back as its own single result, without the DNS tables being
    // consulted.
    if (isDotted(name)) {
        addresses.push_back(name);
        return 0;
    }
    const std::string lower = toLower(name);
    const auto& forward = lab_.config.dnsForward;
    // Exact matches use the lower-cased name; an entry whose list is empty reports kWsaNoData and
    // does not fall through.
    if (auto it = forward.find(lower); it != forward.end()) {
        addresses = it->second;
        return addresses.empty() ? kWsaNoData : 0;
    }
    // Otherwise a bare name matches the first key, in the map's iteration order, whose part before
    // its first dot equals it, e.g. "pc00001" matches "pc00001.corp.example"; keys with empty
    // lists are skipped here.
    for (const auto& [key, list] : forward) {
        if (key.substr(0, key.find('.')) == lower && !list.empty()) {
            addresses = list;
            return 0;
        }
    }
    if (auto c = lab_.computer(name); c && !c->config.address.empty()) {
        addresses.push_back(c->config.address);
        return 0;
    }
    return kWsaHostNotFound;
}

Status LabResolver::getHostByAddr(const std::string& dottedAddress, std::string& hostName) {
    hostName.clear();
    if (auto s = scripted(lab_, "gethostbyaddr", dottedAddress, nullptr)) return *s;
    if (lab_.enter(nullptr, "gethostbyaddr")) return kWsaInterrupted;
    if (!isDotted(dottedAddress)) return kWsaHostNotFound;
    // The configured reverse table wins and its name is returned unchanged; only the fallback
    // upper-cases the host name.
    if (auto it = lab_.config.dnsReverse.find(dottedAddress); it != lab_.config.dnsReverse.end()) {
        hostName = it->second;
        return 0;
    }
    const std::string host = lab_.hostForAddress(dottedAddress);
    // An address no computer owns yields kWsaNoData, whereas a malformed one already yielded
    // kWsaHostNotFound above.
    if (host.empty()) return kWsaNoData;
    hostName = toUpper(host);
    return 0;
}

}  // namespace qs::platform::lab
