#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/host/SharedLogFile.h"

namespace qs::platform::host {

namespace {

// Two one-byte ranges far beyond any real log size: one held shared by every process that
// has the log open, one taken exclusively around each append. Open-file-description locks
// are used because, unlike classic record locks, closing some other descriptor of the same
// file never drops them.
constexpr off_t kPresenceByte = off_t{1} << 62;
constexpr off_t kWriteByte = kPresenceByte + 1;
// Held shared by every process waiting for the write lock. Byte-range locks hand nothing
// over on release, so a busy writer could take the lock again and again before a waiter
// wakes; seeing a waiter here, the writer steps back for a moment after each line.
constexpr off_t kWaitingByte = kPresenceByte + 2;
constexpr auto kPollInterval = std::chrono::microseconds(500);
constexpr auto kStepBack = std::chrono::milliseconds(3);

std::error_code lastError() {
    return {errno, std::generic_category()};
}

int setLock(int fd, short type, off_t offset, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

SharedLogFile::~SharedLogFile() {
    close();
}

std::error_code SharedLogFile::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_DSYNC, 0644);
    if (fd < 0) return lastError();
    // Alone with the file: this run starts a fresh log. Another process still holding it
    // open keeps its lines; we append after them.
    if (setLock(fd, F_WRLCK, kPresenceByte, false) == 0) {
        if (::ftruncate(fd, 0) != 0) {
            const std::error_code error = lastError();
            ::close(fd);
            return error;
        }
    }
    // Downgrading our own exclusive lock is atomic; otherwise wait for whoever is deciding.
    if (const int error = setLock(fd, F_RDLCK, kPresenceByte, true); error != 0) {
        ::close(fd);
        return {error, std::generic_category()};
    }
    handle_ = fd;
    return {};
}

void SharedLogFile::close() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

std::error_code SharedLogFile::lock(std::chrono::milliseconds timeout) {
    if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const int fd = static_cast<int>(handle_);
    int error = setLock(fd, F_WRLCK, kWriteByte, false);
    if (error != EAGAIN && error != EACCES) return {error, std::generic_category()};

    setLock(fd, F_RDLCK, kWaitingByte, false);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::this_thread::sleep_for(kPollInterval);
        error = setLock(fd, F_WRLCK, kWriteByte, false);
        if (error != EAGAIN && error != EACCES) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            error = ETIMEDOUT;
            break;
        }
    }
    setLock(fd, F_UNLCK, kWaitingByte, false);
    return {error, std::generic_category()};
}

bool SharedLogFile::othersWaiting() const {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kWaitingByte;
    fl.l_len = 1;
    return ::fcntl(static_cast<int>(handle_), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

std::error_code SharedLogFile::unlock() {
    if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const int error = setLock(static_cast<int>(handle_), F_UNLCK, kWriteByte, false);
    if (error == 0 && othersWaiting()) std::this_thread::sleep_for(kStepBack);
    return {error, std::generic_category()};
}

std::error_code SharedLogFile::append(const void* data, std::size_t size) {
    if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace qs::platform::host
