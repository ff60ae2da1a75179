// The POSIX side of the secret store: the key file, the process's core-dump guard and the
// terminal without echo.

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/host/SecretStore.h"

namespace qs::platform::host {

namespace fs = std::filesystem;

namespace {

// Must run straight after the failing call, before anything else can overwrite errno.
std::error_code lastErrno() {
    return {errno, std::generic_category()};
}

// Owns one descriptor and closes it when the scope ends, whichever return path is taken. A
// negative value from a failed open is kept for the caller to test but never closed. Copying is
// deleted so no descriptor is closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// write may accept fewer bytes than asked or be interrupted, so the loop advances by what was
// written and retries EINTR until every byte is out or a real error occurs.
std::error_code writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastErrno();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Keeps the key as exactly crypto_secretbox_KEYBYTES raw bytes in a file owned by the effective
// user and closed to everyone else. The file holds one key.
class KeyFileSource final : public KeySource {
public:
    explicit KeyFileSource(fs::path path) : path_(std::move(path)) {}

    char tag() const override { return 'k'; }
    std::string describe() const override { return "key file " + path_.string(); }

    // Only a missing file leads to creating a key. An unsafe or damaged file is reported as it is,
    // so an existing key is never overwritten by a new one.
    std::error_code currentKey(bool create, SecretText& key) override {
        std::error_code ec = read(key);
        if (ec == std::errc::no_such_file_or_directory) {
            if (!create) return make_error_code(SecretStoreError::KeyMissing);
            ec = make(key);
        }
        return ec;
    }

    // The file holds a single key, so a lookup by identifier succeeds only when that key's
    // identifier equals id. Otherwise the key just read is cleared again and WrongKey is returned.
    std::error_code keyById(std::string_view id, SecretText& key) override {
        std::error_code ec = read(key);
        if (ec == std::errc::no_such_file_or_directory) return make_error_code(SecretStoreError::KeyMissing);
        if (ec) return ec;
        if (keyIdentifier(key.reveal()) != id) {
            key.clear();
            return make_error_code(SecretStoreError::WrongKey);
        }
        return {};
    }

private:
    std::error_code read(SecretText& key) const {
        // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link, and
        // that case is reported as an unsafe key file.
        FileDescriptor fd(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ELOOP) return make_error_code(SecretStoreError::KeyFileUnsafe);
            return lastErrno();
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return lastErrno();
        // The mode test `& 077` rejects any group or other permission bit, so 0600 and 0400 pass
        // while 0640 fails.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            return make_error_code(SecretStoreError::KeyFileUnsafe);
        if (st.st_size != crypto_secretbox_KEYBYTES) return make_error_code(SecretStoreError::KeyFileDamaged);
        // One byte more than a key is read. With 32-byte keys the buffer holds 33, so a file that
        // grew after fstat yields got == 33 and is reported damaged instead of silently cut short.
        char bytes[crypto_secretbox_KEYBYTES + 1];
        std::size_t got = 0;
        while (got < sizeof bytes) {
            const ssize_t n = ::read(fd.get(), bytes + got, sizeof bytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                sodium_memzero(bytes, sizeof bytes);
                return lastErrno();
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // The key is handed over only on an exact length. The stack copy is wiped on every exit
        // path, including read errors.
        if (got == crypto_secretbox_KEYBYTES) key.assign(std::string_view(bytes, got));
        sodium_memzero(bytes, sizeof bytes);
        return got == crypto_secretbox_KEYBYTES ? std::error_code()
                                                : make_error_code(SecretStoreError::KeyFileDamaged);
    }

    // A new key goes to a private temporary file first and is then linked to its name: link
    // refuses to replace a key another process made meanwhile, and that key is used instead.
    std::error_code make(SecretText& key) const {
        // A missing parent folder is created and then restricted to 0700. An existing folder keeps
        // its mode.
        const fs::path folder = path_.parent_path();
        if (!folder.empty()) {
            std::error_code ec;
            if (!fs::exists(folder, ec)) {
                fs::create_directories(folder, ec);
                if (ec) return ec;
                ::chmod(folder.c_str(), 0700);
            }
        }
        unsigned char fresh[crypto_secretbox_KEYBYTES];
        crypto_secretbox_keygen(fresh);
        // The process ID plus a random number keeps concurrent creators' temporary names apart.
        // O_EXCL still refuses a name that somehow exists.
        const fs::path temp = path_.string() + ".new-" + std::to_string(::getpid()) + "-" +
                              std::to_string(randombytes_random());
        std::error_code ec;
        {
            FileDescriptor fd(
                ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (fd.get() < 0) {
                sodium_memzero(fresh, sizeof fresh);
                return lastErrno();
            }
            ec = writeAll(fd.get(), reinterpret_cast<const char*>(fresh), sizeof fresh);
            // The data is flushed before the file is linked, so the final name never refers to a
            // file whose bytes were not yet on disk.
            if (!ec && ::fsync(fd.get()) != 0) ec = lastErrno();
        }
        // EEXIST means another process linked its key first. That is not an error: the temporary
        // file is dropped and the winner's key is read below.
        if (!ec && ::link(temp.c_str(), path_.c_str()) != 0 && errno != EEXIST) ec = lastErrno();
        ::unlink(temp.c_str());
        if (!folder.empty()) {
            // Flushing the directory makes the new link itself durable. A failure here is ignored
            // because the key is already in place.
            FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dir.get() >= 0) ::fsync(dir.get());
        }
        sodium_memzero(fresh, sizeof fresh);
        if (ec) return ec;
        return read(key);  // ours, or the one that won the race
    }

    fs::path path_;
};

// Restores the terminal when the user breaks off a hidden prompt with Ctrl+C.
struct HiddenEcho {
    // State shared with the signal handler, which cannot take arguments: the terminal descriptor
    // and its settings from before echo was switched off. One hidden prompt at a time can use it.
    static inline int fd = -1;
    static inline struct termios saved {};
    // Installed with SA_RESETHAND for SIGINT, SIGTERM and SIGHUP. It puts the saved settings back
    // first, so re-raising the signal cannot leave the terminal without echo.
    static void restore(int signal) {
        ::tcsetattr(fd, TCSANOW, &saved);
        ::raise(signal);  // the handler was reset: the signal now does what it always does
    }
};

}  // namespace

std::unique_ptr<KeySource> makeKeyFileSource(fs::path path) {
    return std::make_unique<KeyFileSource>(std::move(path));
}

fs::path defaultKeyFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base = xdg && *xdg && fs::path(xdg).is_absolute()
                              ? fs::path(xdg)
                              : fs::path(home && *home ? home : ".") / ".config";
    return base / "Quillsend" / "credentials.key";
}

SecretStoreOptions SecretStoreOptions::forCurrentUser() {
    SecretStoreOptions options;
    options.keyFile = defaultKeyFile();
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* choice = std::getenv("QUILLSEND_SECRET_STORE");
    // The desktop keyring is chosen only when a session bus address is set and
    // QUILLSEND_SECRET_STORE is not exactly "keyfile". The key file path is filled in either way.
    options.useSecretService = bus && *bus && !(choice && std::string_view(choice) == "keyfile");
    return options;
}

void ProtectProcessSecrets() {
    static std::once_flag once;
    // call_once keeps repeated calls from repeating the system calls. A core limit of 0 stops core
    // files, and a non-dumpable process also cannot be attached to with ptrace by other
    // unprivileged processes of the same user.
    std::call_once(once, [] {
        const struct rlimit none { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &none);
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    });
}

bool CoreDumpsDisabled() {
    struct rlimit limit {};
    // True only when both guards are in effect: a current core limit of 0 and the dumpable flag
    // off.
    return ::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur == 0 &&
           ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

// Reads one line byte by byte, up to limit bytes, into a buffer that is wiped afterwards. On a
// terminal, echo is off for the duration, but the newline is still echoed (ECHONL) so the cursor
// moves on. The previous signal handlers are put back at the end.
std::error_code ReadSecretLine(int fd, SecretText& line, std::size_t limit) {
    const bool terminal = IsTerminal(fd);
    struct sigaction previous[3]{};
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    if (terminal) {
        struct termios hidden {};
        if (::tcgetattr(fd, &HiddenEcho::saved) != 0) return lastErrno();
        HiddenEcho::fd = fd;
        struct sigaction restore {};
        restore.sa_handler = &HiddenEcho::restore;
        restore.sa_flags = SA_RESETHAND;
        sigemptyset(&restore.sa_mask);
        // The restoring handlers go in before echo is switched off, so there is no moment when
        // echo is off and a Ctrl+C would leave it off.
        for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &restore, &previous[i]);
        hidden = HiddenEcho::saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &hidden);
    }

