/*
 * Simulates the service control manager of the lab's computers. openSCManager and openService hand
 * out numbered handles kept in handles_ under mutex_; each later call first resolves its handle
 * through serviceHandle, which copies the entry and checks its access bits, then asks the script
 * through scripted, then lab_.enter for latency and failFirst faults, and only then works on the
 * computer's service list under that computer's own mutex. Every public call runs its body through
 * recorded. A service's state lives in its ServiceRuntime, and statusOf turns it into the status a
 * caller sees.
 */
#include <algorithm>
#include <functional>

#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace {

// Status codes for a control sent to a service that is already stopping, and for a start that one
// of its dependencies blocks.
constexpr Status kErrorServiceCannotAcceptCtrl = 1061;
constexpr Status kErrorServiceDependencyFail = 1068;

// Every lab service reports the share-process type, and only a running service accepts a control
// (the stop bit). A stop-pending service, which only a stop the script holds produces, reports
// check point 1 and a wait hint of 2000 ms.
ServiceStatus statusOf(const ServiceRuntime& s) {
    ServiceStatus st;
    st.serviceType = kServiceWin32ShareProcess;
    st.currentState = s.state;
    st.controlsAccepted = s.state == kServiceRunning ? 1u : 0u;  // SERVICE_ACCEPT_STOP
    if (s.state == kServiceStopPending) {
        // Only a stop the script holds ends here: a check point that never moves.
        st.checkPoint = 1;
        st.waitHint = 2000;
    }
    return st;
}

// Follows def.dependsOn transitively, comparing names without regard to case and skipping names
// the computer has no service for. Example: C depends on B and B on A; dependsOn(C, "A") finds no
// match at "B", recurses into B and finds "A", so it is true. Past depth 16 it answers false, so a
// dependency cycle cannot recurse forever.
bool dependsOn(LabComputer& c, const ServiceRuntime& s, const std::string& target, int depth = 0) {
    if (depth > 16) return false;
    for (const auto& d : s.def.dependsOn) {
        if (equalsNoCase(d, target)) return true;
        if (const ServiceRuntime* dep = c.service(d); dep && dependsOn(c, *dep, target, depth + 1))
            return true;
    }
    return false;
}

// Starts a service and, first, what it depends on, as the service control manager does.
Status start(LabComputer& c, ServiceRuntime& s, int depth = 0) {
    // depth tells the service asked for from a dependency: the asked service already running is an
    // error, while a dependency already running is simply fine.
    if (s.state == kServiceRunning) return depth == 0 ? kErrorServiceAlreadyRunning : 0;
    // A stopping service cannot be started; when it is a dependency, the whole start fails as a
    // dependency failure.
    if (s.state == kServiceStopPending)
        return depth == 0 ? kErrorServiceAlreadyRunning : kErrorServiceDependencyFail;
    if (s.def.startType == kServiceDisabled)
        return depth == 0 ? kErrorServiceDisabled : kErrorServiceDependencyFail;
    if (depth > 16) return kErrorServiceDependencyFail;
    // Dependencies start in the order listed. A missing one, or one that fails, fails the whole
    // start, but dependencies started before it stay running.
    for (const auto& d : s.def.dependsOn) {
        ServiceRuntime* dep = c.service(d);
        if (!dep || start(c, *dep, depth + 1)) return kErrorServiceDependencyFail;
    }
    // There is no start-pending phase: the state goes straight to running.
    s.state = kServiceRunning;
    return 0;
}

}  // namespace

