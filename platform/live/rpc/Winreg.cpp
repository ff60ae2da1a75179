/*
 * Builds the request stubs and reads the answers of the remote registry operations: each encoder
 * writes its arguments in order with an NdrWriter and returns the bytes, and each decoder walks
 * the answer with an NdrReader and returns the Win32 status that must end it. The value buffers
 * written by valueBuffers are read back by readValueBuffers in the same order. endStatus and
 * statusAfterTime fail the read when bytes remain or the tail has an unexpected size.
 */
#include "platform/live/rpc/Winreg.h"

namespace qs::platform::live::rpc::winreg {

namespace {

// Disposition value that decodeCreateKey turns into `created`; any other value gives false.
constexpr std::uint32_t kRegCreatedNewKey = 1;

// The status ends every answer; anything after it means the answer was read wrongly.
Status endStatus(NdrReader& r) {
    const Status s = r.u32();
    if (r.remaining() != 0) r.fail("bytes after the status");
    return s;
}

// Some answers end with a time stamp whose alignment differs between servers (a FILETIME of
// two 32-bit halves, or a 64-bit integer aligned to 8), so the status is read from the end.
Status statusAfterTime(NdrReader& r) {
    const std::size_t left = r.remaining();
    // 12 is an 8-byte time plus the 4-byte status; 16 is the same with 4 alignment bytes before a
    // time aligned to 8. Only the last four bytes are kept as the status.
    if (left != 12 && left != 16) r.fail("time stamp and status expected");
    r.bytes(left - 4);
    return r.u32();
}

// A top-level [in, unique] DWORD set to `v`.
void uniqueDword(NdrWriter& w, std::uint32_t v) {
    w.pointer(true);
    w.u32(v);
}

// [in, out, unique] type, data, size and length of QueryValue and EnumValue.
void valueBuffers(NdrWriter& w, std::uint32_t dataCapacity) {
    // Type goes in as 0 and is filled by the server; the data buffer is sent empty with room for
    // `dataCapacity` bytes, the size field tells that capacity and the length field starts at 0.
    uniqueDword(w, 0);
    w.pointer(true);
    w.conformantVaryingBytes({}, dataCapacity);
    uniqueDword(w, dataCapacity);
    uniqueDword(w, 0);
}

// A null pointer reads as 0, so an absent type, size or length is 0.
std::uint32_t optionalDword(NdrReader& r) {
    return r.pointer() ? r.u32() : 0;
}

void readValueBuffers(NdrReader& r, ValueAnswer& answer) {
    answer.value.type = optionalDword(r);
    // Cleared first so a null data pointer leaves no bytes from an earlier answer.
    answer.value.data.clear();
    if (r.pointer()) answer.value.data = r.conformantVaryingBytes();
    // Read in the order valueBuffers wrote them: type, data, size (kept as `needed`), length.
    answer.needed = optionalDword(r);
    const std::uint32_t length = optionalDword(r);
    if (length < answer.value.data.size()) r.fail("value data longer than its length");
}

}  // namespace

SyntaxId interfaceId() {
    // Interface identifier with version 1.0, for the bind.
    return {Uuid::parse("338cd001-2244-31f1-aaaa-900038001003"), 1, 0};
}

Bytes encodeOpenRoot(std::uint32_t samDesired) {
    NdrWriter w;
    w.pointer(false);  // no server name: the pipe already names the computer
    w.u32(samDesired);
    return w.take();
}

Bytes encodeOpenKey(const ContextHandle& key, const std::string& subKey, std::uint32_t samDesired) {
    NdrWriter w;
    w.contextHandle(key);
    w.unicodeString(subKey, true);
    w.u32(0);  // options
    w.u32(samDesired);
    return w.take();
}

Bytes encodeCloseKey(const ContextHandle& key) {
    NdrWriter w;
    w.contextHandle(key);
    return w.take();
}

// With a null securityDescriptor only a null pointer is written. Otherwise the structure is
// written as nLength, a present pointer, the descriptor size twice, the inherit byte, then the
// descriptor bytes.
Bytes encodeCreateKey(const ContextHandle& key, const std::string& subKey, std::uint32_t samDesired,
                      const std::vector<std::uint8_t>* securityDescriptor) {
    NdrWriter w;
    w.contextHandle(key);
    w.unicodeString(subKey, true);
    w.unicodeString(std::nullopt, false);  // no class
    w.u32(0);                              // REG_OPTION_NON_VOLATILE
    w.u32(samDesired);
    w.pointer(securityDescriptor != nullptr);
    if (securityDescriptor) {
        const auto size = static_cast<std::uint32_t>(securityDescriptor->size());
        w.u32(12);  // nLength: the structure's size as the protocol counts it
        w.pointer(true);
        w.u32(size);
        w.u32(size);
        w.u8(0);  // not inherited
        w.conformantVaryingBytes(*securityDescriptor, size);
    }
    // In/out disposition, sent as 0; decodeCreateKey reads the server's value back.
    uniqueDword(w, 0);  // disposition
    return w.take();
}

Bytes encodeDeleteKey(const ContextHandle& key, const std::string& subKey) {
    NdrWriter w;
    w.contextHandle(key);
    w.unicodeString(subKey, true);
    return w.take();
}

Bytes encodeDeleteValue(const ContextHandle& key, const std::string& valueName) {
    // DeleteValue's request has the same layout as DeleteKey's: the handle and one name.
    return encodeDeleteKey(key, valueName);
}

Bytes encodeEnumKey(const ContextHandle& key, std::uint32_t index) {
    NdrWriter w;
    w.contextHandle(key);
    w.u32(index);
    // Empty name buffer with room for kMaxKeyNameChars characters for the server to fill.
    w.unicodeStringBuffer(kMaxKeyNameChars);
    w.pointer(true);  // class buffer: some servers insist on one
    w.unicodeStringBuffer(kMaxKeyNameChars);
    w.pointer(true);  // last write time
    // The last write time goes as two zero 32-bit halves.
    w.u32(0);
    w.u32(0);
    return w.take();
}

Bytes encodeEnumValue(const ContextHandle& key, std::uint32_t index, std::uint32_t dataCapacity) {
    NdrWriter w;
    w.contextHandle(key);
    w.u32(index);
    w.unicodeStringBuffer(kMaxValueNameChars);
    valueBuffers(w, dataCapacity);
    return w.take();
}

Bytes encodeQueryInfoKey(const ContextHandle& key) {
    NdrWriter w;
    w.contextHandle(key);
    w.unicodeString(std::nullopt, false);  // class: not asked for
    return w.take();
}

Bytes encodeQueryValue(const ContextHandle& key, const std::string& valueName, std::uint32_t dataCapacity) {
    NdrWriter w;
    w.contextHandle(key);
    w.unicodeString(valueName, true);
    valueBuffers(w, dataCapacity);
    return w.take();
}

Bytes encodeSetValue(const ContextHandle& key, const std::string& valueName, const RegValue& value) {
    NdrWriter w;
    w.contextHandle(key);
    w.unicodeString(valueName, true);
    w.u32(value.type);
    // The data goes as a counted byte array followed by its size in bytes, both taken from
    // value.data.
    w.conformantBytes(value.data);
    w.u32(static_cast<std::uint32_t>(value.data.size()));
    return w.take();
}

Bytes encodeLoadKey(const ContextHandle& key, const std::string& subKey, const std::string& file) {
    NdrWriter w;
    w.contextHandle(key);
    w.unicodeString(subKey, true);
    w.unicodeString(file, true);
    return w.take();
}

Bytes encodeUnLoadKey(const ContextHandle& key, const std::string& subKey) {
    // UnLoadKey also sends only the handle and one name.
    return encodeDeleteKey(key, subKey);
}

Status decodeHandle(Stub stub, ContextHandle& handle) {
    NdrReader r(stub);
    handle = r.contextHandle();
    return endStatus(r);
}

Status decodeCreateKey(Stub stub, ContextHandle& handle, bool& created) {
    NdrReader r(stub);
    handle = r.contextHandle();
    // With a null disposition pointer the && stops before reading a u32 and `created` is false.
    created = r.pointer() && r.u32() == kRegCreatedNewKey;
    return endStatus(r);
}

Status decodeStatus(Stub stub) {
    NdrReader r(stub);
    return endStatus(r);
}

Status decodeEnumKey(Stub stub, std::string& name) {
    NdrReader r(stub);
    name = r.unicodeString();
    // The class is read only to move past it.
    if (r.pointer()) r.unicodeString();  // class
    // When the time pointer is present the answer ends with time and status, whose size
    // statusAfterTime checks.
    if (r.pointer()) return statusAfterTime(r);
    return endStatus(r);
}

Status decodeEnumValue(Stub stub, std::string& name, ValueAnswer& answer) {
    NdrReader r(stub);
    name = r.unicodeString();
    readValueBuffers(r, answer);
    return endStatus(r);
}

Status decodeQueryValue(Stub stub, ValueAnswer& answer) {
    NdrReader r(stub);
    readValueBuffers(r, answer);
    return endStatus(r);
}

Status decodeQueryInfoKey(Stub stub, RegKeyInfo& info) {
    NdrReader r(stub);
    r.unicodeString();  // class
    info.subKeys = r.u32();
    // Lengths come in bytes and are halved into characters: 40 bytes gives 20.
    info.maxSubKeyLen = r.u32() / 2;
    r.u32();  // longest class
    info.values = r.u32();
    info.maxValueNameLen = r.u32() / 2;
    info.maxValueLen = r.u32();
    r.u32();  // security descriptor size
    // The answer ends with the last write time, then the status.
    return statusAfterTime(r);
}

}  // namespace qs::platform::live::rpc::winreg
