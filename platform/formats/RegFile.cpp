/*
 * Reads and writes registry export files in the REGEDIT4 and Version 5.00 formats. parseRegFile
 * turns the bytes into UTF-8 (UTF-16LE with its mark, else UTF-8, else Windows-1252), splits them
 * into lines and checks the header. A Parser then turns each [key] line into a key and each value
 * line into a value of the latest key, throwing RegFileError with file and line at the first bad
 * line. writeRegFile emits CRLF lines, with plain strings quoted, DWORDs as dword: and all else as
 * wrapped hex, encoded as UTF-8 or UTF-16LE with a mark.
 */
#include "platform/formats/RegFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/formats/AsciiCase.h"

namespace qs::platform {

using platform::RegValue;

// The base message reads "file:line: what", while the file and the bare message are also kept
// separately.
RegFileError::RegFileError(const std::string& file, int line, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + what),
      file_(file),
      message_(what),
      line_(line) {}

namespace {

// Files that are not UTF-8 are read as Windows-1252; its unassigned bytes become U+FFFD there.
std::string ansiOrUtf8ToUtf8(const std::string& bytes) {
    // Valid UTF-8 passes through unchanged, and only otherwise is every byte mapped through
    // Windows-1252.
    return isValidUtf8(bytes) ? bytes : windows1252ToUtf8(bytes, UnassignedBytes::Missing);
}

}  // namespace

// ---- value helpers --------------------------------------------------------------------

RegValue regString(const std::string& text, std::uint32_t type) {
    // The data is the text bytes plus one terminating zero, so "ab" becomes 61 62 00.
    RegValue v{type, {text.begin(), text.end()}};
    v.data.push_back(0);
    return v;
}

RegValue regDword(std::uint32_t value) {
    RegValue v{platform::kRegDword, {}};
    // Little-endian, so 0x12345678 gives 78 56 34 12.
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return v;
}

RegValue regQword(std::uint64_t value) {
    RegValue v{platform::kRegQword, {}};
    // The same little-endian layout over 8 bytes.
    for (int i = 0; i < 8; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return v;
}

// Each text ends in its own zero and one more zero ends the list: {"a","b"} gives 61 00 62 00 00,
// and an empty list is a single zero.
RegValue regMultiString(const std::vector<std::string>& texts) {
    RegValue v{platform::kRegMultiSz, {}};
    for (const auto& t : texts) {
        v.data.insert(v.data.end(), t.begin(), t.end());
        v.data.push_back(0);
    }
    v.data.push_back(0);
    return v;
}

std::string regText(const RegValue& value) {
    // Stops at the first zero, so a multi-string yields only its first text, and data without any
    // zero yields all its bytes.
    const auto nul = std::find(value.data.begin(), value.data.end(), std::uint8_t{0});
    return std::string(value.data.begin(), nul);
}

// ---- reading ----------------------------------------------------------------------------

namespace {

bool isStringType(std::uint32_t type) {
    return type == platform::kRegSz || type == platform::kRegExpandSz || type == platform::kRegMultiSz;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    // Only spaces and tabs are removed, and an all-blank line becomes empty.
    return s.substr(b, e - b + 1);
}

std::string decodeFileText(std::span<const std::uint8_t> bytes, const std::string& fileName) {
    // FF FE marks UTF-16 little-endian; after the mark each pair is combined low byte first.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // An odd size would leave half a code unit.
        if (bytes.size() % 2 != 0)
            throw RegFileError(fileName, 1, "UTF-16 file ends in the middle of a character");
        std::u16string wide;
        wide.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        return utf16ToUtf8(wide);
    }
    // The big-endian mark FE FF is rejected rather than read.
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        throw RegFileError(fileName, 1, "UTF-16 big-endian files are not registry export files");
    std::size_t start = 0;
    // A UTF-8 byte order mark is skipped before the UTF-8 or Windows-1252 decision.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
    return ansiOrUtf8ToUtf8(std::string(bytes.begin() + start, bytes.end()));
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // CR, LF and CRLF each end one line; CRLF counts once because its LF is skipped.
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    // A last line without a line end is kept, while text ending in a line end gets no extra empty
    // line.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

const std::array<const char*, 6> kRootNames{"HKEY_LOCAL_MACHINE",  "HKEY_CURRENT_USER",
                                            "HKEY_CLASSES_ROOT",   "HKEY_USERS",
                                            "HKEY_CURRENT_CONFIG", "HKEY_PERFORMANCE_DATA"};

struct Parser {
    const std::string& file;
    RegFileFormat format;
    int line = 0;

    // Reports the current line, which parseRegFile sets before each step.
    [[noreturn]] void fail(const std::string& what) const { throw RegFileError(file, line, what); }

    std::string keyPath(const std::string& raw) {
        std::string path = raw;
        while (!path.empty() && path.back() == '\\') path.pop_back();
        const auto slash = path.find('\\');
        const std::string root = path.substr(0, slash);
        // The part before the first backslash must equal a root name apart from case, so
        // "hkey_users" passes and "HKEY_USERSX" does not.
        const bool known = std::any_of(kRootNames.begin(), kRootNames.end(), [&](const char* r) {
            return startsWithNoCase(root, r) && root.size() == std::string(r).size();
        });
        if (!known)
            fail("key \"" + raw + "\" does not start with a registry root such as HKEY_LOCAL_MACHINE");
        // Two backslashes in a row leave an empty key name between them.
        if (path.find("\\\\") != std::string::npos) fail("key \"" + raw + "\" has an empty key name");
        return path;
    }

    // Reads a quoted text at s[pos] ('"' expected); pos ends after the closing quote.
    std::string quoted(const std::string& s, std::size_t& pos) {
        if (pos >= s.size() || s[pos] != '"') fail("expected a quoted name or text");
        std::string out;
        for (++pos; pos < s.size(); ++pos) {
            const char c = s[pos];
            if (c == '\\' && pos + 1 < s.size()) {
                out += s[++pos];
            } else if (c == '"') {
                ++pos;
                return out;
            } else {
                out += c;
            }
        }
        fail("quoted text is not closed");
    }

    std::vector<std::uint8_t> hexBytes(const std::string& s) {
        std::vector<std::uint8_t> out;
        std::size_t pos = 0;
        const auto skipBlanks = [&] {
            while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        };
        // Empty or blank data, as in "hex:", gives no bytes.
        skipBlanks();
        if (pos == s.size()) return out;
        while (true) {
            skipBlanks();
            std::size_t digits = 0;
            unsigned value = 0;
            // Up to three digits are read, so a run of three or more is reported as an error
            // instead of being split into two bytes.
            while (pos < s.size() && std::isxdigit(static_cast<unsigned char>(s[pos])) && digits < 3) {
                const char c = toLowerAscii(s[pos]);
                value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
                ++pos, ++digits;
            }
            // A byte is one or two hex digits: "a" gives 0x0a, while "0a1" fails.
            if (digits == 0 || digits > 2) fail("bad hexadecimal byte in \"" + s + "\"");
            out.push_back(static_cast<std::uint8_t>(value));
            skipBlanks();
            if (pos == s.size()) return out;
            if (s[pos] != ',') fail("expected ',' between hexadecimal bytes");
            ++pos;
            skipBlanks();
            if (pos == s.size()) return out;  // a trailing comma is tolerated
        }
    }

    std::vector<std::uint8_t> stringBytesFromHex(std::vector<std::uint8_t> raw) {
        // REGEDIT4 stores string data as single bytes, decoded like the file text.
        if (format == RegFileFormat::Regedit4) {
            std::string text = ansiOrUtf8ToUtf8(std::string(raw.begin(), raw.end()));
            return {text.begin(), text.end()};
        }
        // Version 5 stores UTF-16LE; an odd last byte is padded with zero to make a whole code
        // unit, and a terminating zero unit becomes a zero byte, as regString ends.
        if (raw.size() % 2 != 0) raw.push_back(0);
        std::u16string wide;
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
            wide += static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
        const std::string text = utf16ToUtf8(wide);
        return {text.begin(), text.end()};
    }

    RegFileValue value(const std::string& text) {
        RegFileValue v;
        v.line = line;
        std::size_t pos = 0;
        // The text is never empty here, because the caller only passes lines starting with '"' or
        // '@'.
        if (text[0] == '@') {
            pos = 1;
        } else {
            v.name = quoted(text, pos);
        }
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= text.size() || text[pos] != '=') fail("expected '=' after the value name");
        // Everything after '=', with surrounding blanks removed, selects the kind of data.
        const std::string data = trim(text.substr(pos + 1));
        // "-" marks the value for deletion and leaves its data unset.
        if (data == "-") {
            v.deleted = true;
        } else if (!data.empty() && data[0] == '"') {
            std::size_t p = 0;
            // The quoted data becomes a zero-terminated string value; anything after the closing
            // quote is an error.
            v.value = regString(quoted(data, p));
            if (!trim(data.substr(p)).empty()) fail("unexpected text after the closing quote");
        } else if (startsWithNoCase(data, "dword:")) {
            const std::string digits = trim(data.substr(6));
            // At most 8 hex digits, so stoul cannot exceed 32 bits; "dword:ffffffff" is the
            // largest.
            if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c));
                }))
                fail("dword value needs 1 to 8 hexadecimal digits");
            v.value = regDword(static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
        } else if (startsWithNoCase(data, "hex:")) {
            v.value = RegValue{platform::kRegBinary, hexBytes(data.substr(4))};
        } else if (startsWithNoCase(data, "hex(")) {
            const auto close = data.find("):");
            // Without "):" typeText stays empty and the check below fails.
            const std::string typeText = close == std::string::npos ? "" : data.substr(4, close - 4);
            if (typeText.empty() || typeText.size() > 8 ||
                !std::all_of(typeText.begin(), typeText.end(),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
                fail("hex(type) needs a hexadecimal type number followed by \"):\"");
            // "hex(7):" gives type 7 and "hex(b):" gives 11.
            v.value.type = static_cast<std::uint32_t>(std::stoul(typeText, nullptr, 16));
            v.value.data = hexBytes(data.substr(close + 2));
            // String types are converted from their file encoding to UTF-8; other types keep the
            // raw bytes.
            if (isStringType(v.value.type)) v.value.data = stringBytesFromHex(std::move(v.value.data));
        } else {
            // Only the first 40 characters of the data go into the message.
            fail("unknown value data \"" + data.substr(0, 40) + "\"");
        }
        return v;
    }
};

}  // namespace

