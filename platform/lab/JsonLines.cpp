/*
 * Builds a map from JSON pointer to 1-based line number by walking already valid JSON text once
 * with a recursive scanner. The constructor fills the map in a single pass. lineOf falls back to
 * the nearest recorded ancestor, and lineAtOffset counts newlines for byte offsets that parse
 * errors report.
 */
#include "platform/lab/JsonLines.h"

#include <cctype>
#include <vector>

namespace qs::platform::lab {

namespace {

// Escapes each character on its own, as JSON pointers require, so a "~" is never escaped twice:
// "a/b~c" becomes "a~1b~0c".
std::string escapePointerToken(const std::string& token) {
    std::string out;
    for (char c : token) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Holds references to the text and to the caller's map, so it must not outlive either. pos is the
// read position and line is the 1-based line at pos.
struct Scanner {
    const std::string& text;
    std::unordered_map<std::string, int>& lines;
    std::size_t pos = 0;
    int line = 1;

    void skipBlanks() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
            if (text[pos] == '\n') ++line;
            ++pos;
        }
    }

    std::string readString() {
        std::string out;
        ++pos;  // opening quote
        while (pos < text.size() && text[pos] != '"') {
            if (text[pos] == '\\' && pos + 1 < text.size()) {
                out += text[pos + 1];  // escapes only matter for keys; an approximation is enough
                pos += 2;
                continue;
            }
            if (text[pos] == '\n') ++line;
            out += text[pos++];
        }
        // Steps over the closing quote, or past the end when the string is unterminated. Callers
        // test pos against the size.
        ++pos;
        return out;
    }

    void value(const std::string& pointer, int depth) {
        skipBlanks();
        // The depth cap stops recursion on deeply nested text, leaving deeper values unrecorded.
        if (pos >= text.size() || depth > 200) return;
        // emplace keeps the first line seen, so a duplicated key keeps the line of its first
        // occurrence.
        lines.emplace(pointer, line);
        const char c = text[pos];
        if (c == '{') {
            ++pos;
            while (true) {
                skipBlanks();
                if (pos >= text.size() || text[pos] == '}') break;
                if (text[pos] == ',') {
                    ++pos;
                    continue;
                }
                // Anything other than a quoted key ends the object scan, and the rest of the
                // object goes unrecorded.
                if (text[pos] != '"') return;
                const std::string key = readString();
                skipBlanks();
                if (pos < text.size() && text[pos] == ':') ++pos;
                value(pointer + "/" + escapePointerToken(key), depth + 1);
            }
            ++pos;
        } else if (c == '[') {
            ++pos;
            int index = 0;
            while (true) {
                skipBlanks();
                if (pos >= text.size() || text[pos] == ']') break;
                if (text[pos] == ',') {
                    ++pos;
                    continue;
                }
                value(pointer + "/" + std::to_string(index++), depth + 1);
            }
            ++pos;
        } else if (c == '"') {
            readString();
        } else {
            // Numbers, true, false and null are skipped up to the next separator or blank.
            while (pos < text.size() && text[pos] != ',' && text[pos] != '}' && text[pos] != ']' &&
                   !std::isspace(static_cast<unsigned char>(text[pos])))
                ++pos;
        }
    }
};

}  // namespace

JsonLines::JsonLines(const std::string& text) {
    Scanner scanner{text, lines_};
    scanner.value("", 0);
}

// Trims the last token until a pointer is found. For "/services/2/state" with only "/services/2"
// recorded, that value's line is returned.
int JsonLines::lineOf(const std::string& pointer) const {
    std::string p = pointer;
    while (true) {
        if (auto it = lines_.find(p); it != lines_.end()) return it->second;
        const auto slash = p.rfind('/');
        // The root "" is normally recorded at the first value's line. It returns 1 only when the
        // map lacks it, such as for empty text.
        if (slash == std::string::npos || p.empty()) return 1;
        p.erase(slash);
    }
}

// Counts the newlines before offset, clamped to the text, so an offset past the end gives the last
// line.
int lineAtOffset(const std::string& text, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') ++line;
    }
    return line;
}

}  // namespace qs::platform::lab
