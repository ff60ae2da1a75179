/*
 * Answers questions about the users of a local or remote Windows machine through its registry: who
 * logged on last and their SID, whether that user's hive is loaded, where profiles live, and shell
 * folder values. The last-user lookup feeds the SID functions. GetInteractiveUserSid in turn feeds
 * ReadShellFolderValue, which puts that SID in front of HKEY_USERS paths or passes it to the named
 * profile functions. Profile paths are expanded with either the local environment or a variable
 * list rebuilt from a remote machine's registry, which ExpandVariables substitutes as %NAME%
 * entries. Failures are recorded with RecordErrorCode or RecordErrorFmt and answered with false or
 * a status code.
 */
#include "zyn/UserProfile.h"

#include <algorithm>
#include <array>
#include <exception>

#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/PlatformAccess.h"
#include "zyn/Registry.h"
#include "zyn/Security.h"

namespace qs::zyn {
namespace {

using platform::HKey;
using platform::kErrorSuccess;
using platform::Status;

constexpr const char* kLogonUiKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";
constexpr const char* kWinlogonKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kProfileListKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// Filled with the current path and the key that could not be opened.
constexpr const char* kKeyMissingFormat = "The registry key \"%s\\%s\" cannot be opened or does not exist.";
// A variable whose value names itself (directly or through others) would expand forever.
constexpr int kMaxVariableExpansions = 256;
// The longest value an environment variable can hold on Windows. A value that names itself
// twice doubles the text every round; past this length it can only be such a loop.
constexpr std::size_t kMaxExpandedLength = 32767;

using platform::equalsNoCase;

// Replaces every occurrence of `name` in `text`, ignoring case. False, with `text` unchanged,
// as soon as the result passes `limit` characters.
bool replaceAllNoCase(std::string& text, const std::string& name, const std::string& value,
                      std::size_t limit) {
    // Both sides are upper-cased only to find the matches; the text between matches is copied from
    // the original, so its case is kept. Replacing "%WINDIR%" in "%windir%\System32" with
    // "C:\WINDOWS" gives "C:\WINDOWS\System32".
    const std::string needle = platform::toUpper(name);
    std::string result;
    std::size_t from = 0;
    const std::string haystack = platform::toUpper(text);
    for (;;) {
        const auto at = haystack.find(needle, from);
        if (at == std::string::npos) break;
        result.append(text, from, at - from);
        result += value;
        // Checked inside the loop, so a runaway expansion stops as soon as it passes the limit
        // instead of after building the whole text.
        if (result.size() > limit) return false;
        from = at + needle.size();
    }
    result.append(text, from, std::string::npos);
    if (result.size() > limit) return false;
    text = std::move(result);
    return true;
}

std::string trimmed(std::string_view text) {
    // Only spaces, tabs and line breaks are trimmed; an all-blank text gives an empty string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// "C:" of "C:\WINDOWS"; "\\server\share" of a UNC path.
std::string driveOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    // For a UNC path the drive is the server and share: "\\server\share\dir" gives
    // "\\server\share", and "\\server" alone is returned whole. A path of neither form gives an
    // empty text.
    if (path.rfind("\\\\", 0) == 0) {
        const auto server = path.find('\\', 2);
        if (server == std::string::npos) return path;
        const auto share = path.find('\\', server + 1);
        return path.substr(0, share);
    }
    return {};
}

// A connection to HKEY_USERS of the machine, recorded when it fails.
bool connectUsers(std::string_view machineName, HKey& connection) {
    const Status status = ConnectRegistryRoot(machineName, platform::kHkeyUsers, connection);
    if (status == kErrorSuccess) return true;
    // A refused machine name has been recorded already.
    if (status != platform::kErrorInvalidName) RecordErrorCode(status);
    return false;
}

bool readLogonUi(ZynRegistry& reg, std::string& user, std::string& domain) {
    if (!reg.OpenKeyReadOnly(kLogonUiKey)) {
        RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, kKeyMissingFormat, reg.CurrentPath().c_str(),
                       "..\\Windows\\CurrentVersion\\Authentication\\LogonUI");
        return false;
    }
    std::string samUser;
    if (!reg.ReadStringEX("LastLoggedOnSAMUser", samUser)) {
        user.clear();
        domain.clear();
        RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, "The Registry Value \"%s\\%s\" does not exist",
                       reg.CurrentPath().c_str(), "LastLoggedOnSAMUser");
        return false;
    }
    const auto slash = samUser.find('\\');
    domain = samUser.substr(0, slash);
    user = slash == std::string::npos ? std::string() : samUser.substr(slash + 1);
    return true;
}

