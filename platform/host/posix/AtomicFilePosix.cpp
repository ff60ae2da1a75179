#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "platform/host/AtomicFile.h"

namespace qs::platform::host {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A hidden name of its own beside the target: never another save's temporary file, never
// a file the user keeps there.
std::string temporaryName(const fs::path& target, std::mt19937_64& random) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return (target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp")).string();
}

int createExclusive(const fs::path& target, std::string& temp) {
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) | device());
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = temporaryName(target, random);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code syncDirectory(const fs::path& directory) {
    const std::string name = directory.empty() ? std::string(".") : directory.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    const std::error_code error = ::fsync(fd) == 0 ? std::error_code() : lastError();
    ::close(fd);
    return error;
}

}  // namespace

std::error_code WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    if (path.filename().empty()) return std::make_error_code(std::errc::is_a_directory);
    std::string temp;
    const int fd = createExclusive(path, temp);
    if (fd < 0) return lastError();

    std::error_code error = writeAll(fd, bytes);
    struct stat old {};
    if (!error && ::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = lastError();
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    // The data is safe once the rename is; a folder that cannot be synced loses nothing.
    syncDirectory(path.parent_path());
    return {};
}

}  // namespace qs::platform::host
