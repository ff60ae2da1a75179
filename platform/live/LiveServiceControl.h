#pragma once
// The service control manager of remote Windows computers through the svcctl pipe. Each
// openSCManager opens a pipe of its own; the services opened through a manager share it,
// and it closes with the last handle. Linux has no service control manager of this kind,
// so the local computer (an empty machine name) answers 50.

#include <map>
#include <memory>
#include <mutex>

#include "platform/ServiceControl.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/PipeOpener.h"
#include "platform/live/rpc/RpcSession.h"

namespace qs::platform::live {

class LiveServiceControl final : public ServiceControl {
public:
    explicit LiveServiceControl(rpc::PipeOpener opener);

    Status openSCManager(const std::string& machineName, std::uint32_t desiredAccess,
                         ScHandle& result) override;
    Status openService(ScHandle manager, const std::string& serviceName, std::uint32_t desiredAccess,
                       ScHandle& result) override;
    Status closeServiceHandle(ScHandle handle) override;
    Status queryServiceStatus(ScHandle service, ServiceStatus& status) override;
    Status queryServiceConfig(ScHandle service, ServiceConfig& config) override;
    Status startService(ScHandle service) override;
    Status controlService(ScHandle service, std::uint32_t control, ServiceStatus& status) override;
    Status enumDependentServices(ScHandle service, std::uint32_t serviceState,
                                 std::vector<EnumServiceStatus>& services) override;

    std::size_t openHandleCount();

private:
    struct Handle {
        std::shared_ptr<rpc::RpcSession> session;
        rpc::ContextHandle remote;
        bool manager = false;
    };
    Status find(ScHandle handle, Handle& found);
    ScHandle add(Handle handle);
    template <class Decode>
    Status run(const Handle& handle, std::uint16_t opnum, const std::vector<std::uint8_t>& request,
               Decode&& decode);

    rpc::PipeOpener opener_;
    std::mutex mutex_;
    std::map<ScHandle, Handle> handles_;
    ScHandle next_ = 0x1000;
};

}  // namespace qs::platform::live