bool readWinlogon(ZynRegistry& reg, std::string& user, std::string& domain) {
    if (!reg.OpenKeyReadOnly(kWinlogonKey)) return false;
    // The domain is read only after a user name was found. A missing value of either kind records
    // one message and answers false.
    bool found = reg.ValueExists("DefaultUserName") && reg.ReadStringEX("DefaultUserName", user);
    if (!found) user.clear();
    if (found) {
        found = reg.ValueExists("DefaultDomainName") && reg.ReadStringEX("DefaultDomainName", domain);
        if (!found) domain.clear();
    }
    if (!found) RecordErrorMessage("No Default User/Domain name available.", false, ERR_CUSTOM_MESSAGE);
    return found;
}

// The value is expanded with the variables gathered so far before it is added, so the order of
// calls matters: %WINDIR% is read once %SYSTEMROOT% is known, and %COMSPEC% may refer to %WINDIR%.
// A failed read or expansion adds nothing.
bool readEnvironmentValue(ZynRegistry& reg, const char* valueName, const char* variable,
                          VariableList& variables) {
    std::string value;
    if (!reg.ReadStringEX(valueName, value) || !ExpandVariables(value, variables)) return false;
    variables.Add(variable, value);
    return true;
}

struct NamedEntry {
    std::string_view name;
    NamedProfileFunction function;
};

// The functions ReadShellFolderValue calls by name when given kNamedFunctionRoot. NamedFunction
// matches these names exactly, case included.
constexpr std::array<NamedEntry, 2> kNamedFunctions{{
    {"ZynGetProfilesDirectory", &ZynGetProfilesDirectory},
    {"ZynGetProfileImagePath", &ZynGetProfileImagePath},
}};

}  // namespace

// ---- variable list ----------------------------------------------------------------------

void VariableList::Add(std::string name, std::string value) {
    // Appends without looking for the name. A repeated name keeps its older entry in front, and
    // Find, which returns the first case-insensitive match, keeps answering the older value.
    entries_.emplace_back(std::move(name), std::move(value));
}

const std::string* VariableList::Find(std::string_view name) const {
    for (const auto& [entryName, value] : entries_)
        if (equalsNoCase(entryName, name)) return &value;
    return nullptr;
}

// Each entry as "name=value", with names as stored, such as "%TEMP%=C:\WINDOWS\Temp".
std::vector<std::string> VariableList::Lines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : entries_) lines.push_back(name + "=" + value);
    return lines;
}

// ---- users ------------------------------------------------------------------------------

bool GetLastLoggedOnUser(std::string_view machineName, std::string& user, std::string& domain) {
    // Both are answers only: a caller's earlier user must not pass for this machine's.
    user.clear();
    domain.clear();
    ZynRegistry reg(platform::kKeyRead);
    // An empty machine name reads the local registry; otherwise the accessor connects to the named
    // machine first.
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!machineName.empty() && !reg.ConnectTo(machineName)) return false;
    // When HasWow64Node reports such a node under the root, the 64-bit view flag is added before
    // any key is opened.
    if (HasWow64Node(reg.RootKey())) reg.SetAccess(reg.Access() | platform::kKeyWow64_64Key);
    OsKind kind = osUnknown;
    GetRootOsKind(reg.RootKey(), kind);
    // Vista and Windows 7 keep the last user under LogonUI. Any other kind, an unknown one
    // included, is read from Winlogon.
    const bool found = (kind == osVista || kind == osWin7) ? readLogonUi(reg, user, domain)
                                                           : readWinlogon(reg, user, domain);
    reg.Release(true);
    return found;
}

bool LookupLastLoggedOnUserSid(std::string_view machineName, std::string& user, std::string& domain,
                               std::string& sid) {
    sid.clear();
    if (!GetLastLoggedOnUser(machineName, user, domain)) return false;
    // ".\name" names an account of the machine itself.
    const std::string account = (domain.empty() || domain == ".") ? user : domain + "\\" + user;
    return GetAccountSidString(machineName, account, sid);
}

