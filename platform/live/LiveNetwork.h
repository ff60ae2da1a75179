#pragma once
// The live backend: a real Windows network reached from Linux. One object per platform
// interface, assembled into a platform::Platform. A piece that has no Linux implementation
// answers ERROR_NOT_SUPPORTED (50) and leaves "not available from Linux: <what>" where the
// interface reports texts (the thread's last OS error detail; WNetGetLastError for the
// network connections; the connect error of a WMI query), never a made-up success.
//
// The pieces are plugged in through the constructor's LiveParts or the setters, before the
// platform is installed (the Platform holds references, so a setter rebuilds it and any
// reference taken before is stale). Pieces that share state (an SMB context, a credential
// table) hand that state to keepAlive so it lives as long as the network.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/live/LiveCredentials.h"

namespace qs::platform::live {

// Every slot may stay null: the network then uses its own piece where one exists
// (resolver, ICMP, local computer, WMI) and the "not available from Linux" answer elsewhere.
struct LiveParts {
    std::unique_ptr<Registry> registry;
    std::unique_ptr<ServiceControl> services;
    std::unique_ptr<NetworkManagement> netapi;
    std::unique_ptr<Security> security;
    std::unique_ptr<NetworkConnections> wnet;
    std::unique_ptr<IcmpEcho> icmp;
    std::unique_ptr<HostResolver> resolver;
    std::unique_ptr<Wmi> wmi;
    std::unique_ptr<RemoteFiles> files;
    std::unique_ptr<LocalSystem> local;
    // Shared state of the pieces above, destroyed after them.
    std::vector<std::shared_ptr<void>> keepAlive;
};

// Every piece this build has: SMB files and connections, the registry, services, network
// management, LSA and account lookups over RPC pipes on those SMB sessions, names, ICMP, the
// local computer, and the "not available from Linux" answers for the rest (WMI). `ownLogon`
// stands for the operator's own Windows logon: what a computer without a credential of its
// own is offered (nothing: such a computer answers 1326 until one is added). File and pipe
// sessions require SMB signing unless `requireSigning` is off.
LiveParts completeParts(const std::optional<SmbCredential>& ownLogon = std::nullopt,
                        bool requireSigning = true);

// The text recorded by a call that Linux cannot serve: "not available from Linux: " + what.
std::string notAvailableText(const std::string& what);

class LiveNetwork {
public:
    // The live network with every piece this build has (completeParts).
    LiveNetwork();
    // The given pieces; null slots as in LiveParts (LiveParts{}: only the pieces that need
    // no SMB client, the rest answering 50).
    explicit LiveNetwork(LiveParts parts);
    ~LiveNetwork();
    LiveNetwork(const LiveNetwork&) = delete;
    LiveNetwork& operator=(const LiveNetwork&) = delete;

    Platform& platform();

    // Replace one piece (null: the default piece again). Only while not installed.
    void setRegistry(std::unique_ptr<Registry> piece);
    void setServices(std::unique_ptr<ServiceControl> piece);
    void setNetapi(std::unique_ptr<NetworkManagement> piece);
    void setSecurity(std::unique_ptr<Security> piece);
    void setWnet(std::unique_ptr<NetworkConnections> piece);
    void setIcmp(std::unique_ptr<IcmpEcho> piece);
    void setResolver(std::unique_ptr<HostResolver> piece);
    void setWmi(std::unique_ptr<Wmi> piece);
    void setFiles(std::unique_ptr<RemoteFiles> piece);
    void setLocal(std::unique_ptr<LocalSystem> piece);
    void keepAlive(std::shared_ptr<void> state);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qs::platform::live
