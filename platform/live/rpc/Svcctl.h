#pragma once
// The service control manager interface (svcctl pipe): request encoders and answer decoders
// of the operations the service backend uses. Decoders answer the Win32 status that ends the
// server's answer and throw NdrError when the answer is malformed.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ServiceControl.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/Pdu.h"

namespace qs::platform::live::rpc::svcctl {

using Bytes = std::vector<std::uint8_t>;
using Stub = std::span<const std::uint8_t>;

SyntaxId interfaceId();

enum Opnum : std::uint16_t {
    kCloseServiceHandle = 0,
    kControlService = 1,
    kQueryServiceStatus = 6,
    kEnumDependentServicesW = 13,
    kOpenSCManagerW = 15,
    kOpenServiceW = 16,
    kQueryServiceConfigW = 17,
    kStartServiceW = 19,
};

// The largest buffers the protocol lets a client ask for.
inline constexpr std::uint32_t kMaxConfigBuffer = 8 * 1024;
inline constexpr std::uint32_t kMaxEnumBuffer = 256 * 1024;

Bytes encodeOpenSCManager(const std::string& machineName, std::uint32_t desiredAccess);
Bytes encodeOpenService(const ContextHandle& manager, const std::string& serviceName,
                        std::uint32_t desiredAccess);
Bytes encodeHandleOnly(const ContextHandle& handle);  // CloseServiceHandle, QueryServiceStatus
Bytes encodeControlService(const ContextHandle& service, std::uint32_t control);
Bytes encodeStartService(const ContextHandle& service);
Bytes encodeQueryServiceConfig(const ContextHandle& service, std::uint32_t bufferSize);
Bytes encodeEnumDependentServices(const ContextHandle& service, std::uint32_t serviceState,
                                  std::uint32_t bufferSize);

// OpenSCManagerW, OpenServiceW, CloseServiceHandle.
Status decodeHandle(Stub stub, ContextHandle& handle);
// QueryServiceStatus, ControlService.
Status decodeServiceStatus(Stub stub, ServiceStatus& status);
Status decodeStatus(Stub stub);  // StartServiceW
// On 122 (ERROR_INSUFFICIENT_BUFFER) `needed` is the buffer size to ask for.
Status decodeQueryServiceConfig(Stub stub, ServiceConfig& config, std::uint32_t& needed);
// On 234 (ERROR_MORE_DATA) `needed` is the buffer size to ask for.
Status decodeEnumDependentServices(Stub stub, std::vector<EnumServiceStatus>& services,
                                   std::uint32_t& needed);

}  // namespace qs::platform::live::rpc::svcctl
