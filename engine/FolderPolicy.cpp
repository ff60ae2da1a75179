/*
 * Checks each special-folder value read from a computer before anything is written there, and
 * gives either a path to write to or a refusal text. A local value is normalized and must lie
 * inside the root of its row's scope: the user's profile, the Windows folder or one of the folders
 * of all users. It is then turned into a path through the machine's drive share. A server value is
 * taken only when following such folders is allowed and the domain check accepts the server.
 * FolderPolicy asks its FolderRoots callbacks only when first needed and caches each answer.
 * RegistryFolderRoots, DefaultUserFolderRoots and ComputerDomainServerCheck build those callbacks
 * for one machine.
 */
#include "engine/FolderPolicy.h"

#include <algorithm>
#include <utility>

#include "engine/DefaultUserFolders.h"
#include "engine/ProfilePaths.h"
#include "engine/SpecialFolders.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/Registry.h"
#include "zyn/Security.h"
#include "zyn/UserProfile.h"

namespace qs::engine {

namespace {

constexpr const char* kProfileListKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Forward slashes become separators, so "C:/x" and "//srv/share" are checked in their backslash
// forms.
std::string withBackslashes(std::string_view value) {
    std::string text(value);
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Why a component is not a plain file or folder name, empty when it is. Only "." and ".." are
// taken apart by the caller; other names of dots and blanks mean the same to Win32 once it
// strips their trailing dots and blanks, so they are never let through.
std::string componentRefusal(std::string_view name) {
    if (name.find_first_not_of(". ") == std::string_view::npos)
        return "the name " + inQuotes(name) + " is not a folder name";
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters and :*?"<>| are refused; backslashes cannot occur because callers
        // split on them.
        if (u < 0x20 || std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
            return "the name " + inQuotes(name) + " holds a character no folder name has";
    }
    return {};
}

// Empty pieces are dropped, so doubled, leading and trailing backslashes disappear: "a\\b\" gives
// "a" and "b".
std::vector<std::string> splitComponents(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= text.size()) {
        const auto cut = text.find('\\', from);
        const auto end = cut == std::string_view::npos ? text.size() : cut;
        if (end > from) parts.emplace_back(text.substr(from, end - from));
        if (cut == std::string_view::npos) break;
        from = cut + 1;
    }
    return parts;
}

// "." dropped, ".." taking back the one before (never above the first); empty with `refusal`
// set for anything else that is not a plain name.
std::vector<std::string> resolveComponents(const std::vector<std::string>& parts, std::string& refusal) {
    std::vector<std::string> kept;
    // "Users\.\Bob\..\Default" keeps "Users" and "Default". A plain name resets `refusal` to
    // empty, and callers test `refusal` rather than the result, because an empty result is valid
    // for a bare root.
    for (const auto& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (kept.empty()) {
                refusal = "\"..\" leads above the root of the path";
                return {};
            }
            kept.pop_back();
            continue;
        }
        refusal = componentRefusal(part);
        if (!refusal.empty()) return {};
        kept.push_back(part);
    }
    return kept;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += '\\';
        text += part;
    }
    return text;
}

// A server name a check can vouch for: NetBIOS form, no address and no DNS name of any domain.
bool isPlainServerName(std::string_view name) {
    // Allows 1 to 63 letters, digits, hyphens and underscores. A dot is not allowed, which
    // excludes both IP addresses and dotted DNS names.
    if (name.empty() || name.size() > 63) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

struct UncParts {
    std::string server;
    std::string share;
    std::vector<std::string> rest;  // as written
    std::string refusal;
};

UncParts splitUnc(std::string_view value) {
    UncParts unc;
    const std::string text = withBackslashes(value);
    // A server path must start with two backslashes after slash conversion.
    if (text.rfind("\\\\", 0) != 0) {
        unc.refusal = "it is not a server path";
        return unc;
    }
    const auto parts = splitComponents(std::string_view(text).substr(2));
    // "\\srv" and "\\srv\" hold a single component, so neither names a share.
    if (parts.size() < 2) {
        unc.refusal = "it names no share";
        return unc;
    }
    unc.server = parts[0];
    unc.share = parts[1];
    // The rest keeps "." and ".." as written: ParseServerFolder resolves them and
    // CheckAdminShareFolder refuses them.
    unc.rest.assign(parts.begin() + 2, parts.end());
    return unc;
}

}  // namespace

