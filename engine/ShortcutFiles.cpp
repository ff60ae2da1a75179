#include "engine/ShortcutFiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

#include "engine/ShellLinkWriter.h"
#include "platform/Platform.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"

namespace qs::engine {

namespace {

platform::RemoteFiles& files() {
    return platform::current().files;
}

bool isDelimiter(char c) {
    return c == '\\' || c == '/';
}

std::string withTrailingBackslash(const std::string& path) {
    if (!path.empty() && isDelimiter(path.back())) return path;
    return path + "\\";
}

std::string withoutTrailingBackslash(std::string path) {
    while (path.size() > 1 && isDelimiter(path.back())) path.pop_back();
    return path;
}

std::string fileNamePart(const std::string& path) {
    const auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Records the platform's code and answers whether the call succeeded.
bool succeeded(platform::Status status) {
    if (status == platform::kErrorSuccess) return true;
    zyn::RecordErrorCode(status);
    return false;
}

bool failForEmptyFolder(const std::string& folder) {
    if (!folder.empty()) return false;
    zyn::RecordErrorMessage("No destination folder was resolved for this computer");
    return true;
}

bool isDirectory(const std::string& path) {
    std::uint32_t attributes = 0;
    return files().getFileAttributes(path, attributes) == platform::kErrorSuccess &&
           (attributes & platform::kFileAttributeDirectory) != 0;
}

bool exists(const std::string& path) {
    std::uint32_t attributes = 0;
    return files().getFileAttributes(path, attributes) == platform::kErrorSuccess;
}

bool isPlaceholderEntry(const std::string& name) {
    return name == "." || name == ".." || name == " ";
}

// Length of the part of a path that cannot be created: \\server\share\, C:\ or /.
std::size_t rootLength(const std::string& path) {
    if (path.size() >= 2 && isDelimiter(path[0]) && isDelimiter(path[1])) {
        auto serverEnd = path.find_first_of("\\/", 2);
        if (serverEnd == std::string::npos) return path.size();
        auto shareEnd = path.find_first_of("\\/", serverEnd + 1);
        return shareEnd == std::string::npos ? path.size() : shareEnd + 1;
    }
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && isDelimiter(path[2]) ? 3 : 2;
    return !path.empty() && isDelimiter(path[0]) ? 1 : 0;
}

// A folder of the operator's own computer here ("/home/jo/Kit"): "\" is an ordinary character
// of its names, so nothing may be joined to it with one.
bool isPosixPath(const std::string& path) {
    return !path.empty() && path[0] == '/' && !(path.size() >= 2 && isDelimiter(path[1]));
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && isDelimiter(folder.back())) return folder + name;
    return folder + (isPosixPath(folder) ? '/' : '\\') + name;
}

bool isLinkAttribute(std::uint32_t attributes) {
    return (attributes & platform::kFileAttributeReparsePoint) != 0;
}

bool sameName(const std::string& a, const std::string& b) {
    return platform::equalsNoCase(a, b);
}

// The attributes of `path` as the listing of its folder shows them. Only a listing tells a
// junction or symbolic link apart: looking at the path itself (getFileAttributes) may follow
// it, as an SMB server does with a junction, and a stat carries no reparse-point bit at all.
platform::Status listedAttributes(const std::string& path, std::uint32_t& attributes) {
    const std::string full = withoutTrailingBackslash(path);
    const std::size_t root = rootLength(full);
    const auto cut = full.find_last_of("\\/");
    // A share or drive root is listed by nobody and can be no link of a user's.
    if (full.size() <= root || cut == std::string::npos) return files().getFileAttributes(full, attributes);
    const std::string folder = full.substr(0, cut + 1 == root ? root : cut);
    const std::string name = full.substr(cut + 1);
    std::vector<platform::FindData> entries;
    const auto status = files().findFiles(withoutTrailingBackslash(folder), name, entries);
    if (status != platform::kErrorSuccess) return status;
    const platform::FindData* found = nullptr;
    for (const auto& e : entries) {
        if (e.name == name) {
            found = &e;
            break;
        }
        if (!found && sameName(e.name, name)) found = &e;
    }
    if (!found) return platform::kErrorFileNotFound;
    attributes = found->attributes;
    return platform::kErrorSuccess;
}

void recordLink(const std::string& path, const char* what) {
    zyn::RecordErrorMessage("\"" + path + "\" is a junction or symbolic link; " + what, false,
                            platform::kErrorAccessDenied);
}

// What the listings show at a path below a guarded root.
enum class Found { Nothing, File, Folder, Link, Refused };

// The part of a computer's share that a tree operation deletes in or writes into. A user of
// that computer may swap any folder there for a junction to a system folder at any time, and
// whatever is deleted or written through it lands there with the administrator's rights. So
// before each delete and each write the listings are looked at again, from the root down to
// the entry, and a link anywhere on the way refuses the step.
class TreeGuard {
public:
    // With `rootIncluded` false the root is taken as it is and only what lies below it is looked at.
    explicit TreeGuard(std::string root, bool rootIncluded = true)
        : root_(withoutTrailingBackslash(std::move(root))), rootIncluded_(rootIncluded) {}

