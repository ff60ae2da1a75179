/*
 * Turns a machine name into the server part of a pipe path, then opens a bound RPC session on it.
 * openRpcSession runs the opener, then the bind, and hands out the shared session only when both
 * succeeded, so a caller never receives an unbound client.
 */
#include "platform/live/rpc/RpcSession.h"

namespace qs::platform::live::rpc {

bool serverFromMachineName(const std::string& machineName, std::string& server) {
    std::size_t start = 0;
    while (start < machineName.size() && start < 2 && machineName[start] == '\\') ++start;
    server = machineName.substr(start);
    if (server.empty()) return false;
    for (unsigned char c : server) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == '@' || c == '?' || c == '#' || c == '%' ||
            c == ';' || c == '"' || c == '\'' || c == ' ')
            return false;
    }
    return true;
}

Status openRpcSession(const PipeOpener& opener, const std::string& server, const std::string& pipe,
                      const SyntaxId& interfaceId, std::shared_ptr<RpcSession>& session, std::string& why) {
    // Cleared first, so every failing path leaves the caller with no session.
    session.reset();
    if (!opener) {
        why = "no SMB transport for named pipes is available";
        return kErrorNotSupported;
    }
    std::unique_ptr<RpcTransport> transport;
    const Status opened = opener(server, pipe, transport);
    if (opened != kErrorSuccess || !transport) {
        why = "cannot open the pipe \\\\" + server + "\\IPC$\\" + pipe;
        // An opener that reports success but gives no transport is answered as an unavailable
        // server.
        return opened != kErrorSuccess ? opened : kRpcServerUnavailable;
    }
    auto s = std::make_shared<RpcSession>(server, std::move(transport));
    const RpcError bound = s->client.bind(interfaceId);
    if (bound.failed()) {
        why = "binding " + pipe + " on " + server + ": " + bound.reason;
        return bound.win32();
    }
    // The session is handed out only after the bind succeeded.
    session = std::move(s);
    return kErrorSuccess;
}

}  // namespace qs::platform::live::rpc