LocalFolder NormalizeLocalFolder(std::string_view value) {
    LocalFolder folder;
    const std::string text = withBackslashes(value);
    if (text.rfind("\\\\", 0) == 0) {
        folder.refusal = "it is a server or device path, not a folder of a local drive";
        return folder;
    }
    if (text.size() < 2 || !isAsciiLetter(text[0]) || text[1] != ':') {
        folder.refusal = "it is not an absolute path with a drive letter";
        return folder;
    }
    if (text.size() == 2 || text[2] != '\\') {
        // "C:x" is x in the current folder of drive C, and would become the share "C$x".
        folder.refusal = "it is relative to the current folder of drive " + text.substr(0, 2);
        return folder;
    }
    // Everything after "C:\" is resolved: "c:/Users/./Bob/../Default" becomes "c:\Users\Default"
    // and "C:\" stays "C:\". The drive letter keeps its case.
    const auto kept = resolveComponents(splitComponents(std::string_view(text).substr(3)), folder.refusal);
    if (!folder.refusal.empty()) return folder;
    folder.path = text.substr(0, 3) + joined(kept);
    return folder;
}

bool IsWithinFolder(std::string_view path, std::string_view root) {
    if (root.empty() || !platform::startsWithNoCase(path, root)) return false;
    // The prefix must end on a name boundary. Root "C:\Users\Bob" contains itself and
    // "C:\Users\Bob\Desktop" but not "C:\Users\Bobby", and a root ending in a backslash, such as
    // "C:\", needs no boundary.
    return path.size() == root.size() || root.back() == '\\' || path[root.size()] == '\\';
}

std::string ServerFolder::path() const {
    std::string text = "\\\\" + server + "\\" + share;
    if (!rest.empty()) text += "\\" + rest;
    return text;
}

ServerFolder ParseServerFolder(std::string_view value) {
    ServerFolder folder;
    const UncParts unc = splitUnc(value);
    if (!unc.refusal.empty()) {
        folder.refusal = unc.refusal;
        return folder;
    }
    // Paths starting "\\?\" or "\\.\" name devices, not servers.
    if (unc.server == "?" || unc.server == ".") {
        folder.refusal = "it is a device path";
        return folder;
    }
    if (!isPlainServerName(unc.server)) {
        folder.refusal = "the server " + inQuotes(unc.server) + " is not named by a plain computer name";
        return folder;
    }
    folder.refusal = componentRefusal(unc.share);
    if (!folder.refusal.empty()) return folder;
    // The rest is resolved on its own, so ".." can take back only names below the share and never
    // the share itself.
    const auto kept = resolveComponents(unc.rest, folder.refusal);
    if (!folder.refusal.empty()) return folder;
    folder.server = unc.server;
    folder.share = unc.share;
    // Only the resolved pieces are kept, so path() rebuilds the normalized "\\server\share\rest".
    folder.rest = joined(kept);
    return folder;
}

// An empty answer accepts the destination; any refusal text starts with the destination in quotes.
std::string CheckAdminShareFolder(std::string_view destination, std::string_view machine) {
    const UncParts unc = splitUnc(destination);
    if (!unc.refusal.empty()) return inQuotes(destination) + ": " + unc.refusal;
    const std::string computer = zyn::ExcludeUncPrefix(machine);
    // Only a one-letter drive share such as "C$" counts, on the machine itself with its UNC prefix
    // removed and case ignored.
    const bool driveShare = unc.share.size() == 2 && isAsciiLetter(unc.share[0]) && unc.share[1] == '$';
    if (!platform::equalsNoCase(unc.server, computer) || !driveShare)
        return inQuotes(destination) + " is not on a drive share of \\\\" + computer;
    for (const auto& part : unc.rest) {
        // Resolved earlier where a value was read; here a name may only be a name.
        std::string why = part == "." || part == ".." ? "it holds " + inQuotes(part) : componentRefusal(part);
        if (!why.empty()) return inQuotes(destination) + ": " + why;
    }
    return {};
}

FolderScope ScopeOfRow(int row) {
    const auto& table = SpecialFolderTable();
    // An out-of-range row is given the user-profile scope.
    if (row < 0 || row >= static_cast<int>(table.size())) return FolderScope::UserProfile;
    const auto& rec = table[static_cast<std::size_t>(row)];
    // Fonts is a user row but is checked against the Windows folder; every other user row is
    // checked against the user's profile.
    if (rec.root == FolderRoot::User)
        return rec.valueName == "Fonts" ? FolderScope::WindowsFolder : FolderScope::UserProfile;
    if (rec.root == FolderRoot::Function) return FolderScope::System;
    // Machine rows from a Shell Folders key are the folders of all users. Other machine rows and
    // function rows are System and get no root check.
    if (rec.keyPath.find("Shell Folders") != std::string_view::npos) return FolderScope::CommonProfiles;
    return FolderScope::System;
}

