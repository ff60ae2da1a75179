// Network management, LSA and account lookups of the lab.

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace {

// Generic failure status, used for every Win32 code that toNtStatus maps to nothing closer.
constexpr NtStatus kStatusUnsuccessful = 0xC0000001;

// Turns the Win32-style statuses from scripts and the lab's entry check into NT statuses for the
// LSA calls. An unavailable RPC server and a bad network path both become the RPC-unavailable NT
// status.
NtStatus toNtStatus(Status s) {
    switch (s) {
        case 0:
            return kStatusSuccess;
        case kErrorAccessDenied:
            return kStatusAccessDenied;
        case kErrorOperationAborted:
            return kStatusOperationAborted;
        case kRpcServerUnavailable:
        case kErrorBadNetpath:
            return kRpcNtServerUnavailable;
        default:
            return kStatusUnsuccessful;
    }
}

// Cuts an answer the way NetApi buffers do: as many names as fit into preferredMaxLength
// (each costs a pointer and its UTF-16 text) and, when the computer says so, no more than
// its batch size. No resume handle: every call starts again from the first name.

const DomainDef* controlledDomain(LabState& lab, const LabComputer& c) {
    // Returns the domain only when this computer is one of its listed controllers, compared
    // without case. A member computer, or one whose domain the lab does not know, gets null.
    const DomainDef* d = lab.domain(c.config.domain);
    if (!d) return nullptr;
    const bool isDc = std::any_of(d->controllers.begin(), d->controllers.end(),
                                  [&](const std::string& n) { return equalsNoCase(n, c.name()); });
    return isDc ? d : nullptr;
}

bool isLocalAccount(const LabComputer& c, const std::string& name) {
    return std::any_of(c.config.localAccounts.begin(), c.config.localAccounts.end(),
                       [&](const AccountDef& a) { return equalsNoCase(a.name, name); });
}

// Stable address for computers with no configured transports: an FNV-1a hash of the upper-cased
// name, whose low 24 bits follow a fixed six-digit prefix to make twelve hex digits. Any casing of
// a name gives the same address.
std::string defaultMac(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (char ch : toUpper(name)) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    char buf[16];
    std::snprintf(buf, sizeof buf, "00155D%06X", h & 0xFFFFFF);
    return buf;
}

}  // namespace

// Every remote call here keeps one order: find the computer, let a script answer, report an
// unknown computer as a bad path, pass the lab's entry check, then refuse an offline computer.
Status LabNetApi::netRemoteTOD(const std::string& server, TimeOfDayInfo& info) {
    auto c = lab_.computer(server);
    if (auto s = scripted(lab_, "NetRemoteTOD", server, c.get())) return *s;
    if (!c) return kErrorBadNetpath;
    if (Status s = lab_.enter(c.get(), "NetRemoteTOD")) return s;
    if (c->config.faults.offline) return kErrorBadNetpath;
    using namespace std::chrono;
    // The computer's configured clock skew shifts the reported time, so two lab computers can
    // disagree about the time.
    const auto now = (lab_.options.clock ? lab_.options.clock() : system_clock::now()) +
                     seconds(c->config.clockSkewSeconds);
    const auto days = floor<std::chrono::days>(now);
    const year_month_day ymd{days};
    // Splits the time of day since UTC midnight; days is the date part floored to whole days.
    const hh_mm_ss hms{floor<milliseconds>(now - days)};
    info = {};
    info.elapsedt = static_cast<std::uint32_t>(duration_cast<seconds>(now.time_since_epoch()).count());
    info.msecs = static_cast<std::uint32_t>(duration_cast<milliseconds>(now.time_since_epoch()).count());
    info.hours = static_cast<std::uint32_t>(hms.hours().count());
    info.mins = static_cast<std::uint32_t>(hms.minutes().count());
    info.secs = static_cast<std::uint32_t>(hms.seconds().count());
    // Hundredths come from the milliseconds divided by ten, so 987 ms gives 98.
    info.hunds = static_cast<std::uint32_t>(hms.subseconds().count() / 10);
    // timezone counts minutes west of UTC, so the configured offset is negated: +60 gives -60.
    // With no offset configured it is -1.
    info.timezone = c->config.utcOffsetMinutes ? -*c->config.utcOffsetMinutes : -1;
    info.day = static_cast<unsigned>(ymd.day());
    info.month = static_cast<unsigned>(ymd.month());
    info.year = static_cast<std::uint32_t>(static_cast<int>(ymd.year()));
    // c_encoding numbers Sunday as 0 and Saturday as 6.
    info.weekday = weekday{days}.c_encoding();
    return 0;
}

