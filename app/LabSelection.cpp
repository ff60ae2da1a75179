/*
 * Finds the shipped demo lab, keeps a writable working copy of it under the data folder, and opens
 * the lab a run works against. ResolveLabDirectory prefers an explicit lab folder, else that copy.
 * ResetDemoLabCopy builds the copy in a temporary folder and puts it in place with two renames.
 * OpenLab applies the QS_LAB_LATENCY factor and turns a lab load failure into a one-line
 * LabSelectionError.
 */
#include "app/LabSelection.h"

#include <cstdlib>
#include <system_error>

#include "platform/host/HostSystem.h"

namespace qs::app {

namespace fs = std::filesystem;

namespace {

fs::path programDirectory() {
    const std::string self = platform::host::ExecutablePath();
    // An empty executable path gives an empty path, which BuiltInDemoLab takes to mean there is no
    // program folder.
    return self.empty() ? fs::path() : fs::path(self).parent_path();
}

void copyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // copy_symlinks copies links as links instead of following them.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) throw LabSelectionError("Cannot copy the demo lab to " + to.string() + ": " + ec.message());
    // The shipped lab may be read-only; its working copy must not be.
    for (fs::recursive_directory_iterator it(to, ec), end; !ec && it != end; it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
}

}  // namespace

fs::path BuiltInDemoLab() {
    const fs::path dir = programDirectory();
    std::error_code ec;
    // The folder beside the executable (a build or portable layout) is tried before the installed
    // share layout. The first one holding a lab.json wins, and it is normalised so no ".." remains
    // in the path.
    for (const fs::path& candidate :
         {dir / "lab" / "demo", dir / ".." / "share" / "quillsend" / "lab" / "demo"}) {
        if (!dir.empty() && fs::is_regular_file(candidate / "lab.json", ec))
            return candidate.lexically_normal();
    }
    // Falls back to the source-tree path fixed at build time. ResetDemoLabCopy then checks that
    // this path really holds a lab.json.
    return fs::path(QS_SOURCE_LAB_DIR);
}

fs::path DemoLabCopy(const std::string& dataDir) {
    return fs::path(dataDir) / "Lab";
}

fs::path ResetDemoLabCopy(const std::string& dataDir) {
    const fs::path source = BuiltInDemoLab();
    std::error_code ec;
    if (!fs::is_regular_file(source / "lab.json", ec))
        throw LabSelectionError("The built-in demo lab is missing: " + source.string());
    const fs::path target = DemoLabCopy(dataDir);
    // Copy beside the target first so an interrupted reset never leaves half a lab in use.
    const fs::path temp = target.string() + ".new-" + std::to_string(platform::host::ProcessId());
    fs::remove_all(temp, ec);
    copyTree(source, temp);
    const fs::path old = target.string() + ".old-" + std::to_string(platform::host::ProcessId());
    // The old copy is moved aside rather than deleted, so the target is absent only between the
    // two renames.
    if (fs::exists(target, ec)) fs::rename(target, old, ec);
    if (ec) throw LabSelectionError("Cannot replace " + target.string() + ": " + ec.message());
    fs::rename(temp, target, ec);
    if (ec) throw LabSelectionError("Cannot create " + target.string() + ": " + ec.message());
    // Errors removing the old copy are ignored, because the new copy is already in place.
    fs::remove_all(old, ec);
    return target;
}

fs::path ResolveLabDirectory(const std::string& labOption, const std::string& dataDir) {
    std::error_code ec;
    if (!labOption.empty()) {
        if (!fs::is_directory(labOption, ec)) throw LabSelectionError("Lab folder not found: " + labOption);
        return fs::path(labOption);
    }
    const fs::path copy = DemoLabCopy(dataDir);
    // An existing copy is reused as it is, so changes made to it last across runs until a reset.
    if (fs::is_regular_file(copy / "lab.json", ec)) return copy;
    return ResetDemoLabCopy(dataDir);
}

std::unique_ptr<platform::lab::LabNetwork> OpenLab(const std::string& labOption, const std::string& dataDir) {
    platform::lab::LabOptions options;
    if (const auto factor = platform::host::EnvironmentVariable("QS_LAB_LATENCY")) {
        char* end = nullptr;
        const double value = std::strtod(factor->c_str(), &end);
        // A value is taken only if it parses from its first character and is not negative. "0.5"
        // sets the factor to 0.5, while "abc" or "-1" keeps the LabOptions default.
        if (end != factor->c_str() && value >= 0) options.latencyFactor = value;
    }
    try {
        return platform::lab::LabNetwork::open(ResolveLabDirectory(labOption, dataDir), options);
    } catch (const platform::lab::LabError& e) {
        const std::string what = e.what();
        // Only the text up to the first newline is kept, so "bad lab\nmore" becomes "bad lab (run
        // ...)".
        throw LabSelectionError(what.substr(0, what.find('\n')) +
                                " (run `quillsend-cli lab check` for details)");
    }
}

}  // namespace qs::app
