#pragma once
// Files and directories on administrative shares and on the local computer. Mirrors:
//   getFileAttributes  GetFileAttributes (exists test)
//   setFileAttributes  SetFileAttributes
//   createDirectory    CreateDirectory (one level)
//   removeDirectory    RemoveDirectory (must be empty)
//   copyFile           CopyFile(source, destination, failIfExists)
//   deleteFile         DeleteFile
//   findFiles          FindFirstFile / FindNextFile / FindClose over "dir\pattern"
//   readFile           CreateFile(OPEN_EXISTING) + ReadFile
//   writeFile          CreateFile(CREATE_ALWAYS or CREATE_NEW) + WriteFile
//   openExclusive      CreateFile(GENERIC_READ|GENERIC_WRITE, no sharing, OPEN_EXISTING),
//                      closed again at once: 0 when it could be opened, 32 when in use
// Codes as GetLastError after the real call: 2 file not found, 3 path not found, 5 access
// denied (also: deleting or overwriting a read-only file), 32 sharing violation, 53
// computer not found, 67 share not found, 80 file exists, 145 directory not empty,
// 183 already exists, 267 not a directory.
//
// Paths are Windows paths: "\\NAME\C$\Documents and Settings\jo\Desktop\x.lnk" reaches a
// computer's administrative share ("\\NAME\ADMIN$" is its Windows directory); "C:\..." is
// a path on the local computer. Components are matched without regard to letter case,
// "\" and "/" both separate them. Backends may also accept their host's own absolute
// paths for the operator's local files (the lab accepts POSIX paths such as /home/jo/x.lnk).
//
// A junction or symbolic link is marked FILE_ATTRIBUTE_REPARSE_POINT only in the listing of
// its folder (findFiles): getFileAttributes may follow it, as an SMB server does with a
// junction, and then answers for what it leads to.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Win32.h"

namespace qs::platform {

// WIN32_FIND_DATA, reduced to what the system reads.
struct FindData {
    std::string name;
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::int64_t lastWriteTime = 0;  // seconds since 1970-01-01 UTC
};

enum class CreateDisposition { CreateAlways, CreateNew };

class RemoteFiles {
public:
    virtual ~RemoteFiles() = default;

    virtual Status getFileAttributes(const std::string& path, std::uint32_t& attributes) = 0;
    virtual Status setFileAttributes(const std::string& path, std::uint32_t attributes) = 0;
    virtual Status createDirectory(const std::string& path) = 0;
    virtual Status removeDirectory(const std::string& path) = 0;
    virtual Status copyFile(const std::string& source, const std::string& destination, bool failIfExists) = 0;
    virtual Status deleteFile(const std::string& path) = 0;

    // pattern: "*", "*.*" (every name, with or without a dot) or a name with * and ?
    // wildcards. Entries come in the directory's order and include "." and ".." except in
    // the root of a share or drive, as Windows lists them. 2 when nothing matches,
    // 3 when the directory does not exist.
    virtual Status findFiles(const std::string& directory, const std::string& pattern,
                             std::vector<FindData>& entries) = 0;

    virtual Status readFile(const std::string& path, std::vector<std::uint8_t>& content) = 0;
    virtual Status writeFile(const std::string& path, const std::vector<std::uint8_t>& content,
                             CreateDisposition disposition) = 0;
    virtual Status openExclusive(const std::string& path) = 0;
};

}  // namespace qs::platform
