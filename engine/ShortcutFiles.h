#pragma once
// The file work of the create and remove actions on one computer: shell links written,
// link files and directory trees copied into a folder of its administrative share, and
// their removal. Every operation answers true or false and records the reason of a failure
// as the last error.

#include <cstdint>
#include <string>

namespace qs::engine {

// "Maximized" 3, "Minimized" 2, anything else 1; the comparison is exact.
std::uint8_t ShowCmdValue(const std::string& showCmd);

// The file a new link is saved as: the link name, with ".lnk" appended unless it already
// holds ".lnk" somewhere (in any letter case).
std::string createdLinkFileName(const std::string& linkName);

// The file a link is removed by: the link name with its extension replaced by ".lnk" and a
// leading backslash. Differs from createdLinkFileName for names with their own extension
// (Setup.exe is created as Setup.exe.lnk but removed as Setup.lnk).
std::string removedLinkFileName(const std::string& linkName);

// The administrative-share form \\PC\C$\rest turned back into the path the computer itself
// sees (C:\rest); empty for any other form.
std::string localPathOfAdminShare(const std::string& path);

}  // namespace qs::engine

namespace qs::engine {

// ---- the operations of the create and remove actions -----------------------------------
// Every one of them fails at once, touching no file, when the folder is empty.
//
// A user of the computer may put a junction or symbolic link (to a system folder or file) in
// place of anything these operations wrote below the folder. Links are told by the listing of
// their folder, the only place a share shows the reparse-point mark, and looked for again
// right before each delete and each write: no operation deletes, writes or descends through
// one. A link where a copied folder was is left in place (removed only where the file system
// removes the link itself); a link where something is to be written fails the operation with
// 5 and a text naming it. The folder itself and what lies above it are taken as given.

// Writes a shell link into `folder` (created when missing). An empty working directory
// becomes the target's directory, an empty icon file the target. hotKeyChar 0 is no hot key.
bool CreateShellLink(const std::string& target, const std::string& linkName, const std::string& folder,
                     const std::string& workingDir, const std::string& description, std::uint8_t showCmd,
                     char hotKeyChar, const std::string& iconFile, int iconIndex,
                     const std::string& arguments);
bool RemoveShellLink(const std::string& linkName, const std::string& folder, bool removeFolder);

// Copies a prepared link file into an existing folder, replacing one of the same name.
bool CopyLinkFile(const std::string& sourceLinkFile, const std::string& folder);
bool RemoveLinkFile(const std::string& linkFileName, const std::string& folder, bool removeFolder);

// Copies `source` with everything below it into folder\<last component of source>, and
// removes such a copy again: only the entries the source holds (files, then the folders left
// empty), never the rest of a folder the copy went into, which may be the user's own (a
// source named "Desktop"). A source that cannot be read refuses the removal, deleting nothing.
// A source of the operator's own computer may be a POSIX path ("/home/jo/Kit"); its entries
// are joined with "/", as "\" is part of a name there.
bool CopyDirectoryTree(const std::string& source, const std::string& folder);
bool RemoveDirectoryTree(const std::string& source, const std::string& folder);

enum class FileTreeMode { Delete, Copy, Move };

// Subdirectories first (when recursive), then the files matching `mask`; each file loses its
// read-only, hidden and system marks on the side that stays. With stopOnError the first
// failure ends the walk. Deleting and moving remove directories they leave empty. The link
// rule above holds for the side deleted in and the side written into (the source of a copy is
// the operator's, and its links are followed).
bool FileTreeOperation(FileTreeMode mode, const std::string& directory, const std::string& mask,
                       bool recursive, bool overwrite, bool stopOnError, const std::string& destination);

// Without overwrite an existing destination is kept and counts as success.
bool CopyOneFile(const std::string& source, const std::string& destination, bool overwrite);

// Records 267 when the directory does not exist and 145 when it holds anything.
bool RemoveEmptyDirectory(const std::string& directory);

// Creates every missing directory of `path`, below the share or drive root.
bool ForceDirectories(const std::string& path);

}  // namespace qs::engine
