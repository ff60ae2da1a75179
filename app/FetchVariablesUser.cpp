/*
 * Decides whether the Fetch Variables item shows. It reads a user name from the settings key in
 * the registry and compares it, without regard to case, with the name the local system reports for
 * the running user.
 */
#include "app/FetchVariablesUser.h"

#include "app/Settings.h"
#include "platform/formats/AsciiCase.h"
#include "platform/formats/RegFile.h"

namespace qs::app {

std::string readFetchVariablesUser(platform::Registry& store) {
    platform::HKey key = 0;
    // A key that cannot be opened counts as no user named. The key is closed before the type is
    // checked, so every path after a successful open releases it.
    if (store.openKey(platform::kHkeyCurrentUser, kSettingsKey, platform::kKeyRead, key) != 0) return {};
    platform::RegValue value;
    const platform::Status status = store.queryValue(key, kFetchVariablesUserValue, value);
    store.closeKey(key);
    if (status != 0 || (value.type != platform::kRegSz && value.type != platform::kRegExpandSz)) return {};
    return platform::regText(value);
}

bool fetchVariablesShownFor(std::string_view namedUser, std::string_view currentUser) {
    return !namedUser.empty() && !currentUser.empty() && platform::equalsNoCase(namedUser, currentUser);
}

bool fetchVariablesShown(platform::Registry& store, platform::LocalSystem& local) {
    const std::string named = readFetchVariablesUser(store);
    if (named.empty()) return false;
    std::string current;
    // A non-zero status from getUserName hides the item; the code does not go on to compare
    // against an empty name.
    if (local.getUserName(current) != 0) return false;
    return fetchVariablesShownFor(named, current);
}

}  // namespace qs::app