bool IsInteractiveLogon(std::string_view machineName, std::string& user, std::string& domain,
                        std::string& sid) {
    if (!LookupLastLoggedOnUserSid(machineName, user, domain, sid)) return false;
    OsKind kind = osUnknown;
    GetRemoteOsKind(machineName, kind);
    // The user counts as logged on interactively when their hive key is present under HKEY_USERS.
    // That key is the SID plus "_Classes", or the plain SID on NT4.
    return UserHiveKeyExists(machineName, kind == osNT4 ? sid : sid + "_Classes");
}

bool GetLoggedOnUserSid(std::string_view machineName, std::string& sid) {
    std::string user;
    std::string domain;
    return IsInteractiveLogon(machineName, user, domain, sid);
}

std::string GetInteractiveUserSid(std::string_view machineName) {
    std::string sid;
    // Clears the SID after any failure, because an earlier step may have filled it before the hive
    // check failed.
    if (!GetLoggedOnUserSid(machineName, sid)) sid.clear();
    return sid;
}

// ---- hives ------------------------------------------------------------------------------

bool UserHiveKeyExists(std::string_view machineName, std::string_view keyName) {
    HKey users = 0;
    if (!connectUsers(machineName, users)) return false;
    auto& registry = PlatformRegistry();
    HKey key = 0;
    // A missing key is the ordinary "not loaded" answer and is not recorded; any other failure is.
    const Status status = registry.openKey(users, std::string(keyName), platform::kKeyRead, key);
    if (status == kErrorSuccess)
        registry.closeKey(key);
    else if (status != platform::kErrorFileNotFound)
        RecordErrorCode(status);
    registry.closeKey(users);
    return status == kErrorSuccess;
}

bool LoadUserHive(std::string_view machineName, std::string_view hiveFile, std::string_view keyName) {
    HKey users = 0;
    if (!connectUsers(machineName, users)) return false;
    auto& registry = PlatformRegistry();
    HKey existing = 0;
    bool loaded = false;
    // A key that opens means a hive is already loaded under that name, so loading is refused with
    // a message instead of calling loadKey.
    if (registry.openKey(users, std::string(keyName), platform::kKeyRead, existing) == kErrorSuccess) {
        registry.closeKey(existing);
        RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, "The Hive for user: %s is already loaded.",
                       std::string(keyName).c_str());
    } else {
        const Status status = registry.loadKey(users, std::string(keyName), std::string(hiveFile));
        loaded = status == kErrorSuccess;
        if (!loaded) RecordErrorCode(status);
    }
    registry.closeKey(users);
    return loaded;
}

bool UnloadUserHive(std::string_view machineName, std::string_view keyName) {
    HKey users = 0;
    if (!connectUsers(machineName, users)) return false;
    const Status status = PlatformRegistry().unloadKey(users, std::string(keyName));
    if (status != kErrorSuccess) RecordErrorCode(status);
    PlatformRegistry().closeKey(users);
    return status == kErrorSuccess;
}

UserHiveLoad::~UserHiveLoad() {
    // A destructor cannot report: a hive that will not go stays loaded, as after a crash.
    try {
        Unload();
    } catch (const std::exception&) {
    }
}

// One instance holds at most one hive, and a second Load while loaded is refused. The machine and
// key name are recorded only after a successful load, so Unload reaches the same hive.
bool UserHiveLoad::Load(std::string_view machineName, std::string_view hiveFile, std::string_view keyName) {
    if (loaded_) {
        RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, "The Hive for user: %s is already loaded.",
                       keyName_.c_str());
        return false;
    }
    loaded_ = LoadUserHive(machineName, hiveFile, keyName);
    if (loaded_) {
        machine_ = std::string(machineName);
        keyName_ = std::string(keyName);
    }
    return loaded_;
}

bool UserHiveLoad::Unload() {
    if (!loaded_) return true;
    // A failed unload leaves loaded_ set, so a later Unload or the destructor tries again.
    if (!UnloadUserHive(machine_, keyName_)) return false;
    loaded_ = false;
    return true;
}

// ---- profiles ---------------------------------------------------------------------------

