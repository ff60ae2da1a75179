/*
 * Encodes service control manager requests and decodes their answers, each of which ends with a
 * Win32 status and no trailing bytes. In the configuration answer, the pointers come first and the
 * strings they point at follow, in the same order. The dependent-services answer is a raw buffer
 * of 36-byte entries whose string offsets point into that same buffer. Those strings are read
 * through BufferStrings, which limits where an offset may point and how much text all the strings
 * together may decode to.
 */
#include "platform/live/rpc/Svcctl.h"

#include "platform/formats/TextEncoding.h"

namespace qs::platform::live::rpc::svcctl {

namespace {

constexpr std::size_t kEnumEntrySize = 36;  // two string offsets and a SERVICE_STATUS

Status endStatus(NdrReader& r) {
    const Status s = r.u32();
    if (r.remaining() != 0) r.fail("bytes after the status");
    return s;
}

ServiceStatus readServiceStatus(NdrReader& r) {
    ServiceStatus s;
    // Seven 32-bit values, 28 bytes in all; the enumeration entries rely on that size.
    s.serviceType = r.u32();
    s.currentState = r.u32();
    s.controlsAccepted = r.u32();
    s.win32ExitCode = r.u32();
    s.serviceSpecificExitCode = r.u32();
    s.checkPoint = r.u32();
    s.waitHint = r.u32();
    return s;
}

// The dependencies come as one string: names separated by '/' (the form the protocol uses,
// since the string cannot hold NULs) or by NULs; group names keep their leading '+'.
std::vector<std::string> splitDependencies(const std::u16string& units) {
    std::vector<std::string> names;
    std::u16string current;
    for (char16_t c : units) {
        // Empty pieces are dropped: "Tcpip//+Group/" gives "Tcpip" and "+Group".
        if (c == u'/' || c == u'\0') {
            if (!current.empty()) names.push_back(utf16ToUtf8(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) names.push_back(utf16ToUtf8(current));
    return names;
}

// The NUL-terminated UTF-16 strings the entries of an enumeration buffer point at. The
// offsets are the server's: several entries may point at one long text, or into the entry
// table itself, and 256 KiB of buffer read that way would decode to gigabytes. So an offset
// must lie past the table, and all strings together may take no more bytes than the part
// of the buffer behind the table holds, which the strings of a true answer always fit.
class BufferStrings {
public:
    // The caller must keep tableEnd within the buffer, because budget_ is their difference;
    // decodeEnumDependentServices checks the count before building one.
    BufferStrings(const std::vector<std::uint8_t>& buffer, std::size_t tableEnd, NdrReader& r)
        : buffer_(buffer), tableEnd_(tableEnd), budget_(buffer.size() - tableEnd), r_(r) {}

    std::string at(std::uint32_t offset) {
        // Offset 0 means no string and takes nothing from the budget.
        if (offset == 0) return {};
        if (offset < tableEnd_) r_.fail("service name inside the entry table");
        std::u16string units;
        for (std::size_t at = offset;; at += 2) {
            // Both bytes of the next unit must lie inside the buffer, and each unit, the
            // terminator included, takes 2 bytes of budget. A 400-byte buffer with 5 entries
            // leaves 220 bytes, which is 110 units for all names together.
            if (at + 1 >= buffer_.size()) r_.fail("service name runs past the end of the buffer");
            if (budget_ < 2) r_.fail("service names take more room than the buffer holds");
            budget_ -= 2;
            // Units are little-endian.
            const auto c = static_cast<char16_t>(buffer_[at] | (buffer_[at + 1] << 8));
            if (c == u'\0') break;
            units.push_back(c);
        }
        return utf16ToUtf8(units);
    }

private:
    const std::vector<std::uint8_t>& buffer_;
    std::size_t tableEnd_;
    std::size_t budget_;
    NdrReader& r_;
};

std::uint32_t dwordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Little-endian. The caller keeps at + 3 inside the entry table, which lies inside the buffer.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

SyntaxId interfaceId() {
    return {Uuid::parse("367abb81-9844-35f1-ad32-98f038001003"), 2, 0};
}

Bytes encodeOpenSCManager(const std::string& machineName, std::uint32_t desiredAccess) {
    NdrWriter w;
    w.pointer(true);
    w.conformantVaryingString(machineName, true);
    w.pointer(false);  // the active services database
    w.u32(desiredAccess);
    return w.take();
}

Bytes encodeOpenService(const ContextHandle& manager, const std::string& serviceName,
                        std::uint32_t desiredAccess) {
    NdrWriter w;
    w.contextHandle(manager);
    w.conformantVaryingString(serviceName, true);
    w.u32(desiredAccess);
    return w.take();
}

Bytes encodeHandleOnly(const ContextHandle& handle) {
    NdrWriter w;
    w.contextHandle(handle);
    return w.take();
}

Bytes encodeControlService(const ContextHandle& service, std::uint32_t control) {
    NdrWriter w;
    w.contextHandle(service);
    w.u32(control);
    return w.take();
}

Bytes encodeStartService(const ContextHandle& service) {
    NdrWriter w;
    w.contextHandle(service);
    w.u32(0);          // no arguments
    w.pointer(false);  // argv
    return w.take();
}

Bytes encodeQueryServiceConfig(const ContextHandle& service, std::uint32_t bufferSize) {
    NdrWriter w;
    w.contextHandle(service);
    w.u32(bufferSize);
    return w.take();
}

Bytes encodeEnumDependentServices(const ContextHandle& service, std::uint32_t serviceState,
                                  std::uint32_t bufferSize) {
    NdrWriter w;
    w.contextHandle(service);
    w.u32(serviceState);
    w.u32(bufferSize);
    return w.take();
}

Status decodeHandle(Stub stub, ContextHandle& handle) {
    NdrReader r(stub);
    handle = r.contextHandle();
    return endStatus(r);
}

Status decodeServiceStatus(Stub stub, ServiceStatus& status) {
    NdrReader r(stub);
    status = readServiceStatus(r);
    return endStatus(r);
}

Status decodeStatus(Stub stub) {
    NdrReader r(stub);
    return endStatus(r);
}

Status decodeQueryServiceConfig(Stub stub, ServiceConfig& config, std::uint32_t& needed) {
    NdrReader r(stub);
    config = {};
    config.serviceType = r.u32();
    config.startType = r.u32();
    config.errorControl = r.u32();
    // All five pointers come before any of the strings, and tag sits among them and is skipped.
    // The strings follow in the same order, one for each non-null pointer.
    const bool binary = r.pointer();
    const bool group = r.pointer();
    r.u32();  // tag
    const bool dependencies = r.pointer();
    const bool startName = r.pointer();
    const bool displayName = r.pointer();
    // Each string is read with kMaxConfigBuffer as its bound.
    if (binary) config.binaryPathName = r.conformantVaryingString(kMaxConfigBuffer);
    if (group) config.loadOrderGroup = r.conformantVaryingString(kMaxConfigBuffer);
    if (dependencies) config.dependencies = splitDependencies(r.conformantVaryingUnits(kMaxConfigBuffer));
    if (startName) config.serviceStartName = r.conformantVaryingString(kMaxConfigBuffer);
    if (displayName) config.displayName = r.conformantVaryingString(kMaxConfigBuffer);
    // needed follows the last string, just before the status.
    needed = r.u32();
    return endStatus(r);
}

Status decodeEnumDependentServices(Stub stub, std::vector<EnumServiceStatus>& services,
                                   std::uint32_t& needed) {
    NdrReader r(stub);
    // The order is buffer, bytes needed, entry count, status. The status is read before the buffer
    // is parsed, so a failed answer returns its status and needed with an empty list.
    const std::vector<std::uint8_t> buffer = r.conformantBytes(kMaxEnumBuffer);
    needed = r.u32();
    const std::uint32_t count = r.u32();
    const std::size_t at = r.offset();
    const Status status = endStatus(r);
    services.clear();
    if (status != kErrorSuccess) return status;
    // Each entry takes 36 bytes, so a 100-byte buffer holds at most 2; a larger count is refused.
    if (count > buffer.size() / kEnumEntrySize) {
        NdrReader(stub.first(at)).fail("more services than the buffer holds");
    }
    BufferStrings strings(buffer, count * kEnumEntrySize, r);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t base = i * kEnumEntrySize;
        EnumServiceStatus e;
        e.serviceName = strings.at(dwordAt(buffer, base));
        e.displayName = strings.at(dwordAt(buffer, base + 4));
        // The status part starts 8 bytes into an entry and takes the remaining 28, which
        // readServiceStatus reads exactly.
        NdrReader statusReader{std::span<const std::uint8_t>(buffer).subspan(base + 8, 28)};
        e.status = readServiceStatus(statusReader);
        services.push_back(std::move(e));
    }
    return status;
}

}  // namespace qs::platform::live::rpc::svcctl
