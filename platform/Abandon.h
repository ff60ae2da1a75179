#pragma once
// Lets "Terminate - Hard" end a worker that is blocked inside a backend call. The worker
// binds its token to its thread with AbandonScope when it starts; the owner calls
// abandon() from another thread. Backend calls check the bound token while they wait
// (latency, ping time-outs, sleeps) and return early with ERROR_OPERATION_ABORTED (995)
// or the call's own failure, so an abandoned worker ends soon and never reports success
// for work it did not finish.
//
// A call that blocks somewhere the token cannot reach (a socket read, a network call of a
// library) registers an AbandonCallback for its duration that unblocks it, e.g. by closing
// the socket or cancelling the request. A helper thread that works for a worker takes the
// worker's token with boundAbandonToken() and binds it with an AbandonScope of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qs::platform {

class AbandonToken {
public:
    AbandonToken();  // copies share one state: abandoning one abandons them all

    void abandon() const;
    bool abandoned() const;
    // Waits up to `duration`; returns false at once when the token is or becomes abandoned.
    bool waitFor(std::chrono::milliseconds duration) const;

private:
    friend class AbandonCallback;
    struct State;
    std::shared_ptr<State> state_;
};

// Runs `onAbandon` once when the token is abandoned while the registration lives: on the
// abandoning thread, or at once in the constructor when the token already is. Like
// std::stop_callback, the destructor waits for a call that runs on another thread, so the
// callback never outlives what it uses.
class AbandonCallback {
public:
    AbandonCallback(const AbandonToken& token, std::function<void()> onAbandon);
    ~AbandonCallback();
    AbandonCallback(const AbandonCallback&) = delete;
    AbandonCallback& operator=(const AbandonCallback&) = delete;

private:
    std::shared_ptr<AbandonToken::State> state_;
    std::uint64_t id_ = 0;
};

// Binds a token to the current thread for the scope's life (nesting restores the outer one).
class AbandonScope {
public:
    explicit AbandonScope(const AbandonToken& token);
    ~AbandonScope();
    AbandonScope(const AbandonScope&) = delete;
    AbandonScope& operator=(const AbandonScope&) = delete;

private:
    const AbandonToken* previous_;
};

// True when the token bound to the calling thread has been abandoned.
bool currentThreadAbandoned();

// A copy of the token bound to the calling thread, to hand to a helper thread; nothing
// when the thread has none.
std::optional<AbandonToken> boundAbandonToken();

// Sleeps on the calling thread, ending early when its token is abandoned; returns false
// when it ended early. Backends use it for every simulated wait.
bool interruptibleSleep(std::chrono::milliseconds duration);

}  // namespace qs::platform
