/*
 * Token copies and callbacks share one State through shared_ptr, guarded by its mutex. abandon()
 * sets the flag, wakes waiters, then runs registered callbacks one by one without the lock. A
 * callback registered after abandonment runs at once in its constructor. AbandonScope stores a
 * pointer to the token in a thread_local, so the token must outlive the scope; the free functions
 * read that pointer.
 */
#include "platform/Abandon.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace qs::platform {

struct AbandonToken::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool abandoned = false;
    // Keyed by id, so callbacks run in registration order and a destructor can erase its own.
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // Starts at 1 because id 0 marks a callback that was never registered.
    std::uint64_t nextId = 1;
    std::uint64_t runningId = 0;  // the callback being called by abandon(), 0 for none
    std::thread::id runningOn;
};

namespace {
thread_local const AbandonToken* tCurrentToken = nullptr;
}

AbandonToken::AbandonToken() : state_(std::make_shared<State>()) {}

void AbandonToken::abandon() const {
    std::unique_lock lock(state_->mutex);
    // A second call returns here, so each callback runs at most once.
    if (state_->abandoned) return;
    state_->abandoned = true;
    state_->changed.notify_all();
    // One at a time and without the lock, so a callback may take locks of its own and a
    // registration ending meanwhile is simply skipped.
    while (!state_->callbacks.empty()) {
        auto first = state_->callbacks.begin();
        std::function<void()> call = std::move(first->second);
        state_->runningId = first->first;
        state_->runningOn = std::this_thread::get_id();
        // Erased before unlocking, so a destructor that finds its id gone knows the call is
        // running or done.
        state_->callbacks.erase(first);
        lock.unlock();
        call();
        lock.lock();
        state_->runningId = 0;
        state_->changed.notify_all();
    }
}

bool AbandonToken::abandoned() const {
    std::lock_guard lock(state_->mutex);
    return state_->abandoned;
}

bool AbandonToken::waitFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(state_->mutex);
    // wait_for returns the predicate, so the result is true only when the full duration passed
    // unabandoned.
    return !state_->changed.wait_for(lock, duration, [this] { return state_->abandoned; });
}

AbandonCallback::AbandonCallback(const AbandonToken& token, std::function<void()> onAbandon)
    : state_(token.state_) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->abandoned) {
            id_ = state_->nextId++;
            state_->callbacks.emplace(id_, std::move(onAbandon));
            return;
        }
    }
    // The token is already abandoned, so id_ stays 0 and the destructor does nothing.
    onAbandon();
}

AbandonCallback::~AbandonCallback() {
    if (id_ == 0) return;
    std::unique_lock lock(state_->mutex);
    // Erased means it never ran, so there is nothing to wait for.
    if (state_->callbacks.erase(id_) > 0) return;
    // Being called right now: wait for it, unless this very callback ends its own registration.
    if (state_->runningOn != std::this_thread::get_id())
        state_->changed.wait(lock, [this] { return state_->runningId != id_; });
}

AbandonScope::AbandonScope(const AbandonToken& token) : previous_(tCurrentToken) {
    tCurrentToken = &token;
}

AbandonScope::~AbandonScope() {
    tCurrentToken = previous_;
}

bool currentThreadAbandoned() {
    return tCurrentToken && tCurrentToken->abandoned();
}

std::optional<AbandonToken> boundAbandonToken() {
    if (!tCurrentToken) return std::nullopt;
    return *tCurrentToken;
}

bool interruptibleSleep(std::chrono::milliseconds duration) {
    // A zero or negative duration does not wait; it only reports the current state.
    if (duration.count() <= 0) return !currentThreadAbandoned();
    if (!tCurrentToken) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    return tCurrentToken->waitFor(duration);
}

}  // namespace qs::platform
