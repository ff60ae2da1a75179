#pragma once
// NDR 2.0 marshalling (little-endian, ASCII, IEEE floats: the only data representation the
// pipes of a Windows server are spoken in). The writer and reader keep the stub's offset so
// every primitive lands on its natural alignment, counted from the start of the stub.
//
// Pointers: a unique (or full) pointer is a 4-byte referent ID, 0 for null, with the pointee
// written where NDR defers it; the callers of this file write the deferred parts themselves,
// in the order NDR prescribes (after the top-level parameter or the enclosing structure).
// A reference pointer has no representation of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Sid.h"

namespace qs::platform::live::rpc {

// A context handle (policy handle): 4 bytes of attributes and a 16-byte UUID. All zero is the
// null handle a server hands back when it closes one.
struct ContextHandle {
    std::array<std::uint8_t, 20> bytes{};
    bool isNull() const;
    friend bool operator==(const ContextHandle&, const ContextHandle&) = default;
};

// What is wrong with a stub the server sent, and at which byte of it.
class NdrError : public std::runtime_error {
public:
    NdrError(const std::string& reason, std::size_t offset);
    const std::string& reason() const { return reason_; }
    std::size_t offset() const { return offset_; }

private:
    std::string reason_;
    std::size_t offset_;
};

// Whether a text fits an RPC_UNICODE_STRING, whose lengths count bytes in 16 bits (with room
// for a terminating NUL). Callers refuse longer texts before encoding them.
bool fitsUnicodeString(std::string_view utf8);

class NdrWriter {
public:
    void align(std::size_t n);
    void u8(std::uint8_t v);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void bytes(std::span<const std::uint8_t> data);  // no alignment, no count

    // A unique pointer's referent ID (a fresh non-zero ID) or 0 for null.
    void pointer(bool present);

    void contextHandle(const ContextHandle& handle);

    // A conformant varying array of UTF-16 units: maximum count, offset 0, actual count,
    // the units. withNul adds the terminating NUL to the text and to both counts.
    void conformantVaryingString(std::string_view utf8, bool withNul);
    // A conformant varying byte array whose maximum count may exceed what is sent.
    void conformantVaryingBytes(std::span<const std::uint8_t> data, std::uint32_t maxCount);
    // A conformant byte array: the count, then the bytes.
    void conformantBytes(std::span<const std::uint8_t> data);

    // RPC_UNICODE_STRING in two halves, for strings inside structures and arrays whose
    // buffers NDR defers: the header (Length, MaximumLength in bytes, buffer pointer) and,
    // later, the buffer. A null text writes a null pointer and no buffer.
    // withNul: the NUL is part of Length and of the buffer (the registry protocol's rule).
    void unicodeStringHeader(const std::optional<std::string>& utf8, bool withNul);
    void unicodeStringBody(const std::optional<std::string>& utf8, bool withNul);
    // Both halves at once, as a top-level parameter passed by value or by reference pointer.
    void unicodeString(const std::optional<std::string>& utf8, bool withNul);
    // An empty RPC_UNICODE_STRING with room for maxChars characters: what a caller passes
    // for the server to fill in (Length 0, MaximumLength 2*maxChars, an empty buffer).
    void unicodeStringBuffer(std::uint32_t maxChars);

    // RPC_SID as the target of a pointer: the conformance (sub-authority count) first.
    void sid(const Sid& sid);

    const std::vector<std::uint8_t>& data() const { return out_; }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
    std::uint32_t nextReferent_ = 0x00020000;
};

// Reads a stub without ever passing its end; every fault throws NdrError with the offset.
class NdrReader {
public:
    explicit NdrReader(std::span<const std::uint8_t> stub) : in_(stub) {}

    void align(std::size_t n);
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::vector<std::uint8_t> bytes(std::size_t n);

    // A pointer's referent ID: true when not null.
    bool pointer();
    ContextHandle contextHandle();

    // A conformant varying array of UTF-16 units; a trailing NUL (and anything after the
    // first NUL) is dropped. maxUnits bounds the counts the server may claim.
    std::string conformantVaryingString(std::uint32_t maxUnits = 0x100000);
    // The raw units, NULs kept (for lists separated by NULs).
    std::u16string conformantVaryingUnits(std::uint32_t maxUnits = 0x100000);
    std::vector<std::uint8_t> conformantVaryingBytes(std::uint32_t maxCount = 0x4000000);
    std::vector<std::uint8_t> conformantBytes(std::uint32_t maxCount = 0x4000000);

    // RPC_UNICODE_STRING halves. The header answers whether a buffer follows; the body
    // checks it against the header's lengths.
    struct UnicodeStringHeader {
        std::uint16_t length = 0;
        std::uint16_t maximumLength = 0;
        bool present = false;
    };
    UnicodeStringHeader unicodeStringHeader();
    std::string unicodeStringBody(const UnicodeStringHeader& header);
    std::string unicodeString();  // both halves; "" for a null buffer

    Sid sid();

    std::size_t offset() const { return at_; }
    std::size_t remaining() const { return in_.size() - at_; }
    [[noreturn]] void fail(const std::string& reason) const;

private:
    void need(std::size_t n, const char* what);

    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

}  // namespace qs::platform::live::rpc
