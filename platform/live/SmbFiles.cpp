/*
 * Carries out Windows file calls (attributes, folders, copy, delete, listing, whole-file read and
 * write, an exclusive open) on a UNC path through libsmbclient, or on a POSIX path of this
 * computer; drive-letter paths are refused. Each public call first sorts its paths into a Target,
 * then begin() admits every remote server and leases one file context, and the work runs through
 * small wrappers that each hold a LibraryCall. Failures come back as Windows codes and are set as
 * the last OS error: a libsmbclient errno goes through refineSmbError(), which stats the share and
 * the parent folder to tell a missing share, a refused logon, a missing file and a missing path
 * apart. Streams hide which side a file is on, so copyFile() copies between any two sides with one
 * loop.
 */
#include "platform/live/SmbFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/formats/FilePattern.h"

namespace qs::platform::live {

namespace {

// Size of each read and write; copying and reading use one buffer of this size.
constexpr std::size_t kCopyChunk = 64 * 1024;

enum class Kind { Smb, Local, Drive, Bad };

// kind picks the side: unc is filled for Smb, local for Local, error for Bad; Drive carries
// nothing, since begin() refuses it.
struct Target {
    Kind kind = Kind::Bad;
    UncPath unc;
    std::string local;
    Status error = 0;

    std::string url() const { return smbUrl(unc); }
    bool isShareRoot() const { return kind == Kind::Smb && unc.components.empty(); }
};

// UNC first, then an absolute POSIX path, then "X:" drive syntax; anything else, a relative or
// empty path included, is a bad pathname.
Target classify(const std::string& path) {
    Target t;
    if (isUncPath(path)) {
        t.error = parseUnc(path, t.unc);
        t.kind = t.error ? Kind::Bad : Kind::Smb;
        // "\\NAME" alone names a computer, not a file.
        if (!t.error && t.unc.share.empty()) t.kind = Kind::Bad, t.error = kErrorBadPathname;
    } else if (!path.empty() && path[0] == '/') {
        t.kind = Kind::Local;
        // Trailing slashes are trimmed but "/" itself stays, so "/tmp//" becomes "/tmp".
        t.local = path;
        while (t.local.size() > 1 && t.local.back() == '/') t.local.pop_back();
    } else if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        t.kind = Kind::Drive;
    } else {
        t.error = kErrorBadPathname;
    }
    return t;
}

Status fail(Status status) {
    // The last OS error is set only on failure; 0 passes through without touching it.
    if (status) SetLastOsError(status);
    return status;
}

Status driveFailure() {
    SetLastOsErrorDetail("drive-letter paths of the local computer do not exist on Linux; give a POSIX path");
    return fail(kErrorPathNotFound);
}

// The DOS attributes libsmbclient folds into a stat mode: read-only clears the owner's
// write bit; archive, system and hidden set the execute bits of owner, group and others.
std::uint32_t attributesFromMode(mode_t mode) {
    std::uint32_t a = 0;
    if (S_ISDIR(mode)) a |= kFileAttributeDirectory;
    if (!(mode & S_IWUSR)) a |= kFileAttributeReadonly;
    if (!S_ISDIR(mode) && (mode & S_IXUSR)) a |= kFileAttributeArchive;
    if (mode & S_IXGRP) a |= kFileAttributeSystem;
    if (mode & S_IXOTH) a |= kFileAttributeHidden;
    // Nothing set answers NORMAL, which stands only alone: a 0644 file gives NORMAL, a 0744 file
    // ARCHIVE, a 0555 folder DIRECTORY, READONLY, SYSTEM and HIDDEN.
    return a ? a : kFileAttributeNormal;
}

std::uint32_t localAttributes(const struct stat& st, bool link) {
    // Local files always report ARCHIVE and folders DIRECTORY; only the owner's write bit and
    // being a link add to that.
    std::uint32_t a = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
    if (!(st.st_mode & S_IWUSR)) a |= kFileAttributeReadonly;
    if (link) a |= kFileAttributeReparsePoint;
    return a;
}

// ---- libsmbclient calls, each under the library lock, answering 0 or errno -----------------

int errnoOr(int fallback) {
    // The wrappers clear errno before each call, so a failure that leaves errno at 0 answers the
    // fallback, never 0 as if it had worked.
    return errno ? errno : fallback;
}

int smbStat(SMBCCTX* c, const std::string& url, struct stat& st) {
    // LibraryCall first, so the lock covers clearing errno and the call, and errnoOr reads errno
    // before the lock is released.
    const LibraryCall call(c, url);
    errno = 0;
    return smbc_getFunctionStat(c)(c, url.c_str(), &st) < 0 ? errnoOr(EIO) : 0;
}

int smbMkdir(SMBCCTX* c, const std::string& url) {
    const LibraryCall call(c, url);
    errno = 0;
    return smbc_getFunctionMkdir(c)(c, url.c_str(), 0755) < 0 ? errnoOr(EIO) : 0;
}

int smbRmdir(SMBCCTX* c, const std::string& url) {
    const LibraryCall call(c, url);
    errno = 0;
    return smbc_getFunctionRmdir(c)(c, url.c_str()) < 0 ? errnoOr(EIO) : 0;
}

int smbUnlink(SMBCCTX* c, const std::string& url) {
    const LibraryCall call(c, url);
    errno = 0;
    return smbc_getFunctionUnlink(c)(c, url.c_str()) < 0 ? errnoOr(EIO) : 0;
}

int smbSetAttributes(SMBCCTX* c, const std::string& url, std::uint32_t attributes) {
    char value[16];
    // Written as hex text, e.g. 0x20 gives "0x20"; the buffer holds any 32-bit value in this form.
    std::snprintf(value, sizeof value, "0x%x", attributes);
    const LibraryCall call(c, url);
    errno = 0;
    return smbc_getFunctionSetxattr(c)(c, url.c_str(), "system.dos_attr.mode", value, std::strlen(value), 0) <
                   0
               ? errnoOr(EIO)
               : 0;
}

int smbSetWriteTime(SMBCCTX* c, const std::string& url, std::int64_t seconds) {
    struct timeval times[2] = {};
    // Access and write times are both set to the given second, with zero microseconds.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    const LibraryCall call(c, url);
    errno = 0;
    return smbc_getFunctionUtimes(c)(c, url.c_str(), times) < 0 ? errnoOr(EIO) : 0;
}

// The server's own attributes of one entry, read from its folder's listing (a stat folds
// them into a mode and loses the reparse-point bit).
std::optional<std::uint32_t> listedAttributes(SMBCCTX* c, const UncPath& path) {
    // A share root has no parent listing to be read from.
    if (path.components.empty()) return std::nullopt;
    UncPath parent = path;
    parent.components.pop_back();
    const std::string& name = path.components.back();
    // One LibraryCall covers opendir, every readdir and closedir, so no other library call runs in
    // between.
    const LibraryCall call(c, smbUrl(parent));
    SMBCFILE* dir = smbc_getFunctionOpendir(c)(c, (smbUrl(parent) + "/").c_str());
    if (!dir) return std::nullopt;
    std::optional<std::uint32_t> found;
    while (const auto* e = smbc_getFunctionReaddirPlus(c)(c, dir)) {
        // Names are compared without case; the first match wins.
        if (e->name && strcasecmp(e->name, name.c_str()) == 0) {
            found = e->attrs;
            break;
        }
    }
    smbc_getFunctionClosedir(c)(c, dir);
    return found;
}

// ---- Telling apart what libsmbclient folds together --------------------------------------

// A session refused or a share closed to the account: whether the server pipe opens tells which.
Status logonOrDenied(SMBCCTX* c, const UncPath& path) {
    // Opening the server service pipe on IPC$ needs a session but no rights on the share, so it
    // separates the two cases.
    const std::string url = "smb://" + percentEncode(path.server) + "/IPC$/srvsvc";
    const LibraryCall call(c, url);
    errno = 0;
    SMBCFILE* pipe = smbc_getFunctionOpen(c)(c, url.c_str(), O_RDWR, 0);
    if (pipe) {
        smbc_getFunctionClose(c)(c, pipe);
        return kErrorAccessDenied;
    }
    const int error = errnoOr(EIO);
    // A pipe refused with EACCES or EPERM means the session itself failed, 1326; any other failure
    // stays access denied.
    return (error == EACCES || error == EPERM) ? kErrorLogonFailure : kErrorAccessDenied;
}

}  // namespace

