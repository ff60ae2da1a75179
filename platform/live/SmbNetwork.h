#pragma once
// The SMB pieces of the live network, built together because they share one credential
// table and one pool of libsmbclient contexts: files on shares, connections and the browse
// list, and the named-pipe opener of the RPC clients (registry, services, LSA, server and
// workstation services). A connection made through `connections` is what every other piece
// then presents to that computer.

#include <memory>

#include "platform/NetworkConnections.h"
#include "platform/RemoteFiles.h"
#include "platform/live/LiveCredentials.h"
#include "platform/live/SmbContext.h"
#include "platform/live/rpc/PipeOpener.h"

namespace qs::platform::live {

struct SmbNetwork {
    std::shared_ptr<CredentialTable> credentials;
    std::shared_ptr<SmbClient> client;  // keep alive as long as any piece below
    std::unique_ptr<RemoteFiles> files;
    std::unique_ptr<NetworkConnections> connections;
    rpc::PipeOpener pipes;
};

SmbNetwork makeSmbNetwork(SmbOptions options = {});

}  // namespace qs::platform::live
