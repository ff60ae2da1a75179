/*
 * Works out a computer's profile folders as admin-share paths from its Windows class, system drive
 * and last logged-on user. OsClassOf sorts systems into the Documents and Settings layout (Old),
 * the Users layout (New) and Other, which gets no profile paths. CurrentUserProfilePath takes the
 * last user's candidate folder whose NTUSER.DAT is held open, or else the last user's name or
 * Administrator. The Temp, Temporary Internet Files and Quick Launch paths add a tail for the
 * layout to that path. All-users paths come from the common desktop's registry path, with fixed
 * drive-C defaults on errors.
 */
#include "engine/ProfilePaths.h"

#include <stdexcept>
#include <vector>

#include "engine/SpecialFolders.h"
#include "platform/Platform.h"
#include "zyn/Registry.h"
#include "zyn/UserProfile.h"

namespace qs::engine {

namespace {

// A drive letter goes before the "$": "C" with this text gives "C$\Documents and Settings\".
const char* const kOldProfiles = "$\\Documents and Settings\\";
const char* const kNewProfiles = "$\\Users\\";

// "PC1", "D" and New give \\PC1\D$\Users\; every class other than Old gets the Users layout.
std::string profilesBase(const std::string& computer, const std::string& drive, OsClass osClass) {
    return "\\\\" + computer + "\\" + drive + (osClass == OsClass::Old ? kOldProfiles : kNewProfiles);
}

// A profile is the logged-on user's when its hive file exists and is held open by the system.
bool hiveInUse(const std::string& profile) {
    auto& files = platform::current().files;
    const std::string hive = profile + "\\NTUSER.DAT";
    std::uint32_t attributes = 0;
    // Existence is checked first so a missing file does not count as locked. A file that exists
    // but cannot be opened exclusively counts as in use.
    return files.getFileAttributes(hive, attributes) == platform::kErrorSuccess &&
           files.openExclusive(hive) != platform::kErrorSuccess;
}

struct LastUser {
    std::string user;
    std::string domain;
};

// Whether that user is logged on does not matter here; without a last user both names stay empty.
LastUser lastUserOf(const std::string& computer) {
    LastUser last;
    // On a failed lookup both names come back empty, even if one was partly written.
    if (!zyn::GetLastLoggedOnUser(computer, last.user, last.domain)) return {};
    return last;
}

// The folder name (user, user.domain or user.computer) whose profile is in use, searched in
// the old layout before the new one; empty when none is.
std::string profileFolderInUse(const std::string& computer, const LastUser& last, OsClass osClass,
                               const std::string& drive) {
    // Tried in this order, and the first folder with a held hive wins.
    const std::vector<std::string> candidates = {last.user, last.user + "." + last.domain,
                                                 last.user + "." + computer};
    for (OsClass layout : {OsClass::Old, OsClass::New}) {
        // Only the layout equal to osClass is searched, so Other searches nothing and answers
        // empty.
        if (osClass != layout) continue;
        const std::string base = profilesBase(computer, drive, layout);
        for (const auto& folder : candidates)
            if (hiveInUse(base + folder)) return folder;
    }
    return {};
}

// The all-users folder name as the common desktop's path names it ("All Users", "Public").
std::string allUsersFolderFromRegistry(const std::string& computer, OsClass osClass) {
    std::string desktop;
    ReadSpecialFolder(computer, folder_row::CommonDesktopDirectory, desktop);
    const std::string share = ToAdminSharePath(computer, desktop);
    // For Old the text after "Documents and Settings\" is taken, for New the text after "Users\",
    // each up to a following backslash.
    return TextBetween(share, osClass == OsClass::Old ? "Documents and Settings\\" : "Users\\", "\\");
}

std::string profileSubfolder(const std::string& computer, const char* oldTail, const char* newTail) {
    try {
        const OsClass osClass = OsClassOf(computer);
        // Other, or any exception, gives the drive-C share instead of a profile subfolder.
        if (osClass == OsClass::Other) return "\\\\" + computer + "\\C$";
        return CurrentUserProfilePath(computer) + (osClass == OsClass::Old ? oldTail : newTail);
    } catch (const std::exception&) {
        return "\\\\" + computer + "\\C$";
    }
}

}  // namespace

OsClass OsClassOf(const std::string& computer) {
    // The Old checks run before the Vista check, so a computer that answers both counts as Old.
    if (zyn::IsRemoteOsXP(computer) || zyn::IsRemoteOsW2K(computer) || zyn::IsRemoteOsW2K3(computer))
        return OsClass::Old;
    if (zyn::IsRemoteOsVista(computer)) return OsClass::New;
    return OsClass::Other;
}

std::string SystemDriveOrC(const std::string& computer) {
    try {
        std::string letter;
        // An empty letter falls back to "C" as well.
        if (WindowsDriveLetter(computer, letter) && !letter.empty()) return letter;
    } catch (const std::exception&) {
    }
    return "C";
}

std::string CurrentUserProfilePath(const std::string& computer) {
    // Exceptions from these calls leave this function; profileSubfolder, for example, catches
    // them.
    const LastUser last = lastUserOf(computer);
    const OsClass osClass = OsClassOf(computer);
    if (osClass == OsClass::Other) return {};
    const std::string drive = SystemDriveOrC(computer);
    std::string folder = profileFolderInUse(computer, last, osClass, drive);
    // With no held hive, last user "ops", drive D and New: \\PC1\D$\Users\ops.
    if (folder.empty()) folder = last.user.empty() ? "Administrator" : last.user;
    return profilesBase(computer, drive, osClass) + folder;
}

std::string CurrentUserFolderName(const std::string& computer) {
    LastUser last;
    try {
        last = lastUserOf(computer);
        const OsClass osClass = OsClassOf(computer);
        // Unlike CurrentUserProfilePath, this answers empty when no profile is in use. The last
        // user or Administrator is used only after an exception.
        return profileFolderInUse(computer, last, osClass, SystemDriveOrC(computer));
    } catch (const std::exception&) {
        return last.user.empty() ? "Administrator" : last.user;
    }
}

std::string AllUsersProfilePath(const std::string& computer) {
    OsClass osClass = OsClass::Other;
    try {
        osClass = OsClassOf(computer);
        if (osClass == OsClass::Other) return {};
        const std::string folder = allUsersFolderFromRegistry(computer, osClass);
        return profilesBase(computer, SystemDriveOrC(computer), osClass) + folder;
    } catch (const std::exception&) {
        // The defaults always use drive C and depend on the class known when the error happened.
        // If OsClassOf itself threw, the class is still Other and the answer is empty.
        if (osClass == OsClass::New) return "\\\\" + computer + "\\C$\\Users\\Public";
        if (osClass == OsClass::Old) return "\\\\" + computer + "\\C$\\Documents and Settings\\All Users";
        return {};
    }
}

std::string AllUsersFolderName(const std::string& computer) {
    OsClass osClass = OsClass::Other;
    try {
        osClass = OsClassOf(computer);
        if (osClass == OsClass::Other) return {};
        return allUsersFolderFromRegistry(computer, osClass);
    } catch (const std::exception&) {
        // The same class-dependent defaults as AllUsersProfilePath, without the path.
        if (osClass == OsClass::New) return "Public";
        if (osClass == OsClass::Old) return "All Users";
        return {};
    }
}

std::string TempPath(const std::string& computer) {
    return profileSubfolder(computer, "\\Local Settings\\Temp", "\\AppData\\Local\\Temp");
}

std::string TempInternetFilesPath(const std::string& computer) {
    return profileSubfolder(computer, "\\Local Settings\\Temporary Internet Files",
                            "\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files");
}

std::string QuickLaunchPath(const std::string& computer) {
    return profileSubfolder(computer, "\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch",
                            "\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch");
}

std::string InstallerUserDataKey(const std::string& computer) {
    const std::string kNone = "S-1-5-18";
    try {
        zyn::ZynRegistry reg(platform::kKeyRead);
        reg.SetRootKey(platform::kHkeyLocalMachine);
        if (!reg.ConnectTo(computer)) return kNone;
        std::vector<std::string> names;
        if (reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData"))
            reg.GetKeyNames(names);
        reg.Disconnect();
        // An unreachable registry, an unopenable key, a key without subkeys and any exception all
        // answer kNone. Otherwise the answer is the first name GetKeyNames listed.
        return names.empty() ? kNone : names.front();
    } catch (const std::exception&) {
        return kNone;
    }
}

}  // namespace qs::engine
