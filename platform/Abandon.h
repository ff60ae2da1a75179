#pragma once
// Lets "Terminate - Hard" end a worker that is blocked inside a backend call. The worker
// binds its token to its thread with AbandonScope when it starts; the owner calls
// abandon() from another thread. Backend calls check the bound token while they wait
// (latency, ping time-outs, sleeps) and return early with ERROR_OPERATION_ABORTED (995)
// or the call's own failure, so an abandoned worker ends soon and never reports success
// for work it did not finish.

#include <chrono>
#include <memory>

namespace qs::platform {

class AbandonToken {
public:
    AbandonToken();

    void abandon() const;
    bool abandoned() const;
    // Waits up to `duration`; returns false at once when the token is or becomes abandoned.
    bool waitFor(std::chrono::milliseconds duration) const;

private:
    struct State;
    std::shared_ptr<State> state_;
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

// Sleeps on the calling thread, ending early when its token is abandoned; returns false
// when it ended early. Backends use it for every simulated wait.
bool interruptibleSleep(std::chrono::milliseconds duration);

}  // namespace qs::platform