    // Refused (the reason recorded) when the root or a folder below it on the way to `path` is a
    // link, is no folder, or cannot be listed; else what `path` itself is.
    Found look(const std::string& path) const {
        if (!rootIncluded_ && path.size() <= root_.size()) return Found::Folder;
        if (path.compare(0, root_.size(), root_) != 0 ||
            (path.size() > root_.size() && !isDelimiter(path[root_.size()])))
            return refuse(path, "it is outside \"" + root_ + "\"");
        std::size_t end = root_.size();
        while (true) {
            const bool last = end >= path.size();
            const std::string step = last ? path : path.substr(0, end);
            if (!rootIncluded_ && step.size() == root_.size()) {
                end = nextStep(path, end);
                continue;
            }
            std::uint32_t attributes = 0;
            const auto status = listedAttributes(step, attributes);
            if (status == platform::kErrorFileNotFound || status == platform::kErrorPathNotFound)
                return Found::Nothing;  // nothing there, so nothing to reach through it either
            if (!succeeded(status)) return Found::Refused;
            const bool folder = (attributes & platform::kFileAttributeDirectory) != 0;
            if (last) {
                if (isLinkAttribute(attributes)) return Found::Link;
                return folder ? Found::Folder : Found::File;
            }
            if (isLinkAttribute(attributes)) {
                recordLink(step, "nothing is deleted or written through it");
                return Found::Refused;
            }
            if (!folder) return refuse(path, "\"" + step + "\" is no folder");
            end = nextStep(path, end);
        }
    }

private:
    static std::size_t nextStep(const std::string& path, std::size_t end) {
        if (end >= path.size()) return path.size();
        const auto next = path.find_first_of("\\/", end + 1);
        return next == std::string::npos ? path.size() : next;
    }

    static Found refuse(const std::string& path, const std::string& why) {
        zyn::RecordErrorMessage("\"" + path + "\" is not touched: " + why, false,
                                platform::kErrorAccessDenied);
        return Found::Refused;
    }

