#pragma once
// Profile folders of a computer's users as administrative-share paths
// (\\PC7\C$\Documents and Settings\jo), chosen by the computer's system generation.

#include <string>

namespace qs::engine {

// "old": XP, Windows 2000, Server 2003 (profiles under Documents and Settings);
// "new": Vista (profiles under Users); every other system is neither.
enum class OsClass { Old, New, Other };
OsClass OsClassOf(const std::string& computer);

// The system drive letter, "C" when it cannot be read.
std::string SystemDriveOrC(const std::string& computer);

std::string CurrentUserProfilePath(const std::string& computer);
std::string CurrentUserFolderName(const std::string& computer);
std::string AllUsersProfilePath(const std::string& computer);
std::string AllUsersFolderName(const std::string& computer);
std::string TempPath(const std::string& computer);
std::string TempInternetFilesPath(const std::string& computer);
std::string QuickLaunchPath(const std::string& computer);
// The first user SID with installer data on the computer; "S-1-5-18" when there is none.
std::string InstallerUserDataKey(const std::string& computer);

}  // namespace qs::engine
