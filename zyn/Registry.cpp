/*
 * Wraps the platform registry calls in an accessor that holds one root key and at most one open
 * key, plus free functions that connect to a computer's registry and read facts from it. The root
 * starts as the current-user key. ConnectTo swaps it for a remote connection, which the accessor
 * closes on Disconnect, on SetRootKey to another root, or in its destructor, unless Release(false)
 * has marked it handed out. Key-relative operations use the open key when there is one and the
 * root otherwise. The computer-fact functions mostly build a read-only accessor on the
 * local-machine key, connect it to the named computer and let its destructor drop the connection.
 */
#include "zyn/Registry.h"

#include <cfenv>
#include <cmath>

#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/PlatformAccess.h"

namespace qs::zyn {
namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// Only these two bits of the caller's access survive into read-only opens, so a 32- or 64-bit
// registry view chosen by the caller is kept.
constexpr std::uint32_t kWowViewBits = platform::kKeyWow64_64Key | platform::kKeyWow64_32Key;

// A zero handle or a predefined root is not owned by the accessor; any other handle came from a
// connection and is closed by it.
bool isRemoteRoot(HKey root) {
    return root != 0 && !platform::isPredefinedKey(root);
}

// Keeps the bytes up to the first NUL, so a stored terminator and anything after it are dropped:
// bytes 'a','b',0 give "ab", and data with no NUL is kept whole.
std::string textOf(const std::vector<std::uint8_t>& data) {
    std::string text(data.begin(), data.end());
    const auto nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// Types other than these four map to rdUnknown, which the type-checked reads refuse.
RegDataKind kindOf(std::uint32_t type) {
    switch (type) {
        case platform::kRegSz:
            return RegDataKind::rdString;
        case platform::kRegExpandSz:
            return RegDataKind::rdExpandString;
        case platform::kRegDword:
            return RegDataKind::rdInteger;
        case platform::kRegBinary:
            return RegDataKind::rdBinary;
        default:
            return RegDataKind::rdUnknown;
    }
}

}  // namespace

// ---- accessor ---------------------------------------------------------------------------

ZynRegistry::ZynRegistry(std::uint32_t access) : access_(access) {}

// The open key is closed first; the root is closed only when it is a connection that was never
// handed out, so a root given away with Release(false) outlives the accessor.
ZynRegistry::~ZynRegistry() {
    CloseKey();
    if (!rootHandedOut_ && isRemoteRoot(root_)) PlatformRegistry().closeKey(root_);
}

void ZynRegistry::SetRootKey(HKey root) {
    // Setting the same root again must not close the connection the accessor already holds.
    if (root == root_) return;
    CloseKey();
    // Otherwise the open key and any owned remote root are closed before the switch, and the new
    // root starts as owned.
    if (!rootHandedOut_ && isRemoteRoot(root_)) PlatformRegistry().closeKey(root_);
    root_ = root;
    rootHandedOut_ = false;
}

// The current root is passed as the predefined key to open on the other machine. A local name
// returns true with the root untouched.
bool ZynRegistry::ConnectTo(std::string_view machineName) {
    if (IsLocalMachine(machineName)) return true;
    if (!CheckMachineName(machineName)) return false;
    HKey connection = 0;
    const Status status = PlatformRegistry().connectRegistry(std::string(machineName), root_, connection);
    if (status != platform::kErrorSuccess) {
        RecordErrorCode(status);
        return false;
    }
    // SetRootKey closes the previous remote root, if owned, and takes ownership of the new
    // connection.
    SetRootKey(connection);
    return true;
}

void ZynRegistry::Disconnect() {
    CloseKey();
    // A predefined root stays in place; only a connection is dropped, and the root is then 0 until
    // SetRootKey or ConnectTo sets another.
    if (isRemoteRoot(root_)) {
        if (!rootHandedOut_) PlatformRegistry().closeKey(root_);
        root_ = 0;
        rootHandedOut_ = false;
    }
}

void ZynRegistry::Release(bool disconnect) {
    if (disconnect) {
        Disconnect();
        return;
    }
    CloseKey();
    // The open key is still closed, but the root stays set and marked handed out, so neither the
    // destructor nor SetRootKey closes it.
    rootHandedOut_ = true;
}

void ZynRegistry::ChangeKey(HKey key, std::string path) {
    CloseKey();
    currentKey_ = key;
    currentPath_ = std::move(path);
}

Status ZynRegistry::OpenKeyEx(std::string_view key, bool mayCreate,
                              const std::vector<std::uint8_t>* securityDescriptor) {
    // A leading backslash makes the path absolute from the root; without one it is relative to the
    // open key, or to the root when none is open. With "Software" open, "Sub" yields the path
    // "Software\Sub" and "\Sub" yields "Sub".
    const bool relative = key.empty() || key.front() != '\\';
    if (!relative) key.remove_prefix(1);
    const bool fromCurrent = relative && currentKey_ != 0;
    const HKey base = fromCurrent ? currentKey_ : root_;
    HKey opened = 0;
    const std::string subKey(key);
    // An empty path never creates; it reopens the base key itself, giving a fresh handle to the
    // open key or the root.
    const Status status =
        (mayCreate && !subKey.empty())
            ? PlatformRegistry().createKey(base, subKey, access_, securityDescriptor, opened)
            : PlatformRegistry().openKey(base, subKey, access_, opened);
    // On failure the previously open key stays open and the path is unchanged.
    if (status != platform::kErrorSuccess) return status;
    std::string path = subKey;
    if (fromCurrent) path = subKey.empty() ? currentPath_ : currentPath_ + "\\" + subKey;
    // The new key is opened from the old one before ChangeKey closes the old handle; closing first
    // would leave a relative open without its base.
    ChangeKey(opened, std::move(path));
    return status;
}

bool ZynRegistry::OpenKey(std::string_view key, bool canCreate) {
    return OpenKeyEx(key, canCreate, nullptr) == platform::kErrorSuccess;
}

bool ZynRegistry::OpenKeyReadOnly(std::string_view key) {
    const std::uint32_t saved = access_;
    // Access is narrowed only for this one open and restored afterwards, whether or not the open
    // succeeds.
    access_ = platform::kKeyRead | (saved & kWowViewBits);
    const bool opened = OpenKeyEx(key, false, nullptr) == platform::kErrorSuccess;
    access_ = saved;
    return opened;
}

void ZynRegistry::CloseKey() {
    if (currentKey_ != 0) PlatformRegistry().closeKey(currentKey_);
    currentKey_ = 0;
    currentPath_.clear();
}

// Uses read access and its own handle, so the open key and path are untouched; the path rules
// match OpenKeyEx.
bool ZynRegistry::KeyExists(std::string_view key) {
    const bool relative = key.empty() || key.front() != '\\';
    if (!relative) key.remove_prefix(1);
    const HKey base = relative && currentKey_ != 0 ? currentKey_ : root_;
    HKey opened = 0;
    if (PlatformRegistry().openKey(base, std::string(key), platform::kKeyRead | (access_ & kWowViewBits),
                                   opened) != 0)
        return false;
    PlatformRegistry().closeKey(opened);
    return true;
}

bool ZynRegistry::GetKeyNames(std::vector<std::string>& names) {
    names.clear();
    const HKey key = currentKey_ != 0 ? currentKey_ : root_;
    // Stops at the first no-more-items code; any other error returns false with the names read so
    // far left in the list.
    for (std::uint32_t index = 0; index < kMaxSubKeyNames; ++index) {
        std::string name;
        const Status status = PlatformRegistry().enumKey(key, index, name);
        if (status == platform::kErrorNoMoreItems) return true;
        if (status != platform::kErrorSuccess) return false;
        names.push_back(std::move(name));
    }
    // A remote registry that never says "no more items" would keep the caller asking forever.
    names.clear();
    RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, "The key %s lists more than %u subkeys", currentPath_.c_str(),
                   kMaxSubKeyNames);
    return false;
}

