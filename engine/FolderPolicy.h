#pragma once
// Which folders a computer's registry may name as the place where the administrator's link,
// copy or removal goes. The values come from the computer, and the user folders from its user,
// who can set them to anything: a value must not send the work into System32, into the
// Startup folder of other users, onto another share, or to a server the user chose (which
// would be offered the administrator's credentials).
//
// A value is followed only when it is an absolute path of a local drive (X:\...) that lies
// below the root its folder belongs to: the user's folders below that user's profile, the
// common folders below the profiles or ProgramData folders, Fonts below the Windows folder.
// A folder redirected to a file server (\\server\share\...) is followed only when the settings
// allow it, and then only to a server of the computer's own domain.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs::engine {

// A local path in its plain form, or why the value is not one.
struct LocalFolder {
    std::string path;     // "C:\Users\jdoe\Desktop": backslashes only, no "." or ".." left
    std::string refusal;  // empty when the value is a folder of a local drive
};

// Only "X:\..." counts. "/" is read as "\" (Windows does), "." components are dropped and
// ".." ones resolved as Windows resolves them, so that no comparison is fooled by them; a ".."
// above the drive's root, a drive-relative value (C:x), a value without a drive, a UNC or
// device path, and a component Windows would not take as a plain name (":", wildcards, only
// dots and blanks) are refused.
LocalFolder NormalizeLocalFolder(std::string_view value);

// Whether `path` is `root` or lies below it, both in plain form, with the letters compared
// without regard to case as Windows compares file names (ASCII letters only: a name that
// differs in the case of other letters counts as another name, which refuses, never admits).
bool IsWithinFolder(std::string_view path, std::string_view root);

// A folder on a file server: \\server\share\rest in plain form.
struct ServerFolder {
    std::string server;
    std::string share;
    std::string rest;     // below the share, without leading backslash; may be empty
    std::string refusal;  // empty when the value is such a folder
    std::string path() const;
};

// "\\server\share[\...]" with a plain server name (NetBIOS form: no dots, so neither an address
// nor a name of another DNS domain) and a share; "\\?\" and "\\.\" device paths and ".."
// components are refused.
ServerFolder ParseServerFolder(std::string_view value);

// The last check of a chosen destination, whatever it was pieced together from: a folder on
// one of the computer's own drive shares (\\M\X$\...) without "." or ".." components. Answers
// the refusal, empty when the destination is such a folder.
std::string CheckAdminShareFolder(std::string_view destination, std::string_view machine);

// Which root a special folder's value must lie in.
enum class FolderScope {
    UserProfile,     // the user's own folders
    WindowsFolder,   // Fonts: a user value, but the folder is the system's
    CommonProfiles,  // the folders of all users: below the profiles or the ProgramData folder
    System,          // the Windows and program folders themselves: any folder of a local drive
};
FolderScope ScopeOfRow(int row);

// The roots of one computer, read when first needed. The user's profile is the profile whose
// folders are read: the logged-on user's, or the default user's.
struct FolderRoots {
    std::function<std::optional<std::string>()> userProfile;
    std::function<std::optional<std::string>()> windowsFolder;
    std::function<std::vector<std::string>()> commonRoots;
};

// Whether a server named in a redirected folder belongs to the computer's domain.
using DomainServerCheck = std::function<bool(const std::string& server, std::string& refusal)>;

struct FolderDestination {
    std::string path;     // on the computer's administrative share, or the followed server folder
    std::string refusal;  // why the value is not followed; the path is then empty
    bool onServer = false;
};

class FolderPolicy {
public:
    FolderPolicy(std::string machine, FolderRoots roots, bool followServerFolders,
                 DomainServerCheck isDomainServer);

    // Where the work may go for special folder `row`, whose value (read and expanded) is
    // `value`. An empty value gives an empty path without refusal: a value that cannot be read
    // leaves the folder unknown, as it always did.
    FolderDestination destinationOf(int row, const std::string& value);

private:
    FolderDestination serverDestination(const std::string& value);
    std::string outsideRoot(int row, const LocalFolder& folder);
    const std::optional<std::string>& userProfile();
    const std::optional<std::string>& windowsFolder();
    const std::vector<std::string>& commonRoots();

    std::string machine_;
    FolderRoots roots_;
    bool followServerFolders_;
    DomainServerCheck isDomainServer_;
    std::optional<std::optional<std::string>> userProfile_;
    std::optional<std::optional<std::string>> windowsFolder_;
    std::optional<std::vector<std::string>> commonRoots_;
};

// The roots as the computer's registry gives them: the profile of the user whose folders
// are read (the interactively logged-on user, as the special folders read them), the Windows
// folder, and the profiles, ProgramData and all-users folders of its ProfileList (the usual
// places on its system drive where the list does not name them).
FolderRoots RegistryFolderRoots(const std::string& machine);
// The same with the default user's profile as the user's.
FolderRoots DefaultUserFolderRoots(const std::string& machine);

// The server check against the computer's domain, asked of the computer itself: the server
// is the domain (a domain-based namespace) or a computer account of it.
DomainServerCheck ComputerDomainServerCheck(const std::string& machine);

}  // namespace qs::engine
