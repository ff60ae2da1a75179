#pragma once
// The service control manager of the local computer or of a remote one. Mirrors:
//   openSCManager          OpenSCManager (no database name)
//   openService            OpenService
//   closeServiceHandle     CloseServiceHandle
//   queryServiceStatus     QueryServiceStatus
//   queryServiceConfig     QueryServiceConfig
//   startService           StartService (no arguments)
//   controlService         ControlService
//   enumDependentServices  EnumDependentServices
// Each answers the Win32 code that GetLastError gives after the real call fails (0 on
// success): 5 access denied (manager or service), 1722 computer unreachable, 1060 no such
// service, 1058 service disabled, 1056 already running, 1062 not running, 1051 dependent
// services still running, 6 bad handle.
// Service names are compared without regard to case.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Win32.h"

namespace qs::platform {

struct ServiceStatus {
    std::uint32_t serviceType = kServiceWin32ShareProcess;
    std::uint32_t currentState = 0;  // SERVICE_STOPPED 1 ... SERVICE_RUNNING 4
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;  // milliseconds
};

struct ServiceConfig {
    std::uint32_t serviceType = kServiceWin32ShareProcess;
    std::uint32_t startType = kServiceDemandStart;
    std::uint32_t errorControl = kServiceErrorNormal;
    std::string binaryPathName;
    std::string loadOrderGroup;
    std::vector<std::string> dependencies;  // services this one depends on
    std::string serviceStartName;           // account, e.g. "LocalSystem"
    std::string displayName;
};

struct EnumServiceStatus {
    std::string serviceName;
    std::string displayName;
    ServiceStatus status;
};

class ServiceControl {
public:
    virtual ~ServiceControl() = default;

    // machineName: empty for the local computer; with or without the leading "\\".
    virtual Status openSCManager(const std::string& machineName, std::uint32_t desiredAccess,
                                 ScHandle& result) = 0;
    virtual Status openService(ScHandle manager, const std::string& serviceName, std::uint32_t desiredAccess,
                               ScHandle& result) = 0;
    virtual Status closeServiceHandle(ScHandle handle) = 0;

    virtual Status queryServiceStatus(ScHandle service, ServiceStatus& status) = 0;
    virtual Status queryServiceConfig(ScHandle service, ServiceConfig& config) = 0;

    virtual Status startService(ScHandle service) = 0;
    // control: SERVICE_CONTROL_STOP or SERVICE_CONTROL_INTERROGATE; status receives the
    // service's status after the control was delivered.
    virtual Status controlService(ScHandle service, std::uint32_t control, ServiceStatus& status) = 0;

    // Services that depend on this one (directly or not), filtered by SERVICE_ACTIVE,
    // SERVICE_INACTIVE or SERVICE_STATE_ALL; in reverse start order, as Windows lists them.
    virtual Status enumDependentServices(ScHandle service, std::uint32_t serviceState,
                                         std::vector<EnumServiceStatus>& services) = 0;
};

}  // namespace qs::platform