bool ZynRegistry::ReadRaw(std::string_view name, platform::RegValue& value) {
    const HKey key = currentKey_ != 0 ? currentKey_ : root_;
    return PlatformRegistry().queryValue(key, std::string(name), value) == platform::kErrorSuccess;
}

bool ZynRegistry::ValueExists(std::string_view name) {
    platform::RegValue value;
    return ReadRaw(name, value);
}

int ZynRegistry::GetDataSize(std::string_view name) {
    platform::RegValue value;
    if (!ReadRaw(name, value)) return -1;
    return static_cast<int>(value.data.size());
}

RegDataKind ZynRegistry::GetDataType(std::string_view name) {
    platform::RegValue value;
    if (!ReadRaw(name, value)) return RegDataKind::rdUnknown;
    return kindOf(value.type);
}

bool ZynRegistry::ReadStringEX(std::string_view name, std::string& text) {
    text.clear();
    platform::RegValue value;
    if (!ReadRaw(name, value)) return false;
    // An empty value counts as an empty string whatever its type.
    if (value.data.empty()) return true;
    const RegDataKind kind = kindOf(value.type);
    if (kind == RegDataKind::rdString || kind == RegDataKind::rdExpandString) {
        text = textOf(value.data);
        return true;
    }
    RecordErrorFmt(ERR_CUSTOM_MESSAGE, false,
                   "ReadStringEX Error: The data must be [rdString, rdExpandString] in \"%s\\%s\"",
                   currentPath_.c_str(), std::string(name).c_str());
    return false;
}

