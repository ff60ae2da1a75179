#include "platform/live/SmbContext.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveResolver.h"

namespace qs::platform::live {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Only letters, digits, '-', '_' and '.' pass, up to 255 bytes, so a server name can never carry
// '@', ':' or a separator into the URL.
bool validServerName(const std::string& name) {
    if (name.empty() || name.size() > 255) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.'; });
}

// Rejects "." and "..", control bytes, DEL and the characters Windows forbids in names; every
// other byte, non-ASCII included, passes here and is percent-encoded later.
bool validComponent(const std::string& name) {
    if (name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return c < 0x20 || c == 0x7f || std::strchr("<>:\"|?*", c) != nullptr;
    });
}

}  // namespace

// Mixed separators count too: a path starting with a backslash and then a slash is a UNC path
// here.
bool isUncPath(const std::string& path) {
    return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

Status parseUnc(const std::string& path, UncPath& out) {
    // Reset first, so a failing parse leaves nothing of an earlier path in out.
    out = {};
    if (!isUncPath(path)) return kErrorBadPathname;
    std::vector<std::string> parts;
    std::string current;
    // Runs up to i == size so the last part is flushed without a trailing separator; empty parts
    // from doubled separators are dropped, so "\\srv\\share//a" splits into srv, share and a.
    for (std::size_t i = 2; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i])) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += path[i];
        }
    }
    // A path made only of separators yields no parts.
    if (parts.empty()) return kErrorBadPathname;
    if (!validServerName(parts[0])) return kErrorInvalidName;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (!validComponent(parts[i])) return kErrorInvalidName;
    }
    out.server = parts[0];
    if (parts.size() > 1) out.share = parts[1];
    // Components start at index 2, clamped so a one- or two-part path gets an empty list instead
    // of an iterator past the end.
    out.components.assign(
        parts.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(parts.size())), parts.end());
    return 0;
}

// '$' stays as is, so "C$" and "IPC$" keep their form; every other byte outside the unreserved set
// becomes %XX in upper-case hex, e.g. a space becomes %20 and "a@b" becomes "a%40b".
std::string percentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '$') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

std::string smbUrl(const UncPath& path, std::size_t depth) {
    std::string url = "smb://" + percentEncode(path.server);
    if (path.share.empty()) return url + "/";
    url += "/" + percentEncode(path.share);
    const std::size_t n = std::min(depth, path.components.size());
    for (std::size_t i = 0; i < n; ++i) url += "/" + percentEncode(path.components[i]);
    return url;
}

std::string smbShareUrl(const UncPath& path) {
    UncPath root{path.server, path.share, {}};
    return smbUrl(root) + (path.share.empty() ? "" : "/");
}

bool isConnectionErrno(int error) {
    switch (error) {
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETUNREACH:
        case ENETDOWN:
        case ETIMEDOUT:
        case ENOTCONN:
        case EPIPE:
            return true;
        default:
            return false;
    }
}

Status statusFromErrno(int error) {
    if (error == 0) return 0;
    // Connection errnos are checked before the switch, so each of them becomes 53 and no case
    // below ever sees one.
    if (isConnectionErrno(error)) return kErrorBadNetpath;
    switch (error) {
        case ENOENT:
            return kErrorFileNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return kErrorAccessDenied;
        case EBUSY:
        case ETXTBSY:
            return kErrorSharingViolation;
        case EEXIST:
            return kErrorFileExists;
        case ENOTEMPTY:
            return kErrorDirNotEmpty;
        case ENOTDIR:
            return kErrorDirectory;
        case ENOMEM:
            return kErrorNotEnoughMemory;
        case ECANCELED:
            return kErrorOperationAborted;
        // Any errno not listed, including EIO, falls to access denied.
        default:
            return kErrorAccessDenied;
    }
}

// ---- The pool ------------------------------------------------------------------------------

std::unique_lock<std::mutex> libraryLock() {
    // A function-local static: one mutex for the whole process, made on first use.
    static std::mutex mutex;
    return std::unique_lock<std::mutex>(mutex);
}

std::string serverOfUrl(std::string_view url) {
    constexpr std::string_view kScheme = "smb://";
    if (url.substr(0, kScheme.size()) != kScheme) return {};
    url.remove_prefix(kScheme.size());
    return std::string(url.substr(0, url.find('/')));
}

