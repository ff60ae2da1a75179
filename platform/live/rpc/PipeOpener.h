#pragma once
// How the RPC clients reach a server: a function that opens the named pipe
// \\server\IPC$\<pipe> over the SMB session the connection table holds for that server
// (signing and the credential come from that session). The SMB layer provides the real
// one; tests hand in an opener of in-memory transports.

#include <functional>
#include <memory>
#include <string>

#include "platform/Win32.h"
#include "platform/live/rpc/RpcTransport.h"

namespace qs::platform::live::rpc {

// server: the computer's name or address without leading backslashes ("PC01", "10.1.2.3").
// pipe: the pipe's name without a path ("winreg", "svcctl", "lsarpc", "srvsvc", "wkssvc",
// "samr"). Answers 0 and a transport, or the Win32 code of the failure as the file and
// connection calls answer it: 53 unknown or unreachable computer, 5 access denied,
// 1326 logon failure, 2 no such pipe (the service is not served), 995 abandoned.
using PipeOpener = std::function<Status(const std::string& server, const std::string& pipe,
                                        std::unique_ptr<RpcTransport>& transport)>;

}  // namespace qs::platform::live::rpc