RegFile parseRegFile(std::span<const std::uint8_t> bytes, const std::string& fileName) {
    const std::vector<std::string> lines = splitLines(decodeFileText(bytes, fileName));
    RegFile result;
    std::size_t i = 0;
    while (i < lines.size() && trim(lines[i]).empty()) ++i;
    if (i == lines.size()) throw RegFileError(fileName, 1, "empty file: not a registry export file");
    const std::string header = trim(lines[i]);
    if (header == "Windows Registry Editor Version 5.00") {
        result.format = RegFileFormat::Version5;
    } else if (header == "REGEDIT4") {
        result.format = RegFileFormat::Regedit4;
    } else {
        throw RegFileError(
            fileName, static_cast<int>(i) + 1,
            "expected \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\" as the first line");
    }
    Parser parser{fileName, result.format};
    for (++i; i < lines.size(); ++i) {
        // Line numbers count from 1 in the decoded text.
        parser.line = static_cast<int>(i) + 1;
        std::string text = trim(lines[i]);
        // Lines starting with ';' are comments.
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            if (text.back() != ']') parser.fail("key line must end with ']'");
            RegFileKey key;
            key.line = parser.line;
            std::string inner = text.substr(1, text.size() - 2);
            // A leading '-', as in [-HKEY_USERS\x], marks the key for deletion.
            if (!inner.empty() && inner[0] == '-') {
                key.deleted = true;
                inner.erase(0, 1);
            }
            key.path = parser.keyPath(inner);
            result.keys.push_back(std::move(key));
            continue;
        }
        if (text[0] != '"' && text[0] != '@') parser.fail("expected a [key] or a \"value\"=data line");
        // Hex data continues on the next line after a trailing backslash.
        while (!text.empty() && text.back() == '\\' && text.find("=hex") != std::string::npos) {
            text.pop_back();
            if (++i >= lines.size()) parser.fail("line continuation at the end of the file");
            text += trim(lines[i]);
        }
        // Each value joins the most recent key, so a value before any key line is rejected.
        if (result.keys.empty()) parser.fail("value outside of any [key]");
        if (result.keys.back().deleted) parser.fail("value under a key that is being deleted");
        result.keys.back().values.push_back(parser.value(text));
    }
    return result;
}

