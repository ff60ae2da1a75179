#pragma once
// The machine Quillsend itself runs on (not the remote computers it manages): where its
// executable is, how it was started, its environment, and whether a folder takes files.
// One implementation per operating system, chosen by the build (posix/ here, win32/ with
// the native backend); nothing above this layer needs to know which.

#include <optional>
#include <string>
#include <vector>

namespace qs::platform::host {

// Full path of the running executable; empty when the host cannot tell.
std::string ExecutablePath();

// The process's own command line, program name first.
std::vector<std::string> CommandLineArguments();

// The running process's id, e.g. to tell this run's lines in a shared log apart.
int ProcessId();

// Value of an environment variable, nothing when it is unset.
std::optional<std::string> EnvironmentVariable(const std::string& name);

// True when the current user may create files in the directory.
bool IsDirectoryWritable(const std::string& directory);

}  // namespace qs::platform::host
