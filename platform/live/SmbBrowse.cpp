/*
 * Implements WNet connections and network browsing over libsmbclient. wnetAddConnection2 stores
 * per-server credentials in the shared client's table, then proves the session by touching the
 * share or the srvsvc pipe on IPC$, and restores the table if that proof fails.
 * wnetCancelConnection2 forgets the credentials and drops the client's state for that server.
 * wnetOpenEnum gathers one whole level of the network into an Enumeration under a new handle;
 * wnetEnumResource then hands the entries out in pieces limited by the caller's count and buffer
 * size. mutex_ guards the enumeration map and the set of servers connected without a user name.
 */
#include "platform/live/SmbBrowse.h"

#include <libsmbclient.h>
#include <strings.h>

#include <cerrno>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/live/SmbFiles.h"
#include "platform/live/SmbPipe.h"

namespace qs::platform::live {

namespace {

constexpr Status kErrorBadProvider = 1204;
constexpr const char* kLanmanProvider = "Microsoft Windows Network";

// Estimates the buffer space one entry takes: a fixed 32, plus the lengths of its four strings,
// plus 4. E.g. remote "\\SRV" (5 characters) with the 25-character provider name gives 32+5+25+4 =
// 66.
std::uint64_t entrySize(const NetResource& r) {
    return 32 + r.localName.size() + r.remoteName.size() + r.comment.size() + r.provider.size() + 4;
}

// Builds a global-scope entry of any type; callers set the type and comment afterwards where
// needed.
NetResource resource(std::uint32_t display, std::uint32_t usage, std::string remote, std::string provider) {
    NetResource r;
    r.scope = kResourceGlobalnet;
    r.type = kResourceTypeAny;
    r.displayType = display;
    r.usage = usage;
    r.remoteName = std::move(remote);
    r.provider = std::move(provider);
    return r;
}

// A name the network handed us, usable only when it is a plain computer, workgroup or
// share name that cannot address anything else.
bool plainName(const std::string& name, bool share) {
    // The name is wrapped in a UNC probe and must come back from parseUnc unchanged in exactly one
    // slot: as a share under a dummy server X, or as the server with no share. Any name that
    // parseUnc would split or alter is refused.
    if (name.empty() || name.size() > 255) return false;
    UncPath parsed;
    const std::string probe = share ? "\\\\X\\" + name : "\\\\" + name;
    return parseUnc(probe, parsed) == 0 && (share ? parsed.share == name && parsed.components.empty()
                                                  : parsed.server == name && parsed.share.empty());
}

// Records only non-zero codes, so a success does not overwrite an earlier last error.
Status record(Status status) {
    if (status) SetLastOsError(status);
    return status;
}

}  // namespace

SmbConnections::SmbConnections(std::shared_ptr<SmbClient> client) : client_(std::move(client)) {}

Status SmbConnections::wnetAddConnection2(const NetResource& resource,
                                          const std::optional<std::string>& password,
                                          const std::optional<std::string>& userName,
                                          std::uint32_t /*flags*/) {
    // Clears the detail so that text left by an earlier failure is not reported with this call's
    // code.
    SetLastOsErrorDetail("");
    if (currentThreadAbandoned()) return record(kErrorOperationAborted);
    UncPath target;
    // Only \\server or \\server\share are accepted; any deeper path answers ERROR_BAD_NET_NAME.
    if (parseUnc(resource.remoteName, target) != 0 || !target.components.empty())
        return record(kErrorBadNetName);
    const std::string server = target.server;
    CredentialTable& table = client_->credentials();
    // The credential held before this call, kept so that a failed session proof can restore it.
    const std::optional<SmbCredential> previous = table.find(server);
    // An empty user name counts as no user. No credential is stored, and the server is only
    // remembered in connectedWithoutUser_.
    const bool withUser = userName && !userName->empty();
    if (withUser) {
        std::string secret = password.value_or("");
        if (!password) {
            // The default password: the operator's own, when the account is the operator's.
            const auto fallback = table.lookup("");
            if (fallback && sameAccount(*fallback, credentialFor(*userName, "")))
                secret = fallback->password.reveal();
        }
        SmbCredential credential = credentialFor(*userName, secret);
        // The plain copy of the password is wiped once the credential holds it.
        wipe(secret);
        // A different account for a server that already has one is refused before anything is
        // changed.
        if (previous && !sameAccount(*previous, credential)) return record(kErrorSessionCredentialConflict);
        table.set(server, credential);
    }
    // Prove the session now, as Windows does: on the named share, or on IPC$.
    Status status = 0;
    if (!target.share.empty()) {
        SmbFiles files(client_);
        std::uint32_t attributes = 0;
        status = files.getFileAttributes("\\\\" + server + "\\" + target.share, attributes);
    } else {
        std::unique_ptr<SmbOpenFile> pipe;
        status = SmbOpenFile::open(client_, "\\\\" + server + "\\IPC$\\srvsvc", SmbOpenMode::Pipe, pipe);
        if (status == kErrorFileNotFound) status = 0;  // the session stands; the service is just not served
    }
    // On failure the table returns to its state before the call: the previous credential is put
    // back, or the new one is forgotten.
    if (status) {
        if (withUser) {
            if (previous)
                table.set(server, *previous);
            else
                table.forget(server);
        }
        return record(status);
    }
    if (!withUser) {
        std::lock_guard lock(mutex_);
        // Keyed with CredentialTable::key, the same key that wnetCancelConnection2 builds, so a
        // later cancel finds the entry.
        connectedWithoutUser_.insert(CredentialTable::key(server));
    }
    return 0;
}

Status SmbConnections::wnetCancelConnection2(const std::string& name, std::uint32_t /*flags*/,
                                             bool /*force*/) {
    // The name is turned into a server key and both records are cleared; the call succeeds if
    // either record held that key.
    const std::string key = CredentialTable::key(name);
    bool had = client_->credentials().forget(key);
    {
        std::lock_guard lock(mutex_);
        had = connectedWithoutUser_.erase(key) > 0 || had;
    }
    // The client's per-server state is dropped even when nothing was connected.
    client_->forgetServer(key);
    return had ? 0 : record(kErrorNotConnected);
}

Status SmbConnections::wnetGetProviderName(std::uint32_t netType, std::string& providerName) {
    // A network type other than LAN Manager answers ERROR_BAD_PROVIDER.
    if (netType != kWnncNetLanman) return record(kErrorBadProvider);
    providerName = kLanmanProvider;
    return 0;
}

Status SmbConnections::listBrowse(const std::string& url, bool workgroups, const std::string& provider,
                                  std::vector<NetResource>& out) {
    SmbClient::Lease lease;
    if (Status s = client_->acquire(SmbDialect::Browse, lease)) return s;
    SMBCCTX* c = lease.get();
    // The library lock is held for the whole opendir, readdir and closedir sequence on the leased
    // context.
    const auto lock = libraryLock();
    // errno is cleared so that a stale value is not taken as the cause of this opendir failure.
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(c)(c, url.c_str());
    if (!dir) {
        const int error = errno;
        // When the call lists workgroups, a failure is reported as no network. When it lists one
        // workgroup's servers, connection errors, ENOENT and EINVAL become ERROR_BAD_NETPATH, and
        // any other errno is translated.
        if (workgroups) {
            SetLastOsErrorDetail("no browse service answers on this network");
            return kErrorNoNetwork;
        }
        return isConnectionErrno(error) || error == ENOENT || error == EINVAL ? kErrorBadNetpath
                                                                              : statusFromErrno(error);
    }
    // Only entries of the requested kind with plain names are kept: workgroups become domain
    // containers under their bare name, and servers become containers named \\server.
    while (const smbc_dirent* e = smbc_getFunctionReaddir(c)(c, dir)) {
        const std::string name = e->name;
        if (workgroups && e->smbc_type == SMBC_WORKGROUP && plainName(name, false)) {
            out.push_back(resource(kResourceDisplayTypeDomain, kResourceUsageContainer, name, provider));
        } else if (!workgroups && e->smbc_type == SMBC_SERVER && plainName(name, false)) {
            out.push_back(
                resource(kResourceDisplayTypeServer, kResourceUsageContainer, "\\\\" + name, provider));
        }
    }
    smbc_getFunctionClosedir(c)(c, dir);
    return 0;
}

Status SmbConnections::listShares(const std::string& server, const std::string& provider,
                                  std::vector<NetResource>& out) {
    UncPath path;
    // The argument must be \\server with no share, and the server is reached before a context is
    // leased.
    if (parseUnc(server, path) != 0 || !path.share.empty()) return kErrorBadNetpath;
    if (Status s = client_->reach(path.server)) return s;
    SmbClient::Lease lease;
    if (Status s = client_->acquire(SmbDialect::Files, lease)) return s;
    SMBCCTX* c = lease.get();
    int error = 0;
    {
        const std::string url = smbUrl(path);
        const LibraryCall call(c, url);
        errno = 0;
        SMBCFILE* dir = smbc_getFunctionOpendir(c)(c, url.c_str());
        if (!dir) {
            // An errno of 0 is replaced by EIO, so a failed opendir is never mistaken for success
            // below.
            error = errno ? errno : EIO;
        } else {
            while (const smbc_dirent* e = smbc_getFunctionReaddir(c)(c, dir)) {
                const std::string name = e->name;
                if (e->smbc_type != SMBC_FILE_SHARE || !plainName(name, true)) continue;
                NetResource r = resource(kResourceDisplayTypeShare, kResourceUsageConnectable,
                                         "\\\\" + path.server + "\\" + name, provider);
                // Shares become connectable disk resources carrying the server's comment, or an
                // empty comment when there is none.
                r.type = kResourceTypeDisk;
                r.comment = e->comment ? e->comment : "";
                out.push_back(std::move(r));
            }
            smbc_getFunctionClosedir(c)(c, dir);
        }
    }
    if (!error) return 0;
    // A failed listing is passed to refineSmbError together with the errno and the server's IPC$
    // srvsvc path.
    UncPath ipc{path.server, "IPC$", {"srvsvc"}};
    return refineSmbError(c, ipc, error);
}

Status SmbConnections::wnetOpenEnum(std::uint32_t /*scope*/, std::uint32_t /*type*/, std::uint32_t /*usage*/,
                                    const NetResource* container, EnumHandle& handle) {
    // handle is zeroed first, so every failure path leaves no usable handle behind.
    handle = 0;
    SetLastOsErrorDetail("");
    if (currentThreadAbandoned()) return record(kErrorOperationAborted);
    Enumeration e;
    if (!container) {
        e.entries.push_back(
            resource(kResourceDisplayTypeNetwork, kResourceUsageContainer, kLanmanProvider, kLanmanProvider));
    } else if (container->displayType == kResourceDisplayTypeNetwork || container->remoteName.empty()) {
        // The provider name comes from provider, or from remoteName when provider is empty, and is
        // compared without regard to case.
        const std::string name = container->provider.empty() ? container->remoteName : container->provider;
        if (strcasecmp(name.c_str(), kLanmanProvider) != 0) return record(kErrorBadProvider);
        if (Status s = listBrowse("smb://", true, kLanmanProvider, e.entries)) return record(s);
    } else if (container->remoteName.rfind("\\\\", 0) == 0) {
        if (Status s = listShares(container->remoteName, container->provider, e.entries)) return record(s);
    } else {
        if (!plainName(container->remoteName, false)) return record(kErrorBadNetpath);
        const std::string provider = container->provider.empty() ? kLanmanProvider : container->provider;
        // The workgroup name is percent-encoded so the URL reads it as a single component.
        if (Status s =
                listBrowse("smb://" + percentEncode(container->remoteName) + "/", false, provider, e.entries))
            return record(s);
    }
    // The whole listing is gathered before this lock is taken, so slow network work never holds
    // mutex_.
    std::lock_guard lock(mutex_);
    handle = nextHandle_++;
    enums_[handle] = std::move(e);
    return 0;
}

Status SmbConnections::wnetEnumResource(EnumHandle handle, std::uint32_t& count, std::uint32_t bufferSize,
                                        std::vector<NetResource>& entries) {
    entries.clear();
    // count is both input and output: the caller's maximum on entry, and the number of entries
    // returned on exit.
    const std::uint32_t wanted = count;
    count = 0;
    std::lock_guard lock(mutex_);
    const auto it = enums_.find(handle);
    if (it == enums_.end()) return record(kErrorInvalidHandle);
    Enumeration& e = it->second;
    // An exhausted enumeration answers ERROR_NO_MORE_ITEMS, but its handle stays open until
    // wnetCloseEnum.
    if (e.next >= e.entries.size()) return record(kErrorNoMoreItems);
    std::uint64_t used = 0;
    while (e.next < e.entries.size() && entries.size() < wanted) {
        const std::uint64_t size = entrySize(e.entries[e.next]);
        // Only whole entries are copied. E.g. bufferSize 100 with 66-byte entries takes one entry,
        // because two would need 132.
        if (used + size > bufferSize) break;
        used += size;
        entries.push_back(e.entries[e.next++]);
    }
    count = static_cast<std::uint32_t>(entries.size());
    // If the next entry does not fit, or wanted was 0, nothing is consumed and the call answers
    // ERROR_MORE_DATA so the caller can retry.
    return entries.empty() ? record(kErrorMoreData) : 0;
}

Status SmbConnections::wnetCloseEnum(EnumHandle handle) {
    std::lock_guard lock(mutex_);
    // Closing the same handle a second time answers ERROR_INVALID_HANDLE.
    return enums_.erase(handle) ? 0 : record(kErrorInvalidHandle);
}

Status SmbConnections::wnetGetLastError(std::uint32_t& errorCode, std::string& description,
                                        std::string& provider) {
    // These calls answer their codes directly and never ERROR_EXTENDED_ERROR.
    errorCode = 0;
    description.clear();
    // The provider name is reported even though the code is 0.
    provider = kLanmanProvider;
    return 0;
}

}  // namespace qs::platform::live
