// Connections and the browse list of the lab.

#include <algorithm>

#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace {

// Returned for a network type other than LanMan and for a browse container naming an unknown
// provider.
constexpr Status kErrorBadProvider = 1204;
constexpr const char* kLanmanProvider = "Microsoft Windows Network";

// Filled only by fail. Because it is thread_local, wnetGetLastError reports the last extended
// error of the calling thread; before any such error, the code is 0 and the strings are empty.
struct ExtendedError {
    Status code = 0;
    std::string text;
    std::string provider;
};
thread_local ExtendedError tExtendedError;

// Every leading slash or backslash is dropped, then the text up to the next separator is kept. So
// "\\PC1\data\x" gives "PC1", "PC1" gives "PC1", and "" gives "".
std::string computerPart(const std::string& remoteName) {
    std::string n = remoteName;
    while (!n.empty() && (n.front() == '\\' || n.front() == '/')) n.erase(0, 1);
    return n.substr(0, n.find_first_of("\\/"));
}

// The estimated buffer bytes for one entry are 32 + string lengths + 4. A 5-character remote name
// with the 25-character provider name and no local name or comment costs 66.
std::uint64_t entrySize(const NetResource& r) {
    return 32 + r.localName.size() + r.remoteName.size() + r.comment.size() + r.provider.size() + 4;
}

}  // namespace

// The order of checks is: scripted answer, known computer, call faults, offline, then share (when
// named). The identity is settled next, and finally the per-computer session is recorded. `flags`
// is ignored.
Status LabWNet::wnetAddConnection2(const NetResource& resource, const std::optional<std::string>& password,
                                   const std::optional<std::string>& userName, std::uint32_t flags) {
    (void)flags;
    const std::string machine = computerPart(resource.remoteName);
    auto c = lab_.computer(machine);
    // Whether a password was given is all the journal learns of it.
    const char* passwordKind = !password           ? "default password"
                               : password->empty() ? "empty password"
                                                   : "password";
    // The script is consulted before the existence check, so it can answer for names the lab does
    // not know; `c` may still be null here.
    if (auto s = scripted(lab_, "WNetAddConnection2", resource.remoteName, c.get(), userName.value_or(""),
                          passwordKind))
        return *s;
    if (!c) return kErrorBadNetpath;
    if (Status s = lab_.enter(c.get(), "WNetAddConnection2")) return s;
    if (c->config.faults.offline) return kErrorBadNetpath;
    const auto parts = splitWindowsPath(resource.remoteName);
    // Only a remote name with a share part, such as \\PC1\data, must resolve; a bare \\PC1 skips
    // the share check.
    if (parts.size() >= 2) {
        const ResolvedPath share = lab_.resolveWindowsPath(resource.remoteName, false);
        if (share.status) return share.status;
    }
    Identity id{lab_.config.operatorDomain, lab_.config.operatorUser, false};
    if (userName && !userName->empty()) {
        // An account without a domain is taken as local to the target. The credential list gets
        // the same default, so "admin" and "PC1\admin" compare equal.
        auto [dom, name] = splitAccount(*userName);
        if (dom.empty()) dom = c->name();
        const auto accepted = std::find_if(c->config.credentials.begin(), c->config.credentials.end(),
                                           [&, &dom = dom, &name = name](const CredentialDef& cred) {
                                               auto [cd, cn] = splitAccount(cred.user);
                                               if (cd.empty()) cd = c->name();
                                               return equalsNoCase(cd, dom) && equalsNoCase(cn, name) &&
                                                      cred.password == password;
                                           });
        // Naming the operator's own account without a password is accepted even with no matching
        // credential. The session then records viaCredential false.
        const bool isOperator = equalsNoCase(dom, id.domain) && equalsNoCase(name, id.user) && !password;
        if (accepted == c->config.credentials.end() && !isOperator) return kErrorLogonFailure;
        id = {dom, name, accepted != c->config.credentials.end()};
    }
    // The lock covers both the conflict check and the insert, so two racing connections cannot
    // both pass the check.
    std::lock_guard lock(lab_.sessionsMutex);
    const std::string key = toLower(c->name());
    // There is one session per computer, keyed by its lower-case canonical name, so "\\PC1" and
    // its FQDN share a key. A different user fails with a conflict, while the same user overwrites
    // the session, which can change viaCredential.
    if (auto it = lab_.sessions.find(key); it != lab_.sessions.end()) {
        const Identity& existing = it->second.identity;
        if (!equalsNoCase(existing.domain, id.domain) || !equalsNoCase(existing.user, id.user))
            return kErrorSessionCredentialConflict;
    }
    lab_.sessions[key] = {id};
    return 0;
}

