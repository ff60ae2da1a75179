#include "zyn/MachineName.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/formats/AsciiCase.h"
#include "platform/formats/TextEncoding.h"
#include "zyn/LastError.h"
#include "zyn/PlatformAccess.h"

namespace qs::zyn {
namespace {

// GetComputerName fills a buffer of 16 characters: NetBIOS names have at most 15.
constexpr std::size_t kComputerNameChars = 15;
constexpr std::size_t kMaxMachineNameChars = 255;

// A name set by the program replaces the backend's. Otherwise the backend in use is asked each
// time: backends are swapped (another lab, a test's own network) and a remembered name could
// then make a remote computer look local.
std::mutex localNameMutex;
std::optional<std::string> localNameOverride;

using platform::equalsNoCase;

std::string printable(std::string_view name) {
    return platform::printableLine(name.substr(0, 64)) + (name.size() > 64 ? "..." : "");
}

}  // namespace

std::string IncludeUncPrefix(std::string_view name) {
    if (name.empty()) return {};
    std::string prefixed(name);
    while (prefixed.rfind("\\\\", 0) != 0) prefixed.insert(prefixed.begin(), '\\');
    return prefixed;
}

std::string ExcludeUncPrefix(std::string_view name) {
    if (name.substr(0, 2) == "\\\\") return std::string(name.substr(2));
    return std::string(name);
}

void SetLocalComputerName(std::string_view name) {
    std::lock_guard lock(localNameMutex);
    localNameOverride = IncludeUncPrefix(name.substr(0, kComputerNameChars));
}

void ResetLocalComputerName() {
    std::lock_guard lock(localNameMutex);
    localNameOverride.reset();
}

std::string LocalMachineName() {
    {
        std::lock_guard lock(localNameMutex);
        if (localNameOverride) return *localNameOverride;
    }
    std::string name;
    if (!platform::hasCurrent() || !ReadPlatformComputerName(name)) return {};
    return IncludeUncPrefix(std::string_view(name).substr(0, kComputerNameChars));
}

bool IsLocalMachine(std::string_view name) {
    if (ExcludeUncPrefix(name).empty()) return true;
    return equalsNoCase(IncludeUncPrefix(name), LocalMachineName());
}

bool IsSafeMachineName(std::string_view name) {
    if (name.size() > kMaxMachineNameChars) return false;
    const std::string bare = ExcludeUncPrefix(name);
    if (bare.find("..") != std::string::npos) return false;
    return std::none_of(bare.begin(), bare.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '\\' || c == '/' || c == ':' || u < 0x20 || u == 0x7F;
    });
}

bool CheckMachineName(std::string_view name) {
    if (IsSafeMachineName(name)) return true;
    RecordErrorMessage("Invalid machine name: " + printable(name), false, ERR_CUSTOM_MESSAGE);
    return false;
}

}  // namespace qs::zyn
