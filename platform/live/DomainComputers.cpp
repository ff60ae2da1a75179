/*
 * Finds a domain's controller through DNS service records and confirms it by asking its LSA which
 * domain it belongs to. It then either lists the domain's computer accounts that resolve in the
 * DNS, or decides whether the caller's account administers a given server. locateDomainController
 * is the common first step: listDomainComputers always uses it, and callerAdministers uses it when
 * the account belongs to a domain rather than the server itself. Each call builds its own resolver
 * state, so calls share no state. The kMax bounds cap how many hosts the DNS can make a single
 * search contact.
 */
#include "platform/live/DomainComputers.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/formats/AsciiCase.h"
#include "platform/live/rpc/AccountQueries.h"
#include "platform/live/rpc/Lsarpc.h"

namespace qs::platform::live {

namespace {

constexpr Status kErrorNoSuchDomain = 1355;
// These are the well-known relative IDs of the built-in Administrator account (500) and the
// BUILTIN\Administrators alias (544).
constexpr std::uint32_t kAdministratorRid = 500;
constexpr std::uint32_t kAdministratorsAlias = 544;
// Bounds on what the DNS may make us try.
constexpr std::size_t kMaxSuffixes = 6;
// Together with kMaxSuffixes, one search asks at most 6 × 5 = 30 hosts for their LSA.
constexpr std::size_t kMaxControllersPerSuffix = 5;

// Each instance is a private resolver initialised by res_ninit. It is closed only when that
// initialisation succeeded, and `ready` is false when the resolver cannot be used.
struct ResolverState {
    struct __res_state state {};
    bool ready = false;
    ResolverState() { ready = res_ninit(&state) == 0; }
    ~ResolverState() {
        if (ready) res_nclose(&state);
    }
};

// The DNS domains a domain name may stand for: itself when it is a DNS name, else each
// suffix of the resolver's search list (a NetBIOS domain name says nothing of its DNS name).
std::vector<std::string> candidateSuffixes(const std::string& domain, ResolverState& resolver) {
    std::vector<std::string> out;
    // A dotted name is tried first. Search-list suffixes follow, each added once, until 6 names
    // are held. So with "CORP" and a search list of "ad.example", only "ad.example" is tried.
    if (domain.find('.') != std::string::npos) out.push_back(domain);
    for (int i = 0; i < MAXDNSRCH && resolver.state.dnsrch[i] && out.size() < kMaxSuffixes; ++i) {
        const std::string suffix = resolver.state.dnsrch[i];
        if (!suffix.empty() && std::find(out.begin(), out.end(), suffix) == out.end()) out.push_back(suffix);
    }
    return out;
}

// The targets of the SRV records of `name`, by priority.
std::vector<std::string> serviceTargets(ResolverState& resolver, const std::string& name) {
    std::vector<std::string> targets;
    // The answer buffer holds up to 4096 bytes; res_nquery returns the length that was actually
    // received.
    unsigned char answer[4096];
    const int length = res_nquery(&resolver.state, name.c_str(), ns_c_in, ns_t_srv, answer, sizeof answer);
    if (length <= 0) return targets;
    ns_msg message;
    if (ns_initparse(answer, length, &message) != 0) return targets;
    std::vector<std::pair<unsigned, std::string>> found;
    const int count = ns_msg_count(message, ns_s_an);
    // The cap counts records in answer order before sorting, so a sixth record is never
    // considered, whatever its priority.
    for (int i = 0; i < count && found.size() < kMaxControllersPerSuffix; ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != ns_t_srv) continue;
        // SRV data holds a 2-byte priority, weight and port, followed by the target name. That is
        // why the target is expanded from offset 6 and why fewer than 7 bytes cannot hold one.
        if (ns_rr_rdlen(record) < 7) continue;
        const unsigned char* data = ns_rr_rdata(record);
        char target[NS_MAXDNAME];
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 6, target, sizeof target) < 0)
            continue;
        found.emplace_back(ns_get16(data), target);
    }
    // The sort is by priority only, with lower values first. Because it is stable, records of
    // equal priority keep the DNS order, and weight is ignored. A "." target means no service and
    // is dropped.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [priority, target] : found)
        if (!target.empty() && target != ".") targets.push_back(std::move(target));
    return targets;
}

