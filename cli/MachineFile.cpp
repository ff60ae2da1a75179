/*
 * Resolves the machine file path, defaulting to a file in the data directory, then loads and saves
 * the machine tree. Table file errors are printed on one line, with bad input on load and failure
 * on save.
 */
#include "cli/MachineFile.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include "cli/OneLine.h"
#include "discovery/EnumTreeListData.h"
#include "zyn/TableFile.h"

namespace qs::cli {

namespace fs = std::filesystem;

std::string MachineFileName(const std::string& fileOption, const Context& ctx) {
    return fileOption.empty() ? (fs::path(ctx.dataDir) / discovery::kDefaultEnumFileName).string()
                              : fileOption;
}

bool OpenMachineTree(discovery::EnumTreeListData& data, const std::string& file, Context& ctx) {
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, is not an error; data is left as
    // it was.
    if (!fs::exists(file, ec)) return true;
    try {
        data.LoadEnumFile(false, file);
    } catch (const zyn::TableFileError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitBadInput;
        return false;
    }
    // Sorting after loading puts the root's children in order for the caller.
    data.machineTree().sortChildren(discovery::kNoNode, false);
    return true;
}

bool SaveMachineTree(discovery::EnumTreeListData& data, const std::string& file, Context& ctx) {
    try {
        // The callback always answers with the same path that is being saved.
        data.SaveEnumFile(file, [&file] { return std::optional<std::string>(file); });
    } catch (const zyn::TableFileError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitFailure;
        return false;
    }
    return true;
}

}  // namespace qs::cli
