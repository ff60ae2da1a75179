#pragma once
// The few facts about the real host the program itself needs (not the remote computers it manages):
// where its executable is, how it was started, its environment and whether a folder takes files.

#include <optional>
#include <string>
#include <vector>

namespace qs::platform::host {

// Full path of the running executable; empty when the host cannot tell.
std::string ExecutablePath();

// The process's own command line, program name first.
std::vector<std::string> CommandLineArguments();

// The running process's id, e.g. to name a temporary file no other instance writes to.
int ProcessId();

// Value of an environment variable, nothing when it is unset.
std::optional<std::string> EnvironmentVariable(const std::string& name);

// True when the current user may create files in the directory.
bool IsDirectoryWritable(const std::string& directory);

// The host's text for one of its own error numbers (errno here).
std::string HostErrorText(int error);

}  // namespace qs::platform::host

#include <cstdio>

namespace qs::platform::host {

// Pushes a written file's data to the disk; 0 or the host's error number.
int FlushFileToDisk(std::FILE* file);
// Pushes a directory's entries (a rename done in it) to the disk; 0 or the error number.
int FlushDirectoryToDisk(const std::string& directory);

}  // namespace qs::platform::host