Status LabNetApi::netUserGetGroups(const std::string& server, const std::string& user,
                                   std::uint32_t preferredMaxLength, NameBatch& result) {
    result = {};
    auto c = lab_.computer(server);
    if (auto s = scripted(lab_, "NetUserGetGroups", server, c.get(), user)) return *s;
    if (!c) return kErrorBadNetpath;
    if (Status s = lab_.enter(c.get(), "NetUserGetGroups")) return s;
    if (c->config.faults.offline) return kErrorBadNetpath;
    auto [dom, name] = splitAccount(user);
    // Domain groups are answered only by a controller of the account's domain, and only for a bare
    // name or one qualified with that domain. The account must be of type User. "Domain Users" is
    // added unless the account already lists it.
    if (const DomainDef* d = controlledDomain(lab_, *c); d && (dom.empty() || equalsNoCase(dom, d->name))) {
        const AccountDef* a = lab_.domainAccount(d->name, name);
        if (!a || a->use != SidNameUse::User) return kNerrUserNotFound;
        std::vector<std::string> groups = a->groups;
        if (std::none_of(groups.begin(), groups.end(),
                         [](const std::string& g) { return equalsNoCase(g, "Domain Users"); }))
            groups.push_back("Domain Users");
        return FillNameBatch(groups, preferredMaxLength, c->config.groupBatch, result);
    }
    // A local account of the computer itself belongs to the single global group "None"; any other
    // name is not found.
    if ((dom.empty() || equalsNoCase(dom, c->name())) && isLocalAccount(*c, name))
        return FillNameBatch({"None"}, preferredMaxLength, c->config.groupBatch, result);
    return kNerrUserNotFound;
}

Status LabNetApi::netUserGetLocalGroups(const std::string& server, const std::string& user,
                                        std::uint32_t flags, std::uint32_t preferredMaxLength,
                                        NameBatch& result) {
    result = {};
    auto c = lab_.computer(server);
    if (auto s = scripted(lab_, "NetUserGetLocalGroups", server, c.get(), user)) return *s;
    if (!c) return kErrorBadNetpath;
    if (Status s = lab_.enter(c.get(), "NetUserGetLocalGroups")) return s;
    if (c->config.faults.offline) return kErrorBadNetpath;
    auto [dom, name] = splitAccount(user);
    // A bare name counts as local when the computer has such a local account, and otherwise as an
    // account of its domain. On a CORP member with no local jdoe, "jdoe" becomes CORP\jdoe.
    if (dom.empty()) dom = isLocalAccount(*c, name) ? c->name() : c->config.domain;
    const bool local = equalsNoCase(dom, c->name());
    // The account must exist where its domain places it, or the call fails with user-not-found
    // before any group is examined.
    if (local ? !isLocalAccount(*c, name) : !lab_.domainAccount(dom, name)) return kNerrUserNotFound;
    std::vector<std::string> groups;
    for (const auto& [group, members] : c->config.localGroups) {
        // Named copies: clang 14 cannot capture structured bindings in a lambda.
        const bool member =
            std::any_of(members.begin(), members.end(), [&, &dom = dom, &name = name](const std::string& m) {
                // A member entry without a domain names an account of this computer.
                auto [md, mn] = splitAccount(m);
                if (md.empty()) md = c->name();
                if (equalsNoCase(md, dom) && equalsNoCase(mn, name)) return true;
                // With the indirect flag, a domain account also counts when a member entry is a
                // group of the same domain that holds it. Local accounts never gain indirect
                // membership.
                return (flags & kLgIncludeIndirect) && !local && equalsNoCase(md, dom) &&
                       lab_.inDomainGroup(dom, name, mn);
            });
        if (member) groups.push_back(group);
    }
    return FillNameBatch(groups, preferredMaxLength, c->config.groupBatch, result);
}

Status LabNetApi::netGetDCName(const std::string& server, const std::string& domainName,
                               std::string& dcName) {
    dcName.clear();
    auto c = lab_.computer(server);
    if (auto s = scripted(lab_, "NetGetDCName", server, c.get(), domainName)) return *s;
    if (!c) return kErrorBadNetpath;
    if (Status s = lab_.enter(c.get(), "NetGetDCName")) return s;
    // An empty domain name means the computer's own domain. A workgroup computer then has nothing
    // to look up and gets DC-not-found.
    const std::string wanted = domainName.empty() ? c->config.domain : domainName;
    const DomainDef* d = wanted.empty() ? nullptr : lab_.domain(wanted);
    if (!d) return kNerrDcNotFound;
    // Controllers are tried in their listed order. The first one the lab knows that is not offline
    // is returned as "\\NAME".
    for (const auto& name : d->controllers) {
        auto dc = lab_.computer(name);
        if (dc && !dc->config.faults.offline) {
            dcName = "\\\\" + toUpper(name);
            return 0;
        }
    }
    return kNerrDcNotFound;
}

