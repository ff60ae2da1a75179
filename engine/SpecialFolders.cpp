/*
 * Reads a computer's special folders from its registry, or through the named profile functions,
 * and expands the shell variables inside their values into full paths; it also builds
 * administrative-share paths and takes the drive letter and folder name of the Windows folder. Two
 * tables drive it. The folder rows say where each value is read, and the variable rows map each
 * %NAME% to a folder code, which is matched against a row's folderCode. An Expansion object lives
 * for one public call. It caches each row's expanded value and bounds the nesting depth and the
 * rounds, so a value that leads back to itself ends with a recorded error.
 */
#include "engine/SpecialFolders.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/Win32.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/UserProfile.h"

namespace qs::engine {

namespace {

// Registry keys the rows read from, opened under the root that each row's FolderRoot selects.
constexpr std::string_view kShellFolders =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::string_view kWindowsNt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::string_view kWindows = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

constexpr FolderRoot U = FolderRoot::User;
constexpr FolderRoot M = FolderRoot::LocalMachine;
constexpr FolderRoot F = FolderRoot::Function;

// Each row's row number must equal its index, because expand finds a row by code and then
// readFolder indexes the table with that row number. Rows 0 and 8 read the same value under
// different codes, and rows 24 and 25 both read SystemRoot, with 25 handing "\System32" to the
// read as its suffix.
constexpr std::array<SpecialFolderRecord, kSpecialFolderCount> kSpecialFolders = {{
    {0, "rsfDeskTop", U, kShellFolders, "DeskTop", "", 0},
    {1, "rsfPrograms", U, kShellFolders, "Programs", "", 2},
    {2, "rsfPersonal", U, kShellFolders, "Personal", "", 5},
    {3, "rsfFavorites", U, kShellFolders, "Favorites", "", 6},
    {4, "rsfStartup", U, kShellFolders, "Startup", "", 7},
    {5, "rsfRecent", U, kShellFolders, "Recent", "", 8},
    {6, "rsfSendTo", U, kShellFolders, "SendTo", "", 9},
    {7, "rsfStartMenu", U, kShellFolders, "Start Menu", "", 11},
    {8, "rsfDesktopDirectory", U, kShellFolders, "DeskTop", "", 16},
    {9, "rsfNetHood", U, kShellFolders, "NetHood", "", 19},
    {10, "rsfFonts", U, kShellFolders, "Fonts", "", 20},
    {11, "rsfTemplates", U, kShellFolders, "Templates", "", 21},
    {12, "rsfCommonStartmenu", M, kShellFolders, "Common Start Menu", "", 22},
    {13, "rsfCommonPrograms", M, kShellFolders, "Common Programs", "", 23},
    {14, "rsfCommonStartup", M, kShellFolders, "Common Startup", "", 24},
    {15, "rsfCommonDesktopDirectory", M, kShellFolders, "Common Desktop", "", 25},
    {16, "rsfAppdata", U, kShellFolders, "Appdata", "", 26},
    {17, "rsfPrintHood", U, kShellFolders, "PrintHood", "", 27},
    {18, "rsfLocalAppData", U, kShellFolders, "Local AppData", "", 28},
    {19, "rsfCommonFavorites", M, kShellFolders, "Common Favorites", "", 31},
    {20, "rsfInternetCache", U, kShellFolders, "Cache", "", 32},
    {21, "rsfCookies", U, kShellFolders, "Cookies", "", 33},
    {22, "rsfHistory", U, kShellFolders, "History", "", 34},
    {23, "rsfCommonAppData", M, kShellFolders, "Common AppData", "", 35},
    {24, "rsfWindows", M, kWindowsNt, "SystemRoot", "", 36},
    {25, "rsfSystem", M, kWindowsNt, "SystemRoot", "\\System32", 37},
    {26, "rsfProgramFiles", M, kWindows, "ProgramFilesDir", "", 38},
    {27, "rsfMyPictures", U, kShellFolders, "My Pictures", "", 39},
    {28, "rsfUserProfile", F, "", "ZynGetProfileImagePath", "", 40},
    {29, "", M, kWindows, "ProgramFilesDir (x86)", "", 42},
    {30, "rsfCommonTemplates", M, kShellFolders, "Common Templates", "", 45},
    {31, "rsfCommonDocuments", M, kShellFolders, "Common Documents", "", 46},
    {32, "rsfCommonAdmintools", M, kShellFolders, "Common Administrative Tools", "", 47},
    {33, "rsfAdmintools", U, kShellFolders, "Administrative Tools", "", 48},
    {34, "rsfProfileDirectory", F, "", "ZynGetProfilesDirectory", "", 62},
    {35, "rsfTasks", M, "SOFTWARE\\Microsoft\\SchedulingAgent", "TasksFolder", "", 63},
    {36, "rsfQuickLaunch", U, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups",
     "Quick Launch", "", 64},
}};

// Several variables share one code (%WINDIR%, %WINDOWS% and %SYSTEMROOT% all give 36), and
// "%SYSTEM%" is not found inside "%SYSTEMROOT%" because of its closing '%'.
constexpr std::array<TShellVarRec, kShellVariableCount> kShellVariables = {{
    {"%WINSYSDIR%", 37},
    {"%WINDIR%", 36},
    {"%DESKTOP%", 0},
    {"%PROGRAMS%", 2},
    {"%PERSONAL%", 5},
    {"%FAVORITES%", 6},
    {"%STARTUP%", 7},
    {"%RECENT%", 8},
    {"%SENDTO%", 9},
    {"%STARTMENU%", 11},
    {"%DESKTOPDIRECTORY%", 16},
    {"%NETHOOD%", 19},
    {"%FONTS%", 20},
    {"%TEMPLATES%", 21},
    {"%COMMONSTARTMENU%", 22},
    {"%COMMONPROGRAMS%", 23},
    {"%COMMONSTARTUP%", 24},
    {"%COMMONDESKTOPDIRECTORY%", 25},
    {"%APPDATA%", 26},
    {"%PRINTHOOD%", 27},
    {"%LOCALAPPDATA%", 28},
    {"%COMMONFAVORITES%", 31},
    {"%INTERNETCACHE%", 32},
    {"%COOKIES%", 33},
    {"%HISTORY%", 34},
    {"%COMMONAPPDATA%", 35},
    {"%WINDOWS%", 36},
    {"%SYSTEMROOT%", 36},
    {"%SYSTEM%", 37},
    {"%PROGRAMFILES%", 38},
    {"%PROGRAMFILESX86%", 42},
    {"%MYPICTURES%", 39},
    {"%USERPROFILE%", 40},
    {"%PROFILEDIRECTORY%", 40},
    {"%COMMONTEMPLATES%", 45},
    {"%COMMONDOCUMENTS%", 46},
    {"%COMMONADMINTOOLS%", 47},
    {"%ADMINTOOLS%", 48},
}};

// How deep one folder's value may lead into another's before the expansion gives up: real
// values nest one or two levels (%USERPROFILE% inside Desktop); more means a loop.
constexpr int kMaxExpansionDepth = 8;
// Replacements within one value; each round removes one variable, so this is generous.
constexpr int kMaxExpansionRounds = 64;
// The longest value an environment variable can hold on Windows; no folder path is longer.
constexpr std::size_t kMaxExpandedLength = 32767;

// Replaces every occurrence of `variable` (upper case, ASCII) in `text`, ignoring case.
// False, with `text` unchanged, when the result would pass `limit` characters.
bool replaceIgnoringCase(std::string& text, std::string_view variable, const std::string& value,
                         std::size_t limit) {
    // Matches are searched in an ASCII upper-case copy, and their positions are then used in
    // `text`; this works because ASCII upper-casing keeps the length.
    const std::string upper = platform::toUpper(text);
    std::size_t count = 0;
    // The first pass only counts, so the length check comes before anything is built. Matches
    // never overlap because the search resumes after each one.
    for (std::size_t at = 0; (at = upper.find(variable, at)) != std::string::npos; at += variable.size())
        ++count;
    const std::size_t kept = text.size() - count * variable.size();
    // The division avoids the overflow of kept + count * size, and min() stops the subtraction
    // from wrapping. Example: with limit 32767, kept 100 and count 2, the value may hold up to
    // 16333 characters.
    if (count != 0 && value.size() > (limit - std::min(limit, kept)) / count) return false;
    std::string result;
    result.reserve(kept + count * value.size());
    std::size_t from = 0;
    // The second pass copies the text between matches and puts the value in place of each match.
    for (std::size_t at = 0; (at = upper.find(variable, at)) != std::string::npos; at += variable.size()) {
        result.append(text, from, at - from);
        result += value;
        from = at + variable.size();
    }
    result.append(text, from, std::string::npos);
    text = std::move(result);
    return true;
}

// A Function row gets zyn::kNamedFunctionRoot, which is handed to the reader in place of a
// registry root. The final return covers values outside the enum.
platform::HKey rootKeyOf(FolderRoot root) {
    switch (root) {
        case FolderRoot::User:
            return platform::kHkeyUsers;
        case FolderRoot::LocalMachine:
            return platform::kHkeyLocalMachine;
        case FolderRoot::Function:
            return zyn::kNamedFunctionRoot;
    }
    return platform::kHkeyLocalMachine;
}

// One expansion with everything it reads. Each folder's expanded value is kept, so a value
// that names the same folders over and over (directly or through others) costs one read per
// folder, not one per mention: at most every row once, plus the reads of one loop until the
// depth bound ends it.
class Expansion {
public:
    explicit Expansion(const std::string& computer) : computer_(computer) {}

