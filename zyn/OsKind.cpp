/*
 * Turns operating-system version data into OsKind codes and gives each kind a short name for logs.
 * OsKindFromVersion parses a "major.minor" text. OsKindFromLocalVersion takes the running system's
 * platform family and version numbers. Both share ntKindBefore6 for NT 3 to 5.2 and differ only
 * from major version 6 on.
 */
#include "zyn/OsKind.h"

#include <charconv>
#include <cstdint>

namespace qs::zyn {
namespace {

// A field that is not wholly a decimal number reads as 0, like a lenient integer conversion.
unsigned fieldNumber(std::string_view field) {
    unsigned value = 0;
    const auto* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    // Empty text, a sign, trailing characters such as "1a", and values too large for unsigned all
    // give 0, because from_chars must consume the whole field without error.
    if (ec != std::errc{} || ptr != end) return 0;
    return value;
}

// NT 3 to 5.2, which both version sources name alike; they differ from 6 on.
OsKind ntKindBefore6(unsigned major, unsigned minor) {
    switch (major) {
        case 3:
            return osNT3;
        case 4:
            return osNT4;
        case 5:
            if (minor == 0) return osW2K;
            if (minor == 1) return osXP;
            if (minor == 2) return osW2K3;
            return osUnknown;
        default:
            return osUnknown;
    }
}

}  // namespace

OsKind OsKindFromVersion(std::string_view version) {
    // Only the first two dot-separated parts are read: "6.1.7601" gives major 6 and minor 1
    // (osWin7), and "5" gives an empty minor, read as 0 (osW2K).
    const auto firstDot = version.find('.');
    const auto majorText = version.substr(0, firstDot);
    std::string_view minorText;
    if (firstDot != std::string_view::npos) {
        minorText = version.substr(firstDot + 1);
        minorText = minorText.substr(0, minorText.find('.'));
    }
    const unsigned major = fieldNumber(majorText);
    const unsigned minor = fieldNumber(minorText);
    // Major 6 with minor 2 or higher is osUnknown. Majors above 6 reach ntKindBefore6's default
    // and are osUnknown too.
    if (major == 6) {
        if (minor == 0) return osVista;
        if (minor == 1) return osWin7;
        return osUnknown;
    }
    return ntKindBefore6(major, minor);
}

OsKind OsKindFromLocalVersion(PlatformFamily family, unsigned major, unsigned minor) {
    switch (family) {
        case PlatformFamily::Win32s:
            return osWin32s;
        case PlatformFamily::Windows9x:
            // Windows 9x is always major 4, with the minor picking the kind: 0 to 9 is osWin95, 10
            // to 89 is osWin98, 90 to 99 is osWinMe, and 100 or more is osUnknown.
            if (major != 4) return osUnknown;
            if (minor < 10) return osWin95;
            if (minor < 90) return osWin98;
            if (minor < 100) return osWinMe;
            return osUnknown;
        case PlatformFamily::NT:
            // Every NT 6.x maps to osVista here, whatever its minor, unlike OsKindFromVersion,
            // which tells 6.1 apart.
            return major == 6 ? osVista : ntKindBefore6(major, minor);
    }
    // Reached only for a family value outside the three enumerators.
    return osUnknown;
}

std::string_view OsKindName(OsKind kind) {
    switch (kind) {
        case osWin32s:
            return "Win32s";
        case osNT3:
            return "NT3";
        case osNT4:
            return "NT4";
        case osW2K:
            return "W2K";
        case osWin95:
            return "Win95";
        case osWin98:
            return "Win98";
        case osWinMe:
            return "WinMe";
        case osXP:
            return "XP";
        case osW2K3:
            return "W2K3";
        case osVista:
            return "Vista";
        case osWin7:
            return "Win7";
        case osUnknown:
            break;
    }
    // osUnknown and any number that is not an enumerator both give "Unknown".
    return "Unknown";
}

}  // namespace qs::zyn
