/*
 * Runs the address-range scan on the scan thread. It first gathers the names that the reverse
 * lookups of the range answer, skipping Ignored. It then deletes the domain's matching records and
 * collects and appends each name, and it checks for a stop between the steps.
 */
#include "discovery/IpRangeScan.h"

#include <vector>

#include "zyn/LastError.h"

namespace qs::discovery {

void LoadViaIPRangeDataSetThread::DoExecute() {
    postNetworkText(Provider);
    std::vector<std::string> names;
    IpRangeWalk walk;
    walk.reporter = [this](const std::string& address) {
        postStatus(MachineStatus::RefreshingViaIpRange, address);
    };
    walk.target = [&names](const std::string& name) { names.push_back(name); };
    walk.refused = [this](const RefusedName& refused) { postRefused(refused); };
    walk.stopRequested = [this] { return stopRequested(); };
    if (!WalkIpRange(FromAddress, ToAddress, &Ignored, walk)) {
        postError("The address range " + FromAddress + " - " + ToAddress +
                  " cannot be walked: " + zyn::LastErrorText());
        return;
    }
    if (stopRequested()) return;
    // The names join total_ before any collection starts, so the posted progress already counts
    // them.
    total_ += static_cast<std::uint32_t>(names.size());
    postProgress();
    DeleteMatchingRecords(Domain, names);
    for (const auto& name : names) {
        if (stopRequested()) break;
        CollectAndAppend(options_, Provider, name, Domain);
    }
    EndPause();
}

}  // namespace qs::discovery