    // Returns the cached expansion when there is one. Otherwise it reads the row, turns the
    // reader's result into a recorded error, and expands the value one level deeper.
    bool readFolder(int row, std::string& path, int depth) {
        path.clear();
        // A row out of range gives false without recording any error.
        if (row < 0 || row >= static_cast<int>(kSpecialFolderCount)) return false;
        auto& known = expanded_[static_cast<std::size_t>(row)];
        if (known) {
            path = *known;
            return true;
        }
        const auto& rec = kSpecialFolders[static_cast<std::size_t>(row)];
        std::string value;
        const int result = zyn::ReadShellFolderValue(computer_, rootKeyOf(rec.root), rec.keyPath,
                                                     rec.valueName, rec.suffix, value);
        switch (result) {
            case 0:
                break;
            case 1:
                zyn::RecordErrorCode(1245);  // ERROR_NOT_LOGGED_ON
                return false;
            case 2:
                zyn::RecordErrorCode(platform::kErrorNoNetOrBadPath);
                return false;
            default:
                zyn::RecordErrorCode(1016);  // ERROR_REGISTRY_IO_FAILED
                return false;
        }
        path = value;
        if (!expand(path, depth)) return false;
        // The result is cached only after a full expansion. A row that is still being expanded
        // inside a loop is therefore read again rather than seen half-done, and the depth bound
        // then ends that loop.
        known = path;
        return true;
    }