FolderPolicy::FolderPolicy(std::string machine, FolderRoots roots, bool followServerFolders,
                           DomainServerCheck isDomainServer)
    : machine_(std::move(machine)),
      roots_(std::move(roots)),
      followServerFolders_(followServerFolders),
      isDomainServer_(std::move(isDomainServer)) {}

FolderDestination FolderPolicy::destinationOf(int row, const std::string& value) {
    FolderDestination destination;
    // An empty value gives a destination with neither a path nor a refusal.
    if (value.empty()) return destination;
    // The clamped row only names the folder in messages, e.g. 'The folder "Personal" (D:\x) is
    // refused: ...'; outsideRoot still gets the row as given.
    const auto& rec = SpecialFolderTable()[static_cast<std::size_t>(std::clamp(row, 0, 36))];
    const std::string named = "The folder " + inQuotes(rec.valueName) + " (" + value + ")";
    // The test runs after slash conversion, so "//srv/share" also takes the server branch.
    if (withBackslashes(value).rfind("\\\\", 0) == 0) {
        destination = serverDestination(value);
        if (!destination.refusal.empty()) destination.refusal = named + " " + destination.refusal;
        return destination;
    }
    const LocalFolder folder = NormalizeLocalFolder(value);
    if (!folder.refusal.empty()) {
        destination.refusal = named + " is refused: " + folder.refusal;
        return destination;
    }
    const std::string outside = outsideRoot(row, folder);
    if (!outside.empty()) {
        destination.refusal = named + " " + outside;
        return destination;
    }
    // Only a value that passed normalization and its root check is converted, using its normalized
    // form.
    destination.path = ToAdminSharePath(machine_, folder.path);
    return destination;
}

FolderDestination FolderPolicy::serverDestination(const std::string& value) {
    FolderDestination destination;
    if (!followServerFolders_) {
        destination.refusal =
            "is redirected to a file server, and the settings do not allow following such folders";
        return destination;
    }
    const ServerFolder folder = ParseServerFolder(value);
    if (!folder.refusal.empty()) {
        destination.refusal = "is refused: " + folder.refusal;
        return destination;
    }
    std::string why;
    // With no check installed, every server is refused. The check may fill `why`; otherwise the
    // general text is given.
    if (!isDomainServer_ || !isDomainServer_(folder.server, why)) {
        destination.refusal =
            "is refused: " + (why.empty() ? "the server is not of the computer's domain" : why);
        return destination;
    }
    destination.path = folder.path();
    destination.onServer = true;
    return destination;
}

std::string FolderPolicy::outsideRoot(int row, const LocalFolder& folder) {
    switch (ScopeOfRow(row)) {
        case FolderScope::UserProfile: {
            const auto& root = userProfile();
            if (!root) return "is refused: the user's profile folder is not known";
            if (!IsWithinFolder(folder.path, *root)) return "lies outside the user's profile folder " + *root;
            return {};
        }
        case FolderScope::WindowsFolder: {
            const auto& root = windowsFolder();
            if (!root) return "is refused: the Windows folder is not known";
            if (!IsWithinFolder(folder.path, *root)) return "lies outside the Windows folder " + *root;
            return {};
        }
        case FolderScope::CommonProfiles: {
            const auto& roots = commonRoots();
            // Inside any one common root is enough. With no roots known, nothing passes and the
            // message lists "()".
            for (const auto& root : roots)
                if (IsWithinFolder(folder.path, root)) return {};
            std::string names;
            for (const auto& root : roots) names += (names.empty() ? "" : ", ") + root;
            return "lies outside the folders of all users (" + names + ")";
        }
        case FolderScope::System:
            return {};
    }
    return {};
}

const std::optional<std::string>& FolderPolicy::userProfile() {
    // The answer itself is cached, unknown included, so the callback runs at most once per policy
    // even when it finds nothing. An unset callback is cached as unknown.
    if (!userProfile_) userProfile_ = roots_.userProfile ? roots_.userProfile() : std::nullopt;
    return *userProfile_;
}

const std::optional<std::string>& FolderPolicy::windowsFolder() {
    if (!windowsFolder_) windowsFolder_ = roots_.windowsFolder ? roots_.windowsFolder() : std::nullopt;
    return *windowsFolder_;
}

const std::vector<std::string>& FolderPolicy::commonRoots() {
    if (!commonRoots_) commonRoots_ = roots_.commonRoots ? roots_.commonRoots() : std::vector<std::string>{};
    return *commonRoots_;
}

// ---- the roots of a computer ---------------------------------------------------------------

