/*
 * Wraps the service control calls of PlatformServices for one machine and one service. The
 * constructor opens the manager, and SelectService opens a service through it and loads its
 * configuration. The query, start and stop calls then act on that service handle. The two open
 * calls, Start and Stop leave their outcome in errorText_ through SetErrorState, where an empty
 * text means the last of them succeeded. The free functions build a throwaway ZynService for each
 * question.
 */
#include "zyn/Service.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "zyn/CommaText.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/PlatformAccess.h"
#include "zyn/Registry.h"

namespace qs::zyn {
namespace {

using platform::kErrorSuccess;

}  // namespace

BaseService::BaseService(std::string_view machineName) {
    std::string name(machineName);
    // An empty name means the local computer; if that computer's name cannot be read, name stays
    // empty.
    if (name.empty() && !ReadPlatformComputerName(name)) name.clear();
    machineName_ = IncludeUncPrefix(name);
    // A name that fails this test opens no manager: manager_ stays 0 and errorText_ takes whatever
    // text CheckMachineName left recorded.
    if (!IsSafeMachineName(machineName_)) {
        CheckMachineName(machineName_);
        errorText_ = LastErrorText();
        return;
    }
    SetErrorState(PlatformServices().openSCManager(ExcludeUncPrefix(machineName_),
                                                   platform::kScManagerAllAccess, manager_));
    // A null handle that came with a success status still gets an error text, so a null manager
    // handle never leaves errorText_ empty here.
    if (manager_ == 0 && errorText_.empty()) SetErrorState(platform::kErrorInvalidHandle);
}

BaseService::~BaseService() {
    CloseHandles();
}

void BaseService::SetErrorState(platform::Status status) {
    if (status == kErrorSuccess) {
        errorText_.clear();
        return;
    }
    errorText_ = SystemMessageText(status);
    // Only the dependents-running error has the dependent services appended, one per line.
    if (status == platform::kErrorDependentServicesRunning) errorText_ += "\r\n " + DependentServicesText();
}

std::string BaseService::DependentServicesText() {
    platform::ServiceStatus status;
    // A stopped service's inactive dependents are listed, a running one's active dependents; when
    // the handle is 0 or the status query fails, the active ones are asked for.
    const bool stopped = service_ != 0 &&
                         PlatformServices().queryServiceStatus(service_, status) == kErrorSuccess &&
                         status.currentState == platform::kServiceStopped;
    std::vector<platform::EnumServiceStatus> dependents;
    if (PlatformServices().enumDependentServices(
            service_, stopped ? platform::kServiceInactive : platform::kServiceActive, dependents) !=
        kErrorSuccess)
        return {};
    std::vector<std::string> names;
    for (const auto& dependent : dependents) names.push_back(dependent.displayName);
    std::string text = CommaText(names);
    std::string list;
    // Each comma from CommaText becomes a line break and a space, the same indent SetErrorState
    // puts before the first name.
    for (char c : text) {
        if (c == ',')
            list += "\r\n ";
        else
            list += c;
    }
    return list;
}

void BaseService::SelectService(std::string_view serviceName) {
    serviceName_ = std::string(serviceName);
    // The previous service handle is closed first, so selecting again never keeps two open;
    // serviceName_ changes even when the open then fails.
    if (service_ != 0) {
        PlatformServices().closeServiceHandle(service_);
        service_ = 0;
    }
    if (manager_ == 0) {
        SetErrorState(platform::kErrorInvalidHandle);
        return;
    }
    SetErrorState(
        PlatformServices().openService(manager_, serviceName_, platform::kServiceAllAccess, service_));
    // QueryConfig runs even after a failed open and returns at once when service_ is 0.
    if (service_ == 0 && errorText_.empty()) SetErrorState(platform::kErrorInvalidHandle);
    QueryConfig();
}

void BaseService::QueryConfig() {
    if (service_ == 0) return;
    platform::ServiceConfig config;
    const platform::Status status = PlatformServices().queryServiceConfig(service_, config);
    if (status != kErrorSuccess) {
        // Configuration failures go to the recorded last error, not errorText_, so an opened
        // service can show an empty ErrorText and an empty display name.
        RecordErrorCode(status);
        return;
    }
    displayName_ = config.displayName;
    binaryPath_ = config.binaryPathName;
    startType_ = config.startType;
    errorControl_ = config.errorControl;
    serviceType_ = config.serviceType;
}

std::uint32_t BaseService::QueryState() {
    if (service_ == 0) return 0;
    platform::ServiceStatus status;
    if (PlatformServices().queryServiceStatus(service_, status) != kErrorSuccess) return 0;
    // Every successful query refreshes waitHint_ and checkPoint_, which StopAndWait compares
    // between rounds.
    waitHint_ = status.waitHint;
    checkPoint_ = status.checkPoint;
    return status.currentState;
}

bool BaseService::Start() {
    const platform::Status status =
        service_ == 0 ? platform::kErrorInvalidHandle : PlatformServices().startService(service_);
    SetErrorState(status);
    return status == kErrorSuccess;
}

bool BaseService::Stop() {
    platform::ServiceStatus after;
    const platform::Status status =
        service_ == 0 ? platform::kErrorInvalidHandle
                      : PlatformServices().controlService(service_, platform::kServiceControlStop, after);
    SetErrorState(status);
    return status == kErrorSuccess;
}

bool BaseService::StopAndWait() {
    using std::chrono::milliseconds;
    if (!Stop()) return false;
    auto& local = PlatformLocal();
    // A false return from sleep ends the wait at once. With a wait hint of 2000 ms each round
    // sleeps 2100 ms; a round after which the check point has not moved breaks out, even while the
    // service is still stopping.
    bool awake = local.sleep(milliseconds(100));
    std::uint32_t state = QueryState();
    while (awake && state != platform::kServiceStopped) {
        const std::uint32_t previousCheckPoint = checkPoint_;
        awake = local.sleep(milliseconds(std::uint64_t(waitHint_) + 100));
        state = QueryState();
        if (checkPoint_ == previousCheckPoint) break;
    }
    // A fresh query decides, so a service that stopped just after the loop gave up still counts as
    // stopped.
    return QueryState() == platform::kServiceStopped;
}

bool BaseService::CloseHandles() {
    bool closed = true;
    if (service_ != 0) {
        closed = PlatformServices().closeServiceHandle(service_) == kErrorSuccess;
        service_ = 0;
    }
    // The manager handle is closed only when the service handle closed; service_ is zeroed either
    // way, and false is returned if either close failed.
    if (manager_ != 0 && closed) {
        closed = PlatformServices().closeServiceHandle(manager_) == kErrorSuccess;
        manager_ = 0;
    }
    return closed;
}

bool ZynService::IsRunning() {
    return QueryState() == platform::kServiceRunning;
}

bool IsServiceRunning(std::string_view machineName, std::string_view serviceName) {
    ZynService service(machineName);
    if (service.ManagerHandle() != 0) {
        service.SelectService(serviceName);
        if (service.ServiceHandle() != 0) return service.IsRunning();
    }
    RecordErrorMessage(service.ErrorText(), false, ERR_CUSTOM_MESSAGE);
    return false;
}

bool IsRemoteRegistryRunning(std::string_view machineName) {
    OsKind kind = osUnknown;
    if (!GetRemoteOsKind(machineName, kind)) return false;
    switch (kind) {
        case osNT4:
            return true;
        case osW2K:
        case osXP:
        case osW2K3:
        case osVista:
        case osWin7:
            return IsServiceRunning(machineName, "RemoteRegistry");
        default:
            return false;
    }
}

bool StartServiceOnMachine(std::string_view machineName, std::string_view serviceName) {
    try {
        ZynService service(machineName);
        service.SelectService(serviceName);
        // Start's result is not looked at; the error it leaves stays in this local object.
        service.Start();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qs::zyn
