#pragma once
// The program's own settings store: HKEY_CURRENT_USER of the real user who runs Quillsend
// (Software\Quillsend\Settings, \Dialogs, form preferences, ...). It is kept apart from the
// remote-administration backend on purpose: whatever network is chosen (a lab folder, a live
// network), the program's settings never go into a simulated computer, and switching labs
// never loses them. The store is a Registry whose only root is HKEY_CURRENT_USER; on Windows
// it is the real registry, elsewhere the .reg file of app/UserRegistry.

#include "platform/Registry.h"

namespace qs::platform {

// The installed store. Calling it with none installed is a programming error and throws
// std::logic_error.
Registry& userStore();
bool hasUserStore();
// Installs `store` (null uninstalls). The caller keeps it alive while it is installed.
void installUserStore(Registry* store);

// Installs a store for a scope and restores the previous one afterwards (tests).
class ScopedUserStore {
public:
    explicit ScopedUserStore(Registry& store);
    ~ScopedUserStore();
    ScopedUserStore(const ScopedUserStore&) = delete;
    ScopedUserStore& operator=(const ScopedUserStore&) = delete;

private:
    Registry* previous_;
};

}  // namespace qs::platform
