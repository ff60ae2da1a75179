#include "discovery/DomainScan.h"

#include "platform/LastOsError.h"
#include "platform/Platform.h"
#include "zyn/LastError.h"
#include "zyn/ZynEnumNet.h"

namespace qs::discovery {

void LoadSpecificDomainDataSetThread::DoExecute() {
    postNetworkText(Provider);
    zyn::ZynEnumNet net;
    net.EnumerateDomain(Provider, Domain);
    std::vector<std::string> names;
    // The browse list is where a domain's computers come from; only another source is named.
    const bool browsed = net.GetMachines(Provider, Domain, names) && !names.empty();
    if (!browsed && !ComputersFromController(net.LastError(), names)) return;
    total_ += static_cast<std::uint32_t>(names.size());
    postProgress();
    if (stopRequested()) return;
    names = AcceptedNames(names);
    DeleteMatchingRecords(Domain, names);
    for (const auto& name : names) {
        if (stopRequested()) break;
        CollectAndAppend(options_, Provider, name, Domain);
    }
    EndPause();
}

// An Active Directory domain has no browse service, nor has any network without SMB1: where the
// browse list names no computer of the domain, the computer accounts its controller holds
// stand in.
bool LoadSpecificDomainDataSetThread::ComputersFromController(const std::string& browseError,
                                                              std::vector<std::string>& names) {
    platform::DomainComputerList listed;
    platform::TakeLastOsErrorDetail();
    const platform::Status status = platform::current().netapi.domainComputers(Domain, listed);
    const std::string detail = platform::TakeLastOsErrorDetail();
    if (status == 0 && !listed.names.empty()) {
        postNote("Computers of " + Domain + " from " + listed.source + " (the network browse list has none)");
        if (!listed.unresolved.empty()) {
            std::string left;
            for (const auto& name : listed.unresolved) left += (left.empty() ? "" : ", ") + name;
            postNote("Computer accounts of " + Domain + " that the DNS does not resolve, left out: " + left);
        }
        names = listed.names;
        return true;
    }
    std::string text = "No computers of " + Domain + " (" + Provider + ") in the network browse list";
    // The browse walk leaves the success text where it found nothing wrong: never report that.
    if (!browseError.empty() && browseError != zyn::SystemMessageText(0)) text += ": " + browseError;
    if (status == 0)
        text += "; " + listed.source + " lists no computer that the DNS resolves";
    else if (status != platform::kErrorNotSupported)
        text +=
            "; nor from its domain controller: " + (detail.empty() ? zyn::SystemMessageText(status) : detail);
    postError(text);
    return false;
}

}  // namespace qs::discovery
