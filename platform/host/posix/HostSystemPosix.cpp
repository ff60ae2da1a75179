#include "platform/host/HostSystem.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qs::platform::host {

std::string ExecutablePath() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::vector<std::string> CommandLineArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

int ProcessId() { return static_cast<int>(::getpid()); }

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool IsDirectoryWritable(const std::string& directory) {
    return !directory.empty() && ::access(directory.c_str(), W_OK | X_OK) == 0;
}

std::string HostErrorText(int error) {
    std::array<char, 256> buffer{};
    // The GNU variant may return a static string instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer.data(), buffer.size());
    return text != nullptr ? std::string(text) : std::string("Unknown error ") + std::to_string(error);
}

}  // namespace qs::platform::host

#include <fcntl.h>

#include <cerrno>

namespace qs::platform::host {

int FlushFileToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return errno;
    return ::fsync(::fileno(file)) == 0 ? 0 : errno;
}

int FlushDirectoryToDisk(const std::string& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

}  // namespace qs::platform::host
