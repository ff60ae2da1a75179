#pragma once
// The name patterns of FindFirstFile: "*" and "*.*" match every name (with or without a dot),
// "?" one character, "*" any run of characters, letters without regard to case. Every backend
// that lists a folder answers the same names for the same pattern.

#include <string>

namespace qs::platform {

bool matchFilePattern(const std::string& pattern, const std::string& name);

}  // namespace qs::platform