    std::string root_;
    bool rootIncluded_;
};

// A link file is written only where no link stands in its place or on the way below the
// folder: a user of the computer may have put one there that leads to a system file.
bool mayWriteLinkFile(const std::string& folder, const std::string& filePath) {
    switch (TreeGuard(folder, false).look(filePath)) {
        case Found::Refused:
            return false;
        case Found::Link:
            recordLink(filePath, "nothing is written through it");
            return false;
        default:
            return true;
    }
}

// A removal never enters a link: whatever it deleted there would be outside the folder it
// was asked to clear. The link itself goes where the file system lets it (an SMB server does
// not let it: the link stays, like anything else that is not the copy's).
void removeLinkItself(const std::string& path) {
    files().removeDirectory(path);
}

enum class ListWhat { Directories, Files };

// Entries in the directory's order, without ".", ".." and " ", with the attributes the listing
// gives them. An empty result is not a failure; a directory that cannot be listed is.
bool listEntries(const std::string& directory, const std::string& pattern, ListWhat what,
                 std::vector<platform::FindData>& found) {
    std::vector<platform::FindData> entries;
    const auto status = files().findFiles(withoutTrailingBackslash(directory), pattern, entries);
    if (status == platform::kErrorFileNotFound) return true;
    if (!succeeded(status)) return false;
    for (auto& e : entries) {
        const bool isDir = (e.attributes & platform::kFileAttributeDirectory) != 0;
        if (isPlaceholderEntry(e.name) || isDir != (what == ListWhat::Directories)) continue;
        found.push_back(std::move(e));
    }
    return true;
}

bool isEmptyDirectory(const std::string& directory) {
    std::vector<platform::FindData> entries;
    const auto status = files().findFiles(withoutTrailingBackslash(directory), "*", entries);
    if (status == platform::kErrorFileNotFound) return true;
    if (status != platform::kErrorSuccess) return false;
    return std::all_of(entries.begin(), entries.end(),
                       [](const auto& e) { return isPlaceholderEntry(e.name); });
}

// The name a copied directory gets in the destination folder: the source's last component.
// A drive or share root (C:\\) or "." / ".." has none; building on it would aim a removal at
// the destination folder itself or its parent, so those sources are refused.
bool sourceDirectoryName(const std::string& source, std::string& name) {
    name = fileNamePart(withoutTrailingBackslash(source));
    if (!name.empty() && name != "." && name != "..") return true;
    zyn::RecordErrorFmt(zyn::ERR_CUSTOM_MESSAGE, false,
                        "The source directory \"%s\" has no folder name to copy into", source.c_str());
    return false;
}

// What a source directory holds, as far down as it goes: the entries a copy of it put into
// the destination, and so the only entries its removal may take away. The source is the
// operator's, so its own links are followed like folders.
struct SourceTree {
    struct Directory;
    std::vector<std::string> files;
    std::vector<Directory> directories;  // a pair would need SourceTree complete here
};

struct SourceTree::Directory {
    std::string name;
    SourceTree tree;
};

bool readSourceTree(const std::string& directory, SourceTree& tree) {
    std::vector<platform::FindData> subdirectories;
    std::vector<platform::FindData> fileEntries;
    if (!listEntries(directory, "*", ListWhat::Directories, subdirectories)) return false;
    if (!listEntries(directory, "*.*", ListWhat::Files, fileEntries)) return false;
    for (auto& e : fileEntries) tree.files.push_back(std::move(e.name));
    for (auto& e : subdirectories) {
        SourceTree sub;
        if (!readSourceTree(joinPath(directory, e.name), sub)) return false;
        tree.directories.push_back({std::move(e.name), std::move(sub)});
    }
    return true;
}

// Takes away a folder the removal emptied, when it is still that folder.
bool removeEmptiedFolder(const TreeGuard& guard, const std::string& folder) {
    switch (guard.look(folder)) {
        case Found::Refused:
            return false;
        case Found::Folder:
            break;
        default:
            return true;  // gone, or swapped for something that is not the copy's
    }
    files().setFileAttributes(withoutTrailingBackslash(folder), platform::kFileAttributeNormal);
    return RemoveEmptyDirectory(folder);
}

// Deletes below `target` what `tree` names (subdirectories first, then files) and then the
// folders left empty. Anything else in the folders is the user's and stays, and so do the
// folders that hold it. The first entry that cannot be deleted ends the removal.
bool removeCopiedEntries(const TreeGuard& guard, const SourceTree& tree, const std::string& target) {
    for (const auto& [name, sub] : tree.directories) {
        const std::string path = joinPath(target, name);
        switch (guard.look(path)) {
            case Found::Refused:
                return false;
            case Found::Link:
                removeLinkItself(path);
                break;
            case Found::Folder:
                if (!removeCopiedEntries(guard, sub, path)) return false;
                break;
            default:
                break;  // gone already, or a file of that name that the copy did not bring
        }
    }
    for (const auto& name : tree.files) {
        const std::string path = joinPath(target, name);
        const Found found = guard.look(path);
        if (found == Found::Refused) return false;
        if (found != Found::File) continue;  // gone, a link, or a folder: not the copy's file
        files().setFileAttributes(path, platform::kFileAttributeNormal);
        if (!succeeded(files().deleteFile(path))) return false;
    }
    if (!isEmptyDirectory(target)) return true;
    return removeEmptiedFolder(guard, target);
}

void waitBeforeRemovingTheFolder() {
    platform::current().local.sleep(std::chrono::milliseconds(100));
}

// One FileTreeOperation: the guards keep the side that is deleted in (delete, move) and the
// side that is written into (copy, move) free of links on the way.
struct TreeWalk {
    FileTreeMode mode;
    std::string mask;
    bool recursive;
    bool overwrite;
    bool stopOnError;
    TreeGuard deleted;
    TreeGuard written;

