/*
 * Simulates Win32 file calls against real folders on the host disk. Each public call first runs
 * resolve, where a script may answer, a failed path resolution is rejected and lab_.enter may
 * refuse the target computer; only after that does the call touch std::filesystem. Attributes that
 * the host file system cannot hold live in lab_.attributes, keyed by the host path string, and
 * lab_.inUse counts holders per path; both are used only under lab_.filesMutex. Filesystem
 * failures go through std::error_code overloads and come back as Windows error codes, not
 * exceptions.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/formats/FilePattern.h"
#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;

namespace {

// Picks between the two "not there" errors: with C:\a present, a missing C:\a\b.txt gives
// kErrorFileNotFound, but with C:\a absent it gives kErrorPathNotFound.
Status missing(const fs::path& real) {
    std::error_code ec;
    return fs::is_directory(real.parent_path(), ec) ? kErrorFileNotFound : kErrorPathNotFound;
}

// Read-only is mirrored only by clearing or restoring the owner write bit; a failure is swallowed
// through ec.
void setReadOnlyOnDisk(const fs::path& real, bool readOnly) {
    std::error_code ec;
    fs::permissions(real, fs::perms::owner_write, readOnly ? fs::perm_options::remove : fs::perm_options::add,
                    ec);
}

// Returns seconds counted on the system clock's epoch, or 0 when the time cannot be read.
std::int64_t writeTime(const fs::path& real) {
    std::error_code ec;
    const auto t = fs::last_write_time(real, ec);
    if (ec) return 0;
    // file_time_type's epoch differs from the system clock's; carry the offset over by hand.
    const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

}  // namespace

// Returns a status when the call must stop and std::nullopt when the caller may go on with r
// filled in. The script is asked before r.status is checked, so it can answer even for a path that
// does not resolve; detail gives it extra context such as a copy's destination.
std::optional<Status> LabFiles::resolve(const std::string& path, const char* call, ResolvedPath& r,
                                        std::string_view detail) {
    r = lab_.resolveWindowsPath(path, true);
    if (auto s = scripted(lab_, call, "", r.computer.get(), path, detail)) return s;
    if (r.status) return r.status;
    if (Status s = lab_.enter(r.computer.get(), call)) return s;
    return std::nullopt;
}

// A stored entry wins over what the disk shows, but the directory bit is always taken from disk,
// so a stored set cannot make a folder look like a file.
std::uint32_t LabFiles::attributesOf(const fs::path& real) {
    std::error_code ec;
    const auto st = fs::status(real, ec);
    const bool dir = fs::is_directory(st);
    {
        std::lock_guard lock(lab_.filesMutex);
        if (auto it = lab_.attributes.find(real.string()); it != lab_.attributes.end())
            return dir ? (it->second | kFileAttributeDirectory) : it->second;
    }
    // With no stored entry, files default to archive and directories to directory only, plus
    // read-only when the owner write bit is clear.
    std::uint32_t a = dir ? kFileAttributeDirectory : kFileAttributeArchive;
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) a |= kFileAttributeReadonly;
    return a;
}

bool LabFiles::inUse(const fs::path& real) {
    std::lock_guard lock(lab_.filesMutex);
    const auto it = lab_.inUse.find(real.string());
    // A path counts as held only while its count is above zero; a path with no entry is free.
    return it != lab_.inUse.end() && it->second > 0;
}

Status LabFiles::getFileAttributes(const std::string& path, std::uint32_t& attributes) {
    return recorded([&]() -> Status {
        // Set to kInvalidFileAttributes first, so every failure path leaves the invalid value
        // behind.
        attributes = kInvalidFileAttributes;
        ResolvedPath r;
        if (auto s = resolve(path, "GetFileAttributes", r)) return *s;
        std::error_code ec;
        if (!fs::exists(r.real, ec)) return missing(r.real);
        attributes = attributesOf(r.real);
        return 0;
    });
}

Status LabFiles::setFileAttributes(const std::string& path, std::uint32_t attributes) {
    return recorded([&]() -> Status {
        ResolvedPath r;
        if (auto s = resolve(path, "SetFileAttributes", r)) return *s;
        std::error_code ec;
        if (!fs::exists(r.real, ec)) return missing(r.real);
        // The directory bit is never stored; an input of only kFileAttributeDirectory leaves kept
        // at 0, which is then stored as kFileAttributeNormal.
        const std::uint32_t kept = attributes & ~kFileAttributeDirectory;
        setReadOnlyOnDisk(r.real, (kept & kFileAttributeReadonly) != 0);
        std::lock_guard lock(lab_.filesMutex);
        lab_.attributes[r.real.string()] = kept == 0 ? kFileAttributeNormal : kept;
        return 0;
    });
}

Status LabFiles::createDirectory(const std::string& path) {
    return recorded([&]() -> Status {
        ResolvedPath r;
        if (auto s = resolve(path, "CreateDirectory", r)) return *s;
        std::error_code ec;
        // An existing file or folder reports kErrorAlreadyExists; only one level is created, so a
        // missing parent gives kErrorPathNotFound, and any host failure is reported as access
        // denied.
        if (fs::exists(r.real, ec)) return kErrorAlreadyExists;
        if (!fs::is_directory(r.real.parent_path(), ec)) return kErrorPathNotFound;
        fs::create_directory(r.real, ec);
        return ec ? kErrorAccessDenied : 0;
    });
}

Status LabFiles::removeDirectory(const std::string& path) {
    return recorded([&]() -> Status {
        ResolvedPath r;
        if (auto s = resolve(path, "RemoveDirectory", r)) return *s;
        std::error_code ec;
        // The checks run in this order: missing, not a directory, drive root, not empty,
        // read-only; the stored attribute entry is dropped only after the folder is really gone.
        if (!fs::exists(r.real, ec)) return missing(r.real);
        if (!fs::is_directory(r.real, ec)) return kErrorDirectory;
        if (r.isRoot) return kErrorAccessDenied;
        if (!fs::is_empty(r.real, ec)) return kErrorDirNotEmpty;
        if (attributesOf(r.real) & kFileAttributeReadonly) return kErrorAccessDenied;
        fs::remove(r.real, ec);
        if (ec) return kErrorAccessDenied;
        std::lock_guard lock(lab_.filesMutex);
        lab_.attributes.erase(r.real.string());
        return 0;
    });
}

Status LabFiles::copyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    return recorded([&]() -> Status {
        ResolvedPath from;
        // Only the source goes through resolve, so scripts and lab_.enter see one CopyFile call;
        // the destination is resolved directly and only its resolution status is checked.
        if (auto s = resolve(source, "CopyFile", from, destination)) return *s;
        const ResolvedPath to = lab_.resolveWindowsPath(destination, true);
        if (to.status) return to.status;
        std::error_code ec;
        if (!fs::exists(from.real, ec)) return missing(from.real);
        // A directory source is refused with access denied whatever its holder count; a file
        // source that is held gives a sharing violation.
        if (fs::is_directory(from.real, ec) || inUse(from.real))
            return fs::is_directory(from.real, ec) ? kErrorAccessDenied : kErrorSharingViolation;
        // Overwriting needs failIfExists false and a destination that is a writable, unheld file;
        // a new file needs its parent folder to exist.
        if (fs::exists(to.real, ec)) {
            if (failIfExists) return kErrorFileExists;
            if (fs::is_directory(to.real, ec) || (attributesOf(to.real) & kFileAttributeReadonly))
                return kErrorAccessDenied;
            if (inUse(to.real)) return kErrorSharingViolation;
        } else if (!fs::is_directory(to.real.parent_path(), ec)) {
            return kErrorPathNotFound;
        }
        // The copy carries the source's attributes plus archive and mirrors read-only on disk;
        // kFileAttributeNormal is then removed from the stored set because archive was added.
        const std::uint32_t attributes = attributesOf(from.real) | kFileAttributeArchive;
        fs::copy_file(from.real, to.real, fs::copy_options::overwrite_existing, ec);
        if (ec) return kErrorAccessDenied;
        setReadOnlyOnDisk(to.real, (attributes & kFileAttributeReadonly) != 0);
        std::lock_guard lock(lab_.filesMutex);
        lab_.attributes[to.real.string()] = attributes & ~kFileAttributeNormal;
        return 0;
    });
}

Status LabFiles::deleteFile(const std::string& path) {
    return recorded([&]() -> Status {
        ResolvedPath r;
        if (auto s = resolve(path, "DeleteFile", r)) return *s;
        std::error_code ec;
        if (!fs::exists(r.real, ec)) return missing(r.real);
        // Directories and read-only files both give access denied, and this is checked before the
        // holder count.
        if (fs::is_directory(r.real, ec) || (attributesOf(r.real) & kFileAttributeReadonly))
            return kErrorAccessDenied;
        if (inUse(r.real)) return kErrorSharingViolation;
        fs::remove(r.real, ec);
        if (ec) return kErrorAccessDenied;
        std::lock_guard lock(lab_.filesMutex);
        lab_.attributes.erase(r.real.string());
        return 0;
    });
}

Status LabFiles::findFiles(const std::string& directory, const std::string& pattern,
                           std::vector<FindData>& entries) {
    return recorded([&]() -> Status {
        entries.clear();
        ResolvedPath r;
        if (auto s = resolve(directory, "FindFirstFile", r)) return *s;
        std::error_code ec;
        if (!fs::is_directory(r.real, ec)) return kErrorPathNotFound;
        std::vector<FindData> found;
        // Iteration stops quietly at the first host error and keeps whatever matched so far,
        // without failing the call.
        for (fs::directory_iterator it(r.real, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!platform::matchFilePattern(pattern, name)) continue;
            FindData d;
            d.name = name;
            d.attributes = attributesOf(it->path());
            // Sizes are reported only for regular files; folders and other entries show 0.
            d.size = it->is_regular_file(ec) ? it->file_size(ec) : 0;
            d.lastWriteTime = writeTime(it->path());
            found.push_back(std::move(d));
        }
        // Sorting by the upper-cased name makes the order case-insensitive and independent of the
        // host's directory order.
        std::sort(found.begin(), found.end(),
                  [](const FindData& a, const FindData& b) { return toUpper(a.name) < toUpper(b.name); });
        // "." and ".." come first, outside the sort, and only below a drive root; they pass the
        // same pattern filter and carry the listed folder's write time.
        if (!r.isRoot) {
            for (const char* dot : {".", ".."}) {
                if (platform::matchFilePattern(pattern, dot))
                    entries.push_back({dot, kFileAttributeDirectory, 0, writeTime(r.real)});
            }
        }
        entries.insert(entries.end(), found.begin(), found.end());
        // An empty result, dot entries included, reports kErrorFileNotFound.
        return entries.empty() ? kErrorFileNotFound : 0;
    });
}

Status LabFiles::readFile(const std::string& path, std::vector<std::uint8_t>& content) {
    return recorded([&]() -> Status {
        // Cleared first, so a failed read leaves content empty; a successful one holds the whole
        // file as raw bytes.
        content.clear();
        ResolvedPath r;
        if (auto s = resolve(path, "ReadFile", r)) return *s;
        std::error_code ec;
        if (!fs::exists(r.real, ec)) return missing(r.real);
        if (fs::is_directory(r.real, ec)) return kErrorAccessDenied;
        if (inUse(r.real)) return kErrorSharingViolation;
        std::ifstream in(r.real, std::ios::binary);
        if (!in) return kErrorAccessDenied;
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return 0;
    });
}

Status LabFiles::writeFile(const std::string& path, const std::vector<std::uint8_t>& content,
                           CreateDisposition disposition) {
    return recorded([&]() -> Status {
        ResolvedPath r;
        if (auto s = resolve(path, "WriteFile", r)) return *s;
        std::error_code ec;
        if (fs::exists(r.real, ec)) {
            if (fs::is_directory(r.real, ec)) return kErrorAccessDenied;
            // Only CreateNew refuses an existing file; any other disposition truncates and
            // overwrites it.
            if (disposition == CreateDisposition::CreateNew) return kErrorFileExists;
            if (attributesOf(r.real) & kFileAttributeReadonly) return kErrorAccessDenied;
            if (inUse(r.real)) return kErrorSharingViolation;
        } else if (!fs::is_directory(r.real.parent_path(), ec)) {
            return kErrorPathNotFound;
        }
        std::ofstream out(r.real, std::ios::binary | std::ios::trunc);
        if (!out) return kErrorAccessDenied;
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
        // A failed write or flush, such as on a full disk, is reported as access denied; stored
        // attributes are left unchanged either way.
        if (!out.flush()) return kErrorAccessDenied;
        return 0;
    });
}

// Only checks whether an exclusive open would succeed; nothing is opened or marked as held. The
// holder count is checked before directory and read-only, so a held folder reports a sharing
// violation.
Status LabFiles::openExclusive(const std::string& path) {
    return recorded([&]() -> Status {
        ResolvedPath r;
        if (auto s = resolve(path, "CreateFile", r)) return *s;
        std::error_code ec;
        if (!fs::exists(r.real, ec)) return missing(r.real);
        if (inUse(r.real)) return kErrorSharingViolation;
        if (fs::is_directory(r.real, ec) || (attributesOf(r.real) & kFileAttributeReadonly))
            return kErrorAccessDenied;
        return 0;
    });
}

}  // namespace qs::platform::lab
