/*
 * Encodes and decodes NDR 2.0 little-endian data for RPC stubs. NdrWriter appends to one growing
 * byte vector, padding with zeros so each integer starts at a multiple of its size, counted from
 * the vector's start. NdrReader walks a span with a cursor, calls need before each read, and
 * throws NdrError carrying the cursor offset. Text passes through UTF-16 by way of the
 * TextEncoding helpers. RPC_UNICODE_STRING is split into header and body on both sides so callers
 * can place deferred buffers where NDR puts them.
 */
#include "platform/live/rpc/Ndr.h"

#include <algorithm>

#include "platform/formats/TextEncoding.h"

namespace qs::platform::live::rpc {

namespace {

// Counts and byte lengths are both taken from this result, so "ab" with withNul set gives 3 units,
// sent as 6 bytes.
std::u16string unitsOf(std::string_view utf8, bool withNul) {
    std::u16string units = utf8ToUtf16(utf8);
    if (withNul) units.push_back(u'\0');
    return units;
}

// Takes the units by value because it truncates them at the first NUL, so "ab\0xy" becomes "ab"
// and a text without a NUL is kept whole.
std::string textOf(std::u16string units) {
    const auto nul = units.find(u'\0');
    if (nul != std::u16string::npos) units.resize(nul);
    return utf16ToUtf8(units);
}

}  // namespace

bool fitsUnicodeString(std::string_view utf8) {
    // The +1 reserves a NUL unit and the *2 turns units into bytes: 32766 units give 65534 and
    // fit, while 32767 units give 65536 and do not.
    return (utf8ToUtf16(utf8).size() + 1) * 2 <= 0xFFFF;
}

bool ContextHandle::isNull() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// what() reads, for example, "stub ends inside a string at byte 40", while reason() and offset()
// keep the two parts apart.
NdrError::NdrError(const std::string& reason, std::size_t offset)
    : std::runtime_error(reason + " at byte " + std::to_string(offset)), reason_(reason), offset_(offset) {}

// ---- writer -------------------------------------------------------------------------------

void NdrWriter::align(std::size_t n) {
    while (out_.size() % n != 0) out_.push_back(0);
}

void NdrWriter::u8(std::uint8_t v) {
    out_.push_back(v);
}

void NdrWriter::u16(std::uint16_t v) {
    // At an odd offset one zero pad byte comes first; the low byte is then written before the high
    // byte.
    align(2);
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void NdrWriter::u32(std::uint32_t v) {
    align(4);
    // Least significant byte first, so 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void NdrWriter::u64(std::uint64_t v) {
    align(8);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void NdrWriter::bytes(std::span<const std::uint8_t> data) {
    out_.insert(out_.end(), data.begin(), data.end());
}

void NdrWriter::pointer(bool present) {
    if (!present) {
        u32(0);
        return;
    }
    // IDs are unique within one writer: the first present pointer writes 0x00020000 and the next
    // 0x00020004, while a null pointer uses up no ID.
    u32(nextReferent_);
    nextReferent_ += 4;
}

void NdrWriter::contextHandle(const ContextHandle& handle) {
    // The 20 bytes are copied as they are, without any byte swapping, after 4-byte alignment.
    align(4);
    bytes(handle.bytes);
}

void NdrWriter::conformantVaryingString(std::string_view utf8, bool withNul) {
    const std::u16string units = unitsOf(utf8, withNul);
    const auto count = static_cast<std::uint32_t>(units.size());
    u32(count);
    // The offset is always 0 and the actual count equals the maximum, so "ab" with a NUL is
    // written as 3, 0, 3 and then 6 bytes of units.
    u32(0);
    u32(count);
    for (char16_t c : units) u16(static_cast<std::uint16_t>(c));
}

void NdrWriter::conformantVaryingBytes(std::span<const std::uint8_t> data, std::uint32_t maxCount) {
    // The maximum is raised to the data length when it is smaller, so the actual count never
    // exceeds it: maxCount 100 with 10 bytes writes 100, 0, 10.
    u32(std::max<std::uint32_t>(maxCount, static_cast<std::uint32_t>(data.size())));
    u32(0);
    u32(static_cast<std::uint32_t>(data.size()));
    bytes(data);
}

void NdrWriter::conformantBytes(std::span<const std::uint8_t> data) {
    u32(static_cast<std::uint32_t>(data.size()));
    bytes(data);
}

void NdrWriter::unicodeStringHeader(const std::optional<std::string>& utf8, bool withNul) {
    align(4);  // the structure holds a pointer
    // A null text writes zero lengths and a null pointer, and unicodeStringBody then writes
    // nothing for it.
    if (!utf8) {
        u16(0);
        u16(0);
        pointer(false);
        return;
    }
    // Length and MaximumLength are both the byte count of the units that the body will send, so
    // "ab" with a NUL gives 6 and 6.
    const auto size = static_cast<std::uint16_t>(unitsOf(*utf8, withNul).size() * 2);
    u16(size);
    u16(size);
    pointer(true);
}

void NdrWriter::unicodeStringBody(const std::optional<std::string>& utf8, bool withNul) {
    // It must follow all the headers of the same structure or array, in the same order, so that
    // the buffers line up with the referent IDs the headers handed out.
    if (utf8) conformantVaryingString(*utf8, withNul);
}

void NdrWriter::unicodeString(const std::optional<std::string>& utf8, bool withNul) {
    unicodeStringHeader(utf8, withNul);
    unicodeStringBody(utf8, withNul);
}

void NdrWriter::unicodeStringBuffer(std::uint32_t maxChars) {
    // The deferred buffer is written straight after the header as max count maxChars, offset 0,
    // actual 0; 256 characters give MaximumLength 512 and a max count of 256.
    align(4);
    u16(0);
    u16(static_cast<std::uint16_t>(maxChars * 2));
    pointer(true);
    u32(maxChars);
    u32(0);
    u32(0);
}

void NdrWriter::sid(const Sid& sid) {
    // The first u32 is the conformance; the count is then repeated as a byte inside the structure.
    // Six authority bytes follow without alignment, and then each sub-authority is written as a
    // u32.
    u32(static_cast<std::uint32_t>(sid.subAuthorities.size()));
    u8(sid.revision);
    u8(static_cast<std::uint8_t>(sid.subAuthorities.size()));
    bytes(sid.authority);
    for (std::uint32_t sub : sid.subAuthorities) u32(sub);
}

// ---- reader -------------------------------------------------------------------------------

void NdrReader::fail(const std::string& reason) const {
    throw NdrError(reason, at_);
}

void NdrReader::need(std::size_t n, const char* what) {
    // Comparing with remaining() instead of computing at_ + n means a huge n cannot wrap around.
    if (n > remaining()) fail(std::string("stub ends inside ") + what);
}

void NdrReader::align(std::size_t n) {
    // The outer % n keeps an aligned cursor where it is: at_ 5 with n 4 gives a pad of 3, while
    // at_ 8 gives 0. Pad bytes are skipped without checking their values.
    const std::size_t pad = (n - at_ % n) % n;
    need(pad, "alignment padding");
    at_ += pad;
}

std::uint8_t NdrReader::u8() {
    need(1, "a byte");
    return in_[at_++];
}

std::uint16_t NdrReader::u16() {
    align(2);
    need(2, "a 16-bit integer");
    const auto v = static_cast<std::uint16_t>(in_[at_] | (in_[at_ + 1] << 8));
    at_ += 2;
    return v;
}

std::uint32_t NdrReader::u32() {
    align(4);
    need(4, "a 32-bit integer");
    std::uint32_t v = 0;
    // Bytes are folded in from the highest down, so in_[at_] ends up as the least significant
    // byte.
    for (int i = 3; i >= 0; --i) v = (v << 8) | in_[at_ + static_cast<std::size_t>(i)];
    at_ += 4;
    return v;
}

std::uint64_t NdrReader::u64() {
    align(8);
    need(8, "a 64-bit integer");
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | in_[at_ + static_cast<std::size_t>(i)];
    at_ += 8;
    return v;
}

std::vector<std::uint8_t> NdrReader::bytes(std::size_t n) {
    need(n, "a byte array");
    std::vector<std::uint8_t> out(in_.begin() + static_cast<std::ptrdiff_t>(at_),
                                  in_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return out;
}

bool NdrReader::pointer() {
    // Any non-zero referent ID counts as present; its value is not kept.
    return u32() != 0;
}

ContextHandle NdrReader::contextHandle() {
    align(4);
    need(20, "a context handle");
    ContextHandle h;
    std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(at_), 20, h.bytes.begin());
    at_ += 20;
    return h;
}

// The maximum count is checked against maxUnits, and offset plus actual against the maximum, with
// the sum rearranged so it cannot overflow. need runs before reserve, so a forged count cannot
// reserve memory beyond what the stub holds. The offset is only checked, and the units are read
// right after the actual count.
std::u16string NdrReader::conformantVaryingUnits(std::uint32_t maxUnits) {
    const std::uint32_t maxCount = u32();
    const std::uint32_t offset = u32();
    const std::uint32_t actual = u32();
    if (maxCount > maxUnits) fail("string of " + std::to_string(maxCount) + " characters is too long");
    if (offset > maxCount || actual > maxCount - offset)
        fail("string's actual count exceeds its maximum count");
    need(static_cast<std::size_t>(actual) * 2, "a string");
    std::u16string units;
    units.reserve(actual);
    for (std::uint32_t i = 0; i < actual; ++i) units.push_back(static_cast<char16_t>(u16()));
    return units;
}

std::string NdrReader::conformantVaryingString(std::uint32_t maxUnits) {
    return textOf(conformantVaryingUnits(maxUnits));
}

std::vector<std::uint8_t> NdrReader::conformantVaryingBytes(std::uint32_t maxCount) {
    // These are the same checks as for units, counted in bytes, and the array is returned without
    // alignment.
    const std::uint32_t max = u32();
    const std::uint32_t offset = u32();
    const std::uint32_t actual = u32();
    if (max > maxCount) fail("byte array of " + std::to_string(max) + " bytes is too long");
    if (offset > max || actual > max - offset) fail("byte array's actual count exceeds its maximum count");
    return bytes(actual);
}

std::vector<std::uint8_t> NdrReader::conformantBytes(std::uint32_t maxCount) {
    const std::uint32_t count = u32();
    if (count > maxCount) fail("byte array of " + std::to_string(count) + " bytes is too long");
    return bytes(count);
}

NdrReader::UnicodeStringHeader NdrReader::unicodeStringHeader() {
    UnicodeStringHeader h;
    // The u16 fields need only 2-byte alignment, but the whole structure takes the 4-byte
    // alignment of its pointer, which keeps the reader and writer in step.
    align(4);  // the structure holds a pointer
    h.length = u16();
    h.maximumLength = u16();
    h.present = pointer();
    if (h.length > h.maximumLength) fail("string length exceeds its maximum length");
    return h;
}

std::string NdrReader::unicodeStringBody(const UnicodeStringHeader& header) {
    // A null buffer pointer gives "" and consumes nothing more.
    if (!header.present) return {};
    const std::size_t start = at_;
    // 0x8000 units is 65536 bytes, already more than a 16-bit Length can claim. Length must equal
    // the units times 2, NUL included if it was sent.
    const std::u16string units = conformantVaryingUnits(0x8000);
    if (units.size() * 2 != header.length) {
        // The cursor is rewound so that the error names the offset where the buffer starts, not
        // where it ends.
        at_ = start;
        fail("string buffer of " + std::to_string(units.size()) + " characters disagrees with its length " +
             std::to_string(header.length));
    }
    return textOf(units);
}

std::string NdrReader::unicodeString() {
    return unicodeStringBody(unicodeStringHeader());
}

Sid NdrReader::sid() {
    const std::uint32_t count = u32();
    Sid sid;
    sid.revision = u8();
    const std::uint8_t subCount = u8();
    // The count in the structure must match the conformance and be at most 15; the revision has
    // already been read by this point.
    if (subCount != count || count > 15) fail("security identifier with a bad sub-authority count");
    const auto authority = bytes(6);
    std::copy(authority.begin(), authority.end(), sid.authority.begin());
    for (std::uint32_t i = 0; i < count; ++i) sid.subAuthorities.push_back(u32());
    return sid;
}

}  // namespace qs::platform::live::rpc
