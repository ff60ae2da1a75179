#include "platform/Abandon.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qs::platform {

struct AbandonToken::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool abandoned = false;
};

namespace {
thread_local const AbandonToken* tCurrentToken = nullptr;
}

AbandonToken::AbandonToken() : state_(std::make_shared<State>()) {}

void AbandonToken::abandon() const {
    {
        std::lock_guard lock(state_->mutex);
        state_->abandoned = true;
    }
    state_->changed.notify_all();
}

bool AbandonToken::abandoned() const {
    std::lock_guard lock(state_->mutex);
    return state_->abandoned;
}

bool AbandonToken::waitFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(state_->mutex);
    return !state_->changed.wait_for(lock, duration, [this] { return state_->abandoned; });
}

AbandonScope::AbandonScope(const AbandonToken& token) : previous_(tCurrentToken) { tCurrentToken = &token; }

AbandonScope::~AbandonScope() { tCurrentToken = previous_; }

bool currentThreadAbandoned() { return tCurrentToken && tCurrentToken->abandoned(); }

bool interruptibleSleep(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return !currentThreadAbandoned();
    if (!tCurrentToken) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    return tCurrentToken->waitFor(duration);
}

}  // namespace qs::platform
