#pragma once
// Which queued computers an alternate credential goes to. A credential is an administrator
// account of a whole domain or workgroup; offered to a computer outside it, it hands that
// computer a logon response to try on the domain's real computers or to crack. What a computer
// says about itself decides nothing: any computer can announce itself in any workgroup of the
// browse list. A credential therefore goes only to a computer the operator queued under the
// credential's domain, or whose DNS name lies under the domain's DNS suffix (the network's own
// name service, which a visiting computer cannot write to), and never to one the browse list
// shows in another domain than the one it was queued under.

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace qs::engine {

// Who put the queued computer under its domain: the operator (typed names, ranges, a domain
// given on the command line, a queue file, the machine tree) or the browse list alone (a typed
// name the command line queued under the domain the browse list shows it in).
enum class DomainSource { Operator, BrowseList };

struct CredentialScopeFacts {
    std::string machine;
    std::string queuedDomain;
    DomainSource queuedDomainSource = DomainSource::Operator;
    // The domains the browse list shows the computer in; empty when it is not listed or there
    // is no browse list.
    std::set<std::string> announcedDomains;
    // Its DNS name, confirmed forward and back; empty when unknown or not asked.
    std::string dnsName;
};

struct CredentialScopeDecision {
    bool offer = false;
    std::string reason;  // why it is withheld, for the results; empty when offered
};

// The rule, for the credential of `credentialDomain` (letter case does not count):
//   1. a computer queued under another domain gets nothing;
//   2. a DNS name under the domain's DNS suffix offers it;
//   3. a computer the browse list shows only in other domains gets nothing;
//   4. a computer whose domain came from the browse list alone gets nothing;
//   5. otherwise the operator queued it under that domain, and it is offered.
CredentialScopeDecision ScopeAlternateCredential(const std::string& credentialDomain,
                                                 const CredentialScopeFacts& facts);

// True when `dnsName` (a trailing dot ignored) lies under the DNS suffix of `domain`: the
// domain itself when it is written as a DNS name ("corp.example.com"), else a DNS domain whose
// first label is the domain's name ("CORP" for pc1.corp.example.com), as Active Directory
// names its domains unless told otherwise.
bool DnsNameUnderDomain(const std::string& dnsName, const std::string& domain);

// The DNS name of `machine` through the network's resolver, only when it names the machine
// both ways: the machine's first address resolves back to the name and the name forward to
// that address. Empty otherwise.
std::string ConfirmedDnsName(const std::string& machine);

// The browse list, walked once (by the first worker that asks) and shared by a run's workers.
class AnnouncedDomains {
public:
    // The domains the browse list shows `machine` in (compared without regard to case).
    std::set<std::string> of(const std::string& machine);

private:
    std::mutex mutex_;
    bool walked_ = false;
    std::multimap<std::string, std::string> domainsByMachine_;
};

// The facts a worker gathers for the rule and the rule's answer. The DNS name is asked only
// when the rest would withhold the credential, since a lookup can take seconds.
CredentialScopeDecision ScopeAlternateCredentialFor(const std::string& machine,
                                                    const std::string& queuedDomain, DomainSource source,
                                                    AnnouncedDomains* announced);

}  // namespace qs::engine