// The NetBIOS name of the domain `server` belongs to, as its LSA answers.
bool primaryDomainOf(const rpc::PipeOpener& opener, const std::string& server, PrimaryDomainInfo& info,
                     std::uint16_t informationClass = rpc::lsarpc::kPolicyPrimaryDomainInformation) {
    // This opens the LSA at `server` and queries the given information class on a view-local
    // policy, then closes the policy. It returns false at the first failure. Callers use the
    // primary-domain class to ask a controller for its domain, and the account-domain class to ask
    // a computer for the name of its own SAM.
    std::unique_ptr<rpc::lsarpc::LsaClient> client;
    if (rpc::lsarpc::LsaClient::open(opener, server, client) != kStatusSuccess) return false;
    rpc::ContextHandle policy;
    if (client->openPolicy(kPolicyViewLocalInformation, policy) != kStatusSuccess) return false;
    const NtStatus s = client->queryDomain(policy, informationClass, info);
    client->close(policy);
    return s == kStatusSuccess;
}

bool resolvesInDns(const std::string& name) {
    addrinfo hints{};
    // Only IPv4 addresses are asked for, so a name with only IPv6 addresses counts as unresolved.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The trailing dot keeps the resolver from trying its search list on a name meant whole.
    if (getaddrinfo((name + ".").c_str(), nullptr, &hints, &found) != 0) return false;
    freeaddrinfo(found);
    return true;
}

// A computer account name that can only name a computer: letters, digits, '-' and '_'.
bool plainComputerName(const std::string& name) {
    // 63 is the DNS label limit, so NAME.<dns domain> stays a valid name. Any other character,
    // such as '$', rejects the account.
    return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

}  // namespace

Status locateDomainController(const rpc::PipeOpener& opener, const std::string& domain, DomainController& dc,
                              std::string& why) {
    // `dc` is cleared first, so on failure it holds no partial result.
    dc = {};
    ResolverState resolver;
    if (!resolver.ready) {
        why = "the DNS resolver cannot be read";
        return kErrorNoSuchDomain;
    }
    const auto suffixes = candidateSuffixes(domain, resolver);
    for (const auto& suffix : suffixes) {
        for (const auto& host : serviceTargets(resolver, "_ldap._tcp.dc._msdcs." + suffix)) {
            PrimaryDomainInfo info;
            // A host whose LSA gives no domain SID is skipped.
            if (!primaryDomainOf(opener, host, info) || !info.sid) continue;
            // The first host accepted wins. A host is accepted when its LSA names the requested
            // domain, or when the requested domain is itself this DNS suffix. For example, for
            // "CORP", a host under "ad.example" whose LSA says "CORP" gives {host, "CORP",
            // "ad.example"}.
            if (equalsNoCase(info.name, domain) || equalsNoCase(suffix, domain)) {
                dc = {host, info.name, suffix};
                return kErrorSuccess;
            }
        }
    }
    // The message names only the first suffix tried and counts the rest; for three suffixes it
    // says "... under ad.example and 2 more".
    why = "no domain controller of " + domain +
          " found in the DNS (service records _ldap._tcp.dc._msdcs under " +
          (suffixes.empty() ? std::string("no DNS suffix") : suffixes.front()) +
          (suffixes.size() > 1 ? " and " + std::to_string(suffixes.size() - 1) + " more" : "") + ")";
    return kErrorNoSuchDomain;
}

