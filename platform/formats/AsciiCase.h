#pragma once
// Letter case as Windows names treat it: computer, domain, key, value, share and file names
// compare without regard to case. Only the ASCII letters fold; any other byte (a UTF-8
// sequence included) compares as it is, so folding never changes a text's length or breaks a
// multi-byte character, and the answer does not depend on the process locale.

#include <string>
#include <string_view>

namespace qs::platform {

constexpr char toLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char toUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
// Strict weak order without regard to case (upper-case folding, like Windows sorts names).
bool lessNoCase(std::string_view a, std::string_view b);

}  // namespace qs::platform
