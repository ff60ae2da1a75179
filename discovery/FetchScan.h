#pragma once
// ScanKind::Fetch: the machines of a provider (or one of its domains) that the table does not hold
// yet, or whose scan date is older than the chosen age, collected and written with their nodes.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discovery/ScanThread.h"
#include "zyn/MemTable.h"
#include "zyn/ZynEnumNet.h"

namespace qs::discovery {

// The machines of one domain (domain names compared upper-cased), as the fetch looks them up.
class DomainMachinesQuery {
public:
    struct Row {
        std::int64_t id = 0;
        std::string machineName;
        zyn::FieldValue scanDate;
        NodeId node = kNoNode;
    };

    // Runs the query anew over the table's current records.
    void Open(const zyn::MemTable& table, std::string_view domainName);
    // The first row whose MachineName equals the name ignoring case.
    const Row* FindMachine(std::string_view machineName) const;

private:
    std::vector<Row> rows_;
    // Folded machine name -> first row with it: a fetch looks up every name of a domain.
    std::unordered_map<std::string, std::size_t> byName_;
};

class FetchDataSetThread : public BaseDataSetThread {
public:
    FetchDataSetThread(EnumTreeList& frame, std::uint32_t options, std::string provider, std::string domain,
                       DomainMachinesQuery& query, bool aged, int days)
        : BaseDataSetThread(frame, options, ScanKind::Fetch),
          Provider(std::move(provider)),
          Domain(std::move(domain)),
          Query(query),
          Aged(aged),
          Days(days) {}

    const std::string Provider;
    const std::string Domain;
    DomainMachinesQuery& Query;
    const bool Aged;
    const int Days;

protected:
    void DoExecute() override;

private:
    void FetchDomain(zyn::ZynEnumNet& net, const std::string& domain);
};

}  // namespace qs::discovery
