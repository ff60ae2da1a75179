#include <signal.h>

#include <atomic>

#include "platform/host/Interrupts.h"

namespace qs::platform::host {

namespace {

// Only lock-free atomics may be touched from a signal handler.
std::atomic<int> gInterrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<bool> gCounting{false};
struct sigaction gPrevious {};

extern "C" void countInterrupt(int) {
    gInterrupts.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void CountInterrupts() {
    if (gCounting.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = countInterrupt;
    sigemptyset(&action.sa_mask);
    // Restart interrupted reads and writes: the command's loop polls the count itself.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &gPrevious);
}

int InterruptCount() {
    return gInterrupts.load(std::memory_order_relaxed);
}

void ResetInterruptCount() {
    gInterrupts.store(0, std::memory_order_relaxed);
}

void StopCountingInterrupts() {
    if (!gCounting.exchange(false)) return;
    sigaction(SIGINT, &gPrevious, nullptr);
}

}  // namespace qs::platform::host
