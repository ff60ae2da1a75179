/*
 * Holds a lab's state as read from its folder. It maps computer names and addresses to computer
 * folders, loads each computer once on first use, delays and fails calls as each computer's
 * configuration says, decides rights from local groups and domain accounts, and resolves Windows
 * paths (drive letter, UNC share or POSIX absolute path) to real paths inside a computer's drive
 * folders. The constructor indexes the folders and the DNS addresses, computer() is the lookup the
 * backends use, and enter() runs at the start of each backend call.
 */
#include "platform/lab/LabState.h"

#include <algorithm>
#include <thread>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/formats/AsciiCase.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;

bool LabComputer::servesRemoteRegistry() const {
    // NT 3.x and 4.x versions always serve the remote registry; any other version needs a service
    // named RemoteRegistry that is running, and with no such service the answer is false.
    if (osVersion.rfind("4.", 0) == 0 || osVersion.rfind("3.", 0) == 0)
        return true;  // served by the Server service
    for (const auto& s : services) {
        if (equalsNoCase(s.def.name, "RemoteRegistry")) return s.state == kServiceRunning;
    }
    return false;
}

// Case-insensitive, first match. The pointer points into services, so it holds only while that
// vector is not resized.
ServiceRuntime* LabComputer::service(const std::string& serviceName) {
    for (auto& s : services) {
        if (equalsNoCase(s.def.name, serviceName)) return &s;
    }
    return nullptr;
}

std::optional<fs::path> LabComputer::driveRoot(char letter) const {
    const fs::path drives = folder / "drives";
    // The upper-case folder name is tried before the lower-case one. symlink_status keeps a link
    // named after a drive from counting as its folder, and an error counts as not found.
    for (char c : {toUpperAscii(letter), toLowerAscii(letter)}) {
        std::error_code ec;
        const fs::path p = drives / std::string(1, c);
        if (fs::is_directory(fs::symlink_status(p, ec))) return p;
    }
    return std::nullopt;
}

LabState::LabState(fs::path directory, LabOptions labOptions, LabConfig labConfig)
    : dir(std::move(directory)), options(std::move(labOptions)), config(std::move(labConfig)) {
    // A seed of 0 takes a fresh random seed; any other value repeats the same sequence.
    random.seed(options.randomSeed ? options.randomSeed : std::random_device{}());
    std::error_code ec;
    // Iteration stops at the first error instead of throwing, so a missing computers folder leaves
    // a lab with no computers. Keys are lower-case names, and values keep the folder's own
    // spelling.
    for (fs::directory_iterator it(dir / "computers", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) {
            const std::string name = it->path().filename().string();
            folders_.emplace(toLower(name), name);
        }
    }
    for (const auto& [name, addresses] : config.dnsForward) {
        // Each address maps to the name's first label: "pc01.corp" with one address maps that
        // address to "pc01". emplace keeps the first name an address was listed under.
        const std::string shortName = name.substr(0, name.find('.'));
        for (const auto& a : addresses) addressIndex_.emplace(a, shortName);
    }
}

std::vector<std::string> LabState::computerFolders() const {
    std::vector<std::string> out;
    for (const auto& [lower, name] : folders_) out.push_back(name);
    return out;
}

std::string LabState::hostForAddress(const std::string& address) const {
    const auto it = addressIndex_.find(address);
    return it == addressIndex_.end() ? std::string() : it->second;
}

std::optional<std::string> LabState::folderFor(const std::string& machineName) {
    std::string n = machineName;
    while (!n.empty() && (n.front() == '\\' || n.front() == '/')) n.erase(0, 1);
    if (n.empty()) n = config.operatorComputer;
    if (auto it = addressIndex_.find(n); it != addressIndex_.end()) n = it->second;
    if (auto it = folders_.find(toLower(n)); it != folders_.end()) return it->second;
    const auto dot = n.find('.');
    if (dot != std::string::npos && dot > 0) {
        if (auto it = folders_.find(toLower(n.substr(0, dot))); it != folders_.end()) return it->second;
    }
    return std::nullopt;
}

