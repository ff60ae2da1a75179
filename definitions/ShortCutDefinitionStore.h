#pragma once
// The stored shortcut definitions: three tables (Normal `kbmMTShortCut`, File Copy
// `kbmMTShortCutFile`, Directory Copy `kbmMTShortCutDirectory`), each kept in a CSV table file
// in the "Database" folder of the data directory, each with a current row that the chooser and
// the database window move. Every rule a definition must satisfy lives here, so a window or the
// command line only passes the user's texts on.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ShortCutDefinition.h"
#include "zyn/MemTable.h"

namespace qs::definitions {

// ---- the location list and the show-window list -------------------------------------------

inline constexpr std::size_t kLocationCount = 36;
// The location identifiers in list order; position 0 is "rsfDeskTop".
const std::array<std::string_view, kLocationCount>& LocationIdentifiers();
// Position of the identifier in the list, compared with case; 0 when it is not there.
int ShellFolderIndex(std::string_view identifier);
bool IsLocationIdentifier(std::string_view identifier);

// "Normal", "Minimized", "Maximized"; an empty choice is stored as empty text.
const std::array<std::string_view, 3>& ShowWindowChoices();

// ---- tables and files ------------------------------------------------------------------------

inline constexpr int kShortCutNameSize = 200;
inline constexpr int kPathFieldSize = 200;   // every other text field
inline constexpr int kShortFieldSize = 100;  // ShellSpecialFolder, ShowCmd, IconIndex

// The fields of each kind's table, in field order.
const std::vector<zyn::FieldDef>& DefinitionFields(DefinitionKind kind);
// An empty table of the kind with its name and fields.
zyn::MemTable NewDefinitionTable(DefinitionKind kind);

// dataDir/Database and the kind's file in it ("ShortCut_Normal.dat", "ShortCut_FileCopy.dat",
// "ShortCut_DirectoryCopy.dat").
std::string DatabaseFolder(const std::string& dataDir);
std::string DefinitionsFileName(const std::string& dataDir, DefinitionKind kind);

// What the File Copy dialog keeps of a typed or pasted source: a text holding a double quote
// and a later second one becomes what lies between the first two; any other text stays.
std::string UnquotedSourceFileName(std::string_view text);

// The values the Normal dialog's "Demo" button fills in (location rsfDeskTop, window Normal).
ShortCutDefinition DemoDefinition();

// Texts of the store's messages; \r ends each line, as the message dialogs take them.
inline constexpr const char* kEmptyNameCaption = "Empty Name";
inline constexpr const char* kEmptyNameText = "Empty name not allowed!\r";
inline constexpr const char* kDuplicateNameCaption = "Dublicate Name";
inline constexpr const char* kDuplicateNameText = "Dublicate name not allowed!\r";
inline constexpr const char* kDeleteCaption = "Delete Items";
inline constexpr const char* kDeleteQuestion = "Are you sure you want to delete selected item?\r";

// A definition the store refuses: an empty or duplicate name, a name that would leave its
// folder, a text longer than its field, a location or window state not in its list. The
// caption and the text are what a message dialog shows.
class DefinitionStoreError : public std::runtime_error {
public:
    DefinitionStoreError(std::string caption, std::string text);
    const std::string& caption() const { return caption_; }
    const std::string& text() const { return text_; }

private:
    std::string caption_;
    std::string text_;
};

class ShortCutDefinitionStore {
public:
    explicit ShortCutDefinitionStore(std::string dataDir);
    ShortCutDefinitionStore(const ShortCutDefinitionStore&) = delete;
    ShortCutDefinitionStore& operator=(const ShortCutDefinitionStore&) = delete;

    const std::string& dataDir() const { return dataDir_; }

    zyn::MemTable& table(DefinitionKind kind);
    const zyn::MemTable& table(DefinitionKind kind) const;
    // True when none of the three tables has a row.
    bool allEmpty() const;

    // With reload: creates the "Database" folder when missing, loads the Normal, File Copy and
    // Directory Copy files in this order and moves every table to its first row. A missing file
    // (a first start) leaves its table as it was. A file that cannot be read or is not a
    // definitions table of its kind leaves its table as it was too, is remembered as unreadable
    // (unreadableReason) and makes the answer false (lastError() tells why); the other files are
    // loaded all the same. Then, and always without reload, the three name lists are refilled in
    // row order and every table moved back to its first row.
    bool RefreshShortCutDefinitions(bool reload);
    // The chooser's name lists as last refilled.
    const std::vector<std::string>& names(DefinitionKind kind) const;

    // Creates the "Database" folder when missing and writes the three files anew, in the same
    // order; each file is replaced only once it is completely written. A file found unreadable
    // at the last reload is not written, so a damaged or foreign file is never replaced by a
    // table that lacks its content. The name lists are refilled in every case. False (and
    // lastError()) when any file was not written.
    bool SaveShortCutDefinitions();

    // Why the kind's file could not be read at the last reload; empty when it was read or absent.
    const std::string& unreadableReason(DefinitionKind kind) const;

    const std::string& lastError() const { return lastError_; }

    // Appends the definition to its kind's table as the new current row, or throws
    // DefinitionStoreError: an empty name ("Empty Name"), a name present in the table exactly
    // as written ("Dublicate Name"), or a field the store refuses.
    void Add(const ShortCutDefinition& definition);
    // Overwrites every field of the current row of the definition's kind. The name must not be
    // empty; it is not compared with the other rows.
    void Update(const ShortCutDefinition& definition);
    // Deletes the current row of the kind (the caller has asked kDeleteQuestion); false when
    // the table is empty.
    bool DeleteCurrent(DefinitionKind kind);

    // The chooser's pick: the first row whose ShortCutName equals the name exactly becomes the
    // current row. False when there is none.
    bool SelectByName(DefinitionKind kind, std::string_view name);
    // The first row with the name, as a value; nothing when there is none.
    std::optional<ShortCutDefinition> Find(DefinitionKind kind, std::string_view name) const;
    // The current row as a value; nothing when the table is empty.
    std::optional<ShortCutDefinition> Current(DefinitionKind kind) const;
    // Every row of the kind, in row order.
    std::vector<ShortCutDefinition> Definitions(DefinitionKind kind) const;

private:
    void refillNames();
    void loadKind(DefinitionKind kind);
    void checkFields(const ShortCutDefinition& definition) const;
    void writeRow(DefinitionKind kind, const ShortCutDefinition& definition);

    std::string dataDir_;
    std::array<zyn::MemTable, 3> tables_;
    std::array<std::vector<std::string>, 3> names_;
    std::array<std::string, 3> unreadable_;
    std::string lastError_;
};

// The definition in a row of a kind's table (fields found by name; null reads as empty).
ShortCutDefinition DefinitionFromRow(const zyn::MemTable& table, DefinitionKind kind, std::size_t row);

}  // namespace qs::definitions
