/*
 * Converts texts between UTF-8, UTF-16 and Windows-1252, with UTF-8 at the centre: every
 * conversion decodes one code point at a time and encodes it again. decodeUtf8 is the strict
 * reader. nextCodePoint wraps it so that a malformed byte becomes U+FFFD and reading goes on at
 * the next byte; sanitizeUtf8, utf8ToUtf16 and utf8ToWindows1252 all read through it. One table of
 * 32 entries serves Windows-1252 in both directions, and the caller's choice decides what its
 * unassigned bytes mean.
 */
#include "platform/formats/TextEncoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qs::platform {

namespace {

// Code points of the bytes 0x80-0x9F (0 where the byte is unassigned); the rest of the
// 8-bit range equals its code point.
constexpr std::array<char32_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Byte 0x81 has no table entry, so it gives U+0081 under AsC1Controls and U+FFFD under Missing.
char32_t windows1252CodePoint(unsigned char byte, UnassignedBytes unassigned) {
    if (byte < 0x80 || byte >= 0xA0) return byte;
    const char32_t mapped = kWindows1252High[byte - 0x80];
    if (mapped != 0) return mapped;
    return unassigned == UnassignedBytes::AsC1Controls ? char32_t{byte} : kReplacementCharacter;
}

// Code points below 0x80 and from 0xA0 to 0xFF map to the same byte; the rest need a linear scan
// of the 32 slots. An unassigned slot matches only its own C1 code point, and only under
// AsC1Controls, so U+0081 gives nothing under Missing.
std::optional<char> windows1252Byte(char32_t cp, UnassignedBytes unassigned) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t k = 0; k < kWindows1252High.size(); ++k) {
        const bool assigned = kWindows1252High[k] != 0;
        if (assigned ? kWindows1252High[k] == cp
                     : unassigned == UnassignedBytes::AsC1Controls && cp == 0x80 + k)
            return static_cast<char>(0x80 + k);
    }
    return std::nullopt;
}

// U+1F600 becomes 0xF600 after the subtraction; that gives the high unit 0xD800 + 0x3D = 0xD83D
// and the low unit 0xDC00 + 0x200 = 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// U+20AC takes three bytes: 0xE0|0x2, 0x80|0x02 and 0x80|0x2C, i.e. E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
    // `at` must be below text.size(), because this first byte is read without a check.
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) {
        ++at;
        return b0;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence that runs past the end fails before any byte beyond the text is read.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by length, the smallest code point each length may encode: C0 80 decodes to 0, which
    // is below 0x80, so it is rejected as overlong. Lead bytes F5-F7 pass the length test but give
    // values above U+10FFFF.
    constexpr std::array<char32_t, 5> kMinimum{0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    at += length;
    return cp;
}

char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    if (const auto cp = decodeUtf8(text, at)) return *cp;
    ++at;
    return kReplacementCharacter;
}

bool isAscii(std::string_view text) {
    // Eight bytes at a time: every text of a table passes here on each load and save.
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word = 0;
        // memcpy fetches the eight bytes without needing an aligned load; one mask then tests the
        // top bit of all of them.
        std::memcpy(&word, p, 8);
        if ((word & kHighBits) != 0) return false;
    }
    for (; n > 0; ++p, --n) {
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    }
    return true;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!decodeUtf8(text, i)) return false;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Valid text comes out at the same length as it went in; each bad byte grows to the three
    // bytes of U+FFFD.
    for (std::size_t i = 0; i < text.size();) appendUtf8(out, nextCodePoint(text, i));
    return out;
}

std::string printableLine(std::string_view text, char replacement) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = replacement;
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give a surrogate pair), so the
    // input size always suffices.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) appendUtf16(out, nextCodePoint(text, i));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; either half on its
        // own becomes U+FFFD.
        if (isHighSurrogate(cp) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
            cp = kReplacementCharacter;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string utf16LeToUtf8(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k) {
        // The first byte of each pair is the low half.
        units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                         (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    }
    return utf16ToUtf8(units);
}

std::string windows1252ToUtf8(std::string_view bytes, UnassignedBytes unassigned) {
    std::string out;
    // Bytes 0x80 and up take two or three UTF-8 bytes, so a quarter extra leaves room for a text
    // with some of them.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) appendUtf8(out, windows1252CodePoint(static_cast<unsigned char>(c), unassigned));
    return out;
}

std::string utf8ToWindows1252(std::string_view text, UnassignedBytes unassigned, bool* lossless) {
    std::string out;
    out.reserve(text.size());
    bool exact = true;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = windows1252Byte(nextCodePoint(text, i), unassigned);
        // '?' keeps one output byte per character, and `lossless` is written only when a pointer
        // is given.
        if (!byte) exact = false;
        out += byte.value_or('?');
    }
    if (lossless != nullptr) *lossless = exact;
    return out;
}

}  // namespace qs::platform
