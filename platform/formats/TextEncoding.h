#pragma once
// Conversions between UTF-8 (the form every text takes inside the program), UTF-16 (what
// Windows and its files use) and Windows-1252 (the 8-bit form older files and readers use).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qs::platform {

constexpr char32_t kReplacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t codePoint);
// The code point at `at`, moving `at` past it; nothing (and `at` left alone) when the bytes
// there are not well-formed UTF-8: cut short, overlong, a surrogate or beyond U+10FFFF.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at);
// As decodeUtf8, but a malformed sequence gives U+FFFD for its first byte alone, so the bytes
// after it are read again and a valid character following a bad byte is never swallowed.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

bool isAscii(std::string_view text);
bool isValidUtf8(std::string_view text);
// Malformed sequences become U+FFFD, so the result is always valid UTF-8.
std::string sanitizeUtf8(std::string_view text);
// A text from outside (a computer, a file) made safe to show on one line: every control
// character (below 0x20, and 0x7F) becomes `replacement`. Bytes are kept as they are otherwise.
std::string printableLine(std::string_view text, char replacement = '?');

// Malformed UTF-8 and lone surrogates become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
std::string utf16LeToUtf8(std::string_view bytes);  // a trailing odd byte is ignored

// Windows-1252 leaves the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D unassigned.
enum class UnassignedBytes {
    AsC1Controls,  // they stand for the C1 control of the same number, so any byte survives a round trip
    Missing,       // read as U+FFFD; those C1 controls cannot be written either
};
std::string windows1252ToUtf8(std::string_view bytes, UnassignedBytes unassigned);
// Characters Windows-1252 cannot hold (and malformed UTF-8) become "?"; `lossless` tells
// whether that happened.
std::string utf8ToWindows1252(std::string_view text, UnassignedBytes unassigned, bool* lossless = nullptr);

}  // namespace qs::platform
