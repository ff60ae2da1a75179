#pragma once
// The service control manager of a local or remote computer: whether a service runs, and
// starting it. One object per machine and service, used by one thread, freed after the call.
// Install, remove and re-register operations are not offered: nothing in the product uses them.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ServiceControl.h"
#include "platform/Win32.h"

namespace qs::zyn {

class BaseService {
public:
    // An empty name stands for the local computer.
    explicit BaseService(std::string_view machineName);
    virtual ~BaseService();
    BaseService(const BaseService&) = delete;
    BaseService& operator=(const BaseService&) = delete;

    void SelectService(std::string_view serviceName);
    // SERVICE_STOPPED 1 … SERVICE_RUNNING 4; 0 when no service is selected or the query failed.
    std::uint32_t QueryState();
    void QueryConfig();
    bool Start();
    bool Stop();
    // Stops and waits while the service's check point advances; true when it ended stopped.
    bool StopAndWait();
    bool CloseHandles();

    platform::ScHandle ManagerHandle() const { return manager_; }
    platform::ScHandle ServiceHandle() const { return service_; }
    const std::string& MachineName() const { return machineName_; }
    const std::string& ServiceName() const { return serviceName_; }
    const std::string& DisplayName() const { return displayName_; }
    const std::string& BinaryPath() const { return binaryPath_; }
    std::uint32_t StartType() const { return startType_; }
    std::uint32_t ServiceType() const { return serviceType_; }
    std::uint32_t ErrorControl() const { return errorControl_; }
    std::uint32_t WaitHint() const { return waitHint_; }
    std::uint32_t CheckPoint() const { return checkPoint_; }
    // Empty after a successful platform call, else the reason of the last failure.
    const std::string& ErrorText() const { return errorText_; }

protected:
    void SetErrorState(platform::Status status);

private:
    std::string DependentServicesText();

    platform::ScHandle manager_ = 0;
    platform::ScHandle service_ = 0;
    std::string machineName_;
    std::string serviceName_;
    std::string displayName_;
    std::string binaryPath_;
    std::uint32_t startType_ = 0;
    std::uint32_t serviceType_ = 0;
    std::uint32_t errorControl_ = 0;
    std::uint32_t waitHint_ = 0;
    std::uint32_t checkPoint_ = 0;
    std::string errorText_;
};

class ZynService : public BaseService {
public:
    using BaseService::BaseService;
    bool IsRunning();
};

// False, with ErrorText recorded, when the manager or the service cannot be opened.
[[nodiscard]] bool IsServiceRunning(std::string_view machineName, std::string_view serviceName);
// Judged by the OS kind: NT 4 always runs it; 2000 to 7 are asked; any other kind does not.
[[nodiscard]] bool IsRemoteRegistryRunning(std::string_view machineName);
// Asks for a start and does not wait for it; true unless something unexpected escaped.
bool StartServiceOnMachine(std::string_view machineName, std::string_view serviceName);

}  // namespace qs::zyn
