#pragma once
// Produces shell link (.lnk) files in the published Shell Link Binary File Format from a
// decoded ShellLink, in memory only: where the bytes go is the caller's business, so the
// same writer serves the remote share writer and the command line.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ShellLink.h"

namespace qs::engine {

struct ShellLinkBytes {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty on success; otherwise why the link cannot be written
    bool ok() const { return error.empty(); }
};

ShellLinkBytes buildShellLinkBytes(const ShellLink& link);

// The directory part of a path including its trailing delimiter ("C:\App\" for C:\App\a.exe,
// "%windir%\" for %windir%\notepad.exe); empty when the path has no directory part.
std::string directoryWithDelimiter(const std::string& path);

// The show value the file records: the format knows normal, maximized and
// minimized-without-activation only, and reads anything else as normal.
std::uint32_t fileShowCommand(std::uint32_t showCommand);

}  // namespace qs::engine
