/*
 * Keeps one process-wide pointer to the user settings Registry. The acquire loads in userStore and
 * hasUserStore pair with the release stores of installUserStore and the scope guard, so a store
 * set up before it is installed is seen complete.
 */
#include "platform/UserStore.h"

#include <atomic>
#include <stdexcept>

namespace qs::platform {

namespace {
std::atomic<Registry*> gUserStore{nullptr};
}

Registry& userStore() {
    Registry* store = gUserStore.load(std::memory_order_acquire);
    if (!store) throw std::logic_error("no user settings store installed");
    return *store;
}

bool hasUserStore() {
    return gUserStore.load(std::memory_order_acquire) != nullptr;
}

void installUserStore(Registry* store) {
    gUserStore.store(store, std::memory_order_release);
}

ScopedUserStore::ScopedUserStore(Registry& store) : previous_(gUserStore.exchange(&store)) {}

ScopedUserStore::~ScopedUserStore() {
    gUserStore.store(previous_, std::memory_order_release);
}

}  // namespace qs::platform
