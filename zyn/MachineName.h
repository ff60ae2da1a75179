#pragma once
// Machine-name forms used by the whole remote administration library.
// A name may be empty (the local computer), bare (PC01) or prefixed (\\PC01).

#include <string>
#include <string_view>

namespace qs::zyn {

// PC01 and \PC01 become \\PC01; an empty name stays empty.
std::string IncludeUncPrefix(std::string_view name);

// \\PC01 becomes PC01; anything else is returned as it is.
std::string ExcludeUncPrefix(std::string_view name);

// The local computer's name in prefixed form, as the backend in use reports it (the lab's
// operator computer in lab mode). SetLocalComputerName fixes it instead; Reset undoes that.
std::string LocalMachineName();
void SetLocalComputerName(std::string_view name);
void ResetLocalComputerName();

// True for an empty name and for the local computer's name in any letter case, with or without
// the prefix. A local name never leads to a remote connection.
bool IsLocalMachine(std::string_view name);

// A machine name that came from outside may only become part of a UNC path or a registry
// connection when it cannot change what that path names: no path separators after the prefix,
// no "..", no ":", no control characters, at most 255 characters.
bool IsSafeMachineName(std::string_view name);

// IsSafeMachineName, recording "Invalid machine name: %s" when the name is refused.
bool CheckMachineName(std::string_view name);

}  // namespace qs::zyn
