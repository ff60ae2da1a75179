#pragma once
// An echo component for windows that ping from their own thread: an asynchronous name lookup
// whose end arrives on the owner's thread through a UI port, then one echo request at a time
// with the component's size, time-out, time-to-live and flags. Unlike PingHost it keeps the
// last reply for the caller to read (round-trip time, data size, status text).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "zyn/UiPort.h"

namespace qs::zyn {

// WSAEINTR: the lookup was cancelled.
inline constexpr int kLookupCancelled = 10004;

// The parts of the last echo reply the windows read.
struct EchoReplyRecord {
    std::uint32_t status = 0;
    std::uint32_t roundTripTime = 0;  // milliseconds
    std::uint16_t dataSize = 0;       // bytes echoed back
};

class PingComponent {
public:
    // Events fire on the thread that runs the port's tasks (the lookup's end) or on the caller's
    // thread (everything SendEcho fires).
    explicit PingComponent(UiPort& port);
    // A lookup still running is cancelled: its end is reported with kLookupCancelled at once.
    ~PingComponent();
    PingComponent(const PingComponent&) = delete;
    PingComponent& operator=(const PingComponent&) = delete;

    std::string Address;  // dotted address or name of the next request
    int Size = 56;
    std::uint32_t Timeout = 4000;
    int TTL = 64;
    int Flags = 0;

    std::function<void(const std::string& text)> OnDisplay;
    std::function<void()> OnEchoRequest;
    std::function<void(int replies)> OnEchoReply;
    std::function<void(int error)> OnDnsLookupDone;

    // A dotted address is its own result and reports at once; a name is looked up on a helper
    // thread and reported through the port. A lookup still running is cancelled first.
    void StartNameLookup(const std::string& host);
    const std::string& LookupResult() const { return lookupResult_; }
    bool lookupRunning() const;
    // A lookup still running is dropped without reporting its end (the caller stops waiting).
    void CancelNameLookup() { cancelLookup(false); }

    // One request to Address; answers the number of replies (0 on failure, status in LastReply).
    int SendEcho();
    const EchoReplyRecord& LastReply() const { return lastReply_; }
    std::string StatusText() const;
    const std::string& ReplyAddress() const { return replyAddress_; }

private:
    struct Lookup;
    void cancelLookup(bool report);

    UiPort& port_;
    std::shared_ptr<Lookup> lookup_;
    std::jthread lookupThread_;
    std::string lookupResult_;
    std::string resolvedFor_;  // the Address the last resolution was made for
    std::string replyAddress_;
    EchoReplyRecord lastReply_;
};

}  // namespace qs::zyn
