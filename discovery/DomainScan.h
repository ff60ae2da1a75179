#pragma once
// ScanKind::Domain: the machines of one domain, from the browse list or, where it names none,
// from the domain's controller; their records are replaced by what the scan collects.

#include <string>
#include <vector>

#include "discovery/NetworkScan.h"

namespace qs::discovery {

class LoadSpecificDomainDataSetThread : public LoadDataSetThread {
public:
    LoadSpecificDomainDataSetThread(EnumTreeList& frame, std::uint32_t options, std::string provider,
                                    std::string domain)
        : LoadDataSetThread(frame, options, ScanKind::Domain),
          Provider(std::move(provider)),
          Domain(std::move(domain)) {}

    const std::string Provider;
    const std::string Domain;

protected:
    void DoExecute() override;

private:
    bool ComputersFromController(const std::string& browseError, std::vector<std::string>& names);
};

}  // namespace qs::discovery
