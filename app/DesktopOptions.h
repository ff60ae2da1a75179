#pragma once
// The desktop program's command-line options, kept apart from the window toolkit: the program
// builds its parser from this table and the manual page is generated from it, so the two
// cannot drift apart.

namespace qs::app {

struct DesktopOption {
    const char* name;       // without the leading dashes
    const char* valueName;  // what the value is
    const char* description;
};

inline constexpr const char* kDesktopProgramName = "quillsend";
inline constexpr const char* kDesktopDescription =
    "Quillsend: discover Windows computers and manage their shortcuts";

inline constexpr DesktopOption kDataDirOption{"data-dir", "DIR", "Folder for Quillsend's data files and log"};
inline constexpr DesktopOption kLabOption{"lab", "DIR",
                                          "Lab folder to work against (default: the built-in demo lab)"};
inline constexpr DesktopOption kNetworkOption{"network", "NAME", "Network to work on: lab (default) or live"};
inline constexpr DesktopOption kDesktopOptions[] = {kDataDirOption, kLabOption, kNetworkOption};

}  // namespace qs::app