namespace {

std::optional<std::string> plainFolder(const std::string& value) {
    const LocalFolder folder = NormalizeLocalFolder(value);
    // Every root is kept in the normalized form that NormalizeLocalFolder also gives the values,
    // so IsWithinFolder compares like with like.
    if (!folder.refusal.empty() || folder.path.empty()) return std::nullopt;
    return folder.path;
}

// A ProfileList value with the computer's variables (%SystemDrive%, ...) expanded.
std::optional<std::string> profileListValue(const std::string& machine, const char* name) {
    std::string value;
    {
        // The registry is released at the end of this block, before the path is expanded.
        zyn::ZynRegistry reg(platform::kKeyRead);
        reg.SetRootKey(platform::kHkeyLocalMachine);
        if (!reg.ConnectTo(machine)) return std::nullopt;
        const bool read =
            reg.OpenKeyReadOnly(kProfileListKey) && reg.ValueExists(name) && reg.ReadStringEX(name, value);
        reg.Release(true);
        if (!read || value.empty()) return std::nullopt;
    }
    if (!zyn::ExpandProfilePath(machine, value)) return std::nullopt;
    return plainFolder(value);
}

}  // namespace

namespace {

FolderRoots machineFolderRoots(const std::string& machine) {
    FolderRoots roots;
    // Each callback holds its own copy of the machine name, so it stays usable after this function
    // returns.
    roots.windowsFolder = [machine]() -> std::optional<std::string> {
        std::string path;
        if (!ReadSpecialFolder(machine, folder_row::Windows, path)) return std::nullopt;
        return plainFolder(path);
    };
    roots.commonRoots = [machine] {
        std::vector<std::string> found;
        // With "C" from SystemDriveOrC and no ProfilesDirectory, the roots are "C:\Documents and
        // Settings", "C:\Users" and "C:\ProgramData".
        const std::string drive = SystemDriveOrC(machine) + ":\\";
        const auto profiles = profileListValue(machine, "ProfilesDirectory");
        if (profiles) {
            found.push_back(*profiles);
        } else {
            found.push_back(drive + "Documents and Settings");
            found.push_back(drive + "Users");
        }
        const auto programData = profileListValue(machine, "ProgramData");
        found.push_back(programData ? *programData : drive + "ProgramData");
        // Public and AllUsersProfile are added only when the computer names them.
        for (const char* name : {"Public", "AllUsersProfile"})
            if (const auto root = profileListValue(machine, name)) found.push_back(*root);
        return found;
    };
    return roots;
}

}  // namespace

FolderRoots RegistryFolderRoots(const std::string& machine) {
    FolderRoots roots = machineFolderRoots(machine);
    roots.userProfile = [machine]() -> std::optional<std::string> {
        // With no interactive user (empty SID) or no profile path, the user profile stays unknown,
        // and every user-profile row is refused.
        const std::string sid = zyn::GetInteractiveUserSid(machine);
        std::string path;
        if (sid.empty() || !zyn::ZynGetProfileImagePath(machine, sid, path)) return std::nullopt;
        return plainFolder(path);
    };
    return roots;
}

FolderRoots DefaultUserFolderRoots(const std::string& machine) {
    FolderRoots roots = machineFolderRoots(machine);
    roots.userProfile = [machine]() -> std::optional<std::string> {
        const auto path = DefaultUserProfileFolder(machine);
        return path ? plainFolder(*path) : std::nullopt;
    };
    return roots;
}

DomainServerCheck ComputerDomainServerCheck(const std::string& machine) {
    return [machine](const std::string& server, std::string& refusal) {
        zyn::DomainMembership kind = zyn::dmWorkgroup;
        std::string domain;
        // Unknown membership, a workgroup or an empty domain name refuses every server.
        if (!zyn::GetDomainMembership(machine, kind, domain) || kind != zyn::dmDomain || domain.empty()) {
            refusal =
                "\\\\" + zyn::ExcludeUncPrefix(machine) + " is in no domain whose servers it could name";
            return false;
        }
        // \\CORP\share: the domain's own namespace, served by its controllers.
        if (platform::equalsNoCase(server, domain)) return true;
        zyn::Sid sid;
        std::string referenced;
        const zyn::SidTypeSet computerTypes{platform::SidNameUse::User, platform::SidNameUse::Computer};
        // A server FS1 in domain CORP is looked up as the account "CORP\FS1$". It is accepted only
        // as a user or computer account whose referenced domain is CORP.
        if (zyn::LookupSidOfAccount(machine, domain + "\\" + server + "$", computerTypes, sid, referenced) &&
            platform::equalsNoCase(referenced, domain))
            return true;
        refusal = "the server \\\\" + server + " is not a computer of the domain " + domain;
        return false;
    };
}

}  // namespace qs::engine
