/*
 * Drives a remote service control manager over the svcctl pipe, handing callers small local
 * numbers that stand for remote context handles. openSCManager opens the RPC session and a manager
 * handle. openService must be given such a manager number and reuses that manager's session for
 * the service handle it opens. Every call goes through run, which allows one call at a time per
 * session and sets the error detail. The handle table has its own mutex, which is never held
 * across a remote call.
 */
#include "platform/live/LiveServiceControl.h"

#include "platform/LastOsError.h"
#include "platform/formats/TextEncoding.h"
#include "platform/live/rpc/Svcctl.h"

namespace qs::platform::live {

namespace {

namespace svcctl = rpc::svcctl;

// This is the first buffer size asked for by enumDependentServices. It grows to the size the
// server says it needs, at most twice.
constexpr std::uint32_t kFirstEnumBuffer = 4096;

}  // namespace

LiveServiceControl::LiveServiceControl(rpc::PipeOpener opener) : opener_(std::move(opener)) {}

std::size_t LiveServiceControl::openHandleCount() {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

// found receives a copy of the entry, so the table lock is released before any remote call is made
// with it.
Status LiveServiceControl::find(ScHandle handle, Handle& found) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return kErrorInvalidHandle;
    found = it->second;
    return kErrorSuccess;
}

ScHandle LiveServiceControl::add(Handle handle) {
    std::lock_guard lock(mutex_);
    // Each new handle takes the next number, so the number of a closed handle is not given out
    // again.
    const ScHandle h = next_++;
    handles_.emplace(h, std::move(handle));
    return h;
}

// The session mutex is held only for the call itself. Handles opened on the same manager share one
// pipe, and their calls take turns on it.
template <class Decode>
Status LiveServiceControl::run(const Handle& handle, std::uint16_t opnum,
                               const std::vector<std::uint8_t>& request, Decode&& decode) {
    std::string why;
    Status s;
    {
        std::lock_guard lock(handle.session->mutex);
        s = rpc::invokeOperation(handle.session->client, opnum, request, std::forward<Decode>(decode), why);
    }
    // On success the detail is cleared. On failure it is prefixed with the server, giving text of
    // the form "server: reason".
    SetLastOsErrorDetail(why.empty() ? std::string() : handle.session->server + ": " + why);
    return s;
}

Status LiveServiceControl::openSCManager(const std::string& machineName, std::uint32_t desiredAccess,
                                         ScHandle& result) {
    result = 0;
    // An empty machine name means the local computer, which has no service control manager under
    // Linux.
    if (machineName.empty()) {
        SetLastOsErrorDetail("not available from Linux: the local service control manager");
        return kErrorNotSupported;
    }
    std::string server;
    if (!rpc::serverFromMachineName(machineName, server)) {
        SetLastOsErrorDetail("refused computer name \"" + sanitizeUtf8(machineName) + "\"");
        return kRpcServerUnavailable;
    }
    Handle h;
    // Only handles marked as a manager are accepted by openService.
    h.manager = true;
    std::string why;
    Status s = rpc::openRpcSession(opener_, server, "svcctl", svcctl::interfaceId(), h.session, why);
    if (s != kErrorSuccess) {
        SetLastOsErrorDetail(why);
        // A computer that cannot be reached, or serves no svcctl pipe, is an unavailable RPC
        // server to OpenSCManager; access and logon failures keep their own codes.
        const bool unreachable = s == kErrorBadNetpath || s == kErrorBadNetName || s == kErrorFileNotFound ||
                                 s == kErrorHostUnreachable;
        return unreachable ? kRpcServerUnavailable : s;
    }
    // The server name is sent with two leading backslashes: "host" becomes "\\host".
    s = run(h, svcctl::kOpenSCManagerW, svcctl::encodeOpenSCManager("\\\\" + server, desiredAccess),
            [&h](svcctl::Stub stub) { return svcctl::decodeHandle(stub, h.remote); });
    if (s != kErrorSuccess) return s;
    result = add(std::move(h));
    return kErrorSuccess;
}

Status LiveServiceControl::openService(ScHandle manager, const std::string& serviceName,
                                       std::uint32_t desiredAccess, ScHandle& result) {
    result = 0;
    Handle m;
    if (Status s = find(manager, m); s != kErrorSuccess) return s;
    // A service handle passed as the manager is refused, just like an unknown number.
    if (!m.manager) return kErrorInvalidHandle;
    // The service handle shares the manager's session and is not marked as a manager.
    Handle service{m.session, {}, false};
    const Status s =
        run(m, svcctl::kOpenServiceW, svcctl::encodeOpenService(m.remote, serviceName, desiredAccess),
            [&service](svcctl::Stub stub) { return svcctl::decodeHandle(stub, service.remote); });
    if (s != kErrorSuccess) return s;
    result = add(std::move(service));
    return kErrorSuccess;
}

Status LiveServiceControl::closeServiceHandle(ScHandle handle) {
    Handle h;
    {
        std::lock_guard lock(mutex_);
        const auto it = handles_.find(handle);
        // Removing the entry before the remote close means the number is invalid afterwards, even
        // if the server's close fails. A second close answers kErrorInvalidHandle.
        if (it == handles_.end()) return kErrorInvalidHandle;
        h = std::move(it->second);
        handles_.erase(it);
    }
    // The context handle the server sends back from the close is decoded and then discarded.
    rpc::ContextHandle closed;
    return run(h, svcctl::kCloseServiceHandle, svcctl::encodeHandleOnly(h.remote),
               [&closed](svcctl::Stub stub) { return svcctl::decodeHandle(stub, closed); });
}

Status LiveServiceControl::queryServiceStatus(ScHandle service, ServiceStatus& status) {
    Handle h;
    if (Status s = find(service, h); s != kErrorSuccess) return s;
    return run(h, svcctl::kQueryServiceStatus, svcctl::encodeHandleOnly(h.remote),
               [&status](svcctl::Stub stub) { return svcctl::decodeServiceStatus(stub, status); });
}

Status LiveServiceControl::queryServiceConfig(ScHandle service, ServiceConfig& config) {
    // The config is cleared before the handle is checked, so every failure leaves it empty.
    config = {};
    Handle h;
    if (Status s = find(service, h); s != kErrorSuccess) return s;
    std::uint32_t size = svcctl::kMaxConfigBuffer;
    for (int attempt = 0;; ++attempt) {
        std::uint32_t needed = 0;
        ServiceConfig answer;
        const Status s =
            run(h, svcctl::kQueryServiceConfigW, svcctl::encodeQueryServiceConfig(h.remote, size),
                [&](svcctl::Stub stub) { return svcctl::decodeQueryServiceConfig(stub, answer, needed); });
        // There is one retry, made only when the server names a larger size. A second
        // insufficient-buffer answer is returned as it is.
        if (s == kErrorInsufficientBuffer && attempt == 0 && needed > size) {
            size = needed;  // a server that allows more than the protocol's usual limit
            continue;
        }
        // Each attempt decodes into a fresh answer, and only a successful attempt replaces config.
        if (s == kErrorSuccess) config = std::move(answer);
        return s;
    }
}

Status LiveServiceControl::startService(ScHandle service) {
    Handle h;
    if (Status s = find(service, h); s != kErrorSuccess) return s;
    // StartService answers only a status, so the plain status decoder is passed directly.
    return run(h, svcctl::kStartServiceW, svcctl::encodeStartService(h.remote), svcctl::decodeStatus);
}

Status LiveServiceControl::controlService(ScHandle service, std::uint32_t control, ServiceStatus& status) {
    Handle h;
    if (Status s = find(service, h); s != kErrorSuccess) return s;
    return run(h, svcctl::kControlService, svcctl::encodeControlService(h.remote, control),
               [&status](svcctl::Stub stub) { return svcctl::decodeServiceStatus(stub, status); });
}

Status LiveServiceControl::enumDependentServices(ScHandle service, std::uint32_t serviceState,
                                                 std::vector<EnumServiceStatus>& services) {
    services.clear();
    Handle h;
    if (Status s = find(service, h); s != kErrorSuccess) return s;
    std::uint32_t size = kFirstEnumBuffer;
    for (int attempt = 0;; ++attempt) {
        std::uint32_t needed = 0;
        std::vector<EnumServiceStatus> answer;
        const Status s =
            run(h, svcctl::kEnumDependentServicesW,
                svcctl::encodeEnumDependentServices(h.remote, serviceState, size),
                [&](svcctl::Stub stub) { return svcctl::decodeEnumDependentServices(stub, answer, needed); });
        // From 4096 bytes, if the server says it needs 6000, the request is repeated with 6000.
        // There are at most three requests in all. A need above kMaxEnumBuffer returns
        // kErrorMoreData to the caller.
        if (s == kErrorMoreData && attempt < 2 && needed > size && needed <= svcctl::kMaxEnumBuffer) {
            size = needed;
            continue;
        }
        // The services list stays empty unless an attempt succeeds.
        if (s == kErrorSuccess) services = std::move(answer);
        return s;
    }
}

}  // namespace qs::platform::live
