/*
 * Decides whether a queued computer is offered the alternate credential of the domain it was
 * queued under, and gathers the facts for that decision. ScopeAlternateCredentialFor fills the
 * facts from the queue and, when given, from the browse-list walk that AnnouncedDomains shares
 * between workers. It then asks ScopeAlternateCredential. Only when that first answer withholds
 * the credential does it look up a confirmed DNS name and ask again. All name comparisons ignore
 * letter case.
 */
#include "engine/CredentialScope.h"

#include <algorithm>
#include <vector>

#include "platform/Platform.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/MachineName.h"
#include "zyn/ZynEnumNet.h"

namespace qs::engine {

namespace {

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

bool announcedIn(const std::set<std::string>& announced, const std::string& domain) {
    return std::any_of(announced.begin(), announced.end(),
                       [&](const std::string& d) { return platform::equalsNoCase(d, domain); });
}

// One trailing dot is dropped, then the name is split at every dot and empty labels are kept so
// the caller can reject them: "a..b" gives "a", "", "b", and "." gives one empty label.
std::vector<std::string> labels(std::string name) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace

bool DnsNameUnderDomain(const std::string& dnsName, const std::string& domain) {
    if (dnsName.empty() || domain.empty()) return false;
    const auto name = labels(dnsName);
    const auto suffix = labels(domain);
    if (std::any_of(name.begin(), name.end(), [](const std::string& l) { return l.empty(); }) ||
        std::any_of(suffix.begin(), suffix.end(), [](const std::string& l) { return l.empty(); }))
        return false;
    // With one label the domain is a NetBIOS name, and only the host's parent label is compared:
    // "CORP" matches "pc1.corp.example.com", but not "pc1" or "corp.example.com".
    if (suffix.size() > 1) {
        // A DNS name for the domain: the computer's name must end with all of it, below it.
        if (name.size() <= suffix.size()) return false;
        return std::equal(
            suffix.rbegin(), suffix.rend(), name.rbegin(),
            [](const std::string& a, const std::string& b) { return platform::equalsNoCase(a, b); });
    }
    // A NetBIOS domain name: the label right below the host's own.
    return name.size() >= 2 && platform::equalsNoCase(name[1], suffix[0]);
}

CredentialScopeDecision ScopeAlternateCredential(const std::string& credentialDomain,
                                                 const CredentialScopeFacts& facts) {
    const std::string credential = "the " + credentialDomain + " credential is not offered to it";
    if (!platform::equalsNoCase(facts.queuedDomain, credentialDomain))
        return {false, facts.machine + " is queued under " + facts.queuedDomain + ": " + credential};
    // A confirmed DNS name under the domain is accepted before the browse-list checks, so an
    // announcement cannot outweigh it.
    if (DnsNameUnderDomain(facts.dnsName, credentialDomain)) return {true, {}};
    // An empty announced set, meaning the computer is not listed or there is no browse list, skips
    // this check instead of refusing.
    if (!facts.announcedDomains.empty() && !announcedIn(facts.announcedDomains, facts.queuedDomain))
        return {false, facts.machine + " is listed under " + joined(facts.announcedDomains) +
                           " in the browse list, not " + facts.queuedDomain + ": " + credential};
    if (facts.queuedDomainSource == DomainSource::BrowseList)
        return {false, facts.machine + " is under " + facts.queuedDomain +
                           " by the browse list alone (queue it under that domain, or give it a DNS name "
                           "in the domain): " +
                           credential};
    return {true, {}};
}

// Any failing step gives an empty string, which callers read as "no DNS name". A failing step is a
// non-zero status, no address, a name without a dot, or a name that does not resolve back to the
// first address.
std::string ConfirmedDnsName(const std::string& machine) {
    auto& resolver = platform::current().resolver;
    const std::string bare = zyn::ExcludeUncPrefix(machine);
    std::vector<std::string> addresses;
    if (resolver.getHostByName(bare, addresses) != 0 || addresses.empty()) return {};
    std::string name;
    if (resolver.getHostByAddr(addresses.front(), name) != 0 || name.find('.') == std::string::npos)
        return {};
    std::vector<std::string> back;
    if (resolver.getHostByName(name, back) != 0) return {};
    return std::find(back.begin(), back.end(), addresses.front()) != back.end() ? name : std::string();
}

// walked_ is set before the walk, so a walk that finds nothing is not repeated. The lock is held
// throughout, so other workers wait for the first walk instead of starting their own.
std::set<std::string> AnnouncedDomains::of(const std::string& machine) {
    std::lock_guard lock(mutex_);
    if (!walked_) {
        walked_ = true;
        zyn::ZynEnumNet browse;
        browse.Enumerate(zyn::ZynEnumNet::kMachineLevel);
        zyn::EnumNetCursor cursor;
        // Keys are upper-cased here and at the lookup, so matching ignores case; a machine listed
        // in several domains gets one entry per domain.
        for (bool more = browse.FindFirst(cursor); more; more = browse.FindNext(cursor))
            domainsByMachine_.emplace(platform::toUpper(cursor.Machine), cursor.Domain);
        browse.FindClose(cursor);
    }
    std::set<std::string> domains;
    const auto [first, last] =
        domainsByMachine_.equal_range(platform::toUpper(zyn::ExcludeUncPrefix(machine)));
    for (auto it = first; it != last; ++it) domains.insert(it->second);
    return domains;
}

CredentialScopeDecision ScopeAlternateCredentialFor(const std::string& machine,
                                                    const std::string& queuedDomain, DomainSource source,
                                                    AnnouncedDomains* announced) {
    CredentialScopeFacts facts;
    facts.machine = machine;
    facts.queuedDomain = queuedDomain;
    facts.queuedDomainSource = source;
    if (announced) facts.announcedDomains = announced->of(machine);
    // The queued domain is also the credential's domain, so step 1 of the rule compares it with
    // itself and the later steps decide.
    CredentialScopeDecision decision = ScopeAlternateCredential(queuedDomain, facts);
    if (decision.offer) return decision;
    facts.dnsName = ConfirmedDnsName(machine);
    // The second pass differs only by the DNS name, so when none was confirmed the first decision
    // and its reason stand.
    return facts.dnsName.empty() ? decision : ScopeAlternateCredential(queuedDomain, facts);
}

}  // namespace qs::engine