    // The extra byte past limit is never filled.
    auto buffer = std::make_unique<char[]>(limit + 1);
    std::size_t size = 0;
    bool any = false;
    bool tooLong = false;
    std::error_code ec;
    for (;;) {
        char c = 0;
        // A single byte per read means nothing after the newline is consumed, so further lines in
        // a pipe stay for later readers.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ec = lastErrno();
            break;
        }
        if (n == 0) break;
        any = true;
        if (c == '\n') break;
        // Bytes past the limit are still read and dropped up to the newline, so the rest of an
        // over-long line is not left for the next read.
        if (size < limit)
            buffer[size++] = c;
        else
            tooLong = true;
        // Clears the local copy of the last byte read.
        c = 0;
    }

    if (terminal) {
        ::tcsetattr(fd, TCSAFLUSH, &HiddenEcho::saved);
        for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &previous[i], nullptr);
    }
    // Drops the carriage return of a CRLF line ending.
    if (size > 0 && buffer[size - 1] == '\r') --size;
    // A read error takes precedence, then an over-long line, then end of input before any byte. A
    // lone "\n" counts as input and yields an empty line with success.
    if (!ec && tooLong) ec = std::make_error_code(std::errc::value_too_large);
    if (!ec && !any) ec = std::make_error_code(std::errc::no_message_available);
    if (!ec) line.assign(std::string_view(buffer.get(), size));
    // The whole buffer is wiped, not just the bytes used, because dropped bytes past size never
    // reached it.
    sodium_memzero(buffer.get(), limit + 1);
    return ec;
}

}  // namespace qs::platform::host
