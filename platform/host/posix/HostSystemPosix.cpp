/*
 * Answers questions about the running process on Linux, mostly from /proc: the path of its
 * executable, its argument list, its process ID and its environment variables. It also checks
 * whether a directory accepts new entries.
 */
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/host/HostSystem.h"

namespace qs::platform::host {

std::string ExecutablePath() {
    std::array<char, 4096> buffer{};
    // readlink neither adds a terminating NUL nor reports truncation, and one byte is held back.
    // Failure (-1) and an empty link both give an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::vector<std::string> CommandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // /proc/self/cmdline holds every argument followed by a NUL, so the whole file is read as
    // binary and then split.
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw.substr(start, end - start));
        // Stepping past each NUL means the final terminator ends the loop without adding an empty
        // argument, so "ls\0-l\0" gives {"ls", "-l"}.
        start = end + 1;
    }
    return args;
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool IsDirectoryWritable(const std::string& directory) {
    // Creating an entry in a directory needs search (X) as well as write (W) permission. access()
    // checks both against the real user and group IDs, not the effective ones.
    return !directory.empty() && ::access(directory.c_str(), W_OK | X_OK) == 0;
}

}  // namespace qs::platform::host