Status LabNetApi::netWkstaTransportEnum(const std::string& server,
                                        std::vector<WkstaTransportInfo>& transports) {
    transports.clear();
    auto c = lab_.computer(server);
    if (auto s = scripted(lab_, "NetWkstaTransportEnum", server, c.get())) return *s;
    if (!c) return kErrorBadNetpath;
    if (Status s = lab_.enter(c.get(), "NetWkstaTransportEnum")) return s;
    if (c->config.faults.offline) return kErrorBadNetpath;
    // Configured transports replace the default pair completely, in their configured order.
    if (c->config.transports) {
        for (const auto& t : *c->config.transports)
            transports.push_back({t.qualityOfService, t.numberOfVcs, t.name, t.address, t.wanIsh});
    } else {
        // The default pair is a NetBIOS-over-SMB transport with an all-zero address and a TCP/IP
        // transport carrying the name-derived address.
        transports.push_back({0, 0, "\\Device\\NetbiosSmb", "000000000000", false});
        transports.push_back({0xFFFF, 2, "\\Device\\NetBT_Tcpip_{4F5A3D21-8E1C-4B7A-9C55-2E3F1A6B7C80}",
                              defaultMac(c->name()), false});
    }
    return 0;
}

// desiredAccess is ignored. Each successful open gets a new handle from the lab, mapped to the
// computer; the LSA calls below look it up and lsaClose removes it.
NtStatus LabNetApi::lsaOpenPolicy(const std::string& systemName, std::uint32_t desiredAccess,
                                  LsaHandle& policy) {
    (void)desiredAccess;
    policy = 0;
    auto c = lab_.computer(systemName);
    if (auto s = scripted(lab_, "LsaOpenPolicy", systemName, c.get())) return toNtStatus(*s);
    if (!c) return kRpcNtServerUnavailable;
    if (Status s = lab_.enter(c.get(), "LsaOpenPolicy")) return toNtStatus(s);
    if (c->config.faults.offline) return kRpcNtServerUnavailable;
    policy = lab_.newHandle();
    std::lock_guard lock(mutex_);
    policies_[policy] = c;
    return kStatusSuccess;
}

NtStatus LabNetApi::lsaQueryPrimaryDomain(LsaHandle policy, PrimaryDomainInfo& info) {
    std::shared_ptr<LabComputer> c;
    {
        std::lock_guard lock(mutex_);
        const auto it = policies_.find(policy);
        if (it == policies_.end()) return kStatusInvalidParameter;
        c = it->second;
    }
    info = {};
    if (auto s = scripted(lab_, "LsaQueryInformationPolicy", "", c.get())) return toNtStatus(*s);
    // A domain member reports the domain with the lab's spelling and SID; for a domain the lab
    // does not define, only its configured name. A workgroup computer reports its workgroup with
    // no SID.
    if (!c->config.domain.empty()) {
        const DomainDef* d = lab_.domain(c->config.domain);
        info.name = d ? d->name : c->config.domain;
        if (d) info.sid = d->sid;
    } else {
        info.name = c->config.workgroup;
    }
    return kStatusSuccess;
}

NtStatus LabNetApi::lsaClose(LsaHandle policy) {
    std::lock_guard lock(mutex_);
    // Closing an unknown or already-closed handle fails with invalid parameter.
    return policies_.erase(policy) ? kStatusSuccess : kStatusInvalidParameter;
}

// Number of policy handles opened and not yet closed.
std::size_t LabNetApi::openHandleCount() {
    std::lock_guard lock(mutex_);
    return policies_.size();
}

// Maps the NT statuses these calls produce back to Win32 codes.
Status LabNetApi::lsaNtStatusToWinError(NtStatus status) {
    switch (status) {
        case kStatusSuccess:
            return 0;
        case kStatusAccessDenied:
            return kErrorAccessDenied;
        case kRpcNtServerUnavailable:
            return kRpcServerUnavailable;
        case kStatusInvalidParameter:
            return kErrorInvalidParameter;
        case kStatusOperationAborted:
            return kErrorOperationAborted;
        default:
            return 317;  // ERROR_MR_MID_NOT_FOUND, as Windows answers for unmapped statuses
    }
}

