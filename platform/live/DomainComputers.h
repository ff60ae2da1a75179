#pragma once
// What a domain's controller knows, for the places where Windows would ask the network's
// browse service or the logged-on user's token, neither of which exists from Linux:
//   - the domain controller of a domain, found through the DNS (the _ldap._tcp.dc._msdcs
//     service records under the domain's DNS name, or under each suffix of the resolver's
//     search list for a NetBIOS domain name), and proven by its LSA naming that domain;
//   - the computers of a domain: the workstation and server trust accounts of its SAM,
//     each resolved as NAME.<the domain's DNS name>;
//   - whether the account this program is logged on as at a computer administers it: the
//     computer's BUILTIN\Administrators alias holds the account, or one of its global groups
//     (asked of the account's own SAM: the computer's, or its domain controller's).

#include <string>
#include <vector>

#include "platform/NetworkManagement.h"
#include "platform/Win32.h"
#include "platform/live/rpc/PipeOpener.h"

namespace qs::platform::live {

struct DomainController {
    std::string host;           // the DNS name the service record gives
    std::string netbiosDomain;  // as its LSA names it
    std::string dnsDomain;      // the DNS domain its record was found under
};

// 0, or 1355 (ERROR_NO_SUCH_DOMAIN) with `why` when no controller of the domain answers.
Status locateDomainController(const rpc::PipeOpener& opener, const std::string& domain, DomainController& dc,
                              std::string& why);

Status listDomainComputers(const rpc::PipeOpener& opener, const std::string& domain, DomainComputerList& list,
                           std::string& why);

// Whether the caller's account at `server` is one of its administrators.
Status callerAdministers(const rpc::PipeOpener& opener, const std::string& server, bool& administrator,
                         std::string& why);

}  // namespace qs::platform::live
