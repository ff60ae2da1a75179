#pragma once
// A name list in comma-text form, as the library writes lists of names into one text: names
// separated by commas; an empty name, or one with a blank, a control character, a comma or a
// double quote, in double quotes with its own quotes doubled.

#include <string>
#include <vector>

namespace qs::zyn {

std::string CommaText(const std::vector<std::string>& names);

}  // namespace qs::zyn
