#pragma once
// WMI from Linux: there is no DCOM client to reach a Windows computer's WMI service, so
// every query answers a connection failure with HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)
// and the text "not available from Linux: WMI"; the inventory records that text for its
// WMI items and carries on with the registry sources.

#include "platform/Wmi.h"

namespace qs::platform::live {

class LiveWmi final : public Wmi {
public:
    WmiQueryResult queryFirst(const std::string& server, const std::string& nameSpace,
                              const std::string& query, const WmiConnectOptions& options) override;
    std::string unavailableReason() const override;
};

}  // namespace qs::platform::live
