/*
 * Collects the machines that a provider's domains report when the table lacks them or holds only
 * an old scan of them. For each domain, DomainMachinesQuery first takes a snapshot of that
 * domain's rows from the frame's table, indexed by case-folded machine name. Each name the network
 * reports is then checked and looked up. A name not in the snapshot goes to CollectAndWrite with
 * no ID, which makes a new record; an aged one goes with its stored ID and node. total_ grows by
 * each domain's name count and done_ by each name handled.
 */
#include "discovery/FetchScan.h"

#include "zyn/LastError.h"
#include "zyn/MachineName.h"

namespace qs::discovery {

// Old rows are dropped first. Domain names are folded on both sides, so "Sales" and "SALES" select
// the same records.
void DomainMachinesQuery::Open(const zyn::MemTable& table, std::string_view domainName) {
    rows_.clear();
    byName_.clear();
    const std::string wanted = zyn::FoldCase(domainName);
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        if (zyn::FoldCase(MachineText(table, row, colDomainName)) != wanted) continue;
        rows_.push_back({MachineInteger(table, row, colID), MachineText(table, row, colMachineName),
                         table.value(row, colScanDate),
                         static_cast<NodeId>(MachineInteger(table, row, colNode))});
        // try_emplace keeps the first row for a repeated name, which is the row FindMachine
        // answers. The map stores an index rather than a pointer because push_back may move rows_.
        byName_.try_emplace(zyn::FoldCase(rows_.back().machineName), rows_.size() - 1);
    }
}

const DomainMachinesQuery::Row* DomainMachinesQuery::FindMachine(std::string_view machineName) const {
    const auto found = byName_.find(zyn::FoldCase(machineName));
    return found == byName_.end() ? nullptr : &rows_[found->second];
}

// With Domain set, only that domain is fetched. Otherwise every domain the provider reports at
// machine level is fetched. If GetDomains fails, the thread ends quietly.
void FetchDataSetThread::DoExecute() {
    zyn::ZynEnumNet net;
    if (!Domain.empty()) {
        net.EnumerateDomain(Provider, Domain);
        FetchDomain(net, Domain);
        return;
    }
    net.EnumerateProvider(Provider, zyn::ZynEnumNet::kMachineLevel);
    std::vector<std::string> domains;
    if (!net.GetDomains(Provider, domains)) return;
    for (const auto& domain : domains) {
        if (stopRequested()) return;
        FetchDomain(net, domain);
    }
}

void FetchDataSetThread::FetchDomain(zyn::ZynEnumNet& net, const std::string& domain) {
    // The query is reopened for each domain, so it sees records written while earlier domains were
    // fetched.
    Query.Open(frame_.machineTable(), domain);
    std::vector<std::string> names;
    if (!net.GetMachines(Provider, domain, names)) return;
    total_ += static_cast<std::uint32_t>(names.size());
    const double today = TodayAsOleDate();
    for (const auto& name : names) {
        if (stopRequested()) return;
        // A refused name is reported with the last error text and counted as done, without being
        // collected.
        if (!zyn::CheckMachineName(name)) {
            postRefused({"", name, zyn::LastErrorText()});
            ++done_;
            continue;
        }
        postStatus(MachineStatus::Starting, zyn::IncludeUncPrefix(name));
        const DomainMachinesQuery::Row* found = Query.FindMachine(name);
        // A known machine is collected again only when Aged is set and its scan date is older than
        // Days. Otherwise it is skipped but still counted.
        if (!found)
            CollectAndWrite(Provider, domain, std::nullopt, name);
        else if (Aged && ScanDateOlderThan(found->scanDate, today, Days))
            CollectAndWrite(Provider, domain, found->id, name, found->node);
        ++done_;
    }
}

}  // namespace qs::discovery
