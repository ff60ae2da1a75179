#pragma once
// Registry access of the local computer and of remote computers: the accessor class, the
// connection helpers and the free functions that read a computer's OS kind, memory and type.
// No operation keeps a connection open after it returns (except where a root is handed out).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/Win32.h"
#include "zyn/MachineName.h"
#include "zyn/OsKind.h"

namespace qs::zyn {

using platform::HKey;
using platform::Status;

// Value kinds as the accessor names them in messages.
enum class RegDataKind { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// Accessor over one root and at most one open key. A remote root set on it is owned by it:
// Disconnect closes it, and so does the destructor unless the root was handed out with Release(false).
class ZynRegistry {
public:
    explicit ZynRegistry(std::uint32_t access = platform::kKeyAllAccess);
    ~ZynRegistry();
    ZynRegistry(const ZynRegistry&) = delete;
    ZynRegistry& operator=(const ZynRegistry&) = delete;

    HKey RootKey() const { return root_; }
    // Pointing the accessor at another root first closes a remote connection it holds.
    void SetRootKey(HKey root);
    HKey CurrentKey() const { return currentKey_; }
    const std::string& CurrentPath() const { return currentPath_; }
    std::uint32_t Access() const { return access_; }
    void SetAccess(std::uint32_t access) { access_ = access; }

    // A local name changes nothing; otherwise the root becomes the machine's root of the same
    // predefined key. A failure records the connection's error code.
    bool ConnectTo(std::string_view machineName);
    // Closes the open key and a remote root (the root then becomes 0).
    void Disconnect();
    // Disconnects when asked; otherwise leaves the root open for whoever it was handed to.
    void Release(bool disconnect);

    // Opens (or with mayCreate creates) a key relative to the open key, or absolute with a
    // leading backslash; answers the Win32 code.
    Status OpenKeyEx(std::string_view key, bool mayCreate,
                     const std::vector<std::uint8_t>* securityDescriptor);
    bool OpenKey(std::string_view key, bool canCreate);
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();
    bool KeyExists(std::string_view key);
    // The open key's subkey names. A key of more than kMaxSubKeyNames subkeys gives false
    // and no names, with the reason recorded.
    bool GetKeyNames(std::vector<std::string>& names);
    static constexpr std::uint32_t kMaxSubKeyNames = 100000;

    bool ValueExists(std::string_view name);
    // Size of the value's data in bytes, -1 when the value does not exist.
    int GetDataSize(std::string_view name);
    RegDataKind GetDataType(std::string_view name);
    // Reads raw data and its type; false (nothing recorded) when the value cannot be read.
    bool ReadRaw(std::string_view name, platform::RegValue& value);

    // Type-checked reads: a value of another kind records why it was refused.
    bool ReadStringEX(std::string_view name, std::string& text);
    bool ReadIntegerEX(std::string_view name, std::int32_t& value);

    Status WriteString(std::string_view name, std::string_view text);
    Status DeleteValue(std::string_view name);

private:
    void ChangeKey(HKey key, std::string path);

    std::uint32_t access_;
    HKey root_ = platform::kHkeyCurrentUser;
    bool rootHandedOut_ = false;
    HKey currentKey_ = 0;
    std::string currentPath_;
};

// RegConnectRegistry with the name in prefixed form, or none for the local computer.
Status ConnectRegistryRoot(std::string_view machineName, HKey root, HKey& connection);
Status ConnectRegistryRoot(const char* machineName, HKey root, HKey& connection);
bool CanConnectRegistry(std::string_view machineName);
void CloseRegistryRoot(HKey connection);

bool HasWow64Node(HKey root);

bool GetPhysicalMemoryMB(std::string_view machineName, std::uint32_t& megabytes);
// "Laptop", "Workstation" or "Server".
bool GetMachineType(std::string_view machineName, std::string& text);

bool GetRemoteOsKind(std::string_view machineName, OsKind& kind);
bool GetRootOsKind(HKey localMachineRoot, OsKind& kind);
OsKind GetLocalOsKind();
// The local system belongs to the NT family (the only one that manages remote registries).
bool IsLocalNtPlatform();

bool IsRemoteOsNT4(std::string_view machineName);
bool IsRemoteOsW2K(std::string_view machineName);
bool IsRemoteOsXP(std::string_view machineName, bool* is64Bit = nullptr);
bool IsRemoteOsW2K3(std::string_view machineName, bool* is64Bit = nullptr);
bool IsRemoteOsVista(std::string_view machineName, bool* is64Bit = nullptr);
bool IsRootOsVista(HKey localMachineRoot, bool* is64Bit = nullptr);
bool IsRootOsWin7(HKey localMachineRoot, bool* is64Bit = nullptr);

}  // namespace qs::zyn
