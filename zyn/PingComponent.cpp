/*
 * Implements PingComponent: a name lookup runs on a jthread, and its result goes back through the
 * UI port, where lookupResult_ is set and OnDnsLookupDone fires. A shared Lookup with an atomic
 * done flag decides whether the posted task or a cancellation reports the end, so at most one of
 * them does. SendEcho resolves Address only when it changed, checks the address and sends one echo
 * on the caller's thread. It keeps the reply's parts in lastReply_.
 */
#include "zyn/PingComponent.h"

#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "zyn/MachineName.h"
#include "zyn/Ping.h"
#include "zyn/PlatformAccess.h"

namespace qs::zyn {

namespace {

// The status SendEcho leaves for an address it refuses to send to; IcmpStatusText reads it as "Bad
// Destination".
constexpr std::uint32_t kIpBadDestination = 11018;
// Written at the payload's start and cut off when Size is smaller than it.
constexpr const char* kIdentification = "Quillsend echo ";

// 0 and the first address, or the resolver's error.
int resolve(const std::string& host, std::string& address) {
    std::vector<std::string> addresses;
    const platform::Status status = PlatformResolver().getHostByName(ExcludeUncPrefix(host), addresses);
    if (status != platform::kErrorSuccess) return static_cast<int>(status);
    if (addresses.empty() || !IsDottedAddress(addresses.front()))
        return static_cast<int>(platform::kErrorHostUnreachable);
    address = addresses.front();
    return 0;
}

}  // namespace

// One lookup's state, shared with its helper thread and its posted end. The end is reported
// once: by the helper's task, or by a cancellation that comes first.
struct PingComponent::Lookup {
    // Whichever of the posted task and cancelLookup swaps this first is the only one that may
    // report.
    std::atomic<bool> done{false};
    // Captures the component; it runs only when done was still false, which cannot happen once
    // cancelLookup has run, including the call in the destructor.
    std::function<void(int error, const std::string& address)> deliver;
};

PingComponent::PingComponent(UiPort& port) : port_(port) {}

PingComponent::~PingComponent() {
    // Reports kLookupCancelled for a running lookup and joins the helper thread before the members
    // go.
    cancelLookup(true);
}

bool PingComponent::lookupRunning() const {
    // A lookup whose end was reported or cancelled counts as not running, even before lookup_ is
    // reset.
    return lookup_ && !lookup_->done;
}

void PingComponent::cancelLookup(bool report) {
    if (!lookup_) return;
    // exchange tests and sets the flag in one step: if the posted task swapped it first, the end
    // was already delivered and is not reported again.
    if (!lookup_->done.exchange(true) && report && OnDnsLookupDone) OnDnsLookupDone(kLookupCancelled);
    // The posted task keeps the Lookup alive through its own capture, so resetting here leaves it
    // a valid flag to find set.
    lookup_.reset();
    // Waits for the resolver to return; the task it posted may still run later on the port's
    // thread and then returns at once.
    if (lookupThread_.joinable()) lookupThread_.join();
}

void PingComponent::StartNameLookup(const std::string& host) {
    // Cancelling first keeps a single lookup_ and lookupThread_, and reports the end of the lookup
    // it replaces.
    cancelLookup(true);
    if (IsDottedAddress(host)) {
        lookupResult_ = host;
        if (OnDnsLookupDone) OnDnsLookupDone(0);
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    lookup->deliver = [this](int error, const std::string& address) {
        if (error == 0) lookupResult_ = address;
        if (OnDnsLookupDone) OnDnsLookupDone(error);
    };
    lookup_ = lookup;
    // The thread holds its own shared_ptr and a copy of host, so neither depends on the component
    // while the resolver works.
    lookupThread_ = std::jthread([lookup, host, &port = port_] {
        std::string address;
        const int error = resolve(host, address);
        // Posting instead of calling deliver here puts lookupResult_ and OnDnsLookupDone on the
        // port's thread.
        port.post([lookup, error, address] {
            // A cancelled lookup (or a component that is gone) has reported already.
            if (lookup->done.exchange(true)) return;
            lookup->deliver(error, address);
        });
    });
}

int PingComponent::SendEcho() {
    // Cleared first: after an Address that cannot be resolved, LastReply keeps status 0.
    lastReply_ = {};
    // Resolves again only when Address changed since the last resolution or no address is kept:
    // setting Address from "a" to "b" looks up "b", and sending to "b" twice looks it up once.
    if (Address != resolvedFor_ || replyAddress_.empty()) {
        std::string address;
        if (IsDottedAddress(Address)) {
            address = Address;
        } else if (resolve(Address, address) != 0) {
            // Returns without firing OnEchoReply and keeps resolvedFor_ and replyAddress_ as they
            // were, so the next call tries again.
            if (OnDisplay) OnDisplay("Unable to resolve " + Address);
            return 0;
        }
        resolvedFor_ = Address;
        replyAddress_ = address;
    }
    // Even a cached address is checked, and the all-zero and all-ones forms are refused.
    if (!IsDottedAddress(replyAddress_) || replyAddress_ == "0.0.0.0" || replyAddress_ == "255.255.255.255") {
        lastReply_.status = kIpBadDestination;
        if (OnDisplay) OnDisplay("Invalid host address");
        if (OnEchoReply) OnEchoReply(0);
        return 0;
    }

    // A Size of 0 or below sends an empty payload.
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(Size > 0 ? Size : 0), ' ');
    const std::string_view id = kIdentification;
    for (std::size_t i = 0; i < id.size() && i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(id[i]);

    if (OnEchoRequest) OnEchoRequest();
    auto& icmp = PlatformIcmp();
    platform::IcmpHandle handle = 0;
    int replies = 0;
    if (const platform::Status opened = icmp.icmpCreateFile(handle); opened != platform::kErrorSuccess) {
        lastReply_.status = opened;
    } else {
        platform::EchoReply reply;
        replies = static_cast<int>(icmp.icmpSendEcho(handle, replyAddress_, payload, Timeout, reply));
        icmp.icmpCloseHandle(handle);
        // The reply's status is kept whether or not a reply came, so StatusText can explain a
        // time-out.
        lastReply_.status = reply.status;
        if (replies > 0) {
            lastReply_.roundTripTime = reply.roundTripTime;
            // dataSize is the echoed data's length, cut to 16 bits.
            lastReply_.dataSize = static_cast<std::uint16_t>(reply.data.size());
        }
    }
    // Fires after every send attempt, with 0 when the handle could not be opened.
    if (OnEchoReply) OnEchoReply(replies);
    return replies;
}

std::string PingComponent::StatusText() const {
    // Text of the status the last SendEcho left.
    return IcmpStatusText(lastReply_.status);
}

}  // namespace qs::zyn