Status LabWNet::wnetCancelConnection2(const std::string& name, std::uint32_t flags, bool force) {
    (void)flags;
    (void)force;
    // Resolving the computer maps an FQDN or address to the name its session was stored under. For
    // an unknown computer, the lower-cased name from the path is used instead. `flags` and `force`
    // are ignored.
    auto c = lab_.computer(computerPart(name));
    if (auto s = scripted(lab_, "WNetCancelConnection2", name, c.get())) return *s;
    // Passing a null computer means only lab-wide faults apply, never the computer's own.
    if (Status s = lab_.enter(nullptr, "WNetCancelConnection2")) return s;
    std::lock_guard lock(lab_.sessionsMutex);
    const std::string key = toLower(c ? c->name() : computerPart(name));
    return lab_.sessions.erase(key) ? 0 : kErrorNotConnected;
}

Status LabWNet::wnetGetProviderName(std::uint32_t netType, std::string& providerName) {
    if (netType != kWnncNetLanman) return kErrorBadProvider;
    providerName = kLanmanProvider;
    return 0;
}

// Only kErrorExtendedError is recorded; any other status leaves this thread's earlier record in
// place. The status is returned unchanged.
Status LabWNet::fail(Status status, const BrowseEntryError& error, const std::string& provider) {
    if (status == kErrorExtendedError) tExtendedError = {status, error.extendedText, provider};
    return status;
}

// All entries are built at open time and then paged out by wnetEnumResource. With no container the
// entries are providers, a provider container gives domains, a "\\NAME" container gives that
// computer's shares, and any other name is looked up as a domain and gives its machines. scope,
// type and usage are ignored.
Status LabWNet::wnetOpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                             const NetResource* container, EnumHandle& handle) {
    (void)scope;
    (void)type;
    (void)usage;
    // Zeroed first so that every failure returns handle 0.
    handle = 0;
    if (auto s =
            scripted(lab_, "WNetOpenEnum", "", nullptr, container ? container->remoteName : std::string()))
        return *s;
    if (Status s = lab_.enter(nullptr, "WNetOpenEnum")) return s;
    Enumeration e;
    const auto& browse = lab_.config.browse;
    const auto resource = [](std::uint32_t display, std::uint32_t use, std::string remote,
                             std::string provider) {
        NetResource r;
        r.scope = kResourceGlobalnet;
        r.type = kResourceTypeAny;
        r.displayType = display;
        r.usage = use;
        r.remoteName = std::move(remote);
        r.provider = std::move(provider);
        return r;
    };
    if (!container) {
        for (const auto& p : browse)
            e.entries.push_back(
                resource(kResourceDisplayTypeNetwork, kResourceUsageContainer, p.name, p.name));
    } else if (container->displayType == kResourceDisplayTypeNetwork || container->remoteName.empty()) {
        const std::string name = container->provider.empty() ? container->remoteName : container->provider;
        const auto p = std::find_if(browse.begin(), browse.end(),
                                    [&](const BrowseProvider& b) { return equalsNoCase(b.name, name); });
        if (p == browse.end()) return kErrorBadProvider;
        // openError fails the open itself. enumError instead lets the open succeed and then fails
        // every later wnetEnumResource call.
        if (p->error.openError) return fail(p->error.openError, p->error, p->name);
        e.enumError = p->error.enumError;
        for (const auto& d : p->domains)
            e.entries.push_back(
                resource(kResourceDisplayTypeDomain, kResourceUsageContainer, d.name, p->name));
    } else if (container->remoteName.rfind("\\\\", 0) == 0) {
        auto c = lab_.computer(container->remoteName);
        if (!c || c->config.faults.offline) return kErrorBadNetpath;
        // Each share appears as "\\<canonical name>\<share>", a connectable disk resource carrying
        // the container's provider.
        for (const auto& [share, target] : c->config.shares) {
            NetResource r = resource(kResourceDisplayTypeShare, kResourceUsageConnectable,
                                     "\\\\" + c->name() + "\\" + share, container->provider);
            r.type = kResourceTypeDisk;
            e.entries.push_back(r);
        }
    } else {
        const BrowseDomain* found = nullptr;
        std::string provider;
        // A domain is searched across all providers unless the container names one. The first
        // match is kept, so a later provider's domain of the same name is never reached.
        for (const auto& p : browse) {
            if (!container->provider.empty() && !equalsNoCase(p.name, container->provider)) continue;
            for (const auto& d : p.domains) {
                if (!found && equalsNoCase(d.name, container->remoteName)) {
                    found = &d;
                    provider = p.name;
                }
            }
        }
        if (!found) return kErrorBadNetpath;
        if (found->error.openError) return fail(found->error.openError, found->error, provider);
        e.enumError = found->error.enumError;
        for (const auto& m : found->machines)
            e.entries.push_back(
                resource(kResourceDisplayTypeServer, kResourceUsageContainer, "\\\\" + m, provider));
    }
    handle = lab_.newHandle();
    std::lock_guard lock(mutex_);
    enums_[handle] = std::move(e);
    return 0;
}