bool ZynGetProfileImagePath(std::string_view machineName, std::string_view sid, std::string& path) {
    ZynRegistry reg;
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!machineName.empty() && !reg.ConnectTo(machineName)) return false;
    bool found = false;
    // The profile path is the ProfileImagePath value under ProfileList\<sid>. `path` changes only
    // when the value was read, and it is then expanded for the same machine.
    if (reg.OpenKeyReadOnly(std::string(kProfileListKey) + "\\" + std::string(sid)) &&
        reg.ValueExists("ProfileImagePath")) {
        std::string value;
        found = reg.ReadStringEX("ProfileImagePath", value);
        if (found) path = value;
    }
    reg.Release(true);
    return found && ExpandProfilePath(machineName, path);
}

bool ZynGetProfilesDirectory(std::string_view machineName, std::string_view sid, std::string& path) {
    if (!ZynGetProfileImagePath(machineName, sid, path)) return false;
    std::string profile = path;
    while (!profile.empty() && profile.back() == '\\') profile.pop_back();
    // Trailing backslashes are dropped before the parent is taken, so "C:\Users\ann\" gives
    // "C:\Users". A path without a backslash gives an empty text and is still answered as found.
    const auto slash = profile.rfind('\\');
    path = slash == std::string::npos ? std::string() : profile.substr(0, slash);
    return true;
}

bool GetUserHiveFile(std::string_view machineName, std::string_view sid, std::string& path) {
    if (!ZynGetProfileImagePath(machineName, sid, path)) return false;
    // A separator is added only when missing: "C:\Users\ann" becomes "C:\Users\ann\ntuser.dat".
    if (path.empty() || path.back() != '\\') path += '\\';
    path += "ntuser.dat";
    return true;
}

bool ExpandProfilePath(std::string_view machineName, std::string& path) {
    // A local path is expanded by the local environment and always succeeds. A remote one uses
    // variables rebuilt from that machine's registry. If GetRemoteEnvironment fails, the list
    // stays empty: a path with a %name% then fails to expand, while one without succeeds
    // unchanged.
    if (machineName.empty()) {
        path = PlatformLocal().expandEnvironmentStrings(path);
        return true;
    }
    VariableList variables;
    GetRemoteEnvironment(machineName, variables);
    return ExpandVariables(path, variables);
}

// ---- variables --------------------------------------------------------------------------

bool GetRemoteEnvironment(std::string_view machineName, VariableList& variables) {
    HKey machine = 0;
    // The variables are cleared only after the connection succeeds, so a refused connection leaves
    // the caller's list as it was.
    if (ConnectRegistryRoot(machineName, platform::kHkeyLocalMachine, machine) != kErrorSuccess) return false;
    variables.Clear();
    bool ok = false;
    {
        ZynRegistry reg(platform::kKeyRead);
        reg.SetRootKey(machine);
        std::string systemRoot;
        if (!reg.OpenKeyReadOnly(kCurrentVersionKey)) {
            RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, kKeyMissingFormat, reg.CurrentPath().c_str(),
                           kCurrentVersionKey);
        } else if (reg.ReadStringEX("SystemRoot", systemRoot)) {
            // Names are stored with their percent signs, the form ExpandVariables looks up.
            // %SYSTEMDRIVE% comes from the system root ("C:\WINDOWS" gives "C:"), and both temp
            // variables point at its Temp folder.
            variables.Add("%SYSTEMROOT%", systemRoot);
            variables.Add("%SYSTEMDRIVE%", driveOf(systemRoot));
            variables.Add("%TMP%", systemRoot + "\\Temp");
            variables.Add("%TEMP%", systemRoot + "\\Temp");
            // The result is true only when the Environment key opens and both windir and comspec
            // are read and expanded. The four system-root variables stay in the list either way.
            if (!reg.OpenKeyReadOnly(std::string("\\") + kEnvironmentKey))
                RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, kKeyMissingFormat, reg.CurrentPath().c_str(),
                               kEnvironmentKey);
            else
                ok = readEnvironmentValue(reg, "windir", "%WINDIR%", variables) &&
                     readEnvironmentValue(reg, "comspec", "%COMSPEC%", variables);
        }
        // The connection is closed below, not by the accessor.
        reg.Release(false);
    }
    CloseRegistryRoot(machine);
    return ok;
}