// The lock is taken in the first initializer; the client comes from the context's user data, which
// only file contexts carry, so browse calls report no timing.
LibraryCall::LibraryCall(SMBCCTX* context, std::string_view url)
    : lock_(libraryLock()),
      client_(static_cast<SmbClient*>(smbc_getOptionUserData(context))),
      server_(serverOfUrl(url)),
      started_(std::chrono::steady_clock::now()) {}

LibraryCall::~LibraryCall() {
    // unlock() and the timing note may change errno, so the value the library call left is saved
    // here and restored for callers that read it after the LibraryCall ends.
    const int callersErrno = errno;  // what the call answered, read after this ends
    const auto took = std::chrono::steady_clock::now() - started_;
    // Released before noteCallTime() takes the client's state mutex, so this destructor never
    // holds both locks together.
    lock_.unlock();
    if (client_ && !server_.empty()) client_->noteCallTime(server_, took);
    errno = callersErrno;
}

// One per client, shared by all its threads; mutex guards idle, answered, stalled and chosen. Each
// idle entry pairs a pooled context with the credential generation it was last leased under.
struct SmbClient::State {
    std::mutex mutex;
    std::map<SmbDialect, std::vector<std::pair<SMBCCTX*, std::uint64_t>>> idle;
    // When each server key last answered a probe.
    std::map<std::string, std::chrono::steady_clock::time_point> answered;
    // When a call to each server key last used up the time-out.
    std::map<std::string, std::chrono::steady_clock::time_point> stalled;
    std::set<std::string> chosen;  // the servers reach() was asked for
    CredentialTable* credentials = nullptr;
};

namespace {

// Per dialect; a context given back beyond this many is freed.
constexpr std::size_t kIdleContextsKept = 16;
constexpr auto kReachRemembered = std::chrono::seconds(60);
constexpr auto kStallRemembered = std::chrono::seconds(60);
// libsmbclient gives up a little after its time-out, never before it.
constexpr auto kStallMargin = std::chrono::milliseconds(100);

std::string seconds(std::chrono::milliseconds duration) {
    return std::to_string(duration.count() / 1000.0).substr(0, 4) + " s";
}

void copyInto(char* buffer, int size, const std::string& text) {
    if (size <= 0) return;
    // snprintf always terminates and truncates to size - 1 bytes; a size of zero or less writes
    // nothing at all.
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text.c_str());
}

void offerNothing(char* user, int userSize, char* password, int passwordSize) {
    copyInto(user, userSize, "");
    copyInto(password, passwordSize, "");
}

// Called by libsmbclient each time a file context needs a session with `server`: only that
// server's entry (or the default) is offered, and only to a server this program chose.
void authenticate(SMBCCTX* context, const char* server, const char* /*share*/, char* workgroup,
                  int workgroupSize, char* user, int userSize, char* password, int passwordSize) {
    // Only file contexts carry the client as user data; no client, or a server not chosen through
    // reach(), gets an empty user and password.
    const auto* client = static_cast<const SmbClient*>(smbc_getOptionUserData(context));
    const auto credential = client ? client->offeredCredential(server ? server : "") : std::nullopt;
    if (!credential) return offerNothing(user, userSize, password, passwordSize);
    // Read after this callback, when the session's credentials are made: a Kerberos logon takes
    // the ticket from the credential cache (no password, no NTLM fallback), any other none.
    smbc_setOptionUseKerberos(context, credential->kerberos ? 1 : 0);
    smbc_setOptionFallbackAfterKerberos(context, 0);
    // An empty domain leaves libsmbclient's workgroup buffer as it was.
    if (!credential->domain.empty()) copyInto(workgroup, workgroupSize, credential->domain);
    // For a Kerberos logon the user field holds the fixed word "kerberos" rather than the stored
    // user name.
    copyInto(user, userSize, credential->kerberos ? std::string("kerberos") : credential->user);
    copyInto(password, passwordSize, credential->password.reveal());
}

// Browsing asks the master browser the network elected, whoever that is: the browse list is
// public, so it is asked without a user and no account's response ever reaches it.
void browseAnonymously(SMBCCTX* /*context*/, const char* /*server*/, const char* /*share*/,
                       char* /*workgroup*/, int /*workgroupSize*/, char* user, int userSize, char* password,
                       int passwordSize) {
    offerNothing(user, userSize, password, passwordSize);
}