// On input `count` is the most entries wanted; on output it is how many were returned. Paging
// stops at `wanted`, at browseBatch (0 meaning no batch limit) or when the next entry would
// overflow `bufferSize`. For example, with a buffer of 100 and entries of 66 bytes, one entry is
// returned per call.
Status LabWNet::wnetEnumResource(EnumHandle handle, std::uint32_t& count, std::uint32_t bufferSize,
                                 std::vector<NetResource>& entries) {
    entries.clear();
    const std::uint32_t wanted = count;
    count = 0;
    if (auto s = scripted(lab_, "WNetEnumResource", "", nullptr)) return *s;
    if (Status s = lab_.enter(nullptr, "WNetEnumResource")) return s;
    std::lock_guard lock(mutex_);
    const auto it = enums_.find(handle);
    if (it == enums_.end()) return kErrorInvalidHandle;
    Enumeration& e = it->second;
    if (e.enumError) return e.enumError;
    // An exhausted handle keeps returning this until it is closed.
    if (e.next >= e.entries.size()) return kErrorNoMoreItems;
    std::uint64_t used = 0;
    const std::uint32_t batchLimit = lab_.config.browseBatch;
    while (e.next < e.entries.size() && entries.size() < wanted &&
           (!batchLimit || entries.size() < batchLimit)) {
        const std::uint64_t size = entrySize(e.entries[e.next]);
        if (used + size > bufferSize) break;
        used += size;
        entries.push_back(e.entries[e.next++]);
    }
    count = static_cast<std::uint32_t>(entries.size());
    // When not even the first entry fits, or `wanted` is 0, the result is "more data" with count
    // 0. `next` is not advanced, so retrying with a larger buffer gets the same entry.
    return entries.empty() ? kErrorMoreData : 0;
}

std::size_t LabWNet::openHandleCount() {
    std::lock_guard lock(mutex_);
    return enums_.size();
}

Status LabWNet::wnetCloseEnum(EnumHandle handle) {
    std::lock_guard lock(mutex_);
    // A second close of the same handle reports an invalid handle.
    return enums_.erase(handle) ? 0 : kErrorInvalidHandle;
}

// Always succeeds, and nothing clears the record, so the same error is reported again until a new
// extended error replaces it.
Status LabWNet::wnetGetLastError(std::uint32_t& errorCode, std::string& description, std::string& provider) {
    errorCode = tExtendedError.code;
    description = tExtendedError.text;
    provider = tExtendedError.provider;
    return 0;
}

}  // namespace qs::platform::lab
