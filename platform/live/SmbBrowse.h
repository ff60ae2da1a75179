#pragma once
// The network connections and the browse list of a real Windows network from Linux.
//
// Connections: wnetAddConnection2 with a user name puts that credential into the credential
// table for that computer alone and proves it at once (a session on IPC$, or on the named
// share), so a wrong password answers 1326 there and is not kept; a computer that already
// has a credential for another account answers 1219 until it is cancelled.
// wnetCancelConnection2 forgets the computer's credential, and every SMB context drops the
// sessions it holds, so nothing opened with it is used again.
//
// Browsing: one provider, "Microsoft Windows Network"; its workgroups and domains and their
// computers come from the browse service over SMB1 (NT1), and a computer lists its disk
// shares. A network without a browse service answers 1222 like Windows. Names from the
// network are used only when they are plain computer names.

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/NetworkConnections.h"
#include "platform/live/SmbContext.h"

namespace qs::platform::live {

class SmbConnections final : public NetworkConnections {
public:
    explicit SmbConnections(std::shared_ptr<SmbClient> client);

    Status wnetAddConnection2(const NetResource& resource, const std::optional<std::string>& password,
                              const std::optional<std::string>& userName, std::uint32_t flags) override;
    Status wnetCancelConnection2(const std::string& name, std::uint32_t flags, bool force) override;
    Status wnetGetProviderName(std::uint32_t netType, std::string& providerName) override;
    Status wnetOpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                        const NetResource* container, EnumHandle& handle) override;
    Status wnetEnumResource(EnumHandle handle, std::uint32_t& count, std::uint32_t bufferSize,
                            std::vector<NetResource>& entries) override;
    Status wnetCloseEnum(EnumHandle handle) override;
    Status wnetGetLastError(std::uint32_t& errorCode, std::string& description,
                            std::string& provider) override;

private:
    struct Enumeration {
        std::vector<NetResource> entries;
        std::size_t next = 0;
    };
    Status listShares(const std::string& server, const std::string& provider, std::vector<NetResource>& out);
    Status listBrowse(const std::string& url, bool workgroups, const std::string& provider,
                      std::vector<NetResource>& out);

    std::shared_ptr<SmbClient> client_;
    std::mutex mutex_;
    std::map<EnumHandle, Enumeration> enums_;
    EnumHandle nextHandle_ = 1;
    std::set<std::string> connectedWithoutUser_;
};

}  // namespace qs::platform::live
