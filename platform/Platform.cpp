/*
 * Holds the installed backend in one atomic pointer read by every library call. Release stores
 * pair with acquire loads, so a platform installed before workers start is seen fully built.
 */
#include "platform/Platform.h"

#include <atomic>
#include <stdexcept>

namespace qs::platform {

namespace {
std::atomic<Platform*> gCurrent{nullptr};
}

Platform& current() {
    Platform* p = gCurrent.load(std::memory_order_acquire);
    if (!p) throw std::logic_error("no platform backend installed");
    return *p;
}

bool hasCurrent() {
    return gCurrent.load(std::memory_order_acquire) != nullptr;
}

void install(Platform* platform) {
    gCurrent.store(platform, std::memory_order_release);
}

// The exchange keeps the platform installed before, which the destructor restores, so nested
// scopes must end in reverse order.
ScopedPlatform::ScopedPlatform(Platform& platform) : previous_(gCurrent.exchange(&platform)) {}

ScopedPlatform::~ScopedPlatform() {
    gCurrent.store(previous_, std::memory_order_release);
}

}  // namespace qs::platform
