#include "engine/ShortcutFiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

#include "engine/ShellLinkWriter.h"
#include "platform/Platform.h"
#include "zyn/LastError.h"

namespace qs::engine {

namespace {

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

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

// A junction or symbolic link: it may lead anywhere, out of the tree being worked on.
bool isLink(const std::string& path) {
    std::uint32_t attributes = 0;
    return files().getFileAttributes(path, attributes) == platform::kErrorSuccess &&
           (attributes & platform::kFileAttributeReparsePoint) != 0;
}

// A removal never enters a link: whatever it deleted there would be outside the folder it
// was asked to clear. The link itself goes where the file system lets it; where it does not,
// it stays, like anything else that is not the copy's.
bool removedAsLink(const std::string& path) {
    if (!isLink(path)) return false;
    files().removeDirectory(path);
    return true;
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

enum class ListWhat { Directories, Files };

// Names in the directory's order, without ".", ".." and " ". An empty result is not a
// failure; a directory that cannot be listed is.
bool listEntries(const std::string& directory, const std::string& pattern, ListWhat what,
                 std::vector<std::string>& names) {
    std::vector<platform::FindData> entries;
    const auto status = files().findFiles(withoutTrailingBackslash(directory), pattern, entries);
    if (status == platform::kErrorFileNotFound) return true;
    if (!succeeded(status)) return false;
    for (const auto& e : entries) {
        const bool isDir = (e.attributes & platform::kFileAttributeDirectory) != 0;
        if (isPlaceholderEntry(e.name) || isDir != (what == ListWhat::Directories)) continue;
        names.push_back(e.name);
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
// the destination, and so the only entries its removal may take away.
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
    std::vector<std::string> subdirectories;
    if (!listEntries(directory, "*", ListWhat::Directories, subdirectories)) return false;
    if (!listEntries(directory, "*.*", ListWhat::Files, tree.files)) return false;
    const std::string base = withTrailingBackslash(directory);
    for (auto& name : subdirectories) {
        SourceTree sub;
        if (!readSourceTree(base + name, sub)) return false;
        tree.directories.push_back({std::move(name), std::move(sub)});
    }
    return true;
}

bool isFile(const std::string& path) {
    std::uint32_t attributes = 0;
    return files().getFileAttributes(path, attributes) == platform::kErrorSuccess &&
           (attributes & platform::kFileAttributeDirectory) == 0;
}

// Deletes below `target` what `tree` names (subdirectories first, then files) and then the
// folders left empty. Anything else in the folders is the user's and stays, and so do the
// folders that hold it. The first entry that cannot be deleted ends the removal.
bool removeCopiedEntries(const SourceTree& tree, const std::string& target) {
    const std::string base = withTrailingBackslash(target);
    for (const auto& [name, sub] : tree.directories) {
        const std::string path = base + name;
        if (removedAsLink(path)) continue;
        if (isDirectory(path) && !removeCopiedEntries(sub, path)) return false;
    }
    for (const auto& name : tree.files) {
        const std::string path = base + name;
        if (!isFile(path)) continue;  // gone already, or something else of that name
        files().setFileAttributes(path, platform::kFileAttributeNormal);
        if (!succeeded(files().deleteFile(path))) return false;
    }
    if (!isEmptyDirectory(target)) return true;
    files().setFileAttributes(withoutTrailingBackslash(target), platform::kFileAttributeNormal);
    return RemoveEmptyDirectory(target);
}

void waitBeforeRemovingTheFolder() {
    platform::current().local.sleep(std::chrono::milliseconds(100));
}

bool handleOneFile(FileTreeMode mode, const std::string& fullName, const std::string& target,
                   bool overwrite) {
    switch (mode) {
        case FileTreeMode::Delete:
            files().setFileAttributes(fullName, platform::kFileAttributeNormal);
            return succeeded(files().deleteFile(fullName));
        case FileTreeMode::Copy:
            // The copy, not the operator's source, loses its read-only, hidden and system marks,
            // so the next run can overwrite it and a removal can delete it.
            if (!CopyOneFile(fullName, target, overwrite)) return false;
            files().setFileAttributes(target, platform::kFileAttributeNormal);
            return true;
        case FileTreeMode::Move:
            if (!CopyOneFile(fullName, target, overwrite)) return false;
            files().setFileAttributes(target, platform::kFileAttributeNormal);
            files().setFileAttributes(fullName, platform::kFileAttributeNormal);
            return succeeded(files().deleteFile(fullName));
    }
    return false;
}

}  // namespace

std::uint8_t ShowCmdValue(const std::string& showCmd) {
    if (showCmd == "Maximized") return 3;
    if (showCmd == "Minimized") return 2;
    return 1;
}

std::string createdLinkFileName(const std::string& linkName) {
    if (lowerAscii(linkName).find(".lnk") != std::string::npos) return linkName;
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
    if (!ForceDirectories(fileFolder)) return false;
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
    return CopyOneFile(sourceLinkFile, withTrailingBackslash(folder) + fileNamePart(sourceLinkFile), true);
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
    return FileTreeOperation(FileTreeMode::Copy, source, "*.*", true, true, true,
                             withTrailingBackslash(folder) + name);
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
    const std::string target = withTrailingBackslash(folder) + name;
    if (!isDirectory(target)) {
        zyn::RecordErrorCode(platform::kErrorDirectory);
        return false;
    }
    return removeCopiedEntries(tree, target);
}

bool FileTreeOperation(FileTreeMode mode, const std::string& directory, const std::string& mask,
                       bool recursive, bool overwrite, bool stopOnError, const std::string& destination) {
    if (mode != FileTreeMode::Delete && !ForceDirectories(destination)) return false;

    std::vector<std::string> subdirectories;
    std::vector<std::string> fileNames;
    if (recursive && !listEntries(directory, "*", ListWhat::Directories, subdirectories)) return false;
    if (!listEntries(directory, mask, ListWhat::Files, fileNames)) return false;
    if (subdirectories.empty() && fileNames.empty() && !recursive) {
        zyn::RecordErrorCode(platform::kErrorFileNotFound);
        return false;
    }

    bool ok = true;
    const std::string base = withTrailingBackslash(directory);
    for (const auto& name : subdirectories) {
        if (mode == FileTreeMode::Delete && removedAsLink(base + name)) continue;
        if (!FileTreeOperation(mode, base + name, mask, recursive, overwrite, stopOnError,
                               destination + "\\" + name)) {
            ok = false;
            if (stopOnError) return false;
        }
    }
    for (const auto& name : fileNames) {
        if (!handleOneFile(mode, base + name, destination + "\\" + name, overwrite)) {
            ok = false;
            if (stopOnError) return false;
        }
    }
    if (ok && mode != FileTreeMode::Copy && isEmptyDirectory(directory)) {
        files().setFileAttributes(withoutTrailingBackslash(directory), platform::kFileAttributeNormal);
        ok = RemoveEmptyDirectory(directory);
    }
    return ok;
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
