#pragma once
// Network management and the LSA of remote Windows computers over our own RPC clients:
//   netRemoteTOD           srvsvc NetrRemoteTOD (empty server: this computer's own clock)
//   netWkstaTransportEnum  wkssvc NetrWkstaTransportEnum
//   lsaOpenPolicy / lsaQueryPrimaryDomain / lsaClose  lsarpc, one pipe per open policy
// What has no client here answers 50 with "not available from Linux: ..." (groups of a user
// and local groups need the SAM interface; the domain controller name needs the netlogon
// interface), as do the calls that ask this Linux computer for Windows facts it does not
// have (its transports, its LSA policy).
//
// Names: "\\NAME" or NAME; a name that could change which pipe is opened answers 123.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/NetworkManagement.h"
#include "platform/live/rpc/PipeOpener.h"

namespace qs::platform::live {

namespace rpc::lsarpc {
class LsaClient;
}

// TIME_OF_DAY_INFO of a moment, with the zone offset of this computer (minutes west of UTC).
TimeOfDayInfo timeOfDayAt(std::chrono::system_clock::time_point moment, std::int32_t minutesWest);

class LiveNetworkManagement final : public NetworkManagement {
public:
    // clock: this computer's clock (default: the system clock).
    explicit LiveNetworkManagement(rpc::PipeOpener opener,
                                   std::function<std::chrono::system_clock::time_point()> clock = {});
    ~LiveNetworkManagement() override;

    Status netRemoteTOD(const std::string& server, TimeOfDayInfo& info) override;
    Status netUserGetGroups(const std::string& server, const std::string& user,
                            std::uint32_t preferredMaxLength, NameBatch& result) override;
    Status netUserGetLocalGroups(const std::string& server, const std::string& user, std::uint32_t flags,
                                 std::uint32_t preferredMaxLength, NameBatch& result) override;
    Status netGetDCName(const std::string& server, const std::string& domain, std::string& dcName) override;
    Status netWkstaTransportEnum(const std::string& server,
                                 std::vector<WkstaTransportInfo>& transports) override;
    NtStatus lsaOpenPolicy(const std::string& systemName, std::uint32_t desiredAccess,
                           LsaHandle& policy) override;
    NtStatus lsaQueryPrimaryDomain(LsaHandle policy, PrimaryDomainInfo& info) override;
    NtStatus lsaClose(LsaHandle policy) override;
    Status lsaNtStatusToWinError(NtStatus status) override;
    Status callerIsAdministrator(const std::string& server, bool& administrator) override;
    Status domainComputers(const std::string& domain, DomainComputerList& computers) override;

    std::size_t openPolicyCount();

private:
    // The global groups, or the local groups (with `indirect`: also through global groups), of
    // `user` on `server` over its SAM pipe.
    Status userGroups(const std::string& server, const std::string& user, bool local, bool indirect,
                      std::uint32_t preferredMaxLength, NameBatch& result);
    struct Policy;
    std::shared_ptr<Policy> find(LsaHandle handle);

    rpc::PipeOpener opener_;
    std::function<std::chrono::system_clock::time_point()> clock_;
    std::mutex mutex_;
    std::map<LsaHandle, std::shared_ptr<Policy>> policies_;
    LsaHandle next_ = 0x2000;
};

}  // namespace qs::platform::live
