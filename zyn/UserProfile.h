#pragma once
// Who uses a computer: the last logged-on user and whether that user is logged on, the
// user's SID, profile and hive, loading and unloading that hive, the computer's system
// variables, the SIDs that have profiles, and shell-folder values of the user or machine.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Win32.h"
#include "zyn/SecurityId.h"

namespace qs::zyn {

// Ordered NAME=value entries; NAME keeps its percent signs (%SYSTEMROOT%) and is looked up
// without regard to case.
class VariableList {
public:
    void Add(std::string name, std::string value);
    // The value of the first entry named `name`, or null.
    const std::string* Find(std::string_view name) const;
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
    // "NAME=value" lines in order.
    std::vector<std::string> Lines() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

[[nodiscard]] bool GetLastLoggedOnUser(std::string_view machineName, std::string& user, std::string& domain);
[[nodiscard]] bool LookupLastLoggedOnUserSid(std::string_view machineName, std::string& user,
                                             std::string& domain, std::string& sid);
// True when the last user is logged on: on NT 4 their hive is loaded under their SID, from
// Windows 2000 on their SID_Classes key is loaded (a hive this system loads itself has none).
[[nodiscard]] bool IsInteractiveLogon(std::string_view machineName, std::string& user, std::string& domain,
                                      std::string& sid);
// IsInteractiveLogon's answer; sid is filled whenever the lookup succeeded.
[[nodiscard]] bool GetLoggedOnUserSid(std::string_view machineName, std::string& sid);
// The SID of the interactively logged-on user, empty when nobody is.
[[nodiscard]] std::string GetInteractiveUserSid(std::string_view machineName);

[[nodiscard]] bool UserHiveKeyExists(std::string_view machineName, std::string_view keyName);
// hiveFile is the path as the target computer sees it (C:\Documents and Settings\jdoe\ntuser.dat).
[[nodiscard]] bool LoadUserHive(std::string_view machineName, std::string_view hiveFile,
                                std::string_view keyName);
// Unloads whatever hive has that key name: callers that loaded a hive for their work use
// UserHiveLoad, which never unloads a hive somebody else loaded.
bool UnloadUserHive(std::string_view machineName, std::string_view keyName);

// A user's hive loaded for one piece of work. Only the object that loaded the hive unloads
// it, when asked or when it goes: a hive found already loaded belongs to the user logged on,
// to another worker or to another program, and unloading it would pull it from under them.
class UserHiveLoad {
public:
    UserHiveLoad() = default;
    ~UserHiveLoad();
    UserHiveLoad(const UserHiveLoad&) = delete;
    UserHiveLoad& operator=(const UserHiveLoad&) = delete;

    // LoadUserHive (an "already loaded" answer included); Loaded() then tells whether this
    // object loaded the hive. A second load while one is held fails and changes nothing.
    [[nodiscard]] bool Load(std::string_view machineName, std::string_view hiveFile,
                            std::string_view keyName);
    // Unloads the hive this object loaded; true, doing nothing, when it loaded none. A hive
    // that cannot be unloaded yet stays this object's to unload.
    bool Unload();
    bool Loaded() const { return loaded_; }

private:
    std::string machine_;
    std::string keyName_;
    bool loaded_ = false;
};

// Exported under these names (see NamedFunction): machine, SID text, in/out path.
[[nodiscard]] bool ZynGetProfileImagePath(std::string_view machineName, std::string_view sid,
                                          std::string& path);
[[nodiscard]] bool ZynGetProfilesDirectory(std::string_view machineName, std::string_view sid,
                                           std::string& path);
[[nodiscard]] bool GetUserHiveFile(std::string_view machineName, std::string_view sid, std::string& path);
[[nodiscard]] bool ExpandProfilePath(std::string_view machineName, std::string& path);

bool GetRemoteEnvironment(std::string_view machineName, VariableList& variables);
// Replaces %NAME% references from the list; false (code 1008 recorded) when one is missing,
// with the references found so far replaced, and likewise when the text would pass 32767
// characters (the longest environment value), which only a value naming itself reaches.
bool ExpandVariables(std::string& text, const VariableList& variables);

// SIDs loaded under HKEY_USERS that also have a profile; true when at least one was found.
[[nodiscard]] bool GetProfileSids(std::vector<std::string>& sids, std::string_view machineName);

// Functions reached by name through ReadShellFolderValue's root kNamedFunctionRoot.
using NamedProfileFunction = bool (*)(std::string_view machineName, std::string_view sid, std::string& path);
NamedProfileFunction NamedFunction(std::string_view name);

inline constexpr platform::HKey kNamedFunctionRoot = static_cast<platform::HKey>(-2);

enum ShellFolderResult : int {
    sfFound = 0,         // value found
    sfNoUserSid = 1,     // no logged-on user SID available
    sfValueMissing = 2,  // the value is missing or empty
    sfUnreachable = 3,   // the machine, key or named function could not be reached
};

// Root kNamedFunctionRoot calls the named function valueName; HKEY_USERS reads below the
// logged-on user's SID; any other root reads subKey directly.
[[nodiscard]] int ReadShellFolderValue(std::string_view machineName, platform::HKey root,
                                       std::string_view subKey, std::string_view valueName,
                                       std::string_view suffix, std::string& value);

}  // namespace qs::zyn
