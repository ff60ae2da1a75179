#pragma once
// A computer's special folders as its registry names them, and the helpers that turn them
// into paths on its administrative share (\\PC7\C$\...).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qs::engine {

// Where a special folder's value lives: the last logged-on user's branch under HKEY_USERS,
// the computer's HKEY_LOCAL_MACHINE, or one of the two exported profile functions (the value
// name is then the function's name).
enum class FolderRoot { User, LocalMachine, Function };

struct SpecialFolderRecord {
    int row;
    std::string_view locationName;  // empty for the row without one
    FolderRoot root;
    std::string_view keyPath;
    std::string_view valueName;
    std::string_view suffix;
    int folderCode;
};

struct TShellVarRec {
    std::string_view variable;
    int folderCode;
};

inline constexpr std::size_t kSpecialFolderCount = 37;
inline constexpr std::size_t kShellVariableCount = 38;

const std::array<SpecialFolderRecord, kSpecialFolderCount>& SpecialFolderTable();
// Searched in this order: the first variable found in a value wins.
const std::array<TShellVarRec, kShellVariableCount>& ShellVariableTable();

// Row numbers the variable rules and helpers use.
namespace folder_row {
inline constexpr int Windows = 24;
inline constexpr int CommonDesktopDirectory = 15;
inline constexpr int ProfileDirectory = 34;
}  // namespace folder_row

// The row's value on `computer` with its shell variables expanded. A value that cannot be
// read records 1245 (no logged-on user), 1203 (not reachable) or 1016 (missing) and gives
// false with an empty path.
bool ReadSpecialFolder(const std::string& computer, int row, std::string& path);

// Replaces the shell variables of `path` (%SYSTEMROOT%, %DESKTOP%, ...) by the computer's
// folders, ignoring letter case. An unknown variable records why and gives false, leaving
// the rest unexpanded; so do values whose variables lead back to themselves and values that
// would grow past 32767 characters. Each folder is read at most once per expansion.
bool ExpandShellVariables(const std::string& computer, std::string& path);

// C:\WINDOWS on pc7 gives \\PC7\C$\WINDOWS; anything without a drive letter gives "".
std::string ToAdminSharePath(const std::string& computer, const std::string& path);

bool WindowsDriveLetter(const std::string& computer, std::string& letter);
bool WindowsFolderName(const std::string& computer, std::string& name);

// The part of `text` between the first `startMarker` and the next `endMarker` after it;
// `text` unchanged when either is missing.
std::string TextBetween(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker);

}  // namespace qs::engine
