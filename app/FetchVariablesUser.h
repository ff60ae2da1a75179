#pragma once
// Who sees File's "&Fetch Variables": one user named by the value `FetchVariablesUser` of the
// settings key. The value is absent (or empty) by default, so the item stays hidden until an
// administrator names a user; the settings window never writes it. The name is compared with
// the user the program runs as, without regard to case, as Windows user names are.

#include <string>
#include <string_view>

#include "platform/LocalSystem.h"
#include "platform/Registry.h"

namespace qs::app {

inline constexpr const char* kFetchVariablesUserValue = "FetchVariablesUser";

// The named user; empty when the value is missing, empty, not a string or cannot be read.
std::string readFetchVariablesUser(platform::Registry& store);

// Whether the item shows for `currentUser`; never for an empty name on either side.
bool fetchVariablesShownFor(std::string_view namedUser, std::string_view currentUser);

// The start's answer: the store's named user against the local system's user name (a name
// that cannot be read hides the item).
bool fetchVariablesShown(platform::Registry& store, platform::LocalSystem& local);

}  // namespace qs::app
