#pragma once
// One stored shortcut definition as a value: its kind and the fields of its record. An action
// run copies the chosen one at launch, so its workers never read the definition tables.
//
// Definitions files can come from another administrator, so the names a definition leaves on
// a remote computer (the link name, the copied file's name, the copied directory's name) are
// checked both when a definition is stored and again when it is used: none of them may lead
// out of the location folder it is written into.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qs::definitions {

// Numbered as the chooser's action list: 0 Normal, 1 File Copy, 2 Directory Copy.
enum class DefinitionKind { Normal = 0, FileCopy = 1, DirectoryCopy = 2 };

// "Normal", "File Copy", "Directory Copy".
const char* DefinitionKindName(DefinitionKind kind);

struct ShortCutDefinition {
    DefinitionKind kind = DefinitionKind::Normal;
    std::string shortCutName;
    std::string shellSpecialFolder;  // location identifier such as "rsfDeskTop"

    // Normal
    std::string targetFileName;
    std::string linkName;
    std::string workingDir;
    std::string description;
    std::string showCmd;
    std::string iconFileName;
    std::string iconIndex;  // kept as text, as the table keeps it
    std::string arguments;

    // File Copy
    std::string sourceLinkFileName;

    // Directory Copy
    std::string sourceDirectory;

    bool operator==(const ShortCutDefinition&) const = default;
};

// Thrown when a definition would write outside its location folder; what() is the message for
// the user.
class UnsafeDefinitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file name part of a path as the file operations take it: what follows the last "\", "/"
// or ":".
std::string FileNamePart(std::string_view path);

// The directory name a Directory Copy creates: the source without trailing separators, then
// its file name part.
std::string CopiedDirectoryName(std::string_view sourceDirectory);

// Why a link name would leave its folder, or nothing when it stays inside. A link name may name
// a subfolder of the location ("Tools\Notepad"), but no part may be "." or ".." (or only dots
// and blanks, which Windows reads the same way), and it may hold no drive or stream (":"), no
// leading separator and no control character. Empty parts (doubled or trailing separators, an
// empty name) stay where they are: doubled separators count as one.
std::optional<std::string> LinkNameProblem(std::string_view linkName);

// Why the single name a File Copy or Directory Copy leaves in the folder would not stay there:
// empty, "." or "..", only dots and blanks, or a control character.
std::optional<std::string> CopiedNameProblem(std::string_view name);

// The first problem of the names the definition's kind writes (LinkName for Normal, the file
// name part of SourceLinkFileName for File Copy, the last component of SourceDirectory for
// Directory Copy), as a message naming the definition and the field; nothing when it is safe.
std::optional<std::string> DefinitionNameProblem(const ShortCutDefinition& definition);

// DefinitionNameProblem, thrown as UnsafeDefinitionError.
void CheckDefinitionNames(const ShortCutDefinition& definition);

}  // namespace qs::definitions