Status listDomainComputers(const rpc::PipeOpener& opener, const std::string& domain, DomainComputerList& list,
                           std::string& why) {
    list = {};
    DomainController dc;
    if (Status s = locateDomainController(opener, domain, dc, why)) return s;
    std::vector<std::string> accounts;
    if (Status s = rpc::accounts::domainComputerAccounts(opener, dc.host, dc.netbiosDomain, accounts, why))
        return s;
    for (const auto& account : accounts) {
        // A name that passes is filed under `names` or `unresolved` depending on whether
        // NAME.<dnsDomain> has an IPv4 address.
        if (!plainComputerName(account)) continue;
        (resolvesInDns(account + "." + dc.dnsDomain) ? list.names : list.unresolved).push_back(account);
    }
    list.source = "the computer accounts of " + dc.netbiosDomain + " from its domain controller " + dc.host +
                  ", resolved in the DNS domain " + dc.dnsDomain;
    return kErrorSuccess;
}

// The steps are: who the caller is at `server`, then that account's SID, then its global groups
// from the SAM that holds it, then which BUILTIN aliases `server` grants the account and its
// groups. Any failing step returns its status with `why`, and `administrator` stays false.
Status callerAdministers(const rpc::PipeOpener& opener, const std::string& server, bool& administrator,
                         std::string& why) {
    administrator = false;
    std::string authority, user;
    if (Status s = rpc::accounts::callerAccount(opener, server, authority, user, why)) return s;
    // The caller's SID, as the computer knows the account.
    std::unique_ptr<rpc::lsarpc::LsaClient> client;
    Status opened = 0;
    if (rpc::lsarpc::LsaClient::open(opener, server, client, &opened, &why) != kStatusSuccess) return opened;
    rpc::ContextHandle policy;
    std::vector<AccountLookup> found;
    NtStatus nt = client->openPolicy(kPolicyLookupNames, policy);
    if (nt == kStatusSuccess) {
        nt = client->lookupNames(policy, {authority + "\\" + user}, found);
        client->close(policy);
    }
    // "Some not mapped" is tolerated as a status, but exactly one User result is still required.
    // Its SID needs at least two sub-authorities, because the last one is taken as the RID.
    if ((nt != kStatusSuccess && nt != rpc::lsarpc::kStatusSomeNotMapped) || found.size() != 1 ||
        found[0].use != SidNameUse::User || found[0].sid.subAuthorities.size() < 2) {
        why = server + ": the account " + authority + "\\" + user + " could not be looked up";
        return kErrorNoneMapped;
    }
    const Sid account = found[0].sid;
    const std::uint32_t rid = account.subAuthorities.back();
    // RID 500 is taken as an administrator at once, without any group lookups.
    if (rid == kAdministratorRid) {
        administrator = true;
        return kErrorSuccess;
    }
    // The account's global groups, from the SAM that holds it: the computer's own, or its domain's.
    PrimaryDomainInfo own;
    // When the server's own account domain is the account's authority, the groups come from the
    // server's SAM and an empty domain name is passed. Otherwise they come from a located
    // controller of the authority.
    const bool local = primaryDomainOf(opener, server, own, rpc::lsarpc::kPolicyAccountDomainInformation) &&
                       equalsNoCase(own.name, authority);
    std::string samServer = server;
    if (!local) {
        DomainController dc;
        if (Status s = locateDomainController(opener, authority, dc, why)) return s;
        samServer = dc.host;
    }
    std::vector<Sid> sids{account};
    std::vector<Sid> groups;
    if (Status s =
            rpc::accounts::globalGroupSids(opener, samServer, local ? "" : authority, rid, groups, why))
        return s;
    sids.insert(sids.end(), groups.begin(), groups.end());
    std::vector<std::uint32_t> aliases;
    // The aliases are always asked of `server` itself, for the account SID plus its groups.
    if (Status s = rpc::accounts::builtinAliases(opener, server, sids, aliases, why)) return s;
    administrator = std::find(aliases.begin(), aliases.end(), kAdministratorsAlias) != aliases.end();
    return kErrorSuccess;
}

}  // namespace qs::platform::live