bool ZynRegistry::ReadIntegerEX(std::string_view name, std::int32_t& result) {
    platform::RegValue value;
    if (!ReadRaw(name, value)) return false;
    if (kindOf(value.type) != RegDataKind::rdInteger) {
        RecordErrorFmt(ERR_CUSTOM_MESSAGE, false,
                       "ReadIntegerEX Error: The data must be [rdInteger] in \"%s\\%s\"",
                       currentPath_.c_str(), std::string(name).c_str());
        return false;
    }
    // The DWORD bytes are read little-endian: bytes 01 02 give 513, shorter data leaves the high
    // bytes zero, and bytes past the fourth are ignored.
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4 && i < value.data.size(); ++i)
        number |= std::uint32_t(value.data[i]) << (8 * i);
    result = static_cast<std::int32_t>(number);
    return true;
}

Status ZynRegistry::WriteString(std::string_view name, std::string_view text) {
    platform::RegValue value;
    value.type = platform::kRegSz;
    value.data.assign(text.begin(), text.end());
    // Always stored as a plain string with a terminating NUL, which textOf strips again on
    // reading.
    value.data.push_back(0);
    const HKey key = currentKey_ != 0 ? currentKey_ : root_;
    return PlatformRegistry().setValue(key, std::string(name), value);
}

Status ZynRegistry::DeleteValue(std::string_view name) {
    const HKey key = currentKey_ != 0 ? currentKey_ : root_;
    return PlatformRegistry().deleteValue(key, std::string(name));
}

// ---- connection helpers -----------------------------------------------------------------

Status ConnectRegistryRoot(std::string_view machineName, HKey root, HKey& connection) {
    connection = 0;
    // The name gets its UNC prefix before the check, and a local name is passed on as an empty
    // target, so the connection is made to this computer's own registry.
    const std::string prefixed = IncludeUncPrefix(machineName);
    if (!CheckMachineName(prefixed)) return platform::kErrorInvalidName;
    const std::string target = IsLocalMachine(prefixed) ? std::string() : prefixed;
    return PlatformRegistry().connectRegistry(target, root, connection);
}

Status ConnectRegistryRoot(const char* machineName, HKey root, HKey& connection) {
    // A null name is treated as an empty one.
    return ConnectRegistryRoot(std::string_view(machineName ? machineName : ""), root, connection);
}

void CloseRegistryRoot(HKey connection) {
    if (connection != 0) PlatformRegistry().closeKey(connection);
}

bool CanConnectRegistry(std::string_view machineName) {
    HKey connection = 0;
    if (ConnectRegistryRoot(machineName, platform::kHkeyLocalMachine, connection) != platform::kErrorSuccess)
        return false;
    CloseRegistryRoot(connection);
    return true;
}

// The answer is only whether a Software\Wow6432Node key can be opened under that root.
bool HasWow64Node(HKey root) {
    HKey key = 0;
    if (PlatformRegistry().openKey(root, "Software\\Wow6432Node", platform::kKeyRead, key) !=
        platform::kErrorSuccess)
        return false;
    PlatformRegistry().closeKey(key);
    return true;
}

// ---- facts about a computer -------------------------------------------------------------

bool GetPhysicalMemoryMB(std::string_view machineName, std::uint32_t& megabytes) {
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!machineName.empty() && !reg.ConnectTo(machineName)) return false;
    // The leading backslash opens from the root, not from any key opened before.
    if (!reg.OpenKeyReadOnly("\\HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory")) return false;
    platform::RegValue value;
    // A missing value tells nothing about the memory: that is a failure, not an answer.
    if (!reg.ReadRaw(".Translated", value)) return false;
    // An empty value counts as success without writing megabytes.
    if (value.data.empty()) return true;
    std::uint32_t lastLength = 0;
    // Only the last four bytes are used, read little-endian; shorter data leaves the length 0.
    if (value.data.size() >= 4) {
        const auto* tail = value.data.data() + value.data.size() - 4;
        lastLength = std::uint32_t(tail[0]) | std::uint32_t(tail[1]) << 8 | std::uint32_t(tail[2]) << 16 |
                     std::uint32_t(tail[3]) << 24;
    }
    // Round half to even, like the rest of the inventory's figures.
    const double exact = static_cast<double>(lastLength) / 1024.0 / 1024.0 + 16.0 + 0.5;
    // The rounding mode is changed only around nearbyint and the caller's mode is restored
    // afterwards.
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    megabytes = static_cast<std::uint32_t>(std::nearbyint(exact));
    std::fesetround(savedMode);
    return true;
}