std::shared_ptr<LabComputer> LabState::load(const std::string& folderName) {
    const std::string key = toLower(folderName);
    std::shared_ptr<std::once_flag> flag;
    {
        std::lock_guard lock(computersMutex_);
        if (auto it = computers_.find(key); it != computers_.end()) return it->second;
        auto& f = loading_[key];
        if (!f) f = std::make_shared<std::once_flag>();
        flag = f;
    }
    std::call_once(*flag, [&] {
        auto c = loadComputer(*this, dir / "computers" / folderName, folderName);
        std::lock_guard lock(computersMutex_);
        computers_[key] = std::move(c);
    });
    std::lock_guard lock(computersMutex_);
    return computers_[key];
}

std::shared_ptr<LabComputer> LabState::computer(const std::string& machineName) {
    const auto folder = folderFor(machineName);
    auto c = folder ? load(*folder) : nullptr;
    // A computer whose files are broken answers like one that is not there, but says why,
    // so a run never reports a bare "network path not found" for a typing error in the lab.
    if (c && !c->problems.empty()) {
        SetLastOsErrorDetail(unusableComputerText(*c));
        return nullptr;
    }
    // The detail is cleared both on success and when no folder matches, so an earlier computer's
    // text never sticks to this call.
    SetLastOsErrorDetail({});
    return c;
}

std::shared_ptr<LabComputer> LabState::loadForCheck(const std::string& folderName) {
    // Unlike computer(), this returns a computer with problems too.
    return load(folderName);
}

std::size_t LabState::loadedCount() {
    std::lock_guard lock(computersMutex_);
    return computers_.size();
}

bool LabState::simulatedWait(std::chrono::milliseconds duration) {
    if (currentThreadAbandoned()) return false;
    // Example: 200 ms with a latencyFactor of 0.5 sleeps 100 ms. The cast truncates, so 1 ms at
    // 0.5 gives 0 and returns at once without sleeping. An abandoned thread gets false before any
    // sleep.
    const auto scaled =
        std::chrono::milliseconds(static_cast<std::int64_t>(duration.count() * options.latencyFactor));
    if (scaled.count() <= 0) return true;
    if (options.sleeper) return options.sleeper(scaled);
    return interruptibleSleep(scaled);
}

Status LabState::enter(LabComputer* c, const char* call) {
    if (currentThreadAbandoned()) return kErrorOperationAborted;
    // A call that reaches no computer has no latency and no faults.
    if (!c) return 0;
    if (c->config.latencyMs && !simulatedWait(std::chrono::milliseconds(c->config.latencyMs)))
        return kErrorOperationAborted;
    std::lock_guard lock(c->mutex);
    // Counters are kept per lower-case call name for the computer's whole life, so entries for the
    // same call share one counter. Example: entries of 2 and 3 times: calls 1–2 answer the first
    // entry's status, call 3 the second's, and call 4 goes on.
    for (const auto& f : c->config.faults.failFirst) {
        if (!equalsNoCase(f.call, call)) continue;
        int& count = c->failCounts[toLower(f.call)];
        if (count < f.times) {
            ++count;
            return f.status;
        }
    }
    return 0;
}

// ---- identity and rights --------------------------------------------------------------

Identity LabState::identityFor(LabComputer& c) {
    {
        std::lock_guard lock(sessionsMutex);
        // An open session on the computer, keyed by its lower-case name, supplies the identity;
        // otherwise the operator's own domain and user are used.
        if (auto it = sessions.find(toLower(c.name())); it != sessions.end()) return it->second.identity;
    }
    return Identity{config.operatorDomain, config.operatorUser, false};
}

const DomainDef* LabState::domain(const std::string& name) const {
    for (const auto& d : config.domains) {
        // Matches the NetBIOS name or the DNS name; an empty dnsName never matches.
        if (equalsNoCase(d.name, name) || (!d.dnsName.empty() && equalsNoCase(d.dnsName, name))) return &d;
    }
    return nullptr;
}

