/*
 * Tests the editing steps between the definition dialogs and ShortCutDefinitionStore: preparing
 * forms, submitting them, confirming a delete, saving on close, and counting message lines. The
 * fixture installs a ScriptedDialogPresenter through ScopedDialogPresenter, so every dialog is
 * recorded in requests() instead of being shown, and answers queued with push decide the
 * questions. A refused submit records one error message and leaves the table as it was. putRaw
 * sets up rows that the store's own checks would refuse, to see how editing copes with them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "definitions/DefinitionEditing.h"
#include "support/TestDirectory.h"
#include "zyn/Dialogs.h"

namespace fs = std::filesystem;
using namespace qs::definitions;
using qs::zyn::DialogButton;
using qs::zyn::DialogIcon;
using qs::zyn::DialogKind;
using qs::zyn::DialogOutcome;
using qs::zyn::ScopedDialogPresenter;
using qs::zyn::ScriptedDialogPresenter;

namespace {

class DefinitionEditingTest : public qs::test::FolderTest {
protected:
    DefinitionEditingTest() : FolderTest("qs-definition-editing") {}
    void SetUp() override {
        FolderTest::SetUp();
        // The store is built in SetUp, after the base class's SetUp, with this test's folder dir_
        // as its data directory.
        store_ = std::make_unique<ShortCutDefinitionStore>(dir_.string());
    }

    // A row written straight into the table, as a file from elsewhere could hold it: the store's
    // own checks would refuse some of these values.
    void putRaw(DefinitionKind kind, const std::vector<std::pair<const char*, std::string>>& fields) {
        // table() hands out the store's own table, so rows appended and posted here skip every
        // check that Add makes.
        qs::zyn::MemTable& t = store_->table(kind);
        t.append();
        for (const auto& [name, value] : fields) t.setField(name, value);
        t.post();
    }

    std::unique_ptr<ShortCutDefinitionStore> store_;
    // presenter_ is declared before scoped_, so it is built first and destroyed last, and dialogs
    // go to it for the fixture's whole life.
    ScriptedDialogPresenter presenter_;
    ScopedDialogPresenter scoped_{presenter_};
};

ShortCutDefinition named(DefinitionKind kind, const std::string& name) {
    // Normal starts from the demo values; the copy kinds start blank and get a source, so each
    // result is a definition the store accepts.
    ShortCutDefinition d = kind == DefinitionKind::Normal ? DemoDefinition() : BlankDefinitionForm(kind);
    d.shortCutName = name;
    if (kind == DefinitionKind::FileCopy) d.sourceLinkFileName = "C:\\Links\\Tools.lnk";
    if (kind == DefinitionKind::DirectoryCopy) d.sourceDirectory = "C:\\Links";
    return d;
}

TEST(DatabaseGridColumnsTest, EveryColumnShowsAFieldOfItsKindsTable) {
    for (DefinitionKind kind :
         {DefinitionKind::Normal, DefinitionKind::FileCopy, DefinitionKind::DirectoryCopy}) {
        const qs::zyn::MemTable table = NewDefinitionTable(kind);
        // Each column names a field that exists; with the equal counts checked below, there are as
        // many columns as fields.
        for (const DatabaseGridColumn& column : DatabaseGridColumns(kind))
            EXPECT_GE(table.fieldIndex(column.field), 0) << DatabasePageName(kind) << ": " << column.title;
        // Every field of the table has its column.
        EXPECT_EQ(DatabaseGridColumns(kind).size(), table.fieldCount()) << DatabasePageName(kind);
    }
}

TEST(DefinitionFormTest, EditShowsWhatTheListsCanShow) {
    struct Case {
        const char* storedLocation;
        const char* storedShow;
        const char* shownLocation;
        const char* shownShow;
    };
    // A stored value missing from its list, compared with case, is shown as the list's default:
    // rsfDeskTop for the location and empty text for the window state, since "Hidden" is not in
    // that list either. Other fields pass through unchanged.
    const Case cases[] = {
        {"rsfQuickLaunch", "Minimized", "rsfQuickLaunch", "Minimized"},
        {"rsfNowhere", "Maximized", "rsfDeskTop", "Maximized"},
        {"rsfquicklaunch", "normal", "rsfDeskTop", ""},  // both lists compare with case
        {"", "", "rsfDeskTop", ""},
        {"rsfCommonDocuments", "Hidden", "rsfCommonDocuments", ""},
    };
    for (const Case& c : cases) {
        ShortCutDefinition stored = DemoDefinition();
        stored.shellSpecialFolder = c.storedLocation;
        stored.showCmd = c.storedShow;
        const ShortCutDefinition shown = DefinitionFormForEdit(stored);
        EXPECT_EQ(shown.shellSpecialFolder, c.shownLocation) << c.storedLocation;
        EXPECT_EQ(shown.showCmd, c.shownShow) << c.storedShow;
        EXPECT_EQ(shown.targetFileName, stored.targetFileName);
    }
}

TEST(DefinitionFormTest, BlankAndInitialFormsDifferOnlyInTheWindowState) {
    const ShortCutDefinition blank = BlankDefinitionForm(DefinitionKind::Normal);
    const ShortCutDefinition initial = InitialDefinitionForm(DefinitionKind::Normal);
    EXPECT_EQ(blank.shellSpecialFolder, "rsfDeskTop");
    EXPECT_EQ(blank.showCmd, "");
    EXPECT_EQ(initial.showCmd, "Normal");
    ShortCutDefinition withoutState = initial;
    withoutState.showCmd.clear();
    // Clearing the window state of the initial form gives exactly the blank form; the copy kinds
    // have no initial window state.
    EXPECT_EQ(withoutState, blank);
    EXPECT_EQ(InitialDefinitionForm(DefinitionKind::FileCopy).showCmd, "");
}

TEST_F(DefinitionEditingTest, RefusedDefinitionsAreShownAsErrorsAndChangeNothing) {
    ASSERT_TRUE(SubmitDefinitionForm(*store_, DefinitionEditMode::Add,
                                     named(DefinitionKind::Normal, "Notepad Link")));

    struct Case {
        const char* name;
        const char* caption;
        const char* text;
    };
    // An empty name, and a name already in the Normal table; each refusal adds one error message
    // with no check box and leaves the single row.
    const Case cases[] = {
        {"", kEmptyNameCaption, kEmptyNameText},
        {"Notepad Link", kDuplicateNameCaption, kDuplicateNameText},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(
            SubmitDefinitionForm(*store_, DefinitionEditMode::Add, named(DefinitionKind::Normal, c.name)));
        ASSERT_FALSE(presenter_.requests().empty());
        const qs::zyn::DialogRequest shown = presenter_.requests().back();
        EXPECT_EQ(shown.kind, DialogKind::Message);
        EXPECT_EQ(shown.caption, c.caption);
        EXPECT_EQ(shown.message, c.text);
        EXPECT_EQ(shown.icon, DialogIcon::Error);
        EXPECT_FALSE(shown.checkBoxVisible);
        EXPECT_EQ(store_->table(DefinitionKind::Normal).recordCount(), 1u) << c.caption;
    }
    EXPECT_EQ(presenter_.requests().size(), 2u);

    // Names differing in case, and the same name in another table, are accepted silently.
    EXPECT_TRUE(SubmitDefinitionForm(*store_, DefinitionEditMode::Add,
                                     named(DefinitionKind::Normal, "notepad link")));
    EXPECT_TRUE(SubmitDefinitionForm(*store_, DefinitionEditMode::Add,
                                     named(DefinitionKind::FileCopy, "Notepad Link")));
    EXPECT_EQ(presenter_.requests().size(), 2u);
}

TEST_F(DefinitionEditingTest, AddedDefinitionIsStoredAsTheDialogShowedIt) {
    ShortCutDefinition form = BlankDefinitionForm(DefinitionKind::Normal);
    form.shortCutName = "   ";  // blanks only are a name
    form.linkName = "Editor";
    // Add makes the new row current, so Current reads back what was just stored.
    ASSERT_TRUE(SubmitDefinitionForm(*store_, DefinitionEditMode::Add, form));
    const auto current = store_->Current(DefinitionKind::Normal);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->shortCutName, "   ");
    EXPECT_EQ(current->showCmd, "");  // Show Window left untouched
    EXPECT_EQ(current->shellSpecialFolder, "rsfDeskTop");
    EXPECT_EQ(current->linkName, "Editor");
}

TEST_F(DefinitionEditingTest, EditOfAnUnlistedLocationStoresTheShownFirstEntry) {
    // The first raw row's location is not in the list, so its edit form shows rsfDeskTop and
    // submitting stores that; the second row keeps its own.
    putRaw(DefinitionKind::FileCopy, {{"ShortCutName", "Tools"},
                                      {"SourceLinkFileName", "C:\\Links\\Tools.lnk"},
                                      {"ShellSpecialFolder", "rsfNowhere"}});
    putRaw(DefinitionKind::FileCopy, {{"ShortCutName", "Other"},
                                      {"SourceLinkFileName", "C:\\Links\\Other.lnk"},
                                      {"ShellSpecialFolder", "rsfQuickLaunch"}});
    // first() makes row 0 current, the row that Edit replaces.
    store_->table(DefinitionKind::FileCopy).first();

    const ShortCutDefinition form = DefinitionFormForEdit(*store_->Current(DefinitionKind::FileCopy));
    ASSERT_TRUE(SubmitDefinitionForm(*store_, DefinitionEditMode::Edit, form));
    const auto rows = store_->Definitions(DefinitionKind::FileCopy);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].shellSpecialFolder, "rsfDeskTop");
    EXPECT_EQ(rows[1].shellSpecialFolder, "rsfQuickLaunch");

    // Editing renames without a duplicate check; the chooser then reaches the first row.
    store_->table(DefinitionKind::FileCopy).moveTo(1);
    // moveTo counts from 0, so row 1 is "Other"; renaming it to Tools succeeds without a dialog,
    // and the table then holds Tools twice.
    ShortCutDefinition renamed = DefinitionFormForEdit(*store_->Current(DefinitionKind::FileCopy));
    renamed.shortCutName = "Tools";
    EXPECT_TRUE(SubmitDefinitionForm(*store_, DefinitionEditMode::Edit, renamed));
    store_->RefreshShortCutDefinitions(false);
    EXPECT_EQ(store_->names(DefinitionKind::FileCopy), (std::vector<std::string>{"Tools", "Tools"}));
    EXPECT_TRUE(presenter_.requests().empty());
}

TEST_F(DefinitionEditingTest, OnlyYesDeletesTheCurrentRow) {
    struct Case {
        DialogButton answer;
        bool deleted;
    };
    // Only Yes deletes, and each call asks the same question exactly once, whatever the answer;
    // with the first row current, the Yes removes First and leaves Second.
    const Case cases[] = {
        {DialogButton::No, false}, {DialogButton::Escape, false}, {DialogButton::Yes, true}};
    for (const char* name : {"First", "Second"}) store_->Add(named(DefinitionKind::DirectoryCopy, name));
    store_->table(DefinitionKind::DirectoryCopy).first();
    for (const Case& c : cases) {
        // Each answer is queued before the call that asks for it.
        presenter_.push(DialogOutcome{c.answer, false});
        const std::size_t before = presenter_.requests().size();
        EXPECT_EQ(AskAndDeleteCurrent(*store_, DefinitionKind::DirectoryCopy), c.deleted);
        ASSERT_EQ(presenter_.requests().size(), before + 1);
        const qs::zyn::DialogRequest asked = presenter_.requests().back();
        EXPECT_EQ(asked.kind, DialogKind::Question);
        EXPECT_EQ(asked.caption, "Delete Items");
        EXPECT_EQ(asked.message, "Are you sure you want to delete selected item?\r");
        EXPECT_EQ(asked.icon, DialogIcon::Confirmation);
        EXPECT_FALSE(asked.checkBoxVisible);
    }
    const auto left = store_->Definitions(DefinitionKind::DirectoryCopy);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].shortCutName, "Second");

    // The last row goes too, and an empty table asks nothing more.
    presenter_.push(DialogOutcome{DialogButton::Yes, false});
    EXPECT_TRUE(AskAndDeleteCurrent(*store_, DefinitionKind::DirectoryCopy));
    const std::size_t asked = presenter_.requests().size();
    EXPECT_FALSE(AskAndDeleteCurrent(*store_, DefinitionKind::DirectoryCopy));
    EXPECT_EQ(presenter_.requests().size(), asked);
}

TEST_F(DefinitionEditingTest, CloseSavesEveryTableAndTellsAFailedSave) {
    store_->Add(named(DefinitionKind::Normal, "Notepad Link"));
    // A save that works shows nothing, and a second store on the same folder reads the row back.
    ASSERT_TRUE(SaveOnDatabaseClose(*store_));
    EXPECT_TRUE(presenter_.requests().empty());
    ShortCutDefinitionStore reread(dir_.string());
    ASSERT_TRUE(reread.RefreshShortCutDefinitions(true));
    EXPECT_EQ(reread.names(DefinitionKind::Normal), (std::vector<std::string>{"Notepad Link"}));

    // A data directory where the "Database" folder cannot be made.
    const fs::path blocked = dir_ / "blocked";
    std::ofstream(blocked) << "a file where the data directory should be";
    ShortCutDefinitionStore unsaved(blocked.string());
    unsaved.Add(named(DefinitionKind::Normal, "Notepad Link"));
    // The failed save returns false and shows one error message whose text names the folder.
    EXPECT_FALSE(SaveOnDatabaseClose(unsaved));
    ASSERT_EQ(presenter_.requests().size(), 1u);
    EXPECT_EQ(presenter_.requests()[0].caption, kSaveFailedCaption);
    EXPECT_EQ(presenter_.requests()[0].icon, DialogIcon::Error);
    EXPECT_NE(presenter_.requests()[0].message.find("Database"), std::string::npos);
    // The names the chooser lists are refilled even so.
    EXPECT_EQ(unsaved.names(DefinitionKind::Normal), (std::vector<std::string>{"Notepad Link"}));
}

TEST(MessageLineCountTest, CountsCarriageReturnEndedLines) {
    // An empty text counts as one line, a final carriage return adds none, and text after the last
    // one still counts: "one\rtwo" is 2 with or without the ending.
    EXPECT_EQ(MessageLineCount(""), 1);
    EXPECT_EQ(MessageLineCount("Empty name not allowed!\r"), 1);
    EXPECT_EQ(MessageLineCount("one\rtwo\r"), 2);
    EXPECT_EQ(MessageLineCount("one\rtwo"), 2);
}

}  // namespace