// ---- account lookups ------------------------------------------------------------------

namespace {

struct Entry {
    Sid sid;
    std::string name;
    std::string domain;
    SidNameUse use;
};

// Writes the 48-bit identifier authority big-endian into six bytes, so authority 5 becomes 0, 0,
// 0, 0, 0, 5.
Sid makeSid(std::uint64_t authority, std::vector<std::uint32_t> subs) {
    Sid s;
    for (int i = 0; i < 6; ++i) s.authority[i] = static_cast<std::uint8_t>(authority >> (8 * (5 - i)));
    s.subAuthorities = std::move(subs);
    return s;
}

// The computer's own and the well-known accounts, in the order a bare name is searched; the
// accounts of its domains follow them (domainsSeenBy).
std::vector<Entry> accountsSeenBy(const LabComputer& c) {
    std::vector<Entry> out;
    // A computer without a configured SID uses authority 5 with sub-authorities 21, 0, 0, 0 as its
    // machine domain.
    const Sid machine = c.config.sid.value_or(makeSid(5, {21, 0, 0, 0}));
    // The order of the entries is the search order: machine domain, local users, custom local
    // groups, builtin aliases, the BUILTIN domain, Everyone, then NT AUTHORITY. A lookup takes the
    // first match.
    out.push_back({machine, c.name(), c.name(), SidNameUse::Domain});
    for (const auto& a : c.config.localAccounts) {
        Sid s = machine;
        s.subAuthorities.push_back(a.rid);
        out.push_back({s, a.name, c.name(), SidNameUse::User});
    }
    static const std::vector<std::pair<std::string, std::uint32_t>> kBuiltin{{"Administrators", 544},
                                                                             {"Users", 545},
                                                                             {"Guests", 546},
                                                                             {"Power Users", 547},
                                                                             {"Account Operators", 548},
                                                                             {"Server Operators", 549},
                                                                             {"Print Operators", 550},
                                                                             {"Backup Operators", 551},
                                                                             {"Replicator", 552},
                                                                             {"Remote Desktop Users", 555}};
    // Local groups not in the builtin list become machine aliases numbered from 1000 in the
    // iteration order of localGroups. A group's RID therefore depends on the groups that come
    // before it.
    std::uint32_t aliasRid = 1000;
    for (const auto& [group, members] : c.config.localGroups) {
        const bool builtin = std::any_of(kBuiltin.begin(), kBuiltin.end(), [&group = group](const auto& b) {
            return equalsNoCase(b.first, group);
        });
        if (builtin) continue;
        Sid s = machine;
        s.subAuthorities.push_back(aliasRid++);
        out.push_back({s, group, c.name(), SidNameUse::Alias});
    }
    for (const auto& [name, rid] : kBuiltin)
        out.push_back({makeSid(5, {32, rid}), name, "BUILTIN", SidNameUse::Alias});
    out.push_back({makeSid(5, {32}), "BUILTIN", "BUILTIN", SidNameUse::Domain});
    out.push_back({makeSid(1, {0}), "Everyone", "", SidNameUse::WellKnownGroup});
    for (const auto& [name, rid] :
         std::vector<std::pair<std::string, std::uint32_t>>{{"SYSTEM", 18},
                                                            {"LOCAL SERVICE", 19},
                                                            {"NETWORK SERVICE", 20},
                                                            {"INTERACTIVE", 4},
                                                            {"Authenticated Users", 11}})
        out.push_back({makeSid(5, {rid}), name, "NT AUTHORITY", SidNameUse::WellKnownGroup});
    return out;
}

// The domains whose accounts the computer can name after its own ones, its own domain first;
// none for a computer outside any domain. Their accounts are searched in place: a lab domain
// may hold thousands, and copying them for every lookup made large runs slow.
std::vector<const DomainDef*> domainsSeenBy(LabState& lab, const LabComputer& c) {
    std::vector<const DomainDef*> domains;
    if (c.config.domain.empty()) return domains;
    if (const DomainDef* own = lab.domain(c.config.domain)) domains.push_back(own);
    // Every domain the lab defines follows the own domain. The pointer comparison keeps the own
    // domain from appearing twice.
    for (const auto& d : lab.config.domains) {
        if (std::find(domains.begin(), domains.end(), &d) == domains.end()) domains.push_back(&d);
    }
    return domains;
}

Entry domainAccountEntry(const DomainDef& d, const AccountDef& a) {
    Sid s = d.sid;
    s.subAuthorities.push_back(a.rid);
    return {s, a.name, d.name, a.use};
}

// The relative identifier of `sid` when it names an account of `domain`.
std::optional<std::uint32_t> ridInDomain(const Sid& sid, const Sid& domain) {
    // A SID belongs to the domain when revision and authority match and it has exactly one more
    // sub-authority than the domain, with the domain's sub-authorities as its prefix. For a domain
    // 21-1-2-3, the SID 21-1-2-3-1105 gives 1105.
    if (sid.revision != domain.revision || sid.authority != domain.authority ||
        sid.subAuthorities.size() != domain.subAuthorities.size() + 1 ||
        !std::equal(domain.subAuthorities.begin(), domain.subAuthorities.end(), sid.subAuthorities.begin()))
        return std::nullopt;
    return sid.subAuthorities.back();
}

}  // namespace