const AccountDef* LabState::domainAccount(const std::string& domainName, const std::string& account) const {
    const DomainDef* d = domain(domainName);
    if (!d) return nullptr;
    for (const auto& a : d->accounts) {
        if (equalsNoCase(a.name, account)) return &a;
    }
    return nullptr;
}

bool LabState::inDomainGroup(const std::string& domainName, const std::string& user,
                             const std::string& group) const {
    const AccountDef* a = domainAccount(domainName, user);
    // Only user accounts qualify. Every user is in Domain Users; other groups come from the
    // account's own list, without following nested groups.
    if (!a || a->use != SidNameUse::User) return false;
    if (equalsNoCase(group, "Domain Users")) return true;
    return std::any_of(a->groups.begin(), a->groups.end(),
                       [&](const std::string& g) { return equalsNoCase(g, group); });
}

namespace {

bool memberOf(LabState& lab, const LabComputer& c, const std::string& entry, const Identity& id, int depth) {
    if (depth > 4) return false;
    if (entry == "*" || equalsNoCase(entry, "Everyone")) return true;
    auto [dom, name] = splitAccount(entry);
    const bool localName = dom.empty() || equalsNoCase(dom, c.name()) || equalsNoCase(dom, "BUILTIN");
    if (localName) {
        for (const auto& [group, members] : c.config.localGroups) {
            if (!equalsNoCase(group, name)) continue;
            // The first group with a matching name decides; another group with the same name is
            // never looked at.
            return std::any_of(members.begin(), members.end(),
                               [&](const std::string& m) { return memberOf(lab, c, m, id, depth + 1); });
        }
        return equalsNoCase(id.domain, c.name()) && equalsNoCase(id.user, name);
    }
    if (equalsNoCase(id.domain, dom) && equalsNoCase(id.user, name)) return true;
    const AccountDef* group = lab.domainAccount(dom, name);
    return group && group->use == SidNameUse::Group && equalsNoCase(id.domain, dom) &&
           lab.inDomainGroup(dom, id.user, name);
}

}  // namespace

bool LabState::allowed(LabComputer& c, const std::optional<std::vector<std::string>>& list,
                       const Identity& id) {
    // An identity marked viaCredential passes every check; with no list given, only Administrators
    // are allowed.
    if (id.viaCredential) return true;
    static const std::vector<std::string> kAdministrators{"Administrators"};
    const auto& entries = list ? *list : kAdministrators;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return memberOf(*this, c, e, id, 0); });
}

// ---- paths --------------------------------------------------------------------------------

std::vector<std::string> splitWindowsPath(const std::string& path) {
    // Both slash kinds separate parts and empty parts are dropped: "\\a//b\" gives {"a", "b"}.
    std::vector<std::string> parts;
    std::string current;
    for (char ch : path) {
        if (ch == '\\' || ch == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

Status resolveBelow(const fs::path& base, const std::vector<std::string>& parts, fs::path& result) {
    fs::path current = base;
    bool exists = true;
    for (const auto& part : parts) {
        // ".." is refused rather than resolved, and "." is skipped.
        if (part == "..") return kErrorBadPathname;
        if (part == ".") continue;
        if (std::any_of(part.begin(), part.end(), [](char ch) {
                return static_cast<unsigned char>(ch) < 32 ||
                       std::string_view("<>:\"|?*").find(ch) != std::string_view::npos;
            }))
            return kErrorInvalidName;
        std::error_code ec;
        fs::path next = current / part;
        // A part is first tried as spelled and then matched without regard to case among the
        // folder's entries. Once a part is missing, the later parts are appended as given and
        // status stays 0, so a call that creates something gets the path it would have.
        if (exists && !fs::exists(fs::symlink_status(next, ec))) {
            bool found = false;
            for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
                if (equalsNoCase(it->path().filename().string(), part)) {
                    next = it->path();
                    found = true;
                    break;
                }
            }
            exists = found;
        }
        // Any existing part that is a symbolic link is refused with access denied.
        if (exists && fs::is_symlink(fs::symlink_status(next, ec))) return kErrorAccessDenied;
        current = next;
    }
    result = current;
    return 0;
}

ResolvedPath LabState::resolveDrivePath(const std::shared_ptr<LabComputer>& c, const std::string& path) {
    ResolvedPath r;
    r.computer = c;
    // Accepts "C:", "C:\…" and "C:/…"; a drive-relative form such as "C:foo" is a bad pathname.
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])) ||
        (path.size() > 2 && path[2] != '\\' && path[2] != '/')) {
        r.status = kErrorBadPathname;
        return r;
    }
    const auto root = c->driveRoot(path[0]);
    if (!root) {
        r.status = kErrorPathNotFound;
        return r;
    }
    const auto parts = splitWindowsPath(path.substr(2));
    r.isRoot = parts.empty();
    r.status = resolveBelow(*root, parts, r.real);
    return r;
}

