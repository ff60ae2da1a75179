/*
 * Turns a ShellLink into the bytes of a .lnk file. buildShellLinkBytes first gives the target one
 * of three shapes: expandable (it holds %NAME%, or fits no other shape), a local drive path, or a
 * UNC share. That shape decides the header flags and which structures follow. It then appends, in
 * format order, the header, the ID list (local only), the LinkInfo (local or network), the counted
 * strings, the expandable blocks and the terminal block. Every integer is little-endian. A size or
 * offset that is known only after its content is written gets a zero placeholder, which setU16At
 * or setU32At patches later. On any failure the bytes are dropped and only an error text is
 * returned.
 */
#include "engine/ShellLinkWriter.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>

#include "engine/ShellLinkFormat.h"
#include "platform/formats/AsciiCase.h"
#include "platform/formats/TextEncoding.h"

namespace qs::engine {

namespace {

using Bytes = std::vector<std::uint8_t>;

void putU8(Bytes& b, std::uint8_t v) {
    b.push_back(v);
}

// Low byte first: 0x1234 is written as 34 12.
void putU16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(Bytes& b, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

// This overwrites bytes already in the buffer, so the caller must first have reserved them with a
// placeholder.
void setU16At(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void setU32At(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

template <std::size_t N>
void putArray(Bytes& b, const std::array<std::uint8_t, N>& a) {
    b.insert(b.end(), a.begin(), a.end());
}

void putZeros(Bytes& b, std::size_t count) {
    b.insert(b.end(), count, 0);
}

// ---- text encodings -------------------------------------------------------------------

// The 8-bit copy of a text that old readers use; characters Windows-1252 lacks become '?'
// (a malformed UTF-8 byte too, so it stays visible rather than silently shortening a path).
// Answers whether the text survived whole.
bool toWindows1252(const std::string& s, std::string& out) {
    bool whole = true;
    out = platform::utf8ToWindows1252(s, platform::UnassignedBytes::Missing, &whole);
    return whole;
}

void putUtf16(Bytes& b, const std::u16string& s) {
    for (char16_t c : s) putU16(b, static_cast<std::uint16_t>(c));
}

// Characters that are lost become '?' here. Each caller also writes the UTF-16 copy, which keeps
// the full text.
void putAnsiZ(Bytes& b, const std::string& s) {
    std::string ansi;
    toWindows1252(s, ansi);
    b.insert(b.end(), ansi.begin(), ansi.end());
    b.push_back(0);
}

void putUtf16Z(Bytes& b, const std::string& s) {
    putUtf16(b, platform::utf8ToUtf16(s));
    putU16(b, 0);
}

// ---- path shapes ----------------------------------------------------------------------

bool isDrivePath(const std::string& p) {
    // Only a letter, a colon and a backslash qualify. "C:" alone and "C:foo" are not drive paths
    // and fall to the other shapes.
    return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '\\';
}

// \\server\share\rest: server and share non-empty.
bool splitUncPath(const std::string& p, std::string& netName, std::string& suffix) {
    // For "\\srv\share\dir\a.exe", serverEnd is 5 and shareEnd is 11, giving netName "\\srv\share"
    // and suffix "dir\a.exe". Without a rest, the suffix is empty.
    if (p.size() < 5 || p[0] != '\\' || p[1] != '\\') return false;
    const auto serverEnd = p.find('\\', 2);
    if (serverEnd == std::string::npos || serverEnd == 2) return false;
    auto shareEnd = p.find('\\', serverEnd + 1);
    if (shareEnd == serverEnd + 1) return false;
    if (shareEnd == std::string::npos) shareEnd = p.size();
    netName = p.substr(0, shareEnd);
    suffix = shareEnd < p.size() ? p.substr(shareEnd + 1) : std::string();
    return true;
}

// True when the text holds %NAME% with a non-empty name: a lone percent sign in a folder
// name is not a variable.
bool holdsEnvironmentVariable(const std::string& s) {
    // Only the first percent sign and the next one are examined. "%windir%\x" answers true, while
    // "a%%b" answers false because the name between the signs is empty.
    const auto open = s.find('%');
    if (open == std::string::npos) return false;
    const auto close = s.find('%', open + 1);
    return close != std::string::npos && close > open + 1;
}

// Empty pieces are dropped, so doubled or trailing backslashes add no component. "C:\a\\b\" read
// from 3 gives {a, b}.
std::vector<std::string> pathComponents(const std::string& path, std::size_t from) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = from; i < path.size(); ++i) {
        if (path[i] == '\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(path[i]);
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return platform::equalsNoCase(a, b);
}

// The target written relative to the link's folder (".\app.exe", "..\..\Program Files\a.exe"),
// or empty when the two are not on the same drive.
std::string relativeTarget(const std::string& target, const std::string& folder) {
    // The drive letters are compared without case, and an empty or non-drive linkFolder gives an
    // empty result. For example, target "C:\Program Files\a.exe" with folder "C:\Users\jo\Desktop"
    // shares no components and gives "..\..\..\Program Files\a.exe". Target
    // "C:\Users\jo\Desktop\app.exe" with that same folder gives ".\app.exe".
    if (!isDrivePath(target) || !isDrivePath(folder) ||
        !sameIgnoringAsciiCase(target.substr(0, 1), folder.substr(0, 1)))
        return {};
    const auto to = pathComponents(target, 3);
    const auto from = pathComponents(folder, 3);
    std::size_t common = 0;
    while (common < to.size() && common < from.size() && sameIgnoringAsciiCase(to[common], from[common]))
        ++common;
    // For example, target "C:\Users" with folder "C:\Users\jo" matches all of the target's
    // components.
    if (common == to.size()) return {};  // the target contains the link's folder: nothing useful to say
    std::string rel;
    if (common == from.size()) rel = ".\\";
    for (std::size_t i = common; i < from.size(); ++i) rel += "..\\";
    // rel already ends in a backslash, so backslashes go only between the target's own components.
    for (std::size_t i = common; i < to.size(); ++i) rel += (i > common ? "\\" : "") + to[i];
    return rel;
}

// ---- structures ---------------------------------------------------------------------

constexpr std::size_t kMaxU16 = std::numeric_limits<std::uint16_t>::max();

// Builds one item as follows: a size placeholder, the type byte, fixed fields of 12 bytes, then
// the primary name. The name is null-terminated Windows-1252 padded to an even length, or UTF-16
// with the Unicode type bit when Windows-1252 cannot hold it. The extension block follows, and the
// item's last two bytes give that block's offset. Returns false when the item exceeds 65535 bytes.
bool putFileEntryItem(Bytes& list, const std::string& name, bool isFolder) {
    Bytes item;
    putU16(item, 0);  // size, set below
    std::string ansi;
    const bool ansiWhole = toWindows1252(name, ansi);
    std::uint8_t type = isFolder ? lnk::kFolderItem : lnk::kFileItem;
    if (!ansiWhole) type |= lnk::kItemNameIsUnicode;
    putU8(item, type);
    putU8(item, 0);
    putU32(item, 0);  // file size: unknown from here
    putU32(item, 0);  // modification time: unknown from here
    putU16(item, isFolder ? static_cast<std::uint16_t>(lnk::kFileAttributeDirectory) : 0);
    if (ansiWhole) {
        item.insert(item.end(), ansi.begin(), ansi.end());
        item.push_back(0);
        // The fixed part is 14 bytes, so this padding puts the extension block at an even offset.
        if (item.size() % 2 != 0) item.push_back(0);
    } else {
        putUtf16Z(item, name);
    }
    // The extension block carries the long name in UTF-16 whatever the primary name holds.
    const std::size_t extensionOffset = item.size();
    const std::u16string longName = platform::utf8ToUtf16(name);
    // The 22 counts the size, version, signature, two times, tag, localized-name size and trailing
    // offset fields. For example, "a.exe" gives 22 + 2 × 6 = 34.
    const std::size_t extensionSize = 22 + 2 * (longName.size() + 1);
    putU16(item, static_cast<std::uint16_t>(std::min(extensionSize, kMaxU16)));
    putU16(item, lnk::kFileEntryExtensionVersion);
    putU32(item, lnk::kFileEntryExtensionSignature);
    putU32(item, 0);  // creation time
    putU32(item, 0);  // access time
    putU16(item, lnk::kFileEntryExtensionVersion3Tag);
    putU16(item, 0);  // no localized name follows
    putUtf16(item, longName);
    putU16(item, 0);
    putU16(item, static_cast<std::uint16_t>(extensionOffset));
    if (item.size() > kMaxU16) return false;
    setU16At(item, 0, static_cast<std::uint16_t>(item.size()));
    list.insert(list.end(), item.begin(), item.end());
    return true;
}

// Requires a drive path, since target[0] is read as the letter; it is only called for the Local
// shape. The list holds these items in order: the root item, whose 0x14 bytes are size, type, sort
// index and CLSID; a fixed-size volume item; then one item per path component. Every component but
// the last is a folder, and the last is a folder only when targetIsDirectory. The leading size
// counts the list without its own two bytes.
bool putTargetIdList(Bytes& out, const std::string& target, bool targetIsDirectory) {
    Bytes list;
    putU16(list, 0x14);
    putU8(list, lnk::kRootFolderItem);
    putU8(list, lnk::kMyComputerSortIndex);
    putArray(list, lnk::kMyComputerClsid);

    const std::size_t volumeStart = list.size();
    putU16(list, lnk::kVolumeItemSize);
    putU8(list, lnk::kVolumeItem);
    putU8(list, static_cast<std::uint8_t>(platform::toUpperAscii(target[0])));
    putU8(list, ':');
    putU8(list, '\\');
    // Six bytes of the volume item are written, so 0x19 − 6 = 19 zeros complete it.
    putZeros(list, lnk::kVolumeItemSize - (list.size() - volumeStart));

    const auto parts = pathComponents(target, 3);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool folder = i + 1 < parts.size() || targetIsDirectory;
        if (!putFileEntryItem(list, parts[i], folder)) return false;
    }
    putU16(list, 0);  // terminal item
    if (list.size() > kMaxU16) return false;
    putU16(out, static_cast<std::uint16_t>(list.size()));
    out.insert(out.end(), list.begin(), list.end());
    return true;
}

// LinkInfo for a path on one of the target computer's own drives.
void putLocalLinkInfo(Bytes& out, const std::string& basePath) {
    // The 0x24-byte header is reserved and filled at the end, once the total size and the offsets,
    // all measured from the LinkInfo's start, are known. The base path is the whole target, and
    // both common path suffixes are empty.
    Bytes info;
    putZeros(info, lnk::kLinkInfoHeaderSizeWithUnicode);
    const auto volumeIdOffset = static_cast<std::uint32_t>(info.size());
    // The VolumeID is four 32-bit fields (16 bytes) followed by a single zero byte as the label.
    putU32(info, 0x11);  // VolumeID size: header of 16 bytes plus an empty label
    putU32(info, lnk::kDriveFixed);
    putU32(info, 0);     // serial number: unknown from here
    putU32(info, 0x10);  // label offset
    putU8(info, 0);
    const auto localBasePathOffset = static_cast<std::uint32_t>(info.size());
    putAnsiZ(info, basePath);
    const auto commonPathSuffixOffset = static_cast<std::uint32_t>(info.size());
    putU8(info, 0);
    const auto localBasePathUnicodeOffset = static_cast<std::uint32_t>(info.size());
    putUtf16Z(info, basePath);
    const auto commonPathSuffixUnicodeOffset = static_cast<std::uint32_t>(info.size());
    putU16(info, 0);

    setU32At(info, 0, static_cast<std::uint32_t>(info.size()));
    setU32At(info, 4, lnk::kLinkInfoHeaderSizeWithUnicode);
    setU32At(info, 8, lnk::VolumeIDAndLocalBasePath);
    setU32At(info, 12, volumeIdOffset);
    setU32At(info, 16, localBasePathOffset);
    setU32At(info, 20, 0);
    setU32At(info, 24, commonPathSuffixOffset);
    setU32At(info, 28, localBasePathUnicodeOffset);
    setU32At(info, 32, commonPathSuffixUnicodeOffset);
    out.insert(out.end(), info.begin(), info.end());
}

// LinkInfo for a path on a network share (\\server\share\rest).
void putNetworkLinkInfo(Bytes& out, const std::string& netName, const std::string& suffix) {
    // The network block is built in its own buffer because its name offsets count from the block's
    // own start, not from the LinkInfo's. The local volume and base path offsets stay zero.
    Bytes info;
    putZeros(info, lnk::kLinkInfoHeaderSizeWithUnicode);
    const auto networkOffset = static_cast<std::uint32_t>(info.size());
    Bytes net;
    putZeros(net, 0x1C);
    const auto netNameOffset = static_cast<std::uint32_t>(net.size());
    putAnsiZ(net, netName);
    const auto netNameUnicodeOffset = static_cast<std::uint32_t>(net.size());
    putUtf16Z(net, netName);
    setU32At(net, 0, static_cast<std::uint32_t>(net.size()));
    setU32At(net, 4, lnk::kNetworkValidNetType);
    setU32At(net, 8, netNameOffset);
    setU32At(net, 12, 0);  // no mapped device
    setU32At(net, 16, lnk::kWnncNetLanman);
    setU32At(net, 20, netNameUnicodeOffset);
    setU32At(net, 24, 0);
    info.insert(info.end(), net.begin(), net.end());
    const auto suffixOffset = static_cast<std::uint32_t>(info.size());
    putAnsiZ(info, suffix);
    const auto suffixUnicodeOffset = static_cast<std::uint32_t>(info.size());
    putUtf16Z(info, suffix);

    setU32At(info, 0, static_cast<std::uint32_t>(info.size()));
    setU32At(info, 4, lnk::kLinkInfoHeaderSizeWithUnicode);
    setU32At(info, 8, lnk::CommonNetworkRelativeLinkAndPathSuffix);
    setU32At(info, 12, 0);
    setU32At(info, 16, 0);
    setU32At(info, 20, networkOffset);
    setU32At(info, 24, suffixOffset);
    setU32At(info, 28, 0);
    setU32At(info, 32, suffixUnicodeOffset);
    out.insert(out.end(), info.begin(), info.end());
}

// The count is in UTF-16 units, so a character outside the Basic Multilingual Plane counts two.
bool putCountedString(Bytes& out, const std::string& text) {
    const std::u16string s = platform::utf8ToUtf16(text);
    if (s.size() > kMaxU16) return false;
    putU16(out, static_cast<std::uint16_t>(s.size()));
    putUtf16(out, s);
    return true;
}

// Environment-variable or icon-environment block: the path in a fixed 260-character field,
// once in Windows-1252 and once in UTF-16.
bool putExpandableBlock(Bytes& out, std::uint32_t signature, const std::string& path) {
    std::string ansi;
    toWindows1252(path, ansi);
    const std::u16string wide = platform::utf8ToUtf16(path);
    if (ansi.size() >= lnk::kExpandablePathChars || wide.size() >= lnk::kExpandablePathChars) return false;
    putU32(out, lnk::kExpandableBlockSize);
    putU32(out, signature);
    out.insert(out.end(), ansi.begin(), ansi.end());
    putZeros(out, lnk::kExpandablePathChars - ansi.size());
    putUtf16(out, wide);
    putZeros(out, 2 * (lnk::kExpandablePathChars - wide.size()));
    return true;
}

enum class TargetShape { Local, Network, Expandable };

}  // namespace

std::string directoryWithDelimiter(const std::string& path) {
    // "C:\Tools\a.exe" gives "C:\Tools\", "%windir%\notepad.exe" gives "%windir%\", "C:a.exe"
    // gives "C:" and "a.exe" gives an empty text, so no working directory is written.
    const auto cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::uint32_t fileShowCommand(std::uint32_t showCommand) {
    // The minimize values 2, 6 and 7 become 7, 3 stays 3, and anything else, including 0, becomes
    // 1.
    switch (showCommand) {
        case 2:  // minimized
        case 6:  // minimize
        case lnk::kShowMinNoActive:
            return lnk::kShowMinNoActive;
        case lnk::kShowMaximized:
            return lnk::kShowMaximized;
        default:
            return lnk::kShowNormal;
    }
}

ShellLinkBytes buildShellLinkBytes(const ShellLink& link) {
    ShellLinkBytes result;
    const std::string& target = link.targetPath;
    if (target.empty()) {
        result.error = "The link target is empty";
        return result;
    }
    const std::string workingDir =
        link.workingDirectory.empty() ? directoryWithDelimiter(target) : link.workingDirectory;
    // Because an empty target was rejected above, iconLocation is never empty. HasIconLocation is
    // therefore always set, and the icon string is always written.
    const std::string iconLocation = link.iconLocation.empty() ? target : link.iconLocation;

    std::string netName;
    std::string netSuffix;
    // Variables are tested first, so "C:\%x%\a.exe" is expandable. A relative path such as
    // "tools\a.exe" also stays expandable and is carried only in the environment block.
    TargetShape shape = TargetShape::Expandable;
    if (!holdsEnvironmentVariable(target)) {
        if (isDrivePath(target))
            shape = TargetShape::Local;
        else if (splitUncPath(target, netName, netSuffix))
            shape = TargetShape::Network;
    }
    const std::string relative =
        shape == TargetShape::Local ? relativeTarget(target, link.linkFolder) : std::string();
    const bool iconExpandable = holdsEnvironmentVariable(iconLocation);
    // A target written with a trailing backslash names a folder even when the caller did not say so.
    const bool targetIsDirectory = link.targetIsDirectory || target.back() == '\\';

    std::uint32_t flags = lnk::IsUnicode | lnk::HasIconLocation;
    if (shape == TargetShape::Local) flags |= lnk::HasLinkTargetIDList | lnk::HasLinkInfo;
    if (shape == TargetShape::Network) flags |= lnk::HasLinkInfo;
    if (shape == TargetShape::Expandable) flags |= lnk::HasExpString;
    if (!link.description.empty()) flags |= lnk::HasName;
    if (!relative.empty()) flags |= lnk::HasRelativePath;
    if (!workingDir.empty()) flags |= lnk::HasWorkingDir;
    if (!link.arguments.empty()) flags |= lnk::HasArguments;
    if (iconExpandable) flags |= lnk::HasExpIcon;

    Bytes& b = result.bytes;
    // In order: size, CLSID, flags, attributes, three 8-byte times, file size, icon index, show
    // command, hot key and 10 reserved bytes, which together make the 0x4C-byte header.
    putU32(b, lnk::kHeaderSize);
    putArray(b, lnk::kShellLinkClsid);
    putU32(b, flags);
    putU32(b, targetIsDirectory ? lnk::kFileAttributeDirectory : 0);
    putZeros(b, 3 * 8);  // creation, access and write times: unknown from here
    putU32(b, 0);        // file size
    // A negative index keeps its two's-complement bit pattern in the 32-bit field.
    putU32(b, static_cast<std::uint32_t>(link.iconIndex));
    putU32(b, fileShowCommand(link.showCommand));
    putU16(b, link.hotKey);
    putZeros(b, 2 + 4 + 4);

    if (shape == TargetShape::Local && !putTargetIdList(b, target, targetIsDirectory)) {
        result = {{}, "The link target path is too long: " + target};
        return result;
    }
    if (shape == TargetShape::Local) putLocalLinkInfo(b, target);
    if (shape == TargetShape::Network) putNetworkLinkInfo(b, netName, netSuffix);

    // This order is the one the format reads the strings in. Each string is skipped exactly when
    // it is empty, which is the same condition that left its flag unset above, so flags and
    // strings always agree.
    const std::string* strings[] = {&link.description, &relative, &workingDir, &link.arguments,
                                    &iconLocation};
    for (const std::string* s : strings) {
        if (s->empty()) continue;
        if (!putCountedString(b, *s)) {
            result = {{}, "A link text is longer than 65535 characters"};
            return result;
        }
    }

    if (shape == TargetShape::Expandable &&
        !putExpandableBlock(b, lnk::kEnvironmentVariableBlockSignature, target)) {
        result = {{}, "The link target is longer than 259 characters: " + target};
        return result;
    }
    if (iconExpandable && !putExpandableBlock(b, lnk::kIconEnvironmentBlockSignature, iconLocation)) {
        result = {{}, "The icon location is longer than 259 characters: " + iconLocation};
        return result;
    }
    // A zero 32-bit block size ends the extra data, whether or not an expandable block was
    // written.
    putU32(b, 0);  // terminal block
    return result;
}

}  // namespace qs::engine