    bool deletes() const { return mode != FileTreeMode::Copy; }
    bool writes() const { return mode != FileTreeMode::Delete; }
};

// The copy's file is written only where no link leads elsewhere: a file link would take the
// overwrite to its target, and so would a junction on the way.
bool mayWrite(const TreeWalk& walk, const std::string& target) {
    switch (walk.written.look(target)) {
        case Found::Refused:
            return false;
        case Found::Link:
            recordLink(target, "nothing is written through it");
            return false;
        default:
            return true;
    }
}

enum class Step { Do, Skip, Fail };

// A file is taken away only while it is still a plain file reached without a link. A link in
// its place stays: a delete walk goes on past it, a move (which would leave no file behind to
// copy) stops there.
Step deleteStep(const TreeWalk& walk, const std::string& fullName) {
    switch (walk.deleted.look(fullName)) {
        case Found::File:
            return Step::Do;
        case Found::Refused:
            return Step::Fail;
        case Found::Link:
            if (walk.mode == FileTreeMode::Delete) return Step::Skip;
            recordLink(fullName, "it is not moved");
            return Step::Fail;
        default:
            return Step::Skip;  // gone already, or a folder of that name now
    }
}

bool handleOneFile(const TreeWalk& walk, const std::string& fullName, const std::string& target) {
    if (walk.writes() && !mayWrite(walk, target)) return false;
    if (walk.deletes()) {
        const Step step = deleteStep(walk, fullName);
        if (step != Step::Do) return step == Step::Skip;
    }
    switch (walk.mode) {
        case FileTreeMode::Delete:
            files().setFileAttributes(fullName, platform::kFileAttributeNormal);
            return succeeded(files().deleteFile(fullName));
        case FileTreeMode::Copy:
            // The copy, not the operator's source, loses its read-only, hidden and system marks,
            // so the next run can overwrite it and a removal can delete it.
            if (!CopyOneFile(fullName, target, walk.overwrite)) return false;
            files().setFileAttributes(target, platform::kFileAttributeNormal);
            return true;
        case FileTreeMode::Move:
            if (!CopyOneFile(fullName, target, walk.overwrite)) return false;
            files().setFileAttributes(target, platform::kFileAttributeNormal);
            files().setFileAttributes(fullName, platform::kFileAttributeNormal);
            return succeeded(files().deleteFile(fullName));
    }
    return false;
}

// A subdirectory on the deleted side that is a link is not entered: a delete takes the link
// itself where the file system lets it, a move leaves it.
bool enteredOnTheDeletedSide(const TreeWalk& walk, const std::string& path, bool& ok) {
    switch (walk.deleted.look(path)) {
        case Found::Folder:
            return true;
        case Found::Link:
            if (walk.mode == FileTreeMode::Delete) removeLinkItself(path);
            return false;
        case Found::Refused:
            ok = false;
            return false;
        default:
            return false;
    }
}

// The destination folder itself, once it exists: a link there would take every file of the
// walk elsewhere.
bool destinationIsAFolderOfItsOwn(const TreeWalk& walk, const std::string& destination) {
    switch (walk.written.look(destination)) {
        case Found::Folder:
            return true;
        case Found::Link:
            recordLink(destination, "nothing is written through it");
            return false;
        case Found::Refused:
            return false;
        default:
            zyn::RecordErrorCode(platform::kErrorPathNotFound);
            return false;
    }
}

bool walkTree(const TreeWalk& walk, const std::string& directory, const std::string& destination) {
    if (walk.writes() && !(ForceDirectories(destination) && destinationIsAFolderOfItsOwn(walk, destination)))
        return false;

    std::vector<platform::FindData> subdirectories;
    std::vector<platform::FindData> fileEntries;
    if (walk.recursive && !listEntries(directory, "*", ListWhat::Directories, subdirectories)) return false;
    if (!listEntries(directory, walk.mask, ListWhat::Files, fileEntries)) return false;
    if (subdirectories.empty() && fileEntries.empty() && !walk.recursive) {
        zyn::RecordErrorCode(platform::kErrorFileNotFound);
        return false;
    }

    bool ok = true;
    for (const auto& e : subdirectories) {
        const std::string path = joinPath(directory, e.name);
        bool entered = true;
        if (walk.deletes()) entered = enteredOnTheDeletedSide(walk, path, ok);
        if (!ok && walk.stopOnError) return false;
        if (!entered) continue;
        if (!walkTree(walk, path, joinPath(destination, e.name))) {
            ok = false;
            if (walk.stopOnError) return false;
        }
    }
    for (const auto& e : fileEntries) {
        if (!handleOneFile(walk, joinPath(directory, e.name), joinPath(destination, e.name))) {
            ok = false;
            if (walk.stopOnError) return false;
        }
    }
    if (ok && walk.deletes() && isEmptyDirectory(directory))
        ok = removeEmptiedFolder(walk.deleted, directory);
    return ok;
}

}  // namespace

std::uint8_t ShowCmdValue(const std::string& showCmd) {
    if (showCmd == "Maximized") return 3;
    if (showCmd == "Minimized") return 2;
    return 1;
}

std::string createdLinkFileName(const std::string& linkName) {
    if (platform::toLower(linkName).find(".lnk") != std::string::npos) return linkName;
    return linkName + ".lnk";
}

std::string removedLinkFileName(const std::string& linkName) {
    std::string name = linkName;
    const auto dot = name.find_last_of('.');
    const auto delimiter = name.find_last_of("\\:");
    if (dot != std::string::npos && (delimiter == std::string::npos || dot > delimiter)) name.erase(dot);
    name += ".lnk";
    if (name.front() != '\\') name.insert(name.begin(), '\\');
    return name;
}

std::string localPathOfAdminShare(const std::string& path) {
    if (path.size() < 2 || path[0] != '\\' || path[1] != '\\') return {};
    const auto serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos || serverEnd == 2 || serverEnd + 2 >= path.size()) return {};
    const char drive = path[serverEnd + 1];
    if (!std::isalpha(static_cast<unsigned char>(drive)) || path[serverEnd + 2] != '$') return {};
    const std::size_t restAt = serverEnd + 3;
    if (restAt < path.size() && path[restAt] != '\\') return {};
    std::string local{drive, ':', '\\'};
    if (restAt + 1 < path.size()) local += path.substr(restAt + 1);
    return local;
}