// libsmbclient's own messages stay out of the program's output and log: at its debug level
// 0 they carry nothing we need, and a higher level could carry a user name.
void discardLog(void*, int, const char*) {}

// Null when libsmbclient cannot make or start the context; one that fails to start is freed here,
// so callers see only null.
SMBCCTX* newContext(SmbDialect dialect, const SmbOptions& options, SmbClient* client) {
    SMBCCTX* context = smbc_new_context();
    if (!context) return nullptr;
    smbc_setDebug(context, 0);
    smbc_setLogCallback(context, nullptr, discardLog);
    smbc_setTimeout(context, static_cast<int>(options.timeout.count()));
    // Port 0 leaves libsmbclient's own choice of 445, then 139.
    if (options.port) smbc_setPort(context, options.port);
    // libsmbclient then never retries a refused logon as anonymous, which keeps file and pipe
    // sessions from ever running without the operator's account.
    smbc_setOptionNoAutoAnonymousLogin(context, 1);
    // Browse contexts get no user data, so LibraryCall finds no client on them and authenticate()
    // never runs for them.
    if (dialect == SmbDialect::Browse) {
        smbc_setFunctionAuthDataWithContext(context, browseAnonymously);
        smbc_setOptionProtocols(context, "NT1", "NT1");
    } else {
        smbc_setOptionUserData(context, client);
        smbc_setFunctionAuthDataWithContext(context, authenticate);
        // SMB 2.0.2 up to SMB3; file contexts never speak SMB1.
        smbc_setOptionProtocols(context, "SMB2_02", "SMB3");
        // Signed sessions: a peer in the middle can neither change what a server answers nor
        // pass our logon on to a session of its own. libsmbclient requires signing whenever it
        // is asked for encryption, and encrypts where the server offers it (SMB3).
        if (options.requireSigning) smbc_setOptionSmbEncryptionLevel(context, SMBC_ENCRYPTLEVEL_REQUEST);
    }
    // Before the context starts: its network interfaces and name resolution come from here.
    if (!options.configFile.empty()) smbc_setConfiguration(context, options.configFile.c_str());
    if (!smbc_init_context(context)) {
        smbc_free_context(context, 1);
        return nullptr;
    }
    return context;
}

// An SMB2 NEGOTIATE request (dialects 2.0.2 and 2.1) behind its NetBIOS session header:
// any answer at all shows the peer speaks.
std::array<std::uint8_t, 108> negotiateRequest() {
    std::array<std::uint8_t, 108> m{};
    m[3] = 104;  // NetBIOS length
    std::uint8_t* h = m.data() + 4;
    h[0] = 0xFE, h[1] = 'S', h[2] = 'M', h[3] = 'B';
    h[4] = 64;  // header size
    h[14] = 1;  // credits requested
    std::uint8_t* b = h + 64;
    b[0] = 36;  // body size
    b[2] = 2;   // dialect count
    b[4] = 1;   // signing enabled
    b[36] = 0x02, b[37] = 0x02;
    b[38] = 0x10, b[39] = 0x02;
    return m;
}

// Answered: the peer sent at least one byte after our negotiate. Silent: the deadline passed after
// the connection was made. NotProbed: no IPv4 address or no socket, so libsmbclient decides.
enum class Probe { Answered, Silent, Unreachable, Refused, Abandoned, NotProbed };

// The server's IPv4 address: written as one, or what names it the way the ping step found it
// (system resolver, then a NetBIOS broadcast), abandonable like that step. A name nobody
// answers for is left to libsmbclient's own resolution (WINS, say).
bool ipv4AddressOf(const std::string& server, bool resolveNames, in_addr& address) {
    // A literal IPv4 address needs no lookup; IPv6 literals and names fall through.
    if (inet_pton(AF_INET, server.c_str(), &address) == 1) return true;
    if (!resolveNames) return false;
    std::vector<std::string> addresses;
    // Only the first address the resolver returns is probed.
    if (LiveResolver().getHostByName(server, addresses) != 0 || addresses.empty()) return false;
    return inet_pton(AF_INET, addresses.front().c_str(), &address) == 1;
}