bool ExpandVariables(std::string& text, const VariableList& variables) {
    // A text with no '%' is left as it is and succeeds. Each round takes the first pair of percent
    // signs, looks up the enclosed name upper-cased, and replaces every occurrence. For example,
    // "%SystemRoot%\Profiles" with %SYSTEMROOT% = "C:\WINDOWS" becomes "C:\WINDOWS\Profiles", and
    // the next round finds no pair and succeeds.
    std::string work = trimmed(text);
    if (work.find('%') == std::string::npos) return true;
    for (int round = 0; round < kMaxVariableExpansions; ++round) {
        const auto open = work.find('%');
        const auto close = open == std::string::npos ? std::string::npos : work.find('%', open + 1);
        if (close == std::string::npos) return true;
        const std::string name = "%" + platform::toUpper(work.substr(open + 1, close - open - 1)) + "%";
        const std::string* value = variables.Find(name);
        // An unknown name, an expansion past kMaxExpandedLength, or running out of rounds all end
        // below with kErrorNoToken recorded and false. `text` keeps the replacements made in
        // earlier rounds.
        if (!value || !replaceAllNoCase(text, name, *value, kMaxExpandedLength)) break;
        work = text;
    }
    RecordErrorCode(platform::kErrorNoToken);
    return false;
}

bool GetProfileSids(std::vector<std::string>& sids, std::string_view machineName) {
    // A SID is listed only when its hive is loaded under HKEY_USERS, its name passes
    // IsUserSidString, and ProfileList has a key for it. The second connection goes to
    // HKEY_LOCAL_MACHINE on the same machine. An empty result answers false.
    sids.clear();
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyUsers);
    std::vector<std::string> loaded;
    if (!machineName.empty() && !reg.ConnectTo(machineName)) return false;
    if (!reg.GetKeyNames(loaded) || loaded.empty()) return false;
    reg.Disconnect();
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!machineName.empty() && !reg.ConnectTo(machineName)) return false;
    if (!reg.OpenKeyReadOnly(kProfileListKey)) return false;
    for (const auto& name : loaded)
        if (IsUserSidString(name, true) && reg.KeyExists(name)) sids.push_back(name);
    reg.Release(true);
    return !sids.empty();
}

// ---- shell folders ----------------------------------------------------------------------

NamedProfileFunction NamedFunction(std::string_view name) {
    for (const auto& entry : kNamedFunctions)
        if (entry.name == name) return entry.function;
    return nullptr;
}

int ReadShellFolderValue(std::string_view machineName, HKey root, std::string_view subKey,
                         std::string_view valueName, std::string_view suffix, std::string& value) {
    value.clear();
    // kNamedFunctionRoot is not a registry root: `valueName` picks one of kNamedFunctions, which
    // is called with the interactive user's SID, and `suffix` is not applied.
    if (root == kNamedFunctionRoot) {
        const std::string sid = GetInteractiveUserSid(machineName);
        if (sid.empty()) return sfNoUserSid;
        const NamedProfileFunction function = NamedFunction(valueName);
        if (!function) return sfUnreachable;
        return function(machineName, sid, value) ? sfFound : sfUnreachable;
    }
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(root);
    if (!machineName.empty() && !reg.ConnectTo(machineName)) return sfUnreachable;
    std::string keyPath(subKey);
    // Under HKEY_USERS the path is taken inside the interactive user's hive, as in
    // "<sid>\Software\...". Without such a user the answer is sfNoUserSid.
    if (root == platform::kHkeyUsers) {
        const std::string sid = GetInteractiveUserSid(machineName);
        if (sid.empty()) return sfNoUserSid;
        keyPath = sid + "\\" + keyPath;
    }
    if (!reg.OpenKeyReadOnly(keyPath)) return sfUnreachable;
    // An empty value stays empty: the suffix alone ("\System32") would pass for a folder.
    if (reg.ValueExists(valueName) && reg.ReadStringEX(valueName, value) && !value.empty()) value += suffix;
    reg.Release(true);
    // A value that is missing, unreadable or empty answers sfValueMissing.
    return value.empty() ? sfValueMissing : sfFound;
}

}  // namespace qs::zyn