bool ForceDirectories(const std::string& path) {
    const std::string full = withoutTrailingBackslash(path);
    const std::size_t root = rootLength(full);
    for (std::size_t end = root; end <= full.size(); ++end) {
        if (end < full.size() && !isDelimiter(full[end])) continue;
        const std::string prefix = full.substr(0, end);
        if (end == root || prefix.empty() || isDelimiter(prefix.back()) || isDirectory(prefix)) continue;
        const auto status = files().createDirectory(prefix);
        if (status != platform::kErrorSuccess &&
            !(status == platform::kErrorAlreadyExists && isDirectory(prefix)))
            return succeeded(status);
    }
    return true;
}

bool CreateShellLink(const std::string& target, const std::string& linkName, const std::string& folder,
                     const std::string& workingDir, const std::string& description, std::uint8_t showCmd,
                     char hotKeyChar, const std::string& iconFile, int iconIndex,
                     const std::string& arguments) {
    if (failForEmptyFolder(folder)) return false;
    const std::string filePath = withTrailingBackslash(folder) + createdLinkFileName(linkName);
    const std::string fileFolder = filePath.substr(0, filePath.find_last_of("\\/"));

    ShellLink link;
    link.targetPath = target;
    link.workingDirectory = workingDir;
    link.description = description;
    link.showCommand = showCmd;
    if (hotKeyChar != 0)
        link.hotKey = static_cast<std::uint16_t>((6u << 8) | static_cast<unsigned char>(hotKeyChar));
    link.iconLocation = iconFile;
    link.iconIndex = iconIndex;
    link.arguments = arguments;
    link.linkFolder = localPathOfAdminShare(fileFolder);
    const auto built = buildShellLinkBytes(link);
    if (!built.ok()) {
        zyn::RecordErrorMessage(built.error);
        return false;
    }
    if (!ForceDirectories(fileFolder) || !mayWriteLinkFile(folder, filePath)) return false;
    return succeeded(files().writeFile(filePath, built.bytes, platform::CreateDisposition::CreateAlways));
}