// Connects without blocking, sends the negotiate and waits for one byte, all against one deadline
// fixed after name resolution, so connecting and answering share the time-out.
Probe probe(const std::string& server, bool resolveNames, std::uint16_t port,
            std::chrono::milliseconds timeout) {
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (!ipv4AddressOf(server, resolveNames, v4->sin_addr))
        return currentThreadAbandoned() ? Probe::Abandoned : Probe::NotProbed;
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof(sockaddr_in);
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Probe::NotProbed;
    // Closes the socket on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Waits for `events` in 50 ms slices; false on time-out or abandon.
    const auto wait = [&](short events, short& revents) -> Probe {
        while (true) {
            if (currentThreadAbandoned()) return Probe::Abandoned;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Probe::Silent;
            pollfd p{fd, events, 0};
            // At most 50 ms per poll, so an abandon is noticed within one slice even under a 10 s
            // time-out.
            const int n = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 50)));
            if (n > 0) {
                revents = p.revents;
                return Probe::Answered;
            }
            // EINTR retries; n == 0 means the slice ran out and the deadline is checked again.
            if (n < 0 && errno != EINTR) return Probe::Unreachable;
        }
    };
    // A connect that succeeds at once skips the wait and goes straight to sending.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (errno == ECONNREFUSED) return Probe::Refused;
        if (errno != EINPROGRESS) return Probe::Unreachable;
        short revents = 0;
        if (const Probe p = wait(POLLOUT, revents); p != Probe::Answered)
            return p == Probe::Silent ? Probe::Unreachable : p;
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error == ECONNREFUSED) return Probe::Refused;
        if (error != 0) return Probe::Unreachable;
    }
    const auto request = negotiateRequest();
    // MSG_NOSIGNAL keeps a reset peer from raising SIGPIPE; a short send counts as unreachable.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return Probe::Unreachable;
    short revents = 0;
    const Probe p = wait(POLLIN, revents);
    if (p != Probe::Answered) return p;
    std::uint8_t byte = 0;
    // Any single byte is enough; 0 from recv, the peer closing, counts as unreachable.
    return ::recv(fd, &byte, 1, 0) == 1 ? Probe::Answered : Probe::Unreachable;
}

}  // namespace

SmbClient::SmbClient(std::shared_ptr<CredentialTable> credentials, SmbOptions options)
    : credentials_(std::move(credentials)), options_(std::move(options)), state_(std::make_unique<State>()) {
    state_->credentials = credentials_.get();
}

// Freeing a context calls into libsmbclient, so it is done under the library lock.
SmbClient::~SmbClient() {
    const auto lock = libraryLock();
    for (auto& [dialect, contexts] : state_->idle) {
        for (auto& [context, generation] : contexts) smbc_free_context(context, 1);
    }
}

// The source is left without owner and context, so only one lease ever gives the context back.
SmbClient::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      dialect_(other.dialect_),
      generation_(other.generation_) {}

SmbClient::Lease& SmbClient::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // A lease that already holds a context gives it back before taking the other's.
        if (owner_ && context_) owner_->release(*this);
        owner_ = std::exchange(other.owner_, nullptr);
        context_ = std::exchange(other.context_, nullptr);
        dialect_ = other.dialect_;
        generation_ = other.generation_;
    }
    return *this;
}

SmbClient::Lease::~Lease() {
    if (owner_ && context_) owner_->release(*this);
}

Status SmbClient::acquire(SmbDialect dialect, Lease& lease) {
    // Move assignment gives back any context the lease held before.
    lease = Lease();
    SMBCCTX* context = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(state_->mutex);
        auto& idle = state_->idle[dialect];
        if (!idle.empty()) {
            // The context given back last is reused first.
            std::tie(context, generation) = idle.back();
            idle.pop_back();
        }
    }
    // The lease records this generation, and release() pools the context under it, so the next
    // acquire() can tell whether a credential changed since.
    const std::uint64_t current = credentials_->generation();
    // Freeing and making contexts both call into libsmbclient, so the library lock is held from
    // here until the lease is filled.
    const auto libraryHeld = libraryLock();
    if (context && generation != current) {
        // A credential changed since this context last ran: sessions it holds may have been
        // opened with the old one. A fresh context rather than a purged one: after a purge,
        // libsmbclient lists no computers of a workgroup any more.
        smbc_free_context(context, 1);
        context = nullptr;
    }
    if (!context) context = newContext(dialect, options_, this);
    if (!context) return kErrorNotEnoughMemory;
    lease.owner_ = this;
    lease.context_ = context;
    lease.dialect_ = dialect;
    lease.generation_ = current;
    return 0;
}