Status LabServices::openSCManager(const std::string& machineName, std::uint32_t desiredAccess,
                                  ScHandle& result) {
    return recorded([&]() -> Status {
        result = 0;
        auto c = lab_.computer(machineName);
        // The script is asked before the computer is looked up, so an answer can be scripted even
        // for a name the lab does not know.
        if (auto s = scripted(lab_, "OpenSCManager", machineName, c.get())) return *s;
        if (!c) return kRpcServerUnavailable;
        if (Status s = lab_.enter(c.get(), "OpenSCManager")) return s;
        if (c->config.faults.offline) return kRpcServerUnavailable;
        // Rights are checked only for a remote open: the local computer opened with an empty name
        // skips them, but the local computer reached by its own name is checked like any other.
        if (!lab_.isLocal(*c) || !machineName.empty()) {
            if (c->config.faults.serviceManagerRefused) return kErrorAccessDenied;
            if (!lab_.allowed(*c, c->config.accessServices, lab_.identityFor(*c))) return kErrorAccessDenied;
        }
        result = lab_.newHandle();
        std::lock_guard lock(mutex_);
        // An empty service name marks a manager handle; openService requires one, and
        // serviceHandle rejects one.
        handles_[result] = {c, "", desiredAccess};
        return 0;
    });
}

Status LabServices::openService(ScHandle manager, const std::string& serviceName, std::uint32_t desiredAccess,
                                ScHandle& result) {
    return recorded([&]() -> Status {
        result = 0;
        Handle m;
        {
            std::lock_guard lock(mutex_);
            const auto it = handles_.find(manager);
            if (it == handles_.end() || !it->second.service.empty()) return kErrorInvalidHandle;
            m = it->second;
        }
        if (auto s = scripted(lab_, "OpenService", "", m.computer.get(), serviceName)) return *s;
        if (Status s = lab_.enter(m.computer.get(), "OpenService")) return s;
        {
            std::lock_guard lock(m.computer->mutex);
            const ServiceRuntime* s = m.computer->service(serviceName);
            if (!s) return kErrorServiceDoesNotExist;
            // The handle keeps the definition's spelling of the name, not the caller's.
            m.service = s->def.name;
        }
        // The new handle carries its own access bits, not the manager's.
        m.access = desiredAccess;
        result = lab_.newHandle();
        std::lock_guard lock(mutex_);
        handles_[result] = m;
        return 0;
    });
}

Status LabServices::closeServiceHandle(ScHandle handle) {
    return recorded([&]() -> Status {
        std::lock_guard lock(mutex_);
        return handles_.erase(handle) ? 0 : kErrorInvalidHandle;
    });
}

std::size_t LabServices::openHandleCount() {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

// Copies the entry out under mutex_ and requires every bit of needed in the access given at open.
// Example: a handle opened for query status only, asked for kServiceStop, fails with access
// denied.
Status LabServices::serviceHandle(ScHandle h, std::uint32_t needed, Handle& out) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(h);
    if (it == handles_.end() || it->second.service.empty()) return kErrorInvalidHandle;
    if ((it->second.access & needed) != needed) return kErrorAccessDenied;
    out = it->second;
    return 0;
}

Status LabServices::queryServiceStatus(ScHandle service, ServiceStatus& status) {
    return recorded([&]() -> Status {
        Handle h;
        // Rights are checked before the script, so a handle lacking them fails without using up a
        // scripted answer.
        if (Status s = serviceHandle(service, kServiceQueryStatus, h)) return s;
        if (auto s = scripted(lab_, "QueryServiceStatus", "", h.computer.get(), h.service)) return *s;
        if (Status s = lab_.enter(h.computer.get(), "QueryServiceStatus")) return s;
        std::lock_guard lock(h.computer->mutex);
        status = statusOf(*h.computer->service(h.service));
        return 0;
    });
}

Status LabServices::queryServiceConfig(ScHandle service, ServiceConfig& config) {
    return recorded([&]() -> Status {
        Handle h;
        if (Status s = serviceHandle(service, kServiceQueryConfig, h)) return s;
        if (auto s = scripted(lab_, "QueryServiceConfig", "", h.computer.get(), h.service)) return *s;
        if (Status s = lab_.enter(h.computer.get(), "QueryServiceConfig")) return s;
        std::lock_guard lock(h.computer->mutex);
        const ServiceDef& d = h.computer->service(h.service)->def;
        config = {};
        // Type, error control and account are fixed; only start type, binary path, dependencies
        // and display name come from the definition.
        config.serviceType = kServiceWin32ShareProcess;
        config.startType = d.startType;
        config.errorControl = kServiceErrorNormal;
        config.binaryPathName = d.binaryPath;
        config.dependencies = d.dependsOn;
        config.serviceStartName = "LocalSystem";
        config.displayName = d.displayName;
        return 0;
    });
}

