#pragma once
// One bound pipe to one server, shared by every handle opened through it. The pipe carries
// one call at a time, so callers hold `mutex` around each call; the pipe closes when the last
// handle that uses it is gone.

#include <memory>
#include <mutex>
#include <string>

#include "platform/Win32.h"
#include "platform/live/rpc/PipeOpener.h"
#include "platform/live/rpc/RpcClient.h"

namespace qs::platform::live::rpc {

struct RpcSession {
    RpcSession(std::string serverName, std::unique_ptr<RpcTransport> transport)
        : server(std::move(serverName)), client(std::move(transport)) {}
    const std::string server;
    std::mutex mutex;
    RpcClient client;
};

// The server part of a machine name ("\\PC01" or "PC01" -> "PC01"). False when nothing is
// left or the name holds characters that would change the path the pipe is opened under.
bool serverFromMachineName(const std::string& machineName, std::string& server);

// Opens \\server\IPC$\<pipe> and binds the interface. Failures of the opener come back as
// it answered them; a bind the server refuses is 1717 (or 1728 for a broken answer).
Status openRpcSession(const PipeOpener& opener, const std::string& server, const std::string& pipe,
                      const SyntaxId& interfaceId, std::shared_ptr<RpcSession>& session, std::string& why);

// Opens the pipe, binds, makes one call and lets the pipe go: the form of the one-shot
// network management calls (remote time of day, transport list).
template <class Decode>
Status callOnce(const PipeOpener& opener, const std::string& server, const std::string& pipe,
                const SyntaxId& interfaceId, std::uint16_t opnum, const std::vector<std::uint8_t>& request,
                Decode&& decode, std::string& why) {
    std::shared_ptr<RpcSession> session;
    const Status s = openRpcSession(opener, server, pipe, interfaceId, session, why);
    if (s != kErrorSuccess) return s;
    return invokeOperation(session->client, opnum, request, std::forward<Decode>(decode), why);
}

}  // namespace qs::platform::live::rpc
