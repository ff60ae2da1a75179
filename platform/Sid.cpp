/*
 * Converts a SID between plain data, its binary layout and its "S-1-..." text form. toBytes and
 * fromBytes share one layout: a revision byte, a sub-authority count byte, six big-endian
 * authority bytes, then four little-endian bytes per sub-authority. toString and parse share the
 * text form, and parse accepts only revision 1 with 1 to 15 sub-authorities.
 */
#include "platform/Sid.h"

#include <charconv>

namespace qs::platform {

std::vector<std::uint8_t> Sid::toBytes() const {
    std::vector<std::uint8_t> out;
    // The 8 header bytes (revision, count, authority) plus 4 for each sub-authority.
    out.reserve(8 + 4 * subAuthorities.size());
    out.push_back(revision);
    out.push_back(static_cast<std::uint8_t>(subAuthorities.size()));
    out.insert(out.end(), authority.begin(), authority.end());
    for (std::uint32_t s : subAuthorities) {
        // Lowest byte first, so 0x00000201 is written as 01 02 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s >> (8 * i)));
    }
    return out;
}

std::optional<Sid> Sid::fromBytes(std::span<const std::uint8_t> bytes) {
    // The 8-byte header must be present before the count in byte 1 can be trusted.
    if (bytes.size() < 8) return std::nullopt;
    Sid sid;
    sid.revision = bytes[0];
    const std::size_t count = bytes[1];
    // A count of 2 needs at least 16 bytes; bytes after the announced sub-authorities are ignored.
    if (bytes.size() < 8 + 4 * count) return std::nullopt;
    for (int i = 0; i < 6; ++i) sid.authority[i] = bytes[2 + i];
    for (std::size_t n = 0; n < count; ++n) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[8 + 4 * n + i]) << (8 * i);
        sid.subAuthorities.push_back(v);
    }
    return sid;
}

std::string Sid::toString() const {
    std::uint64_t auth = 0;
    // The authority bytes are read big-endian, so 00 00 00 00 00 05 gives 5.
    for (std::uint8_t b : authority) auth = (auth << 8) | b;
    std::string text = "S-" + std::to_string(revision) + "-";
    if (auth < (1ULL << 32)) {
        text += std::to_string(auth);
    } else {
        static const char* hex = "0123456789ABCDEF";
        text += "0x";
        for (std::uint8_t b : authority) {
            text += hex[b >> 4];
            text += hex[b & 15];
        }
    }
    for (std::uint32_t s : subAuthorities) text += "-" + std::to_string(s);
    return text;
}

std::optional<Sid> Sid::parse(const std::string& text) {
    // The leading S may be upper or lower case.
    if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return std::nullopt;
    std::vector<std::uint64_t> fields;
    std::size_t pos = 2;
    // Splits the rest on each '-'; an empty field, as in "S-1--5" or a trailing dash, ends the
    // parse with nullopt.
    while (pos <= text.size()) {
        const std::size_t dash = text.find('-', pos);
        const std::size_t end = dash == std::string::npos ? text.size() : dash;
        if (end == pos) return std::nullopt;
        std::uint64_t v = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, v);
        // from_chars must consume the whole field, so signs, blanks or letters fail, and so do
        // numbers beyond 64 bits.
        if (ec != std::errc{} || ptr != text.data() + end) return std::nullopt;
        fields.push_back(v);
        if (dash == std::string::npos) break;
        pos = dash + 1;
    }
    // The fields must be revision 1, an authority, and 1 to 15 sub-authorities (3 to 17 fields),
    // with the authority fitting in 48 bits.
    if (fields.size() < 3 || fields.size() > 17 || fields[0] != 1 || fields[1] >= (1ULL << 48))
        return std::nullopt;
    Sid sid;
    sid.revision = 1;
    // Stored big-endian: an authority of 5 sets only the last byte.
    for (int i = 0; i < 6; ++i) sid.authority[i] = static_cast<std::uint8_t>(fields[1] >> (8 * (5 - i)));
    for (std::size_t i = 2; i < fields.size(); ++i) {
        // Each sub-authority must fit in 32 bits, so "S-1-5-4294967296" fails.
        if (fields[i] > 0xFFFFFFFFULL) return std::nullopt;
        sid.subAuthorities.push_back(static_cast<std::uint32_t>(fields[i]));
    }
    return sid;
}

}  // namespace qs::platform