bool GetMachineType(std::string_view machineName, std::string& text) {
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!machineName.empty() && !reg.ConnectTo(machineName)) return false;
    if (!reg.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Services\\Pcmcia")) return false;
    std::int32_t start = -1;
    // The Pcmcia key must exist, or the whole call fails; a Start value of 0 there decides Laptop.
    const bool laptop = reg.ValueExists("Start") && reg.ReadIntegerEX("Start", start) && start == 0;
    if (laptop) {
        text = "Laptop";
        return true;
    }
    // Absolute, because the Pcmcia key is still open and a relative path would be looked up under
    // it.
    if (!reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions")) return false;
    std::string productType;
    if (!reg.ValueExists("ProductType") || !reg.ReadStringEX("ProductType", productType)) return false;
    // Any product type other than WINNT, compared without case, reads as Server.
    text = platform::equalsNoCase(productType, "WINNT") ? "Workstation" : "Server";
    return true;
}

bool GetRootOsKind(HKey localMachineRoot, OsKind& kind) {
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(localMachineRoot);
    std::string version;
    bool ok = reg.OpenKeyReadOnly(kCurrentVersionKey) && reg.ReadStringEX("CurrentVersion", version);
    if (ok) kind = OsKindFromVersion(version);
    // The root belongs to the caller.
    reg.Release(false);
    return ok;
}

bool GetRemoteOsKind(std::string_view machineName, OsKind& kind) {
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!reg.ConnectTo(machineName)) return false;
    // reg keeps ownership of the connection, so its destructor closes it once the kind is read.
    return GetRootOsKind(reg.RootKey(), kind);
}

namespace {

bool remoteOsIs(std::string_view machineName, OsKind wanted, bool* is64Bit) {
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!reg.ConnectTo(machineName)) return false;
    OsKind kind = osUnknown;
    if (!GetRootOsKind(reg.RootKey(), kind) || kind != wanted) return false;
    // The 64-bit flag is written only when the kind matches; the NT4 and W2K wrappers pass null.
    if (is64Bit) *is64Bit = HasWow64Node(reg.RootKey());
    return true;
}

bool rootOsIs(HKey root, OsKind wanted, bool* is64Bit) {
    OsKind kind = osUnknown;
    if (!GetRootOsKind(root, kind) || kind != wanted) return false;
    if (is64Bit) *is64Bit = HasWow64Node(root);
    return true;
}

}  // namespace

bool IsRemoteOsNT4(std::string_view machineName) {
    return remoteOsIs(machineName, osNT4, nullptr);
}
bool IsRemoteOsW2K(std::string_view machineName) {
    return remoteOsIs(machineName, osW2K, nullptr);
}
bool IsRemoteOsXP(std::string_view machineName, bool* is64Bit) {
    return remoteOsIs(machineName, osXP, is64Bit);
}
bool IsRemoteOsW2K3(std::string_view machineName, bool* is64Bit) {
    return remoteOsIs(machineName, osW2K3, is64Bit);
}
bool IsRemoteOsVista(std::string_view machineName, bool* is64Bit) {
    return remoteOsIs(machineName, osVista, is64Bit);
}
bool IsRootOsVista(HKey localMachineRoot, bool* is64Bit) {
    return rootOsIs(localMachineRoot, osVista, is64Bit);
}
bool IsRootOsWin7(HKey localMachineRoot, bool* is64Bit) {
    return rootOsIs(localMachineRoot, osWin7, is64Bit);
}

}  // namespace qs::zyn

namespace qs::zyn {

OsKind GetLocalOsKind() {
    const platform::OsVersionInfo version = PlatformLocal().getVersionEx();
    PlatformFamily family = PlatformFamily::NT;
    // Win32s and the Windows 9x family are told apart here; any other unknown platform id gives
    // osUnknown without looking at the version numbers.
    if (version.platformId == platform::kVerPlatformWin32s)
        family = PlatformFamily::Win32s;
    else if (version.platformId == platform::kVerPlatformWin32Windows)
        family = PlatformFamily::Windows9x;
    else if (version.platformId != platform::kVerPlatformWin32Nt)
        return osUnknown;
    return OsKindFromLocalVersion(family, version.majorVersion, version.minorVersion);
}

bool IsLocalNtPlatform() {
    return PlatformLocal().getVersionEx().platformId == platform::kVerPlatformWin32Nt;
}

}  // namespace qs::zyn
