/*
 * Opens a file on an SMB share, such as a named pipe under IPC$, through a leased libsmbclient
 * context, and moves bytes over it. open parses the UNC path, admits the server, leases a context
 * and opens read-write with the requested share mode, mapping a failing errno to a Windows code.
 * The Handle keeps lease, file and URL together, so close gives them up as one. read and write
 * loop until the whole span is done, checking for abandonment each round; every broken transfer is
 * reported as RPC server unavailable. smbPipeOpener wraps this as the opener the RPC clients use.
 */
#include "platform/live/SmbPipe.h"

#include <fcntl.h>
#include <libsmbclient.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/live/SmbFiles.h"

namespace qs::platform::live {

// The lease keeps the context that opened `file` until close has called the library's close on it.
struct SmbOpenFile::Handle {
    SmbClient::Lease lease;
    SMBCFILE* file = nullptr;
    std::string url;
};

SmbOpenFile::SmbOpenFile(std::shared_ptr<SmbClient> client, std::string name)
    : client_(std::move(client)), name_(std::move(name)) {}

SmbOpenFile::~SmbOpenFile() {
    close();
}

void SmbOpenFile::close() {
    if (!handle_) return;
    if (handle_->file) {
        SMBCCTX* c = handle_->lease.get();
        const LibraryCall call(c, handle_->url);
        smbc_getFunctionClose(c)(c, handle_->file);
    }
    handle_.reset();
}

Status SmbOpenFile::open(std::shared_ptr<SmbClient> client, const std::string& uncPath, SmbOpenMode mode,
                         std::unique_ptr<SmbOpenFile>& file) {
    // Cleared first, so on every failure the caller holds no file.
    file.reset();
    SetLastOsErrorDetail("");
    UncPath path;
    if (Status s = parseUnc(uncPath, path)) return s;
    // A bare server or share names no file that could be opened.
    if (path.share.empty() || path.components.empty()) return kErrorBadPathname;
    if (Status s = client->admit(path.server)) return s;
    auto handle = std::make_unique<Handle>();
    if (Status s = client->acquire(SmbDialect::Files, handle->lease)) return s;
    SMBCCTX* c = handle->lease.get();
    handle->url = smbUrl(path);
    int error = 0;
    {
        const LibraryCall call(c, handle->url);
        // The share mode is a setting of the leased context, so it is put back to deny-none right
        // after the open; otherwise the next holder of this context would open its files with
        // deny-all too.
        smbc_setOptionOpenShareMode(
            c, mode == SmbOpenMode::ExclusiveAccess ? SMBC_SHAREMODE_DENY_ALL : SMBC_SHAREMODE_DENY_NONE);
        errno = 0;
        handle->file = smbc_getFunctionOpen(c)(c, handle->url.c_str(), O_RDWR, 0);
        // A failed open that left errno at 0 is taken as EIO, so it is not mistaken for success.
        error = handle->file ? 0 : (errno ? errno : EIO);
        smbc_setOptionOpenShareMode(c, SMBC_SHAREMODE_DENY_NONE);
    }
    // EBUSY is answered as a sharing violation and EISDIR (a folder) as access denied; any other
    // error goes through refineSmbError.
    if (error == EBUSY) return kErrorSharingViolation;
    if (error == EISDIR) return kErrorAccessDenied;
    if (error) return refineSmbError(c, path, error);
    file.reset(new SmbOpenFile(std::move(client), uncPath));
    file->handle_ = std::move(handle);
    return 0;
}

// The errno only shapes the detail text, e.g. "writing to \\srv\IPC$\x failed: Broken pipe"; the
// returned code is the same for every failure.
Status SmbOpenFile::broke(const std::string& what, int error) {
    lastErrorText_ = what + " " + name_ + " failed: " + std::strerror(error);
    return kRpcServerUnavailable;
}

Status SmbOpenFile::write(std::span<const std::uint8_t> bytes) {
    if (!handle_) return broke("writing to", EBADF);
    SMBCCTX* c = handle_->lease.get();
    while (!bytes.empty()) {
        if (currentThreadAbandoned()) return kErrorOperationAborted;
        ssize_t n = 0;
        int error = 0;
        {
            const LibraryCall call(c, handle_->url);
            errno = 0;
            n = smbc_getFunctionWrite(c)(c, handle_->file, bytes.data(), bytes.size());
            error = errno ? errno : EIO;
        }
        // A write that moves zero bytes would loop forever, so it counts as a broken pipe.
        if (n <= 0) return broke("writing to", n < 0 ? error : EPIPE);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

Status SmbOpenFile::read(std::span<std::uint8_t> bytes) {
    if (!handle_) return broke("reading from", EBADF);
    SMBCCTX* c = handle_->lease.get();
    while (!bytes.empty()) {
        if (currentThreadAbandoned()) return kErrorOperationAborted;
        ssize_t n = 0;
        int error = 0;
        {
            const LibraryCall call(c, handle_->url);
            errno = 0;
            // Never more than still wanted: a longer read waits for bytes that are not coming.
            n = smbc_getFunctionRead(c)(c, handle_->file, bytes.data(), bytes.size());
            error = errno ? errno : EIO;
        }
        if (n < 0) return broke("reading from", error);
        // Zero bytes means the other end closed before the requested count arrived.
        if (n == 0) return broke("reading from", EPIPE);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

rpc::PipeOpener smbPipeOpener(std::shared_ptr<SmbClient> client) {
    return [client](const std::string& server, const std::string& pipe,
                    std::unique_ptr<rpc::RpcTransport>& transport) -> Status {
        transport.reset();
        // Only letters, digits, '_' and '-' are accepted, so the pipe name cannot add separators
        // to the UNC path built below.
        const bool plain = !pipe.empty() && std::all_of(pipe.begin(), pipe.end(), [](unsigned char ch) {
            return std::isalnum(ch) || ch == '_' || ch == '-';
        });
        if (!plain) return kErrorInvalidName;
        std::string name = server;
        // Leading slashes are stripped, so both "srv" and "\\srv" give "\\srv\IPC$\pipe".
        name.erase(0, name.find_first_not_of("\\/"));
        std::unique_ptr<SmbOpenFile> file;
        if (Status s =
                SmbOpenFile::open(client, "\\\\" + name + "\\IPC$\\" + pipe, SmbOpenMode::Pipe, file)) {
            // The failing code is also recorded as the thread's last OS error before it is
            // returned.
            SetLastOsError(s);
            return s;
        }
        transport = std::make_unique<SmbPipeTransport>(std::move(file));
        return 0;
    };
}

}  // namespace qs::platform::live
