#pragma once
// On-disk constants of the shell link (.lnk) binary format: header flags, block signatures
// and the fixed sizes the writer and its tests share. Kept apart from the decoded structure
// (ShellLink.h) so the layout can be read in one place.

#include <array>
#include <cstdint>

namespace qs::engine::lnk {

inline constexpr std::uint32_t kHeaderSize = 0x4C;

// {00021401-0000-0000-C000-000000000046} in its on-disk byte order.
inline constexpr std::array<std::uint8_t, 16> kShellLinkClsid = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// {20D04FE0-3AEA-1069-A2D8-08002B30309D}: the "My Computer" root every local path hangs from.
inline constexpr std::array<std::uint8_t, 16> kMyComputerClsid = {
    0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

enum LinkFlags : std::uint32_t {
    HasLinkTargetIDList = 0x00000001,
    HasLinkInfo = 0x00000002,
    HasName = 0x00000004,
    HasRelativePath = 0x00000008,
    HasWorkingDir = 0x00000010,
    HasArguments = 0x00000020,
    HasIconLocation = 0x00000040,
    IsUnicode = 0x00000080,
    HasExpString = 0x00000200,
    HasExpIcon = 0x00004000,
};

inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;

// Values the format defines for ShowCommand; every other value is read as "normal".
inline constexpr std::uint32_t kShowNormal = 1;
inline constexpr std::uint32_t kShowMaximized = 3;
inline constexpr std::uint32_t kShowMinNoActive = 7;

enum LinkInfoFlags : std::uint32_t {
    VolumeIDAndLocalBasePath = 0x1,
    CommonNetworkRelativeLinkAndPathSuffix = 0x2,
};
inline constexpr std::uint32_t kLinkInfoHeaderSizeWithUnicode = 0x24;
inline constexpr std::uint32_t kDriveFixed = 3;
inline constexpr std::uint32_t kNetworkValidNetType = 0x2;
inline constexpr std::uint32_t kWnncNetLanman = 0x00020000;

// Shell item class types of the target ID list.
inline constexpr std::uint8_t kRootFolderItem = 0x1F;
inline constexpr std::uint8_t kMyComputerSortIndex = 0x50;
inline constexpr std::uint8_t kVolumeItem = 0x2F;
inline constexpr std::uint8_t kFolderItem = 0x31;
inline constexpr std::uint8_t kFileItem = 0x32;
inline constexpr std::uint8_t kItemNameIsUnicode = 0x04;
inline constexpr std::uint16_t kVolumeItemSize = 0x19;
inline constexpr std::uint32_t kFileEntryExtensionSignature = 0xBEEF0004;
inline constexpr std::uint16_t kFileEntryExtensionVersion = 3;
inline constexpr std::uint16_t kFileEntryExtensionVersion3Tag = 0x14;

// Extra data blocks carrying a path that the shell expands where the link is used.
inline constexpr std::uint32_t kEnvironmentVariableBlockSignature = 0xA0000001;
inline constexpr std::uint32_t kIconEnvironmentBlockSignature = 0xA0000007;
inline constexpr std::uint32_t kExpandableBlockSize = 0x314;
inline constexpr std::size_t kExpandablePathChars = 260;  // including the terminating null

}  // namespace qs::engine::lnk
