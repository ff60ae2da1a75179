/*
 * Reads the folders of a computer's default user through that computer's registry.
 * DefaultUserProfileFolder finds the default profile from ProfileList. ReadDefaultUserFolder takes
 * a user row's value from the User Shell Folders of HKEY_USERS\.DEFAULT, puts the default profile
 * in for %USERPROFILE%, and expands the remaining variables on the computer. Machine rows go
 * unchanged to ReadSpecialFolder.
 */
#include "engine/DefaultUserFolders.h"

#include "engine/SpecialFolders.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/Registry.h"
#include "zyn/UserProfile.h"

namespace qs::engine {

namespace {

constexpr const char* kProfileListKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const char* kDefaultUserShellFolders =
    ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr std::string_view kUserProfileVariable = "%USERPROFILE%";

// A text value of `key` below `root` on the computer; empty when it cannot be read.
std::string readText(const std::string& computer, platform::HKey root, const std::string& key,
                     std::string_view name) {
    // Each read connects and releases its own registry handle. A missing key, a missing value and
    // an empty value all give an empty string.
    zyn::ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(root);
    if (!reg.ConnectTo(computer)) return {};
    std::string value;
    if (!(reg.OpenKeyReadOnly(key) && reg.ValueExists(name) && reg.ReadStringEX(name, value))) value.clear();
    reg.Release(true);
    return value;
}

void replaceNoCase(std::string& text, std::string_view variable, const std::string& value) {
    for (std::size_t at = 0;;) {
        // The upper-cased copy is rebuilt on every pass because each replacement changes the text;
        // the variable is upper case, so the match ignores case.
        const std::string upper = platform::toUpper(text);
        at = upper.find(variable, at);
        if (at == std::string::npos) return;
        text.replace(at, variable.size(), value);
        // The search resumes after the inserted value, so a value that itself holds the variable
        // is not replaced again.
        at += value.size();
    }
}

}  // namespace

bool LocalRegistryReadable() {
    zyn::ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    const platform::Status status = reg.OpenKeyEx("SOFTWARE", false, nullptr);
    reg.Release(true);
    // Only "not supported" counts as unreadable; a key that fails to open for any other reason
    // still shows there is a registry.
    return status != platform::kErrorNotSupported;
}

std::optional<std::string> DefaultUserProfileFolder(const std::string& computer) {
    std::string path = readText(computer, platform::kHkeyLocalMachine, kProfileListKey, "Default");
    if (path.empty()) {
        const std::string profiles =
            readText(computer, platform::kHkeyLocalMachine, kProfileListKey, "ProfilesDirectory");
        const std::string name =
            readText(computer, platform::kHkeyLocalMachine, kProfileListKey, "DefaultUserProfile");
        // The older layout needs both values, e.g. "C:\Documents and Settings" and "Default User"
        // give "C:\Documents and Settings\Default User" before expansion.
        if (profiles.empty() || name.empty()) return std::nullopt;
        path = profiles + "\\" + name;
    }
    if (!zyn::ExpandProfilePath(computer, path) || path.empty()) return std::nullopt;
    return path;
}

bool ReadDefaultUserFolder(const std::string& computer, int row, std::string& path) {
    path.clear();
    const auto& table = SpecialFolderTable();
    if (row < 0 || row >= static_cast<int>(table.size())) return false;
    const auto& rec = table[static_cast<std::size_t>(row)];
    // Machine folders do not depend on the user, so the computer's own reading is taken.
    if (rec.root != FolderRoot::User) return ReadSpecialFolder(computer, row, path);
    // Only user rows read from a Shell Folders key are looked up in the default hive; any other
    // user row is not named.
    if (rec.keyPath.find("Shell Folders") == std::string_view::npos) return false;
    // The profile is required even for a value that holds no %USERPROFILE%.
    const auto profile = DefaultUserProfileFolder(computer);
    if (!profile) return false;
    std::string value = readText(computer, platform::kHkeyUsers, kDefaultUserShellFolders, rec.valueName);
    // The default profile names no Fonts folder of its own: it is the Windows folder's.
    if (value.empty() && rec.valueName == "Fonts") {
        std::string windows;
        if (!ReadSpecialFolder(computer, folder_row::Windows, windows)) return false;
        value = windows + "\\Fonts";
    }
    if (value.empty()) return false;
    // %USERPROFILE% is replaced first, with the default profile, so the later expansion on the
    // computer only meets the other variables.
    replaceNoCase(value, kUserProfileVariable, *profile);
    if (!zyn::ExpandProfilePath(computer, value)) return false;
    path = value + std::string(rec.suffix);
    return true;
}

}  // namespace qs::engine
