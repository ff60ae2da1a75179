#pragma once
// Messages may quote texts from files or computers written elsewhere: one printable line,
// with line breaks (the dialogs' carriage returns included) folded into single spaces and
// every other control character shown as "?".

#include <string>

#include "platform/formats/TextEncoding.h"
#include "zyn/Dialogs.h"

namespace qs::cli {

inline std::string OneLine(const std::string& text) {
    std::string out = zyn::DialogTextOnOneLine(platform::sanitizeUtf8(text));
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

}  // namespace qs::cli
