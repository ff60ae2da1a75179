#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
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
        // Private from the start: the bytes are the user's until the save gives them away.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

// What a new file gets: 0666 less the process's umask. The umask is read, not set and
// restored, because setting it races with other threads creating files; where it cannot be
// read the file stays private.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        } catch (const std::exception&) {
            break;
        }
    }
    return 0600;
}

// The permissions the saved file ends with: the replaced file's, else a new file's.
std::error_code giveFinalMode(int fd, const fs::path& target) {
    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    return ::fchmod(fd, mode) == 0 ? std::error_code() : lastError();
}

std::atomic<AtomicSaveWatcher> watcher{nullptr};

std::error_code syncDirectory(const fs::path& directory) {
    const std::string name = directory.empty() ? std::string(".") : directory.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    const std::error_code error = ::fsync(fd) == 0 ? std::error_code() : lastError();
    ::close(fd);
    return error;
}

// Ends a save whose bytes are in `temp` (open as `fd`): final permissions, flushed, renamed.
std::error_code finishSave(int fd, const std::string& temp, const fs::path& path, std::error_code error) {
    if (const AtomicSaveWatcher watch = watcher.load(); watch && !error) watch(temp);
    if (!error) error = giveFinalMode(fd, path);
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

}  // namespace

std::error_code WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    if (path.filename().empty()) return std::make_error_code(std::errc::is_a_directory);
    std::string temp;
    const int fd = createExclusive(path, temp);
    if (fd < 0) return lastError();
    return finishSave(fd, temp, path, writeAll(fd, bytes));
}

std::error_code WriteFileAtomicallyWith(const fs::path& path, const TemporaryFileWriter& write) {
    if (path.filename().empty()) return std::make_error_code(std::errc::is_a_directory);
    std::string temp;
    // Kept open so the permissions and the flush reach the file the writer filled: opening by
    // name and truncating keeps the same file.
    const int fd = createExclusive(path, temp);
    if (fd < 0) return lastError();
    return finishSave(fd, temp, path, write(temp));
}

void WatchAtomicSavesForTests(AtomicSaveWatcher watch) {
    watcher.store(watch);
}

}  // namespace qs::platform::host
