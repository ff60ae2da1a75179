#pragma once
// Every save of a file the user keeps goes through here, so a crash, a full disk or a
// killed process never leaves half a file behind: the bytes go to a temporary file with a
// name of its own in the same folder, are flushed to the disk, and only then does a rename
// replace the target, after which the folder's entry is flushed too. An existing file keeps
// its permissions (a credentials file stays private). On any failure the previous file is
// untouched and the temporary file is gone.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace qs::platform::host {

// Empty on success; else the first failure (std::errc / the host's codes).
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qs::platform::host
