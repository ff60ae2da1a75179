#pragma once
// Operating-system kinds of a computer. The codes are stored and compared as numbers
// (the results tables keep them), so the enumerators carry fixed values.

#include <string_view>

namespace qs::zyn {

enum OsKind : int {
    osUnknown = 0,
    osWin32s = 1,
    osNT3 = 2,
    osNT4 = 3,
    osW2K = 4,
    osWin95 = 5,
    osWin98 = 6,
    osWinMe = 7,
    osXP = 8,
    osW2K3 = 9,
    osVista = 10,
    osWin7 = 11,
};

// Maps a "CurrentVersion" registry text (major.minor) to a kind; a part that is not a number
// reads as 0, and versions this system does not know (6.2 and later) are osUnknown.
OsKind OsKindFromVersion(std::string_view version);

// Platform identifiers of the running system, as the local-system interface reports them.
enum class PlatformFamily { Win32s, Windows9x, NT };

// Maps the running system's platform and version to a kind (NT 6.x is osVista).
OsKind OsKindFromLocalVersion(PlatformFamily family, unsigned major, unsigned minor);

// "NT4", "W2K", … for logs and tests; not a user-visible label.
std::string_view OsKindName(OsKind kind);

}  // namespace qs::zyn