RegFile readRegFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RegFileError(path.string(), 0, "cannot be read");
    // The whole file is read as raw bytes; binary mode keeps CR bytes for splitLines.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return parseRegFile(bytes, path.string());
}

// ---- writing ------------------------------------------------------------------------------

namespace {

std::string escapeQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // A backslash goes before each backslash and quote, which Parser::quoted undoes.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool isPlainText(const RegValue& v) {
    // Only REG_SZ data with a final zero, no inner zero, no CR or LF, and valid UTF-8 is written
    // quoted; anything else goes to hex so it reads back the same.
    if (v.type != platform::kRegSz || v.data.empty() || v.data.back() != 0) return false;
    const std::string text(v.data.begin(), v.data.end() - 1);
    return text.find('\0') == std::string::npos && text.find_first_of("\r\n") == std::string::npos &&
           isValidUtf8(text);
}

std::string hexList(const std::string& prefix, const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out = prefix;
    std::size_t column = prefix.size();
    // Each byte becomes two lower-case digits, with commas between bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            // Once the column passes 76 after a comma, the line ends in a backslash and the next
            // starts with two spaces; the reader's continuation joining and trim undo this.
            if (column > 76) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
    return out;
}

std::string valueLine(const RegFileValue& v, RegFileFormat format) {
    std::string line = v.name.empty() ? "@=" : escapeQuoted(v.name) + "=";
    if (v.deleted) return line + "-";
    const RegValue& value = v.value;
    if (isPlainText(value)) return line + escapeQuoted(regText(value));
    // Written as eight hex digits: bytes 78 56 34 12 give dword:12345678. A DWORD whose data is
    // not exactly 4 bytes falls through to hex(4).
    if (value.type == platform::kRegDword && value.data.size() == 4) {
        char buf[16];
        const std::uint32_t n = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                (static_cast<std::uint32_t>(value.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        return line + buf;
    }
    if (value.type == platform::kRegBinary) return hexList(line + "hex:", value.data);
    std::vector<std::uint8_t> bytes = value.data;
    // Version 5 writes string types as UTF-16LE, which stringBytesFromHex reads back; REGEDIT4
    // keeps the UTF-8 bytes.
    if (isStringType(value.type) && format == RegFileFormat::Version5) {
        const std::u16string wide = utf8ToUtf16(std::string(value.data.begin(), value.data.end()));
        bytes.clear();
        for (char16_t c : wide) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
    }
    char type[24];
    // The type is written in lower-case hex without leading zeros, as in hex(7): or hex(b):.
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    return hexList(line + type, bytes);
}

}  // namespace

std::vector<std::uint8_t> writeRegFile(const RegFile& file, RegFileEncoding encoding) {
    std::string text =
        file.format == RegFileFormat::Version5 ? "Windows Registry Editor Version 5.00\r\n" : "REGEDIT4\r\n";
    for (const auto& key : file.keys) {
        // Each key follows a blank line, with '-' before the path of a deleted key.
        text += "\r\n[" + std::string(key.deleted ? "-" : "") + key.path + "]\r\n";
        for (const auto& v : key.values) text += valueLine(v, file.format) + "\r\n";
    }
    // A final blank line ends the file.
    text += "\r\n";
    if (encoding == RegFileEncoding::Utf8) return {text.begin(), text.end()};
    // UTF-16 output starts with the FF FE mark that decodeFileText recognises, then writes each
    // code unit low byte first.
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    for (char16_t c : utf8ToUtf16(text)) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

}  // namespace qs::platform