bool RemoveShellLink(const std::string& linkName, const std::string& folder, bool removeFolder) {
    if (failForEmptyFolder(folder)) return false;
    const std::string filePath = withoutTrailingBackslash(folder) + removedLinkFileName(linkName);
    if (!succeeded(files().deleteFile(filePath))) return false;
    if (!removeFolder) return true;
    waitBeforeRemovingTheFolder();
    return succeeded(files().removeDirectory(filePath.substr(0, filePath.find_last_of("\\/"))));
}

bool CopyLinkFile(const std::string& sourceLinkFile, const std::string& folder) {
    if (failForEmptyFolder(folder)) return false;
    const std::string destination = withTrailingBackslash(folder) + fileNamePart(sourceLinkFile);
    return mayWriteLinkFile(folder, destination) && CopyOneFile(sourceLinkFile, destination, true);
}

bool RemoveLinkFile(const std::string& linkFileName, const std::string& folder, bool removeFolder) {
    if (failForEmptyFolder(folder)) return false;
    if (!succeeded(files().deleteFile(withTrailingBackslash(folder) + fileNamePart(linkFileName))))
        return false;
    if (!removeFolder) return true;
    waitBeforeRemovingTheFolder();
    return RemoveEmptyDirectory(folder);
}

bool CopyDirectoryTree(const std::string& source, const std::string& folder) {
    if (failForEmptyFolder(folder)) return false;
    std::string name;
    if (!sourceDirectoryName(source, name)) return false;
    return FileTreeOperation(FileTreeMode::Copy, source, "*.*", true, true, true, joinPath(folder, name));
}

bool RemoveDirectoryTree(const std::string& source, const std::string& folder) {
    if (failForEmptyFolder(folder)) return false;
    std::string name;
    if (!sourceDirectoryName(source, name)) return false;
    // Only the source tells what the copy brought: the folder it went into may be the user's
    // own (a source named "Desktop" copied into the profile), with files of the user's in it.
    SourceTree tree;
    if (!isDirectory(withoutTrailingBackslash(source)) || !readSourceTree(source, tree)) {
        const std::string reason = isDirectory(withoutTrailingBackslash(source))
                                       ? zyn::LastErrorText()
                                       : "it does not exist or is no folder";
        zyn::RecordErrorFmt(
            zyn::ERR_CUSTOM_MESSAGE, false,
            "The source directory \"%s\" cannot be read (%s), so what its copy holds is unknown; "
            "nothing was removed",
            source.c_str(), reason.c_str());
        return false;
    }
    const std::string target = joinPath(folder, name);
    const TreeGuard guard(target);
    switch (guard.look(target)) {
        case Found::Folder:
            return removeCopiedEntries(guard, tree, target);
        case Found::Link:
            recordLink(target, "nothing behind it is touched, and it stays");
            return false;
        case Found::Refused:
            return false;
        default:
            zyn::RecordErrorCode(platform::kErrorDirectory);
            return false;
    }
}

bool FileTreeOperation(FileTreeMode mode, const std::string& directory, const std::string& mask,
                       bool recursive, bool overwrite, bool stopOnError, const std::string& destination) {
    const TreeWalk walk{
        mode, mask, recursive, overwrite, stopOnError, TreeGuard(directory), TreeGuard(destination)};
    if (walk.deletes()) {
        const Found root = walk.deleted.look(directory);
        if (root == Found::Refused) return false;
        if (root == Found::Link) {
            recordLink(directory, "nothing behind it is touched");
            return false;
        }
    }
    return walkTree(walk, directory, destination);
}

bool CopyOneFile(const std::string& source, const std::string& destination, bool overwrite) {
    if (!overwrite && exists(destination)) return true;
    return succeeded(files().copyFile(source, destination, !overwrite));
}

bool RemoveEmptyDirectory(const std::string& directory) {
    const std::string path = withoutTrailingBackslash(directory);
    if (!isDirectory(path)) {
        zyn::RecordErrorCode(platform::kErrorDirectory);
        return false;
    }
    if (!isEmptyDirectory(path)) {
        zyn::RecordErrorCode(platform::kErrorDirNotEmpty);
        return false;
    }
    return succeeded(files().removeDirectory(path));
}

}  // namespace qs::engine
