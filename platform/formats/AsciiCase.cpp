/*
 * Builds case-folded copies and case-insensitive comparisons that fold only ASCII letters.
 * equalsNoCase compares lengths first and then upper-cased bytes, and startsWithNoCase applies it
 * to a prefix of the same length. lessNoCase compares upper-cased bytes as unsigned, so bytes
 * above 0x7F sort after ASCII whether char is signed or not.
 */
#include "platform/formats/AsciiCase.h"

#include <algorithm>

namespace qs::platform {

std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toLowerAscii(c);
    return out;
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toUpperAscii(c);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return toUpperAscii(x) == toUpperAscii(y);
           });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool lessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(toUpperAscii(x)) < static_cast<unsigned char>(toUpperAscii(y));
    });
}

}  // namespace qs::platform
