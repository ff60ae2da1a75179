/*
 * Picks and prepares the folder that holds the program's data. ChooseDataDirectory applies a fixed
 * order of preference to plain strings and never touches the disk. ResolveDataDirectory gathers
 * those strings from the host: the executable path, XDG_DATA_HOME and HOME. It decides whether the
 * program's own folder takes files with IsInstalledProgramFolder and a writability check, then
 * creates the chosen folder. Every failure reaches the caller as DataDirectoryError.
 */
#include "app/DataDirectory.h"

#include <filesystem>
#include <system_error>

#include "app/Product.h"
#include "platform/host/HostSystem.h"

namespace qs::app {

namespace fs = std::filesystem;

// The first rule that applies wins, and a non-empty request is returned as given, even when it is
// relative. For example, with no request, programPath "/opt/q/quillsend" and programDirTakesFiles
// true, the result is "/opt/q".
std::string ChooseDataDirectory(const std::string& requested, const std::string& programPath,
                                bool programDirTakesFiles, const std::string& xdgDataHome,
                                const std::string& home) {
    if (!requested.empty()) return requested;
    if (!programPath.empty() && programDirTakesFiles) return fs::path(programPath).parent_path().string();
    // XDG base directories must be absolute; a relative value is ignored.
    if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute())
        return (fs::path(xdgDataHome) / kProductName).string();
    // Reached only when there is no request, the program folder does not take files, and
    // XDG_DATA_HOME is empty or relative.
    if (home.empty()) throw DataDirectoryError("No data folder: HOME is not set; use --data-dir");
    return (fs::path(home) / ".local" / "share" / kProductName).string();
}

bool IsInstalledProgramFolder(const std::string& programDir) {
    const fs::path dir(programDir);
    std::error_code ec;
    // Both tests are needed: a folder named bin without a share/quillsend sibling, such as a
    // build's bin, does not count as installed. The error_code overload makes an unreadable parent
    // give false instead of throwing.
    return dir.filename() == "bin" && fs::is_directory(dir.parent_path() / "share" / "quillsend", ec);
}

std::string ResolveDataDirectory(const std::string& requested) {
    namespace host = platform::host;
    const std::string program = host::ExecutablePath();
    const std::string programDir = fs::path(program).parent_path().string();
    // An empty executable path rules out the program folder. Because && stops early, an installed
    // folder is never probed for writability.
    const bool takesFiles =
        !program.empty() && !IsInstalledProgramFolder(programDir) && host::IsDirectoryWritable(programDir);
    const std::string dir = ChooseDataDirectory(requested, program, takesFiles,
                                                host::EnvironmentVariable("XDG_DATA_HOME").value_or(""),
                                                host::EnvironmentVariable("HOME").value_or(""));
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories reports no error for a folder that already exists. The is_directory test
    // also covers a path that exists without being a folder.
    if (ec || !fs::is_directory(dir))
        throw DataDirectoryError("Cannot use data folder " + dir + ": " +
                                 (ec ? ec.message() : std::string("not a directory")));
    return dir;
}

}  // namespace qs::app
