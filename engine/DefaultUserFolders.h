#pragma once
// The folders a computer gives a user it has no logged-on user for, read from the computer
// itself: its default user's profile (the one new profiles are copied from) and its own
// HKEY_LOCAL_MACHINE. They stand in for the operator's own folders where the computer the
// program runs on has no registry to take those from (Linux).

#include <optional>
#include <string>

namespace qs::engine {

// Whether the registry of the computer the program runs on can be read at all; false where the
// backend has none (it answers "not supported").
bool LocalRegistryReadable();

// The default user's profile folder as the computer names it: ProfileList's "Default", or
// "DefaultUserProfile" below "ProfilesDirectory" (Windows XP), with its variables expanded.
std::optional<std::string> DefaultUserProfileFolder(const std::string& computer);

// Special folder `row` of the default user on `computer`: a user folder from the default
// profile's User Shell Folders (HKEY_USERS\.DEFAULT, %USERPROFILE% the default profile), a
// machine folder as ReadSpecialFolder reads it. False, with an empty path, when the computer
// does not name it.
bool ReadDefaultUserFolder(const std::string& computer, int row, std::string& path);

}  // namespace qs::engine