void SmbClient::release(Lease& lease) {
    // context_ is cleared first so the lease's destructor does not give it back a second time.
    SMBCCTX* context = std::exchange(lease.context_, nullptr);
    {
        std::lock_guard lock(state_->mutex);
        auto& idle = state_->idle[lease.dialect_];
        // Pool full: the context is freed after the state mutex is released, under the library
        // lock.
        if (idle.size() < kIdleContextsKept) {
            idle.emplace_back(context, lease.generation_);
            return;
        }
    }
    const auto lock = libraryLock();
    smbc_free_context(context, 1);
}

Status SmbClient::reach(const std::string& server) {
    if (currentThreadAbandoned()) return kErrorOperationAborted;
    // Every map in State is keyed by CredentialTable::key, so these entries match the table's own
    // lookups.
    const std::string key = CredentialTable::key(server);
    {
        std::lock_guard lock(state_->mutex);
        // Marked chosen before any check, so authenticate() offers this server's credential from
        // now on, whatever reach() answers.
        state_->chosen.insert(key);
    }
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(state_->mutex);
        // The stall check comes before the probe option, so a server that stalled is refused even
        // with probing off.
        if (const auto it = state_->stalled.find(key);
            it != state_->stalled.end() && now - it->second < kStallRemembered) {
            SetLastOsErrorDetail("\\\\" + server + " answered and then kept a call waiting " +
                                 seconds(options_.timeout) + "; it is not asked again for a minute");
            return kErrorBadNetpath;
        }
    }
    // With probing off only the stall memory applies.
    if (!options_.probe) return 0;
    {
        std::lock_guard lock(state_->mutex);
        // An answer within the last 60 s skips the network.
        if (const auto it = state_->answered.find(key);
            it != state_->answered.end() && now - it->second < kReachRemembered)
            return 0;
    }
    // The configured port, or 445.
    const std::uint16_t port = options_.port ? options_.port : 445;
    switch (probe(server, options_.resolveNames, port, options_.timeout)) {
        case Probe::Answered: {
            std::lock_guard lock(state_->mutex);
            state_->answered[key] = now;
            return 0;
        }
        case Probe::Abandoned:
            return kErrorOperationAborted;
        case Probe::Silent:
            SetLastOsErrorDetail("\\\\" + server + " accepted the connection but did not answer within " +
                                 seconds(options_.timeout));
            return kErrorBadNetpath;
        case Probe::Unreachable:
            SetLastOsErrorDetail("\\\\" + server + " cannot be reached");
            return kErrorBadNetpath;
        case Probe::Refused:
            // Without a port of its own libsmbclient still tries the NetBIOS session port.
            if (!options_.port) return 0;
            SetLastOsErrorDetail("\\\\" + server + " refused the connection");
            return kErrorBadNetpath;
        // No IPv4 address was found: libsmbclient resolves the name its own way.
        case Probe::NotProbed:
            return 0;
    }
    return 0;
}

Status SmbClient::admit(const std::string& server) {
    // Reachability comes first, so an unreachable server answers 53 before a missing credential
    // answers 1326.
    if (Status s = reach(server)) return s;
    if (credentials_->lookup(server)) return 0;
    SetLastOsErrorDetail("no user name and password are known for \\\\" + server);
    return kErrorLogonFailure;
}

std::optional<SmbCredential> SmbClient::offeredCredential(const std::string& server) const {
    {
        std::lock_guard lock(state_->mutex);
        // A server only named by a peer, never passed to reach(), gets nothing even when the table
        // has an entry for it.
        if (!state_->chosen.count(CredentialTable::key(server))) return std::nullopt;
    }
    return credentials_->lookup(server);
}

void SmbClient::forgetServer(const std::string& server) {
    std::lock_guard lock(state_->mutex);
    // Only the answered entry goes, so the next reach() probes again; the stalled entry stays.
    state_->answered.erase(CredentialTable::key(server));
}

void SmbClient::noteCallTime(const std::string& server, std::chrono::steady_clock::duration took) {
    // A call counts as stalled when it ran at least the time-out minus 100 ms: with 10 s, 9.95 s
    // counts and 9.85 s does not.
    if (took + kStallMargin < options_.timeout) return;
    std::lock_guard lock(state_->mutex);
    state_->stalled[CredentialTable::key(server)] = std::chrono::steady_clock::now();
}

}  // namespace qs::platform::live
