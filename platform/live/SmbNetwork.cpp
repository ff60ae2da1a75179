/*
 * Builds the SMB pieces in dependency order: the credential table first, then the client that
 * holds it, then files, connections and the pipe opener, which each share that one client.
 */
#include "platform/live/SmbNetwork.h"

#include "platform/live/SmbBrowse.h"
#include "platform/live/SmbFiles.h"
#include "platform/live/SmbPipe.h"

namespace qs::platform::live {

SmbNetwork makeSmbNetwork(SmbOptions options) {
    SmbNetwork n;
    n.credentials = std::make_shared<CredentialTable>();
    n.client = std::make_shared<SmbClient>(n.credentials, std::move(options));
    n.files = std::make_unique<SmbFiles>(n.client);
    n.connections = std::make_unique<SmbConnections>(n.client);
    n.pipes = smbPipeOpener(n.client);
    return n;
}

}  // namespace qs::platform::live
