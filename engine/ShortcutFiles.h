#pragma once
// The file work of the create and remove actions on one computer: shell links written,
// link files and directory trees copied into a folder of its administrative share, and
// their removal. Every operation answers true or false and records the reason of a failure
// as the last error.

#include <cstdint>
#include <string>

namespace qs::engine {

// "Maximized" 3, "Minimized" 2, anything else 1; the comparison is exact.
std::uint8_t ShowCmdValue(const std::string& showCmd);

// The file a new link is saved as: the link name, with ".lnk" appended unless it already
// holds ".lnk" somewhere (in any letter case).
std::string createdLinkFileName(const std::string& linkName);

// The file a link is removed by: the link name with its extension replaced by ".lnk" and a
// leading backslash. Differs from createdLinkFileName for names with their own extension
// (Setup.exe is created as Setup.exe.lnk but removed as Setup.lnk).
std::string removedLinkFileName(const std::string& linkName);

// The administrative-share form \\PC\C$\rest turned back into the path the computer itself
// sees (C:\rest); empty for any other form.
std::string localPathOfAdminShare(const std::string& path);

}  // namespace qs::engine
