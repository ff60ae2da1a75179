#pragma once
// ScanKind::IpRange: the machines whose names the reverse lookups of an address range answer.

#include <string>

#include "discovery/IpRange.h"
#include "discovery/NetworkScan.h"

namespace qs::discovery {

class LoadViaIPRangeDataSetThread : public LoadDataSetThread {
public:
    LoadViaIPRangeDataSetThread(EnumTreeList& frame, std::uint32_t options, std::string provider,
                                std::string domain, std::string fromAddress, std::string toAddress,
                                IgnoreList ignored)
        : LoadDataSetThread(frame, options, ScanKind::IpRange),
          Provider(std::move(provider)),
          Domain(std::move(domain)),
          FromAddress(std::move(fromAddress)),
          ToAddress(std::move(toAddress)),
          Ignored(std::move(ignored)) {}

    const std::string Provider;
    const std::string Domain;
    const std::string FromAddress;
    const std::string ToAddress;
    const IgnoreList Ignored;  // its own copy of the dialog's ignore list

protected:
    void DoExecute() override;
};

}  // namespace qs::discovery