    // Each round takes the first table variable found anywhere in the value, reads its folder one
    // level deeper and replaces every occurrence of it. Rounds go on while any '%' remains, so a
    // lone "50%" fails as an invalid variable. Example: "%USERPROFILE%\Desktop" finds code 40,
    // reads row 28 and leaves no '%'.
    bool expand(std::string& path, int depth) {
        // Past depth 8, a chain of folder values is taken as a loop; the value stays partly
        // expanded.
        if (depth > kMaxExpansionDepth) return leadsBack(path);
        for (int round = 0; path.find('%') != std::string::npos; ++round) {
            // A cached or freshly expanded value holds no '%', so each round removes one variable
            // for good; this bound only guards.
            if (round == kMaxExpansionRounds) return leadsBack(path);
            const std::string upper = platform::toUpper(path);
            const auto var = std::find_if(
                kShellVariables.begin(), kShellVariables.end(),
                [&](const TShellVarRec& v) { return upper.find(v.variable) != std::string::npos; });
            if (var == kShellVariables.end()) {
                zyn::RecordErrorFmt(zyn::ERR_CUSTOM_MESSAGE, false,
                                    "The string \"%s\" does not contain a valid Shell Folder Variable",
                                    path.c_str());
                return false;
            }
            const auto folder =
                std::find_if(kSpecialFolders.begin(), kSpecialFolders.end(),
                             [&](const SpecialFolderRecord& f) { return f.folderCode == var->folderCode; });
            // A variable whose code no row carries gives false without recording an error of its
            // own.
            if (folder == kSpecialFolders.end()) return false;
            std::string value;
            if (!readFolder(folder->row, value, depth + 1)) return false;
            if (!replaceIgnoringCase(path, var->variable, value, kMaxExpandedLength)) {
                zyn::RecordErrorFmt(zyn::ERR_CUSTOM_MESSAGE, false,
                                    "The Shell Folder Variables expand to more than %zu characters in \"%s\"",
                                    kMaxExpandedLength, path.c_str());
                return false;
            }
        }
        return true;
    }

private:
    static bool leadsBack(const std::string& path) {
        zyn::RecordErrorFmt(zyn::ERR_CUSTOM_MESSAGE, false,
                            "The Shell Folder Variables of \"%s\" lead back to themselves", path.c_str());
        return false;
    }

