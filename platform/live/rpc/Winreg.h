#pragma once
// The remote registry interface (winreg pipe): request encoders and answer decoders of the
// operations the registry backend uses. Decoders answer the Win32 status the server put at
// the end of its answer and throw NdrError when the answer is malformed.
//
// Strings the server reads are sent with their terminating NUL counted in Length, as the
// protocol asks; names the server fills in are sent as empty buffers of a given capacity.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/Pdu.h"

namespace qs::platform::live::rpc::winreg {

using Bytes = std::vector<std::uint8_t>;
using Stub = std::span<const std::uint8_t>;

SyntaxId interfaceId();

enum Opnum : std::uint16_t {
    kOpenHKLM = 2,
    kOpenHKU = 4,
    kCloseKey = 5,
    kCreateKey = 6,
    kDeleteKey = 7,
    kDeleteValue = 8,
    kEnumKey = 9,
    kEnumValue = 10,
    kLoadKey = 13,
    kOpenKey = 15,
    kQueryInfoKey = 16,
    kQueryValue = 17,
    kSetValue = 22,
    kUnLoadKey = 23,
};

// Key names are at most 255 characters, value names at most 16383.
inline constexpr std::uint32_t kMaxKeyNameChars = 256;
inline constexpr std::uint32_t kMaxValueNameChars = 16384;

Bytes encodeOpenRoot(std::uint32_t samDesired);  // OpenHKLM, OpenHKU
Bytes encodeOpenKey(const ContextHandle& key, const std::string& subKey, std::uint32_t samDesired);
Bytes encodeCloseKey(const ContextHandle& key);
Bytes encodeCreateKey(const ContextHandle& key, const std::string& subKey, std::uint32_t samDesired,
                      const std::vector<std::uint8_t>* securityDescriptor);
Bytes encodeDeleteKey(const ContextHandle& key, const std::string& subKey);
Bytes encodeDeleteValue(const ContextHandle& key, const std::string& valueName);
Bytes encodeEnumKey(const ContextHandle& key, std::uint32_t index);
Bytes encodeEnumValue(const ContextHandle& key, std::uint32_t index, std::uint32_t dataCapacity);
Bytes encodeQueryInfoKey(const ContextHandle& key);
Bytes encodeQueryValue(const ContextHandle& key, const std::string& valueName, std::uint32_t dataCapacity);
Bytes encodeSetValue(const ContextHandle& key, const std::string& valueName, const RegValue& value);
Bytes encodeLoadKey(const ContextHandle& key, const std::string& subKey, const std::string& file);
Bytes encodeUnLoadKey(const ContextHandle& key, const std::string& subKey);

// OpenHKLM, OpenHKU, OpenKey and CloseKey: a handle, then the status.
Status decodeHandle(Stub stub, ContextHandle& handle);
// created: the disposition said REG_CREATED_NEW_KEY.
Status decodeCreateKey(Stub stub, ContextHandle& handle, bool& created);
// DeleteKey, DeleteValue, SetValue, LoadKey, UnLoadKey: the status alone.
Status decodeStatus(Stub stub);
Status decodeEnumKey(Stub stub, std::string& name);

// A value's data as the server answers it. On 234 (ERROR_MORE_DATA) `needed` is the size
// to ask for again.
struct ValueAnswer {
    RegValue value;
    std::uint32_t needed = 0;
};
Status decodeEnumValue(Stub stub, std::string& name, ValueAnswer& answer);
Status decodeQueryValue(Stub stub, ValueAnswer& answer);
// Lengths of names come in bytes and are given back in characters.
Status decodeQueryInfoKey(Stub stub, RegKeyInfo& info);

}  // namespace qs::platform::live::rpc::winreg
