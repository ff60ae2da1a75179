#pragma once
// Files on the administrative shares of real computers through libsmbclient, and the
// operator's own files on this Linux computer.
//
// "\\NAME\SHARE\..." goes over SMB2/3. A POSIX absolute path ("/home/jo/x.lnk") is a file of
// the operator's here (the source of a File Copy definition, a saved list). "C:\..." names a
// drive of the local computer, which Linux does not have: it answers 3 (path not found) and
// says so in the detail text.
//
// What libsmbclient folds together and how it is told apart again: it reports a missing
// file, a missing folder and a missing share all as ENOENT, and a refused logon like a
// refused file as EACCES. On such a failure the share root is looked at (missing: 67), then
// the parent folder (missing: 3, else 2); an EACCES on the share root is a logon failure
// (1326) when even the IPC$ share's server service refuses us, else access denied (5).
// An unknown host name comes back as EINVAL and is answered 53 like a refused connection.
//
// A folder that is a link (a junction or symbolic link the server reports with the
// reparse-point attribute) is never removed through: libsmbclient cannot open the link
// itself, so removeDirectory refuses it with 5 and leaves it in place; findFiles reports the
// attribute so a tree walk does not descend into it. getFileAttributes never shows it: a stat
// folds the server's attributes into a mode, and the server follows a junction it opens.

#include <memory>

#include "platform/RemoteFiles.h"
#include "platform/live/SmbContext.h"

namespace qs::platform::live {

// The Windows code for errno `error` that libsmbclient set for `path`, with the look at the
// share, its parent folder and the IPC$ share described above.
Status refineSmbError(_SMBCCTX* context, const UncPath& path, int error);

class SmbFiles final : public RemoteFiles {
public:
    explicit SmbFiles(std::shared_ptr<SmbClient> client);

    Status getFileAttributes(const std::string& path, std::uint32_t& attributes) override;
    Status setFileAttributes(const std::string& path, std::uint32_t attributes) override;
    Status createDirectory(const std::string& path) override;
    Status removeDirectory(const std::string& path) override;
    Status copyFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    Status deleteFile(const std::string& path) override;
    Status findFiles(const std::string& directory, const std::string& pattern,
                     std::vector<FindData>& entries) override;
    Status readFile(const std::string& path, std::vector<std::uint8_t>& content) override;
    Status writeFile(const std::string& path, const std::vector<std::uint8_t>& content,
                     CreateDisposition disposition) override;
    Status openExclusive(const std::string& path) override;

private:
    std::shared_ptr<SmbClient> client_;
};

}  // namespace qs::platform::live
