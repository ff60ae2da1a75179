/*
 * Carries out the database window's commands on top of ShortCutDefinitionStore: fixed page names
 * and grid column tables for each kind, the forms a definition dialog opens with, and add /
 * update, delete and close-and-save, which call the store and turn its failures into message
 * dialogs. Locations in every form come from LocationIdentifiers, and window states are checked
 * against ShowWindowChoices. Message texts use "\r" as the line break, and MessageLineCount sizes
 * each dialog from those breaks.
 */
#include "definitions/DefinitionEditing.h"

#include <algorithm>

#include "zyn/Dialogs.h"

namespace qs::definitions {

namespace {

// Takes entry 0 of LocationIdentifiers, so that list must not be empty.
std::string firstLocation() {
    return std::string(LocationIdentifiers()[0]);
}

// An exact, case-sensitive match against one of the offered window states.
bool isShowWindowChoice(const std::string& text) {
    const auto& choices = ShowWindowChoices();
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

void showError(const std::string& caption, const std::string& text) {
    zyn::ShowMessageDialog(text, caption, false, MessageLineCount(text),
                           static_cast<int>(zyn::DialogIcon::Error));
}

}  // namespace

const char* DatabasePageName(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::FileCopy:
            return "FileCopy";
        case DefinitionKind::DirectoryCopy:
            return "DirectoryCopy";
        case DefinitionKind::Normal:
            break;
    }
    return "Normal";
}

// The three tables are built once, on the first call, and live until the program ends, so the
// returned references stay valid. Any kind other than the two copy kinds gets the Normal columns.
const std::vector<DatabaseGridColumn>& DatabaseGridColumns(DefinitionKind kind) {
    static const std::vector<DatabaseGridColumn> normal = {
        {"Name", "ShortCutName"},
        {"Link Name", "LinkName"},
        {"Target Filename", "TargetFileName"},
        {"Location", "ShellSpecialFolder"},
        {"Working Directory", "WorkingDir"},
        {"Arguments", "Arguments"},
        {"Icon Filename", "IconFileName"},
        {"Icon Index", "IconIndex"},
        {"Show Window", "ShowCmd"},
        {"Description", "Description"},
    };
    static const std::vector<DatabaseGridColumn> fileCopy = {
        {"Name", "ShortCutName"},
        {"Soruce Filename", "SourceLinkFileName"},
        {"Location", "ShellSpecialFolder"},
    };
    static const std::vector<DatabaseGridColumn> directoryCopy = {
        {"Name", "ShortCutName"},
        {"Source Directory", "SourceDirectory"},
        {"Location", "ShellSpecialFolder"},
    };
    switch (kind) {
        case DefinitionKind::FileCopy:
            return fileCopy;
        case DefinitionKind::DirectoryCopy:
            return directoryCopy;
        case DefinitionKind::Normal:
            break;
    }
    return normal;
}

ShortCutDefinition BlankDefinitionForm(DefinitionKind kind) {
    ShortCutDefinition form;
    form.kind = kind;
    form.shellSpecialFolder = firstLocation();
    return form;
}

ShortCutDefinition InitialDefinitionForm(DefinitionKind kind) {
    ShortCutDefinition form = BlankDefinitionForm(kind);
    if (kind == DefinitionKind::Normal) form.showCmd = std::string(ShowWindowChoices()[0]);
    return form;
}

// The stored location is mapped through ShellFolderIndex back to a LocationIdentifiers entry, so
// the form always holds a text the list offers. The window-state check applies only to Normal
// definitions.
ShortCutDefinition DefinitionFormForEdit(const ShortCutDefinition& stored) {
    ShortCutDefinition form = stored;
    form.shellSpecialFolder = std::string(
        LocationIdentifiers()[static_cast<std::size_t>(ShellFolderIndex(stored.shellSpecialFolder))]);
    if (form.kind == DefinitionKind::Normal && !isShowWindowChoice(form.showCmd)) form.showCmd.clear();
    return form;
}

// Only DefinitionStoreError is caught and shown, with its caption and text; any other exception
// reaches the caller.
bool SubmitDefinitionForm(ShortCutDefinitionStore& store, DefinitionEditMode mode,
                          const ShortCutDefinition& form) {
    try {
        if (mode == DefinitionEditMode::Add)
            store.Add(form);
        else
            store.Update(form);
        return true;
    } catch (const DefinitionStoreError& e) {
        showError(e.caption(), e.text());
        return false;
    }
}

// With no current row of the kind, nothing is asked and false is returned; any answer but Yes also
// leaves the store untouched.
bool AskAndDeleteCurrent(ShortCutDefinitionStore& store, DefinitionKind kind) {
    if (!store.Current(kind)) return false;
    const int answer =
        zyn::AskYesNoDialog(kDeleteQuestion, kDeleteCaption, false, MessageLineCount(kDeleteQuestion),
                            static_cast<int>(zyn::DialogIcon::Confirmation));
    if (answer != zyn::kDialogYes) return false;
    return store.DeleteCurrent(kind);
}

bool SaveOnDatabaseClose(ShortCutDefinitionStore& store) {
    if (store.SaveShortCutDefinitions()) return true;
    showError(kSaveFailedCaption,
              "The shortcut definitions could not all be saved:\r" + store.lastError() + "\r");
    return false;
}

// Counts the "\r" breaks and adds one for trailing text without a break: "a\rb" gives 1 + 1 = 2,
// "a\r" gives 1, and "" gives 0, which the max raises to 1.
int MessageLineCount(const std::string& message) {
    int lines = static_cast<int>(std::count(message.begin(), message.end(), '\r'));
    if (!message.empty() && message.back() != '\r') ++lines;
    return std::max(lines, 1);
}

}  // namespace qs::definitions
