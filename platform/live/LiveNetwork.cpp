/*
 * Assembles the live platform from replaceable pieces. completeParts builds the SMB-backed pieces
 * around one shared client and credential table, and the constructor fills each missing piece with
 * a default, either a live implementation or an Unavailable one. Impl owns the pieces and a
 * Platform aggregate of references to them, and each setter swaps one piece and rebuilds that
 * aggregate. A rebuild is refused while the aggregate is the installed current platform. Shared
 * objects given as keepAlive are stored in Impl, so they outlive the pieces.
 */
#include "platform/live/LiveNetwork.h"

#include <stdexcept>

#include "platform/live/LiveCredentials.h"
#include "platform/live/LiveIcmp.h"
#include "platform/live/LiveLocal.h"
#include "platform/live/LiveNetworkManagement.h"
#include "platform/live/LiveRegistry.h"
#include "platform/live/LiveResolver.h"
#include "platform/live/LiveSecurity.h"
#include "platform/live/LiveServiceControl.h"
#include "platform/live/LiveUnavailable.h"
#include "platform/live/LiveWmi.h"
#include "platform/live/SmbBrowse.h"
#include "platform/live/SmbContext.h"
#include "platform/live/SmbFiles.h"
#include "platform/live/SmbPipe.h"

namespace qs::platform::live {

struct LiveNetwork::Impl {
    // Shared state first: destroyed after the pieces that use it.
    std::vector<std::shared_ptr<void>> keepAlive;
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
    std::unique_ptr<Platform> platform;

    void rebuild() {
        // The installed platform is recognised by address; when it is this aggregate, a
        // logic_error is thrown and no new aggregate is made.
        if (hasCurrent() && platform && &current() == platform.get())
            throw std::logic_error("a live network piece was replaced while the network is installed");
        platform = std::make_unique<Platform>(Platform{*registry, *services, *netapi, *security, *wnet, *icmp,
                                                       *resolver, *wmi, *files, *local});
    }
};

namespace {
template <typename Piece, typename Default>
void fill(std::unique_ptr<Piece>& slot, std::unique_ptr<Piece> given) {
    // A null piece is replaced by a new Default.
    slot = given ? std::move(given) : std::make_unique<Default>();
}
}  // namespace

// Every piece over one SMB client: files, connections and the RPC pipes share its sessions
// and its per-server credential table, so a connection made with a user name reaches every
// call to that computer.
LiveParts completeParts(const std::optional<SmbCredential>& ownLogon, bool requireSigning) {
    LiveParts parts;
    auto credentials = std::make_shared<CredentialTable>();
    // The default account is set before the client is built on the table.
    credentials->setDefault(ownLogon);
    SmbOptions options;
    options.requireSigning = requireSigning;
    auto client = std::make_shared<SmbClient>(credentials, options);
    // One opener serves registry, services, netapi and security, so their pipes run over the same
    // client's sessions and credentials.
    const rpc::PipeOpener opener = smbPipeOpener(client);
    parts.registry = std::make_unique<LiveRegistry>(opener);
    parts.services = std::make_unique<LiveServiceControl>(opener);
    parts.netapi = std::make_unique<LiveNetworkManagement>(opener);
    parts.security = std::make_unique<LiveSecurity>(opener);
    parts.wnet = std::make_unique<SmbConnections>(client);
    parts.files = std::make_unique<SmbFiles>(client);
    // Handing the client and the table to keepAlive ties their lifetime to the network that takes
    // these parts.
    parts.keepAlive.push_back(client);
    parts.keepAlive.push_back(credentials);
    return parts;
}

LiveNetwork::LiveNetwork() : LiveNetwork(completeParts()) {}

// Missing pieces for ICMP, the resolver, WMI and the local system get live implementations; the
// other missing pieces get Unavailable ones.
LiveNetwork::LiveNetwork(LiveParts parts) : impl_(std::make_unique<Impl>()) {
    impl_->keepAlive = std::move(parts.keepAlive);
    fill<Registry, UnavailableRegistry>(impl_->registry, std::move(parts.registry));
    fill<ServiceControl, UnavailableServices>(impl_->services, std::move(parts.services));
    fill<NetworkManagement, UnavailableNetApi>(impl_->netapi, std::move(parts.netapi));
    fill<Security, UnavailableSecurity>(impl_->security, std::move(parts.security));
    fill<NetworkConnections, UnavailableWNet>(impl_->wnet, std::move(parts.wnet));
    fill<IcmpEcho, LiveIcmp>(impl_->icmp, std::move(parts.icmp));
    fill<HostResolver, LiveResolver>(impl_->resolver, std::move(parts.resolver));
    fill<Wmi, LiveWmi>(impl_->wmi, std::move(parts.wmi));
    fill<RemoteFiles, UnavailableFiles>(impl_->files, std::move(parts.files));
    fill<LocalSystem, LiveLocal>(impl_->local, std::move(parts.local));
    impl_->rebuild();
}

LiveNetwork::~LiveNetwork() {
    // Uninstalls the platform only when it is the current one, since current() would otherwise
    // refer to an aggregate about to be destroyed.
    if (hasCurrent() && &current() == impl_->platform.get()) install(nullptr);
}

Platform& LiveNetwork::platform() {
    return *impl_->platform;
}

// Each setter accepts null to restore that piece's default, then rebuilds; all of them throw while
// this network is installed.
void LiveNetwork::setRegistry(std::unique_ptr<Registry> piece) {
    fill<Registry, UnavailableRegistry>(impl_->registry, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setServices(std::unique_ptr<ServiceControl> piece) {
    fill<ServiceControl, UnavailableServices>(impl_->services, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setNetapi(std::unique_ptr<NetworkManagement> piece) {
    fill<NetworkManagement, UnavailableNetApi>(impl_->netapi, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setSecurity(std::unique_ptr<Security> piece) {
    fill<Security, UnavailableSecurity>(impl_->security, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setWnet(std::unique_ptr<NetworkConnections> piece) {
    fill<NetworkConnections, UnavailableWNet>(impl_->wnet, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setIcmp(std::unique_ptr<IcmpEcho> piece) {
    fill<IcmpEcho, LiveIcmp>(impl_->icmp, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setResolver(std::unique_ptr<HostResolver> piece) {
    fill<HostResolver, LiveResolver>(impl_->resolver, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setWmi(std::unique_ptr<Wmi> piece) {
    fill<Wmi, LiveWmi>(impl_->wmi, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setFiles(std::unique_ptr<RemoteFiles> piece) {
    fill<RemoteFiles, UnavailableFiles>(impl_->files, std::move(piece));
    impl_->rebuild();
}
void LiveNetwork::setLocal(std::unique_ptr<LocalSystem> piece) {
    fill<LocalSystem, LiveLocal>(impl_->local, std::move(piece));
    impl_->rebuild();
}
// Stored state is released only when Impl is destroyed, after all the pieces.
void LiveNetwork::keepAlive(std::shared_ptr<void> state) {
    impl_->keepAlive.push_back(std::move(state));
}

}  // namespace qs::platform::live
