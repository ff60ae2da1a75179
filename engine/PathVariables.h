#pragma once
// A worker's path variables (%rootdir%, %windir%, %desktopdirectory%, ...): one computer's
// folders as administrative-share paths, the rules that fill them, the destination folder a
// shortcut definition's location name selects, and the lines Fetch Variables shows.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qs::engine {

// In fill order.
enum class PathVariable {
    RootDir,
    WinDir,
    WinSysDir,
    ProgramFilesDir,
    CookiesDir,
    StartupCurrentUser,
    StartupAllUsers,
    ProfileCurr,
    ProfileAll,
    AllUsersProfile,
    Favorites,
    CommonFavorites,
    Personal,
    Fonts,
    AppData,
    LocalAppData,
    CommonAppData,
    History,
    ProgramFilesDirX86,
    CommonDocuments,
    AdminTools,
    CommonAdminTools,
    StartMenu,
    Programs,
    CommonPrograms,
    DesktopDirectory,
    CommonDesktopDirectory,
    CommonStartup,
    MyPictures,
    Templates,
    NetHood,
    PrintHood,
    TempFolder,
    TempInternetFiles,
    QuickLaunch,
};
inline constexpr std::size_t kPathVariableCount = 35;

// "%rootdir%" ...; the four entries without a variable name answer a description
// ("all-users profile", "temporary folder", "Temporary Internet Files", "Quick Launch").
std::string_view PathVariableName(PathVariable v);
bool HasVariableName(PathVariable v);

// The variable table (FVariables): every entry empty at the start, at most 255 characters.
class PathVariables {
public:
    static constexpr std::size_t kMaxLength = 255;

    const std::string& get(PathVariable v) const { return values_[static_cast<std::size_t>(v)]; }
    // Longer texts are cut to kMaxLength characters.
    void set(PathVariable v, const std::string& text);

    // An entry whose folder the computer named in a way that is not followed: empty, with why.
    void refuse(PathVariable v, const std::string& reason);
    const std::string& refusal(PathVariable v) const { return refusals_[static_cast<std::size_t>(v)]; }
    // An entry that is a followed folder on a file server rather than on the computer's share.
    void setOnServer(PathVariable v, bool onServer) { onServer_[static_cast<std::size_t>(v)] = onServer; }
    bool onServer(PathVariable v) const { return onServer_[static_cast<std::size_t>(v)]; }

private:
    std::array<std::string, kPathVariableCount> values_{};
    std::array<std::string, kPathVariableCount> refusals_{};
    std::array<bool, kPathVariableCount> onServer_{};
};

enum class VariableRules { Interactive, NoLogon, Fallback };

struct VariableContext {
    std::string machine;        // the worker's computer (m)
    std::string localComputer;  // the computer this system runs on (L), upper-case NetBIOS name
    std::string osLabel;        // "XP", "W2K", "VISTA", "W3K", "NT4" or empty
    // Folders redirected to a file server of the computer's domain are followed (a setting).
    bool followServerFolders = false;
};

// Fills the table by one rule set. Errors of an entry give that entry's error text; an
// error outside the entries escapes (the caller then resolves again by the fallback rules).
// With the fallback rules nothing escapes: entries not reached keep what they had.
void ResolveVariables(const VariableContext& ctx, VariableRules rules, PathVariables& vars);

// The worker's step: interactive or no-logon rules, and the fallback rules when those
// raised an error. Answers whether the fallback was used.
[[nodiscard]] bool ResolveWorkerVariables(const VariableContext& ctx, bool interactiveLogon,
                                          PathVariables& vars);

// The entry a definition's location name (exact, case-sensitive) puts its shortcut in;
// empty for an unknown name.
std::string DestinationFolder(const std::string& shellSpecialFolder, const PathVariables& vars);

struct DestinationChoice {
    std::string folder;
    std::string refusal;  // set (and the folder empty) when the work must not go there
};

// DestinationFolder and the checks that keep the work on the computer's own drive shares (or
// on a followed server folder): a refused entry, or a folder pieced together with "." or ".."
// components or on another share, gives the refusal.
DestinationChoice ChooseDestination(const std::string& shellSpecialFolder, const PathVariables& vars,
                                    const std::string& machine);

struct VariableLine {
    std::string domain;
    std::string computer;
    std::string variable;
    std::string value;
};

// The 44 lines Fetch Variables shows for one computer, in their order.
std::vector<VariableLine> FetchVariablesLines(const VariableContext& ctx, const std::string& domain,
                                              const PathVariables& vars, const std::string& userName,
                                              const std::string& userDomain);

}  // namespace qs::engine
