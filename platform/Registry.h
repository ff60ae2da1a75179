#pragma once
// The registry of the local computer and of remote computers. Mirrors:
//   connectRegistry  RegConnectRegistry      openKey       RegOpenKeyEx
//   createKey        RegCreateKeyEx          closeKey      RegCloseKey
//   enumKey          RegEnumKeyEx            enumValue     RegEnumValue
//   queryInfoKey     RegQueryInfoKey         queryValue    RegQueryValueEx
//   setValue         RegSetValueEx           deleteValue   RegDeleteValue
//   deleteKey        RegDeleteKey            loadKey       RegLoadKey
//   unloadKey        RegUnLoadKey
// Every call answers the Win32 code the real call answers (0 success, 2 absent key or
// value, 5 access denied, 53 network path not found, 259 no more items, ...).
//
// Texts: key and value names are UTF-8 and compared without regard to case, as Windows
// does. Data of REG_SZ / REG_EXPAND_SZ is the UTF-8 text followed by one NUL byte (the
// bytes the ANSI call hands out, with UTF-8 as the code page); REG_MULTI_SZ is each text
// followed by a NUL, then one more NUL; REG_DWORD is 4 bytes little-endian, REG_QWORD 8.
// Data is handed back exactly as it was stored, so a REG_SZ written without its NUL is
// read back without it (as on Windows).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Win32.h"

namespace qs::platform {

struct RegValue {
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
};

struct RegKeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLen = 0;  // in characters, without the NUL
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLen = 0;
    std::uint32_t maxValueLen = 0;  // in bytes
};

class Registry {
public:
    virtual ~Registry() = default;

    // RegConnectRegistry. machineName: empty for the local computer, else "\\NAME" (a bare
    // NAME is accepted too). root: HKEY_LOCAL_MACHINE or HKEY_USERS (HKEY_PERFORMANCE_DATA
    // where supported). The handle answered must be closed with closeKey.
    // Remote failures: 53 unknown or unreachable computer / remote registry not served,
    // 5 the caller may not connect, 1722 the computer's RPC endpoint did not answer.
    virtual Status connectRegistry(const std::string& machineName, HKey root, HKey& result) = 0;

    // RegOpenKeyEx. subKey relative to parent ("" opens a new handle on parent itself);
    // samDesired decides what later calls on the handle may do (5 otherwise).
    // KEY_WOW64_32KEY on a 64-bit computer reads the 32-bit view (SOFTWARE\Wow6432Node).
    virtual Status openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                           HKey& result) = 0;

    // RegCreateKeyEx (REG_OPTION_NON_VOLATILE). securityDescriptor is the self-relative
    // descriptor of the security attributes, or null for the default. created (optional)
    // tells whether the key is new (REG_CREATED_NEW_KEY) or existed (REG_OPENED_EXISTING_KEY).
    virtual Status createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                             const std::vector<std::uint8_t>* securityDescriptor, HKey& result,
                             bool* created = nullptr) = 0;

    // RegCloseKey. Closing a predefined root is a no-op; an unknown handle answers 6.
    virtual Status closeKey(HKey key) = 0;

    // RegEnumKeyEx / RegEnumValue: index from 0; 259 past the last entry.
    // Order: the order in which keys and values were first written.
    virtual Status enumKey(HKey key, std::uint32_t index, std::string& name) = 0;
    virtual Status enumValue(HKey key, std::uint32_t index, std::string& name, RegValue& value) = 0;

    virtual Status queryInfoKey(HKey key, RegKeyInfo& info) = 0;

    // RegQueryValueEx. valueName "" is the key's default value. 2 when absent.
    virtual Status queryValue(HKey key, const std::string& valueName, RegValue& value) = 0;

    virtual Status setValue(HKey key, const std::string& valueName, const RegValue& value) = 0;
    virtual Status deleteValue(HKey key, const std::string& valueName) = 0;

    // RegDeleteKey: the key must have no sub-keys (5 otherwise).
    virtual Status deleteKey(HKey parent, const std::string& subKey) = 0;

    // RegLoadKey: loads the hive file hiveFile (a path as the computer of `key` sees it,
    // for example C:\Documents and Settings\jdoe\NTUSER.DAT) as sub-key subKey of `key`,
    // which must be HKEY_USERS or HKEY_LOCAL_MACHINE (local or connected). Answers 1314 when
    // the caller holds no administrative right there, 2/3 for a missing file, 32 when the
    // file is in use (already loaded), 183 when subKey already exists.
    virtual Status loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) = 0;

    // RegUnLoadKey: 5 while a handle into the hive is still open or the hive belongs to a
    // logged-on user, 87 when subKey is not a loaded hive.
    virtual Status unloadKey(HKey key, const std::string& subKey) = 0;
};

}  // namespace qs::platform