ResolvedPath LabState::resolveWindowsPath(const std::string& path, bool forShareAccess) {
    ResolvedPath r;
    // A UNC path is resolved on the named computer; a missing or offline computer is a bad network
    // path, and no share name is a bad network name.
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        const auto parts = splitWindowsPath(path);
        auto c = parts.empty() ? nullptr : computer(parts[0]);
        if (!c || c->config.faults.offline) {
            r.status = kErrorBadNetpath;
            return r;
        }
        r.computer = c;
        if (parts.size() < 2) {
            r.status = kErrorBadNetName;
            return r;
        }
        const std::string share = toUpper(parts[1]);
        std::string target;
        // ADMIN$ and letter shares such as C$ exist only when faults.adminShares is on; ADMIN$
        // maps to windowsDir and C$ to "C:\".
        const bool adminShare = share == "ADMIN$" || (share.size() == 2 && share[1] == '$' &&
                                                      std::isalpha(static_cast<unsigned char>(share[0])));
        if (adminShare) {
            if (!c->config.faults.adminShares) {
                r.status = kErrorBadNetName;
                return r;
            }
            target = share == "ADMIN$" ? c->config.windowsDir : std::string(1, share[0]) + ":\\";
        } else if (auto it = c->config.shares.find(share); it != c->config.shares.end()) {
            target = it->second;
        } else {
            r.status = kErrorBadNetName;
            return r;
        }
        // Share rights are checked only when forShareAccess is set.
        if (forShareAccess && !allowed(*c, c->config.accessShares, identityFor(*c))) {
            r.status = kErrorAccessDenied;
            return r;
        }
        std::string rest;
        for (std::size_t i = 2; i < parts.size(); ++i) rest += "\\" + parts[i];
        ResolvedPath base = resolveDrivePath(c, target);
        if (base.status) {
            // A share whose target folder does not resolve looks to the caller like a share that
            // does not exist.
            r.status = kErrorBadNetName;  // the share's folder is missing
            return r;
        }
        const auto restParts = splitWindowsPath(rest);
        r.isRoot = restParts.empty();
        r.status = resolveBelow(base.real, restParts, r.real);
        return r;
    }
    // A drive path is resolved on the operator's computer, and without one it is a path not found.
    if (path.size() >= 2 && path[1] == ':') {
        auto op = operatorComputer();
        if (!op) {
            r.status = kErrorPathNotFound;
            return r;
        }
        return resolveDrivePath(op, path);
    }
    // A POSIX absolute path is only made lexically normal and returned with no computer and status
    // 0; isRoot holds for "/" itself.
    if (!path.empty() && path[0] == '/') {
        r.real = fs::path(path).lexically_normal();
        r.isRoot = r.real == r.real.root_path();
        return r;
    }
    r.status = kErrorPathNotFound;
    return r;
}

}  // namespace qs::platform::lab
