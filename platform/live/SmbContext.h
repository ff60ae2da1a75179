#pragma once
// libsmbclient for the live backend: Windows paths as smb:// URLs, the Windows codes of what
// libsmbclient reports, and a pool of client contexts that authenticate from the
// credential table.
//
// A context is used by one thread at a time; each call leases one from the pool and gives
// it back (and holds libraryLock() while it is inside libsmbclient). Two kinds: file work speaks SMB2
// and SMB3 with signing required and a credential for the servers the program chose; browsing
// speaks only NT1 (the browse service exists only over SMB1) and without a user.
//
// Every context has a time-out: without one, a peer that accepts the connection and never
// answers holds the caller 20 s. Before a server is first used (and again once a minute)
// reach() sends it an SMB negotiate of our own and waits for any answer in short slices,
// so a silent or unreachable computer ends within the time-out and a hard cancel ends the
// wait at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32.h"
#include "platform/live/LiveCredentials.h"

struct _SMBCCTX;

namespace qs::platform::live {

// A Windows path split into what an SMB URL addresses.
struct UncPath {
    std::string server;
    std::string share;                    // empty for "\\SERVER" alone
    std::vector<std::string> components;  // below the share
};

// Splits "\\SERVER\SHARE\a\b" ("/" also separates; repeated separators count as one).
// Answers 0, 161 (ERROR_BAD_PATHNAME) when the text is no UNC path, or 123
// (ERROR_INVALID_NAME) for a name that could change what is addressed: a server name with
// anything but letters, digits, '-', '_' and '.', a "." or ".." component, a control
// character or one of < > : " | ? *.
Status parseUnc(const std::string& path, UncPath& out);

// True for "\\..." and "//...".
bool isUncPath(const std::string& path);

// Percent-encodes every byte but letters, digits and "-._~$", so no name can add a user,
// a port, a query or another path level to the URL.
std::string percentEncode(const std::string& text);

// "smb://server/share/a/b" for the first `depth` components (all by default).
std::string smbUrl(const UncPath& path, std::size_t depth = static_cast<std::size_t>(-1));
// "smb://server/share/" (or "smb://server/" without a share).
std::string smbShareUrl(const UncPath& path);

// The Windows code of an errno that libsmbclient set, before the probes that tell apart
// what libsmbclient folds together (see SmbFiles): ENOENT 2, EACCES/EPERM 5, EBUSY 32,
// EEXIST 80, ENOTEMPTY 145, ENOTDIR 267, the connection failures 53, ENOMEM 8, ECANCELED
// 995, anything else 5.
Status statusFromErrno(int error);
// Connection failures: refused, reset, unreachable, timed out, no such name.
bool isConnectionErrno(int error);

// libsmbclient as built here has no thread hooks: its per-call scratch memory and caches are
// process-wide, so every call into it, on any context, holds this lock. Each call is bounded
// by the context's time-out, reach() keeps silent computers from ever getting that far, and
// LibraryCall keeps one that answers and then stalls from holding it more than once a minute.
std::unique_lock<std::mutex> libraryLock();

class SmbClient;

// One call into libsmbclient addressed to the server of `url` ("smb://server/..."): holds
// libraryLock() while it lives. A call that used up the whole time-out means the server took
// the connection, answered our probe and then went quiet; every other worker waited for it
// meanwhile. The context's client is told, and its reach() refuses that server for a minute
// instead of letting it hold the lock again with each call that follows.
class LibraryCall {
public:
    LibraryCall(_SMBCCTX* context, std::string_view url);
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    SmbClient* client_ = nullptr;  // none for browse contexts: they ask the master browser
    std::string server_;
    std::chrono::steady_clock::time_point started_;
};

// "server" of "smb://server/share/...", as written (names are never percent-encoded).
std::string serverOfUrl(std::string_view url);

enum class SmbDialect { Files, Browse };

struct SmbOptions {
    std::uint16_t port = 0;  // 0: 445, then 139
    std::chrono::milliseconds timeout{10000};
    // A client smb.conf (name resolution, signing); empty: libsmbclient's own search. The
    // network interfaces used for broadcasts are read once per process, before any context
    // exists, from ~/.smb/smb.conf or else the system smb.conf: this file cannot change them.
    std::string configFile;
    bool probe = true;  // reach() sends its own negotiate first
    // reach() also probes names, at the address the system resolver (hosts file, DNS) gives;
    // off, only addresses are probed and names are left to libsmbclient's own resolution.
    bool resolveNames = true;
    // File and pipe sessions refuse a server that does not sign. Off only for old servers that
    // cannot sign, and only on the operator's word: unsigned sessions can be changed or taken
    // over by anyone on the path.
    bool requireSigning = true;
};

class SmbClient {
public:
    explicit SmbClient(std::shared_ptr<CredentialTable> credentials, SmbOptions options = {});
    ~SmbClient();
    SmbClient(const SmbClient&) = delete;
    SmbClient& operator=(const SmbClient&) = delete;

    CredentialTable& credentials() { return *credentials_; }
    const SmbOptions& options() const { return options_; }

    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        _SMBCCTX* get() const { return context_; }
        explicit operator bool() const { return context_ != nullptr; }

    private:
        friend class SmbClient;
        SmbClient* owner_ = nullptr;
        _SMBCCTX* context_ = nullptr;
        SmbDialect dialect_ = SmbDialect::Files;
        std::uint64_t generation_ = 0;
    };

    // 0 and a context for the calling thread, or 8 when libsmbclient cannot make one.
    Status acquire(SmbDialect dialect, Lease& lease);

    // 0 when the server answers SMB (or cannot be probed here: a NetBIOS name the system
    // resolver does not know is left to libsmbclient), 53 when it does not answer within
    // the time-out, cannot be reached or stalled a call during the last minute, 995 when the
    // calling worker is abandoned.
    Status reach(const std::string& server);

    // reach(), then 1326 when no credential is known for the server. Linux has no logged-on
    // Windows identity to offer, and an anonymous session is not the operator: a server that
    // lets anyone read its registry would pass the rights checks while the file work after
    // them fails. So files and pipes never open anonymously; only browsing does.
    Status admit(const std::string& server);

    // Drops what reach() remembers of a server answering (after its credential changed). A
    // stall stays remembered: a new credential does not make the server answer.
    void forgetServer(const std::string& server);

    // Told by LibraryCall how long one call to `server` took inside libsmbclient: one that used
    // up the time-out makes reach() answer 53 for that server during the next minute.
    void noteCallTime(const std::string& server, std::chrono::steady_clock::duration took);

    // What a file session with `server` is offered when libsmbclient asks: the server's entry or
    // the default, and only for a server this program addressed itself (every file, pipe and
    // share call passes reach() first). libsmbclient also asks for servers a peer names, a DFS
    // referral's target say: those are offered nothing.
    std::optional<SmbCredential> offeredCredential(const std::string& server) const;

private:
    struct State;
    void release(Lease& lease);

    std::shared_ptr<CredentialTable> credentials_;
    SmbOptions options_;
    std::unique_ptr<State> state_;
};

}  // namespace qs::platform::live