Status LabServices::startService(ScHandle service) {
    return recorded([&]() -> Status {
        Handle h;
        if (Status s = serviceHandle(service, kServiceStart, h)) return s;
        if (auto s = scripted(lab_, "StartService", "", h.computer.get(), h.service)) return *s;
        if (Status s = lab_.enter(h.computer.get(), "StartService")) return s;
        // The computer's lock is held across the whole start, so dependency starts and state
        // changes are not interleaved with other calls on that computer.
        std::lock_guard lock(h.computer->mutex);
        return start(*h.computer, *h.computer->service(h.service));
    });
}

Status LabServices::controlService(ScHandle service, std::uint32_t control, ServiceStatus& status) {
    return recorded([&]() -> Status {
        Handle h;
        // A stop needs the stop right; any other control needs only query status.
        const std::uint32_t needed = control == kServiceControlStop ? kServiceStop : kServiceQueryStatus;
        if (Status s = serviceHandle(service, needed, h)) return s;
        if (auto s =
                scripted(lab_, "ControlService", "", h.computer.get(), h.service, std::to_string(control)))
            return *s;
        if (Status s = lab_.enter(h.computer.get(), "ControlService")) return s;
        auto& c = *h.computer;
        std::lock_guard lock(c.mutex);
        ServiceRuntime& svc = *c.service(h.service);
        if (control == kServiceControlStop) {
            if (svc.state == kServiceStopped) return kErrorServiceNotActive;
            // A second stop sent to a service the script keeps stopping answers this code for as
            // long as it hangs.
            if (svc.state == kServiceStopPending) return kErrorServiceCannotAcceptCtrl;
            // Any service that is not stopped, stop-pending ones included, and that depends on
            // this one directly or through others blocks the stop.
            const bool dependentRunning =
                std::any_of(c.services.begin(), c.services.end(), [&](const ServiceRuntime& o) {
                    return o.state != kServiceStopped && dependsOn(c, o, svc.def.name);
                });
            if (dependentRunning) return kErrorDependentServicesRunning;
            // Unless the script holds it, the stop completes at once, with no stop-pending phase.
            svc.state =
                lab_.script.serviceStopHangs(c.name(), svc.def.name) ? kServiceStopPending : kServiceStopped;
        } else if (control != kServiceControlInterrogate) {
            return kErrorInvalidServiceControl;
        }
        status = statusOf(svc);
        return 0;
    });
}

Status LabServices::enumDependentServices(ScHandle service, std::uint32_t serviceState,
                                          std::vector<EnumServiceStatus>& services) {
    return recorded([&]() -> Status {
        Handle h;
        if (Status s = serviceHandle(service, kServiceEnumerateDependents, h)) return s;
        if (auto s = scripted(lab_, "EnumDependentServices", "", h.computer.get(), h.service)) return *s;
        if (Status s = lab_.enter(h.computer.get(), "EnumDependentServices")) return s;
        auto& c = *h.computer;
        std::lock_guard lock(c.mutex);
        services.clear();
        // Walks services from the end of the list back to its start and includes indirect
        // dependents. "Active" means anything not stopped; with both state bits every dependent is
        // listed, with neither none is.
        for (auto it = c.services.rbegin(); it != c.services.rend(); ++it) {
            if (!dependsOn(c, *it, h.service)) continue;
            const bool active = it->state != kServiceStopped;
            if ((active && (serviceState & kServiceActive)) || (!active && (serviceState & kServiceInactive)))
                services.push_back({it->def.name, it->def.displayName, statusOf(*it)});
        }
        return 0;
    });
}

}  // namespace qs::platform::lab
