#pragma once
// What the "ShortCut's Database" window and its three definition dialogs show and do, without
// the widgets: the pages and grid columns, what a dialog holds when it opens for adding or for
// editing, and the add / update, delete and close-and-save commands with their messages. The
// windows only move texts between their controls and these functions.

#include <string>
#include <vector>

#include "definitions/ShortCutDefinition.h"
#include "definitions/ShortCutDefinitionStore.h"

namespace qs::definitions {

// Whether "Add / Update" appends a new definition or overwrites the current row.
enum class DefinitionEditMode { Add, Edit };

// The database window's page of the kind: "Normal", "FileCopy", "DirectoryCopy".
const char* DatabasePageName(DefinitionKind kind);

// One column of a page's grid: its title and the table field it shows.
struct DatabaseGridColumn {
    const char* title;
    const char* field;
};
const std::vector<DatabaseGridColumn>& DatabaseGridColumns(DefinitionKind kind);

// The dialog of "Add New": every text empty, the first location, no window state chosen.
ShortCutDefinition BlankDefinitionForm(DefinitionKind kind);
// What a dialog shows the first time it is created: blank, but with the window state "Normal".
ShortCutDefinition InitialDefinitionForm(DefinitionKind kind);
// The stored definition as its dialog shows it for "Edit Item". The lists offer no free text, so
// a location that is not in the list shows the first entry and a window state that is not in the
// list shows none; pressing "Add / Update" then stores what is shown.
ShortCutDefinition DefinitionFormForEdit(const ShortCutDefinition& stored);

// "Add / Update": adds or updates as the mode says. A definition the store refuses is shown
// in a message dialog (error icon, no do-not-show box) and nothing changes; the answer tells
// whether the dialog may close.
bool SubmitDefinitionForm(ShortCutDefinitionStore& store, DefinitionEditMode mode,
                          const ShortCutDefinition& form);

// "Delete Item": asks the delete question and deletes the kind's current row only when the
// answer is Yes. An empty table asks nothing. True when a row was deleted.
bool AskAndDeleteCurrent(ShortCutDefinitionStore& store, DefinitionKind kind);

// Closing the database window, by any means: writes the three files and refills the chooser's
// name lists. A file that could not be written is told in a message dialog, because the
// changes made in the window would otherwise be lost without a word. True when all was saved.
inline constexpr const char* kSaveFailedCaption = "Failed Save ShortCut Data";
bool SaveOnDatabaseClose(ShortCutDefinitionStore& store);

// The line count a message dialog sizes itself for: one per "\r"-ended line, at least one.
int MessageLineCount(const std::string& message);

}  // namespace qs::definitions
