#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Abandon.h"

namespace qs::platform {
namespace {

using namespace std::chrono_literals;

TEST(AbandonCallbackTest, RunsOnceWhenAbandonedAndNotAfterItsRegistrationEnds) {
    AbandonToken token;
    int calls = 0;
    int lateCalls = 0;
    {
        AbandonCallback ended(token, [&] { ++lateCalls; });
    }
    AbandonCallback registered(token, [&] { ++calls; });
    token.abandon();
    token.abandon();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lateCalls, 0);
}

TEST(AbandonCallbackTest, RegisteringOnAnAbandonedTokenCallsAtOnce) {
    AbandonToken token;
    token.abandon();
    bool called = false;
    AbandonCallback registration(token, [&] { called = true; });
    EXPECT_TRUE(called);
}

// A blocked call that only a callback can end: the callback closes the "socket", the wait
// returns, and the worker sees that it was abandoned.
TEST(AbandonCallbackTest, UnblocksACallTheTokenCannotReach) {
    AbandonToken token;
    std::mutex mutex;
    std::condition_variable readable;
    bool closed = false;
    std::atomic<bool> ended{false};

    std::thread worker([&] {
        AbandonScope scope(token);
        AbandonCallback closeSocket(*boundAbandonToken(), [&] {
            std::lock_guard lock(mutex);
            closed = true;
            readable.notify_all();
        });
        std::unique_lock lock(mutex);
        // Bounded so a broken callback fails the test instead of hanging it.
        readable.wait_for(lock, 30s, [&] { return closed; });
        ended = currentThreadAbandoned();
    });
    std::this_thread::sleep_for(10ms);
    token.abandon();
    worker.join();
    EXPECT_TRUE(ended);
}

// The destructor of a registration waits while its callback runs on the abandoning thread,
// so what the callback uses is still alive.
TEST(AbandonCallbackTest, EndingARegistrationWaitsForItsRunningCall) {
    AbandonToken token;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    auto registration = std::make_unique<AbandonCallback>(token, [&] {
        started = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread abandoner([&] { token.abandon(); });
    while (!started) std::this_thread::yield();
    registration.reset();
    EXPECT_TRUE(finished);
    abandoner.join();
}

TEST(AbandonCallbackTest, ACallbackMayEndItsOwnRegistration) {
    AbandonToken token;
    std::unique_ptr<AbandonCallback> registration;
    registration = std::make_unique<AbandonCallback>(token, [&] { registration.reset(); });
    token.abandon();
    EXPECT_EQ(registration, nullptr);
}

TEST(AbandonTokenTest, AHelperThreadTakesTheWorkersToken) {
    AbandonToken token;
    EXPECT_FALSE(boundAbandonToken().has_value());
    AbandonScope scope(token);
    const auto handed = boundAbandonToken();
    ASSERT_TRUE(handed.has_value());
    std::atomic<bool> sleptFully{true};
    std::thread helper([&] {
        AbandonScope helperScope(*handed);
        sleptFully = interruptibleSleep(30s);
    });
    token.abandon();
    helper.join();
    EXPECT_FALSE(sleptFully);
}

}  // namespace
}  // namespace qs::platform
