/*
 * Matches a name against a FindFirstFile pattern in one pass: "?" takes one character and "*" any
 * run. On a mismatch the last star seen absorbs one more character and matching resumes after it.
 */
#include "platform/formats/FilePattern.h"

#include <cctype>

#include "platform/formats/AsciiCase.h"

namespace qs::platform {

bool matchFilePattern(const std::string& pattern, const std::string& name) {
    // Both match every name, even one without a dot, which the general loop would reject for
    // "*.*".
    if (pattern == "*" || pattern == "*.*") return true;
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    const auto same = [](char a, char b) { return toLowerAscii(a) == toLowerAscii(b); };
    // Greedy match with one back-off point: the last "*" seen takes one more character.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            // For "a*c" against "abcbc", the star first takes "b", matches "c", then backs off at
            // the second "b" until the final "c" matches.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace qs::platform
