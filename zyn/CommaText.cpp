/*
 * Joins names with commas; a name that is empty, or holds a comma, a double quote or any byte up
 * to and including a blank, is written in double quotes instead.
 */
#include "zyn/CommaText.h"

#include <algorithm>

namespace qs::zyn {

std::string CommaText(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ',';
        const bool quote = name.empty() || name.find_first_of("\",") != std::string::npos ||
                           std::any_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
        if (!quote) {
            text += name;
            continue;
        }
        text += '"';
        for (char c : name) {
            // Doubles each quote inside a quoted name, so a"b is written as "a""b".
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

}  // namespace qs::zyn