// Works from the errno outward: the share root is stat'ed, then the parent folder. For ENOENT on
// \\srv\share\a\b, a missing share answers kErrorBadNetName; with the share there and
// \\srv\share\a a folder it answers file not found; with that folder missing, path not found.
Status refineSmbError(SMBCCTX* c, const UncPath& path, int error) {
    if (isConnectionErrno(error)) return kErrorBadNetpath;
    if (strcasecmp(path.share.c_str(), "IPC$") == 0) {
        // Pipes: the share always exists and cannot be looked at like a folder.
        if (error == ENOENT) return kErrorFileNotFound;
        if (error == EACCES || error == EPERM) return logonOrDenied(c, path);
        // EINVAL on a pipe answers a bad network path.
        if (error == EINVAL) return kErrorBadNetpath;
        return statusFromErrno(error);
    }
    // Only these folded errnos need the share probe; the rest map directly.
    if (error != ENOENT && error != EACCES && error != EPERM && error != EINVAL && error != ENOTDIR)
        return statusFromErrno(error);
    struct stat st {};
    const int share = smbStat(c, smbShareUrl(path), st);
    if (share == ENOENT) return kErrorBadNetName;
    if (share == EACCES || share == EPERM) return logonOrDenied(c, path);
    if (share == EINVAL || isConnectionErrno(share)) return kErrorBadNetpath;
    if (share) return statusFromErrno(share);
    // The share is open to this account, so a denial or invalid argument is about the file itself.
    if (error == EACCES || error == EPERM || error == EINVAL) return kErrorAccessDenied;
    // ENOTDIR: a component in the middle is a file.
    if (error == ENOTDIR) return kErrorPathNotFound;
    // A single component's parent is the share root, already shown to exist.
    if (path.components.size() <= 1) return kErrorFileNotFound;
    const int parent = smbStat(c, smbUrl(path, path.components.size() - 1), st);
    return parent == 0 && S_ISDIR(st.st_mode) ? kErrorFileNotFound : kErrorPathNotFound;
}

