// Operating-system kinds from remote version texts and from the local platform.

#include <gtest/gtest.h>

#include "zyn/OsKind.h"

namespace qs::zyn {
namespace {

// The cases show that the mapping reads only the major and minor numbers. "5.x" and "5" still give
// osW2K, and the third part of "5.1.2600" is ignored. An unreadable major, an empty text and every
// version from 6.2 up give osUnknown.
TEST(OsKinds, RemoteVersionTextMapsByMajorAndMinor) {
    const std::pair<const char*, OsKind> cases[] = {
        {"3.51", osNT3},  {"4.0", osNT4},     {"5.0", osW2K},     {"5.1", osXP},      {"5.2", osW2K3},
        {"6.0", osVista}, {"6.1", osWin7},    {"6.2", osUnknown}, {"6.3", osUnknown}, {"10.0", osUnknown},
        {"", osUnknown},  {"x.1", osUnknown}, {"5.x", osW2K},     {"5", osW2K},       {"5.1.2600", osXP},
    };
    // The version text is streamed into each failed expectation, so a failure names its case.
    for (const auto& [text, kind] : cases) EXPECT_EQ(OsKindFromVersion(text), kind) << text;
}

TEST(OsKinds, LocalPlatformMapsByFamily) {
    // Locally, NT 6.2 gives osVista while the remote text "6.2" gives osUnknown. NT 10.0 stays
    // unknown in both.
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::NT, 6, 2), osVista);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::NT, 5, 1), osXP);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::NT, 10, 0), osUnknown);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Windows9x, 4, 0), osWin95);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Windows9x, 4, 10), osWin98);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Windows9x, 4, 90), osWinMe);
    EXPECT_EQ(OsKindFromLocalVersion(PlatformFamily::Win32s, 3, 1), osWin32s);
}

}  // namespace
}  // namespace qs::zyn
