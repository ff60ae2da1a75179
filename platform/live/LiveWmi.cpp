/*
 * Answers every WMI query with a failed connection: HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) plus
 * the shared "not available from Linux: WMI" text, which is also given as the unavailable reason.
 */
#include "platform/live/LiveWmi.h"

#include "platform/live/LiveNetwork.h"
#include "platform/live/LiveUnavailable.h"

namespace qs::platform::live {

WmiQueryResult LiveWmi::queryFirst(const std::string&, const std::string&, const std::string&,
                                   const WmiConnectOptions&) {
    WmiQueryResult result;
    result.connectStatus = kHresultNotSupported;
    result.connectError = notAvailableText("WMI");
    return result;
}

std::string LiveWmi::unavailableReason() const {
    return notAvailableText("WMI");
}

}  // namespace qs::platform::live
