/*
 * Checks the names a shortcut definition would leave on disk, so that none of them climbs out of
 * its location folder, and builds the user's message when one would. DefinitionNameProblem picks
 * the name by kind and hands it to LinkNameProblem or CopiedNameProblem. That name is the link
 * name as given, or the last component of a copy source taken through FileNamePart or
 * CopiedDirectoryName. CheckDefinitionNames turns a found problem into an UnsafeDefinitionError.
 * The helpers share one rule for control characters: bytes below 0x20 and 0x7F.
 */
#include "definitions/ShortCutDefinition.h"

namespace qs::definitions {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool hasControlCharacter(std::string_view text) {
    for (char c : text) {
        // Casting first makes bytes of 0x80 and above, as in UTF-8 text, compare as large values
        // rather than negative ones, so they are never taken for control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// Windows drops trailing dots and blanks from every part of a path, so ". ." and ".. " are read
// as "." and "..": a part made of nothing else never names a file of its own.
bool onlyDotsAndBlanks(std::string_view part) {
    return part.find_first_not_of(". ") == std::string_view::npos;
}

// Shown inside a message: the problem name may come from a file written by someone else.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out + "\"";
}

}  // namespace

const char* DefinitionKindName(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::Normal:
            return "Normal";
        case DefinitionKind::FileCopy:
            return "File Copy";
        case DefinitionKind::DirectoryCopy:
            return "Directory Copy";
    }
    // An enum value outside the three named ones falls past the switch and is named Normal.
    return "Normal";
}

std::string FileNamePart(std::string_view path) {
    // The colon counts as a cut, so "C:a.lnk" gives "a.lnk"; a path ending in a separator, such as
    // "dir\", gives an empty name.
    const auto cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string CopiedDirectoryName(std::string_view sourceDirectory) {
    // At least one character is kept, so a lone "\" stays and then yields an empty name.
    // "C:\Links\" becomes "C:\Links" and yields "Links", while "C:\" becomes "C:" and yields an
    // empty name that CopiedNameProblem refuses.
    while (sourceDirectory.size() > 1 && isSeparator(sourceDirectory.back()))
        sourceDirectory.remove_suffix(1);
    return FileNamePart(sourceDirectory);
}

std::optional<std::string> LinkNameProblem(std::string_view linkName) {
    if (hasControlCharacter(linkName)) return "it contains a control character";
    if (!linkName.empty() && isSeparator(linkName.front())) return "it starts with a path separator";
    if (linkName.find(':') != std::string_view::npos) return "it names a drive or a stream (\":\")";
    std::size_t start = 0;
    // Walks every part between separators, including the empty one after a trailing separator;
    // "Tools\..\x" gives "Tools", ".." and "x", and ".." is refused. The loop ends once start
    // passes the size, so an empty name checks one empty part and passes.
    while (start <= linkName.size()) {
        std::size_t end = start;
        while (end < linkName.size() && !isSeparator(linkName[end])) ++end;
        const std::string_view part = linkName.substr(start, end - start);
        if (!part.empty() && onlyDotsAndBlanks(part)) return "it contains the part " + quoted(part);
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> CopiedNameProblem(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (hasControlCharacter(name)) return "it contains a control character";
    // A copy leaves exactly one name, so any separator or colon is refused outright rather than
    // split into parts as a link name is.
    if (name.find_first_of("\\/:") != std::string_view::npos) return "it is not a single name";
    if (onlyDotsAndBlanks(name)) return "it is " + quoted(name);
    return std::nullopt;
}

std::optional<std::string> DefinitionNameProblem(const ShortCutDefinition& definition) {
    // A refused link name "..\a" gives: Definition "X": the link name "..\a" would leave its
    // location folder: it contains the part "..".
    const std::string head = "Definition " + quoted(definition.shortCutName) + ": ";
    const std::string tail = " would leave its location folder: ";
    switch (definition.kind) {
        case DefinitionKind::Normal:
            if (auto problem = LinkNameProblem(definition.linkName))
                return head + "the link name " + quoted(definition.linkName) + tail + *problem + ".";
            break;
        case DefinitionKind::FileCopy: {
            // The name checked is the one the copy will carry, so "C:\Links\a.lnk" is checked as
            // "a.lnk".
            const std::string name = FileNamePart(definition.sourceLinkFileName);
            if (auto problem = CopiedNameProblem(name))
                return head + "the file name copied from " + quoted(definition.sourceLinkFileName) + tail +
                       *problem + ".";
            break;
        }
        case DefinitionKind::DirectoryCopy: {
            const std::string name = CopiedDirectoryName(definition.sourceDirectory);
            if (auto problem = CopiedNameProblem(name))
                return head + "the directory name copied from " + quoted(definition.sourceDirectory) + tail +
                       *problem + ".";
            break;
        }
    }
    return std::nullopt;
}

void CheckDefinitionNames(const ShortCutDefinition& definition) {
    if (auto problem = DefinitionNameProblem(definition)) throw UnsafeDefinitionError(*problem);
}

}  // namespace qs::definitions