Status LabSecurity::lookupAccountName(const std::string& systemName, const std::string& accountName,
                                      AccountLookup& result) {
    return recorded([&]() -> Status {
        // "." is passed on as an empty name, the same as no system name.
        auto c = lab_.computer(systemName == "." ? "" : systemName);
        if (auto s = scripted(lab_, "LookupAccountName", systemName, c.get(), accountName)) return *s;
        if (!c) return kRpcServerUnavailable;
        if (Status s = lab_.enter(c.get(), "LookupAccountName")) return s;
        if (c->config.faults.offline) return kRpcServerUnavailable;
        // Named variables, not a structured binding: the lambda below refers to them.
        const auto account = splitAccount(accountName);
        const std::string& dom = account.first;
        const std::string& name = account.second;
        // A qualified name also matches when its domain is a spelling the lab resolves to the
        // entry's domain. A match writes the entry into result, so the first match found is the
        // answer.
        const auto matches = [&](const Entry& e) {
            if (!equalsNoCase(e.name, name)) return false;
            if (!dom.empty() && !equalsNoCase(e.domain, dom)) {
                const DomainDef* d = lab_.domain(dom);
                if (!d || !equalsNoCase(d->name, e.domain)) return false;
            }
            result = {e.sid, e.name, e.domain, e.use};
            return true;
        };
        // The computer's own and well-known accounts are searched first, then each domain's own
        // name and its accounts. A local jdoe therefore hides CORP\jdoe when the name given is the
        // bare "jdoe".
        for (const auto& e : accountsSeenBy(*c))
            if (matches(e)) return 0;
        for (const DomainDef* d : domainsSeenBy(lab_, *c)) {
            if (matches({d->sid, d->name, d->name, SidNameUse::Domain})) return 0;
            // Names are compared before an entry is built, so a domain SID is only assembled for a
            // candidate.
            for (const auto& a : d->accounts)
                if (equalsNoCase(a.name, name) && matches(domainAccountEntry(*d, a))) return 0;
        }
        return kErrorNoneMapped;
    });
}

Status LabSecurity::lookupAccountSid(const std::string& systemName, const Sid& sid, AccountLookup& result) {
    return recorded([&]() -> Status {
        auto c = lab_.computer(systemName == "." ? "" : systemName);
        // The script is only asked while active, which avoids formatting the SID as text on every
        // lookup.
        if (lab_.script.active()) {
            if (auto s = scripted(lab_, "LookupAccountSid", systemName, c.get(), sid.toString())) return *s;
        }
        if (!c) return kRpcServerUnavailable;
        if (Status s = lab_.enter(c.get(), "LookupAccountSid")) return s;
        if (c->config.faults.offline) return kRpcServerUnavailable;
        // The search order is the same as for names. Within each domain, only a SID carrying the
        // domain prefix and one more RID is compared with the domain's accounts.
        for (const auto& e : accountsSeenBy(*c)) {
            if (e.sid == sid) {
                result = {e.sid, e.name, e.domain, e.use};
                return 0;
            }
        }
        for (const DomainDef* d : domainsSeenBy(lab_, *c)) {
            if (d->sid == sid) {
                result = {d->sid, d->name, d->name, SidNameUse::Domain};
                return 0;
            }
            const auto rid = ridInDomain(sid, d->sid);
            if (!rid) continue;
            for (const auto& a : d->accounts) {
                if (a.rid != *rid) continue;
                const Entry e = domainAccountEntry(*d, a);
                result = {e.sid, e.name, e.domain, e.use};
                return 0;
            }
        }
        return kErrorNoneMapped;
    });
}

}  // namespace qs::platform::lab