    // A reference: an Expansion must not outlive the computer name it was built with. The public
    // calls use it only as a temporary.
    const std::string& computer_;
    // One cache slot per row, empty until that row has been fully expanded.
    std::array<std::optional<std::string>, kSpecialFolderCount> expanded_{};
};

}  // namespace

const std::array<SpecialFolderRecord, kSpecialFolderCount>& SpecialFolderTable() {
    return kSpecialFolders;
}

const std::array<TShellVarRec, kShellVariableCount>& ShellVariableTable() {
    return kShellVariables;
}

// A new Expansion for each call, so nothing cached carries over and each call reads the registry
// afresh.
bool ReadSpecialFolder(const std::string& computer, int row, std::string& path) {
    return Expansion(computer).readFolder(row, path, 0);
}

bool ExpandShellVariables(const std::string& computer, std::string& path) {
    return Expansion(computer).expand(path, 0);
}

// Only the colon is checked, not that the first character is a letter. Example: "D:\Data" on "pc7"
// gives rest "D$\Data" and then "\\PC7\D$\Data".
std::string ToAdminSharePath(const std::string& computer, const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return {};
    std::string rest = path;
    rest[1] = '$';
    return "\\\\" + platform::toUpper(zyn::ExcludeUncPrefix(computer)) + "\\" + rest;
}

bool WindowsDriveLetter(const std::string& computer, std::string& letter) {
    letter.clear();
    std::string path;
    // A value whose variables could not be expanded starts with "%", not with a drive.
    if (!ReadSpecialFolder(computer, folder_row::Windows, path) || path.empty()) return false;
    // "C:\WINDOWS" gives "C"; the character is not checked to be a letter.
    letter = path.substr(0, 1);
    return true;
}

bool WindowsFolderName(const std::string& computer, std::string& name) {
    name.clear();
    std::string path;
    // The result of the read is ignored: a failed read leaves the path empty, and the search below
    // then gives false.
    ReadSpecialFolder(computer, folder_row::Windows, path);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const auto cut = path.find_last_of('\\');
    // Trailing backslashes are stripped first, so "C:\WINDOWS\" gives "WINDOWS", while "C:\"
    // shrinks to "C:" and gives false.
    if (cut == std::string::npos) return false;
    name = path.substr(cut + 1);
    return true;
}

std::string TextBetween(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker) {
    const auto start = text.find(startMarker);
    // An empty startMarker matches at position 0. Example: "a[b]c" with "[" and "]" gives "b".
    if (start == std::string::npos) return text;
    const auto from = start + startMarker.size();
    const auto end = text.find(endMarker, from);
    if (end == std::string::npos) return text;
    return text.substr(from, end - from);
}

}  // namespace qs::engine