namespace {

Status refine(SMBCCTX* c, const UncPath& path, int error) {
    return refineSmbError(c, path, error);
}

// Like the remote case, a missing entry is file not found when its parent folder exists and path
// not found otherwise; a top-level name such as /x takes "/" as its parent.
Status localStatus(const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR) {
        const auto slash = path.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        struct stat st {};
        return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kErrorFileNotFound
                                                                       : kErrorPathNotFound;
    }
    return statusFromErrno(error);
}

// What a path holds: a failure is already the Windows code.
struct Info {
    Status status = 0;
    bool directory = false;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::int64_t writeTime = 0;
};

Info infoOf(SMBCCTX* c, const Target& t) {
    Info info;
    struct stat st {};
    if (t.kind == Kind::Smb) {
        const int error = smbStat(c, t.isShareRoot() ? smbShareUrl(t.unc) : t.url(), st);
        if (error) {
            info.status = refine(c, t.unc, error);
            return info;
        }
        info.attributes = attributesFromMode(st.st_mode);
    } else {
        if (::stat(t.local.c_str(), &st) != 0) {
            info.status = localStatus(t.local, errno);
            return info;
        }
        struct stat own {};
        // stat follows links for the data; lstat only decides the reparse-point bit.
        const bool link = ::lstat(t.local.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        info.attributes = localAttributes(st, link);
    }
    info.directory = S_ISDIR(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.writeTime = st.st_mtime;
    return info;
}

// ---- Open files on either side -------------------------------------------------------------

class Stream {
public:
    // One interface for both sides, so the copy loop need not know where a file lives; destructors
    // close, so an early return leaves no handle open.
    virtual ~Stream() = default;
    // Bytes moved, or -1 with errno set.
    virtual long read(std::uint8_t* buffer, std::size_t size) = 0;
    virtual long write(const std::uint8_t* buffer, std::size_t size) = 0;
    virtual int close() = 0;
};

class LocalStream final : public Stream {
public:
    explicit LocalStream(int fd) : fd_(fd) {}
    ~LocalStream() override { close(); }
    long read(std::uint8_t* buffer, std::size_t size) override { return ::read(fd_, buffer, size); }
    long write(const std::uint8_t* buffer, std::size_t size) override { return ::write(fd_, buffer, size); }
    // Closes once: a second call answers 0; failure answers errno, not -1.
    int close() override {
        if (fd_ < 0) return 0;
        const int r = ::close(fd_);
        fd_ = -1;
        return r < 0 ? errno : 0;
    }

private:
    int fd_;
};

class SmbStream final : public Stream {
public:
    SmbStream(SMBCCTX* c, SMBCFILE* f, std::string url) : c_(c), f_(f), url_(std::move(url)) {}
    ~SmbStream() override { close(); }
    long read(std::uint8_t* buffer, std::size_t size) override {
        // Each read or write holds the library lock for that call only, so other workers can run
        // between chunks.
        const LibraryCall call(c_, url_);
        return smbc_getFunctionRead(c_)(c_, f_, buffer, size);
    }
    long write(const std::uint8_t* buffer, std::size_t size) override {
        const LibraryCall call(c_, url_);
        return smbc_getFunctionWrite(c_)(c_, f_, buffer, size);
    }
    int close() override {
        // Closes once; later calls, the destructor's included, answer 0.
        if (!f_) return 0;
        const LibraryCall call(c_, url_);
        errno = 0;
        const int r = smbc_getFunctionClose(c_)(c_, f_);
        f_ = nullptr;
        return r < 0 ? errnoOr(EIO) : 0;
    }

private:
    SMBCCTX* c_;
    SMBCFILE* f_;
    std::string url_;
};

// Opens `t`; on failure answers the Windows code.
Status openStream(SMBCCTX* c, const Target& t, int flags, std::unique_ptr<Stream>& stream,
                  smbc_share_mode share = SMBC_SHAREMODE_DENY_NONE) {
    if (t.kind == Kind::Smb) {
        // The errno is carried out of the block so refine() runs after this LibraryCall has
        // released the library lock: refine's own stats take it again, and the mutex is not
        // recursive.
        int error = 0;
        {
            const LibraryCall call(c, t.url());
            // The share mode is a context option, so it is set and put back to deny-none within
            // one LibraryCall; later opens on this pooled context share again.
            smbc_setOptionOpenShareMode(c, share);
            errno = 0;
            SMBCFILE* f = smbc_getFunctionOpen(c)(c, t.url().c_str(), flags, 0644);
            smbc_setOptionOpenShareMode(c, SMBC_SHAREMODE_DENY_NONE);
            if (f) {
                stream = std::make_unique<SmbStream>(c, f, t.url());
                return 0;
            }
            error = errnoOr(EIO);
        }
        // Errnos that open reports plainly are mapped before refine's probes.
        if (error == EEXIST) return kErrorFileExists;
        if (error == EBUSY) return kErrorSharingViolation;
        if (error == EISDIR) return kErrorAccessDenied;
        return refine(c, t.unc, error);
    }
    // O_CLOEXEC keeps the file out of child processes.
    const int fd = ::open(t.local.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) return kErrorFileExists;
        return localStatus(t.local, error);
    }
    stream = std::make_unique<LocalStream>(fd);
    return 0;
}

// Writes all of `size` bytes; 0 or the Windows code.
Status writeAll(Stream& s, const std::uint8_t* data, std::size_t size) {
    // Short writes advance and loop; a write of 0 bytes answers access denied instead of spinning,
    // and the abandon check runs before each chunk.
    while (size > 0) {
        if (currentThreadAbandoned()) return kErrorOperationAborted;
        const long n = s.write(data, std::min(size, kCopyChunk));
        if (n <= 0) return n < 0 ? statusFromErrno(errnoOr(EIO)) : kErrorAccessDenied;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

SmbFiles::SmbFiles(std::shared_ptr<SmbClient> client) : client_(std::move(client)) {}

namespace {

// Prepares `targets` for one call: 0 with a leased context when any is remote, or the code.
Status begin(SmbClient& client, std::initializer_list<const Target*> targets, SmbClient::Lease& lease) {
    SetLastOsErrorDetail("");
    if (currentThreadAbandoned()) return kErrorOperationAborted;
    bool remote = false;
    for (const Target* t : targets) {
        if (t->kind == Kind::Bad) return t->error;
        if (t->kind == Kind::Drive) return driveFailure();
        if (t->kind == Kind::Smb) {
            if (Status s = client.admit(t->unc.server)) return s;
            remote = true;
        }
    }
    return remote ? client.acquire(SmbDialect::Files, lease) : 0;
}

}  // namespace

Status SmbFiles::getFileAttributes(const std::string& path, std::uint32_t& attributes) {
    // Stays invalid unless the call succeeds.
    attributes = kInvalidFileAttributes;
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    const Info info = infoOf(lease.get(), t);
    if (info.status) return fail(info.status);
    attributes = info.attributes;
    return 0;
}

Status SmbFiles::setFileAttributes(const std::string& path, std::uint32_t attributes) {
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    const Info info = infoOf(lease.get(), t);
    if (info.status) return fail(info.status);
    // Only these four are settable; DIRECTORY, NORMAL and any other bit passed in are dropped.
    constexpr std::uint32_t kSettable =
        kFileAttributeReadonly | kFileAttributeHidden | kFileAttributeSystem | kFileAttributeArchive;
    std::uint32_t kept = attributes & kSettable;
    // Locally only read-only maps to anything: it clears or sets the owner's write bit, while
    // hidden, system and archive have no place in a mode.
    if (t.kind == Kind::Local) {
        struct stat st {};
        if (::stat(t.local.c_str(), &st) != 0) return fail(localStatus(t.local, errno));
        const mode_t mode =
            (kept & kFileAttributeReadonly) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
        return ::chmod(t.local.c_str(), mode & 07777) == 0 ? 0 : fail(localStatus(t.local, errno));
    }
    // Samba and libsmbclient read both 0 and FILE_ATTRIBUTE_NORMAL as "leave as is", so "no
    // attributes" is sent as the directory bit alone or the archive bit alone.
    if (info.directory) kept |= kFileAttributeDirectory;
    // Clearing every attribute of a file sends ARCHIVE and of a folder DIRECTORY; HIDDEN on a
    // folder sends HIDDEN with DIRECTORY.
    if (kept == 0) kept = kFileAttributeArchive;
    if (const int error = smbSetAttributes(lease.get(), t.url(), kept))
        return fail(refine(lease.get(), t.unc, error));
    return 0;
}

Status SmbFiles::createDirectory(const std::string& path) {
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    if (t.kind == Kind::Local) {
        if (::mkdir(t.local.c_str(), 0755) == 0) return 0;
        const int error = errno;
        // EEXIST covers a file of that name as well as a folder.
        if (error == EEXIST) return fail(kErrorAlreadyExists);
        const Status s = localStatus(t.local, error);
        // The folder itself is what is missing, so not found means its parent is.
        return fail(s == kErrorFileNotFound ? kErrorPathNotFound : s);
    }
    // A share root always exists.
    if (t.isShareRoot()) return fail(kErrorAlreadyExists);
    const int error = smbMkdir(lease.get(), t.url());
    if (!error) return 0;
    if (error == EEXIST) return fail(kErrorAlreadyExists);
    const Status s = refine(lease.get(), t.unc, error);
    // The folder itself is what is missing, so "not found" here means its parent is.
    return fail(s == kErrorFileNotFound ? kErrorPathNotFound : s);
}

Status SmbFiles::removeDirectory(const std::string& path) {
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    if (t.kind == Kind::Local) {
        struct stat own {};
        if (::lstat(t.local.c_str(), &own) != 0) return fail(localStatus(t.local, errno));
        if (S_ISLNK(own.st_mode)) {
            // A link to a folder: the link goes, its target stays untouched.
            struct stat target {};
            if (::stat(t.local.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
                return fail(kErrorDirectory);
            return ::unlink(t.local.c_str()) == 0 ? 0 : fail(localStatus(t.local, errno));
        }
        // A file answers kErrorDirectory, not a removal.
        if (!S_ISDIR(own.st_mode)) return fail(kErrorDirectory);
        if (::rmdir(t.local.c_str()) == 0) return 0;
        // Non-empty folders come back as EEXIST or ENOTEMPTY; ENOTEMPTY reaches statusFromErrno
        // through localStatus.
        return fail(errno == EEXIST ? kErrorDirNotEmpty : localStatus(t.local, errno));
    }
    // Remote: the stat comes first, so a file answers kErrorDirectory and a missing folder its
    // refined code before anything is removed.
    const Info info = infoOf(lease.get(), t);
    if (info.status) return fail(info.status);
    if (!info.directory) return fail(kErrorDirectory);
    // A share root is never removed.
    if (t.isShareRoot()) return fail(kErrorAccessDenied);
    // A stat cannot show a junction, so the parent's listing is read; when that listing cannot be
    // read the removal goes ahead.
    if (const auto listed = listedAttributes(lease.get(), t.unc);
        listed && (*listed & kFileAttributeReparsePoint)) {
        SetLastOsErrorDetail("the folder is a link (junction or symbolic link); it is left in place");
        return fail(kErrorAccessDenied);
    }
    const int error = smbRmdir(lease.get(), t.url());
    if (!error) return 0;
    if (error == ENOTEMPTY || error == EEXIST) return fail(kErrorDirNotEmpty);
    return fail(refine(lease.get(), t.unc, error));
}

Status SmbFiles::copyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    const Target from = classify(source);
    const Target to = classify(destination);
    SmbClient::Lease lease;
    // Both paths are checked before any work; one lease serves both, so two remote ends share one
    // context.
    if (Status s = begin(*client_, {&from, &to}, lease)) return fail(s);
    SMBCCTX* c = lease.get();
    const Info in = infoOf(c, from);
    if (in.status) return fail(in.status);
    if (in.directory) return fail(kErrorAccessDenied);
    const Info out = infoOf(c, to);
    // An existing destination: failIfExists answers file exists, and a folder or read-only file
    // refuses the overwrite. A missing one is fine; any other lookup failure stops the copy.
    if (out.status == 0) {
        if (failIfExists) return fail(kErrorFileExists);
        if (out.directory || (out.attributes & kFileAttributeReadonly)) return fail(kErrorAccessDenied);
    } else if (out.status != kErrorFileNotFound) {
        return fail(out.status);
    }
    std::unique_ptr<Stream> reader;
    std::unique_ptr<Stream> writer;
    // The reader opens first; if the writer then fails, the reader's destructor closes it.
    if (Status s = openStream(c, from, O_RDONLY, reader)) return fail(s);
    if (Status s = openStream(c, to, O_WRONLY | O_CREAT | O_TRUNC, writer)) return fail(s);
    std::vector<std::uint8_t> buffer(kCopyChunk);
    Status status = 0;
    while (true) {
        if (currentThreadAbandoned()) {
            status = kErrorOperationAborted;
            break;
        }
        const long n = reader->read(buffer.data(), buffer.size());
        if (n < 0) {
            status = statusFromErrno(errnoOr(EIO));
            break;
        }
        if (n == 0) break;
        if ((status = writeAll(*writer, buffer.data(), static_cast<std::size_t>(n)))) break;
    }
    reader->close();
    // The reader's close result is not used; a writer close failure counts only when nothing
    // failed earlier.
    if (const int error = writer->close(); error && !status) status = statusFromErrno(error);
    if (status) {
        // A half-written copy is no copy: take it away again, as the system's own copy does.
        if (to.kind == Kind::Smb)
            smbUnlink(c, to.url());
        else
            ::unlink(to.local.c_str());
        // The clean-up's own result is not reported; the copy's status is.
        return fail(status);
    }
    // The copy gets the source's attributes plus ARCHIVE, with NORMAL removed since it stands only
    // alone: a source reported NORMAL gives ARCHIVE.
    const std::uint32_t attributes = (in.attributes | kFileAttributeArchive) & ~kFileAttributeNormal;
    if (to.kind == Kind::Smb) {
        // Failures of these two steps are ignored: the copy stands once its data is written.
        smbSetWriteTime(c, to.url(), in.writeTime);
        smbSetAttributes(c, to.url(), attributes);
    } else {
        struct timespec times[2] = {};
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(in.writeTime);
        ::utimensat(AT_FDCWD, to.local.c_str(), times, 0);
        // Locally only read-only carries over, as mode 0444; otherwise the new file keeps the mode
        // open gave it.
        if (attributes & kFileAttributeReadonly) ::chmod(to.local.c_str(), 0444);
    }
    return 0;
}

Status SmbFiles::deleteFile(const std::string& path) {
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    const Info info = infoOf(lease.get(), t);
    if (info.status) return fail(info.status);
    // Folders and read-only files refuse deletion before any unlink.
    if (info.directory || (info.attributes & kFileAttributeReadonly)) return fail(kErrorAccessDenied);
    if (t.kind == Kind::Local) return ::unlink(t.local.c_str()) == 0 ? 0 : fail(localStatus(t.local, errno));
    const int error = smbUnlink(lease.get(), t.url());
    if (!error) return 0;
    if (error == EBUSY) return fail(kErrorSharingViolation);
    return fail(refine(lease.get(), t.unc, error));
}

Status SmbFiles::findFiles(const std::string& directory, const std::string& pattern,
                           std::vector<FindData>& entries) {
    entries.clear();
    const Target t = classify(directory);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    // The pattern is checked after begin(), so a bad path's code wins over a bad pattern; an empty
    // pattern, a separator or a control byte answers invalid name.
    if (pattern.empty() || pattern.find_first_of("\\/") != std::string::npos ||
        std::any_of(pattern.begin(), pattern.end(), [](unsigned char ch) { return ch < 0x20; }))
        return fail(kErrorInvalidName);
    if (t.kind == Kind::Local) {
        DIR* dir = ::opendir(t.local.c_str());
        if (!dir) {
            const Status s = localStatus(t.local, errno);
            // The folder, not a file, is what is missing, so not found and not-a-folder both
            // answer path not found.
            return fail(s == kErrorFileNotFound || s == kErrorDirectory ? kErrorPathNotFound : s);
        }
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (!matchFilePattern(pattern, name)) continue;
            // Avoids a doubled slash when listing "/".
            const std::string full = t.local + (t.local == "/" ? "" : "/") + name;
            struct stat own {};
            struct stat st {};
            // An entry gone between readdir and lstat is skipped.
            if (::lstat(full.c_str(), &own) != 0) continue;
            const bool link = S_ISLNK(own.st_mode);
            // A broken link keeps its own lstat data.
            if (link && ::stat(full.c_str(), &st) != 0) st = own;
            if (!link) st = own;
            FindData d;
            d.name = name;
            d.attributes = localAttributes(st, link);
            // Only regular files report a size.
            d.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
            d.lastWriteTime = st.st_mtime;
            entries.push_back(std::move(d));
        }
        ::closedir(dir);
        // No match answers file not found, even when the folder exists.
        return entries.empty() ? fail(kErrorFileNotFound) : 0;
    }
    SMBCCTX* c = lease.get();
    // opendir needs a folder URL ending in '/'; smbShareUrl already ends in one.
    const std::string url = (t.isShareRoot() ? smbShareUrl(t.unc) : t.url() + "/");
    int error = 0;
    {
        // One LibraryCall covers opendir, every readdir and closedir, so the listing runs without
        // other library calls in between.
        const LibraryCall call(c, url);
        errno = 0;
        SMBCFILE* dir = smbc_getFunctionOpendir(c)(c, url.c_str());
        if (!dir) {
            error = errnoOr(EIO);
        } else {
            while (const auto* e = smbc_getFunctionReaddirPlus(c)(c, dir)) {
                if (!e->name) continue;
                const std::string name = e->name;
                // The root of a share lists no "." and "..", as on Windows.
                if (t.isShareRoot() && (name == "." || name == "..")) continue;
                if (!matchFilePattern(pattern, name)) continue;
                FindData d;
                d.name = name;
                // A listed 0 becomes NORMAL; folders report size 0.
                d.attributes = e->attrs ? e->attrs : kFileAttributeNormal;
                d.size = (e->attrs & kFileAttributeDirectory) ? 0 : e->size;
                d.lastWriteTime = e->mtime_ts.tv_sec;
                entries.push_back(std::move(d));
            }
            smbc_getFunctionClosedir(c)(c, dir);
        }
    }
    if (error) {
        // Listing a file fails with ENOTDIR, refined as ENOENT so the share and parent probes run;
        // not found and not-a-folder then both become path not found.
        const Status s = refine(c, t.unc, error == ENOTDIR ? ENOENT : error);
        return fail(s == kErrorFileNotFound || s == kErrorDirectory ? kErrorPathNotFound : s);
    }
    return entries.empty() ? fail(kErrorFileNotFound) : 0;
}

// Reads the whole file into memory in 64 KiB reads; on abandon or a read error content is emptied,
// so no partial data comes back.
Status SmbFiles::readFile(const std::string& path, std::vector<std::uint8_t>& content) {
    content.clear();
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    const Info info = infoOf(lease.get(), t);
    if (info.status) return fail(info.status);
    if (info.directory) return fail(kErrorAccessDenied);
    std::unique_ptr<Stream> reader;
    if (Status s = openStream(lease.get(), t, O_RDONLY, reader)) return fail(s);
    std::vector<std::uint8_t> buffer(kCopyChunk);
    while (true) {
        if (currentThreadAbandoned()) {
            content.clear();
            return fail(kErrorOperationAborted);
        }
        const long n = reader->read(buffer.data(), buffer.size());
        if (n < 0) {
            content.clear();
            return fail(statusFromErrno(errnoOr(EIO)));
        }
        if (n == 0) break;
        content.insert(content.end(), buffer.begin(), buffer.begin() + n);
    }
    return 0;
}

Status SmbFiles::writeFile(const std::string& path, const std::vector<std::uint8_t>& content,
                           CreateDisposition disposition) {
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    const Info info = infoOf(lease.get(), t);
    // Folders and read-only files answer access denied, and CreateNew on an existing file answers
    // file exists, before anything is opened.
    if (info.status == 0) {
        if (info.directory) return fail(kErrorAccessDenied);
        if (disposition == CreateDisposition::CreateNew) return fail(kErrorFileExists);
        if (info.attributes & kFileAttributeReadonly) return fail(kErrorAccessDenied);
    } else if (info.status != kErrorFileNotFound) {
        return fail(info.status);
    }
    // CreateNew adds O_EXCL, so a file that appears between the stat and the open still fails with
    // file exists; every other disposition truncates.
    const int flags = O_WRONLY | O_CREAT | (disposition == CreateDisposition::CreateNew ? O_EXCL : O_TRUNC);
    std::unique_ptr<Stream> writer;
    if (Status s = openStream(lease.get(), t, flags, writer)) return fail(s);
    Status status = writeAll(*writer, content.data(), content.size());
    if (const int error = writer->close(); error && !status) status = statusFromErrno(error);
    // fail() passes 0 through, so success returns here as well.
    return fail(status);
}

Status SmbFiles::openExclusive(const std::string& path) {
    const Target t = classify(path);
    SmbClient::Lease lease;
    if (Status s = begin(*client_, {&t}, lease)) return fail(s);
    const Info info = infoOf(lease.get(), t);
    if (info.status) return fail(info.status);
    if (info.directory || (info.attributes & kFileAttributeReadonly)) return fail(kErrorAccessDenied);
    std::unique_ptr<Stream> stream;
    // No sharing at all: any other open handle on the file makes this fail with 32.
    if (Status s = openStream(lease.get(), t, O_RDWR, stream, SMBC_SHAREMODE_DENY_ALL)) return fail(s);
    // Closed at once: the call only tests that the file can be opened without sharing.
    stream->close();
    return 0;
}

}  // namespace qs::platform::live
