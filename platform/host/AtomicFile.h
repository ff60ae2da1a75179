#pragma once
// Every save of a file the user keeps goes through here, so a crash, a full disk or a
// killed process never leaves half a file behind: the bytes go to a temporary file with a
// name of its own in the same folder, are flushed to the disk, and only then does a rename
// replace the target, after which the folder's entry is flushed too. The temporary file is
// private (0600) while its bytes are written; only then does it take the permissions of the
// file it replaces (a credentials file stays private), or those a new file gets from the
// umask. On any failure the previous file is untouched and the temporary file is gone.

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace qs::platform::host {

// Empty on success; else the first failure (std::errc / the host's codes).
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same save for a library that writes a file only by its name (a workbook's zip): `write`
// fills the private temporary file it is given, reopening it by name, and answers its failure,
// which ends the save with the target untouched.
using TemporaryFileWriter = std::function<std::error_code(const std::filesystem::path& temporary)>;
std::error_code WriteFileAtomicallyWith(const std::filesystem::path& path, const TemporaryFileWriter& write);

// Tests only: called with the temporary file of every save once its bytes are written, before
// it takes its final permissions. Null stops it.
using AtomicSaveWatcher = void (*)(const std::filesystem::path& temporary);
void WatchAtomicSavesForTests(AtomicSaveWatcher watcher);

}  // namespace qs::platform::host
