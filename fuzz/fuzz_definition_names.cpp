// Definitions files can come from another administrator: the names a definition leaves on a
// remote computer (its link name, the copied file's or directory's name) must never lead out
// of the folder they are written into. Whatever a name holds, a name the checks accept has no
// drive or stream (":"), no leading separator, no control character and no part that is only
// dots and blanks (a link name's empty parts, as in "Tools\\x", count for nothing).
//
// The first byte picks the kind of definition; the rest is the name field of that kind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "definitions/ShortCutDefinition.h"

using namespace qs::definitions;

namespace {

bool onlyDotsAndBlanks(std::string_view part) {
    return part.find_first_not_of(". ") == std::string_view::npos;
}

// A link name may name subfolders ("Tools\Notepad"); a copied name is one name.
bool staysInFolder(std::string_view name, bool subfolders) {
    if ((!subfolders && name.empty()) || name.find(':') != std::string_view::npos) return false;
    if (!name.empty() && (name.front() == '\\' || name.front() == '/')) return false;
    for (unsigned char c : name)
        if (c < 0x20) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("\\/", start);
        if (end != std::string_view::npos && !subfolders) return false;
        const std::string_view part =
            name.substr(start, end == std::string_view::npos ? name.npos : end - start);
        if (subfolders ? !part.empty() && onlyDotsAndBlanks(part) : onlyDotsAndBlanks(part)) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!LinkNameProblem(text) && !staysInFolder(text, true)) __builtin_trap();
    const std::string file = FileNamePart(text);
    if (!CopiedNameProblem(file) && !staysInFolder(file, false)) __builtin_trap();
    const std::string directory = CopiedDirectoryName(text);
    if (!CopiedNameProblem(directory) && !staysInFolder(directory, false)) __builtin_trap();

    ShortCutDefinition d;
    d.kind = static_cast<DefinitionKind>(data[0] % 3);
    d.shortCutName = "fuzz";
    d.linkName = text;
    d.sourceLinkFileName = text;
    d.sourceDirectory = text;
    try {
        CheckDefinitionNames(d);
    } catch (const std::exception&) {
        return 0;
    }
    if (DefinitionNameProblem(d)) __builtin_trap();
    return 0;
}
