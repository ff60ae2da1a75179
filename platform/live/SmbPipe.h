#pragma once
// Files and named pipes kept open on a share: the transport of the RPC clients
// (\\SERVER\IPC$\winreg and the like) and a file held open with no sharing, which is what
// "in use" means to the exclusive-open test.
//
// An open handle keeps its libsmbclient context leased until it is closed, so the session it
// was opened on (and the credential of that server) stays the same for its whole life.
// Reads ask for exactly the bytes still wanted: on a pipe, asking for more than the answer
// holds blocks until the SMB time-out.

#include <memory>
#include <span>
#include <string>

#include "platform/live/SmbContext.h"
#include "platform/live/rpc/PipeOpener.h"
#include "platform/live/rpc/RpcTransport.h"

namespace qs::platform::live {

enum class SmbOpenMode {
    Pipe,             // read and write, shared
    ExclusiveAccess,  // read and write, no sharing with any other handle
};

class SmbOpenFile {
public:
    // 0, or: 53 computer unreachable or silent, 67 no such share, 2/3 no such file or pipe,
    // 5 access denied, 1326 logon failure, 32 in use by another handle, 995 abandoned,
    // 123 a path that could address something else.
    static Status open(std::shared_ptr<SmbClient> client, const std::string& uncPath, SmbOpenMode mode,
                       std::unique_ptr<SmbOpenFile>& file);
    ~SmbOpenFile();
    SmbOpenFile(const SmbOpenFile&) = delete;
    SmbOpenFile& operator=(const SmbOpenFile&) = delete;

    // 0, 995 abandoned, 1722 the handle broke or the peer stopped answering.
    Status write(std::span<const std::uint8_t> bytes);
    // Exactly bytes.size() bytes; 1722 also when the peer closes before they are all there.
    Status read(std::span<std::uint8_t> bytes);
    void close();

    const std::string& lastErrorText() const { return lastErrorText_; }

private:
    struct Handle;
    SmbOpenFile(std::shared_ptr<SmbClient> client, std::string name);
    Status broke(const std::string& what, int error);

    std::shared_ptr<SmbClient> client_;
    std::string name_;  // \\SERVER\SHARE\path, for texts
    std::unique_ptr<Handle> handle_;
    std::string lastErrorText_;
};

// The RPC clients' transport over an open pipe.
class SmbPipeTransport final : public rpc::RpcTransport {
public:
    explicit SmbPipeTransport(std::unique_ptr<SmbOpenFile> pipe) : pipe_(std::move(pipe)) {}
    Status write(std::span<const std::uint8_t> bytes) override { return pipe_->write(bytes); }
    Status read(std::span<std::uint8_t> bytes) override { return pipe_->read(bytes); }
    std::string lastErrorText() const override { return pipe_->lastErrorText(); }

private:
    std::unique_ptr<SmbOpenFile> pipe_;
};

// Opens \\server\IPC$\<pipe> through `client`; the pipe name must be a plain name.
rpc::PipeOpener smbPipeOpener(std::shared_ptr<SmbClient> client);

}  // namespace qs::platform::live
