// The "ShortCut's Database" window as a user drives it: add with "Demo", edit by double-click
// and Enter, delete with Del after the question, Esc and the close box saving the tables.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "definitions/ui/AddDirectoryCopyDialog.h"
#include "definitions/ui/AddFileCopyDialog.h"
#include "definitions/ui/AddNormalDialog.h"
#include "definitions/ui/ShortCutDatabaseWindow.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using namespace qs::definitions;
using qs::definitions::ui::AddFileCopyDialog;
using qs::definitions::ui::AddNormalDialog;
using qs::definitions::ui::DefinitionDialog;
using qs::definitions::ui::ShortCutDatabaseWindow;
using qs::zyn::DialogButton;
using qs::zyn::DialogOutcome;

namespace {

using qs::test::child;
using qs::test::whenShown;

// Reads a cell's display text through the model, so the checks do not depend on painting. An index
// outside the model gives an invalid index and so an empty string.
QString cell(QAbstractItemView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}

// Clicks the cell's centre twice, as a user double-clicks a row.
void doubleClickRow(QAbstractItemView* grid, int row) {
    // visualRect is in viewport coordinates, so both clicks go to the viewport, not the view. The
    // single click makes the row current before the double-click.
    const QRect rect = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

// Derives the source link from the name, e.g. "Second" gives C:\Links\Second.lnk, which is read
// back in grid column 1.
ShortCutDefinition fileCopy(const std::string& name, const std::string& location) {
    ShortCutDefinition d = BlankDefinitionForm(DefinitionKind::FileCopy);
    d.shortCutName = name;
    d.sourceLinkFileName = "C:\\Links\\" + name + ".lnk";
    d.shellSpecialFolder = location;
    return d;
}

// Derives the source directory from the name, e.g. "From File" gives C:\Links\From File. The
// location keeps the blank form's value.
ShortCutDefinition directoryCopy(const std::string& name) {
    ShortCutDefinition d = BlankDefinitionForm(DefinitionKind::DirectoryCopy);
    d.shortCutName = name;
    d.sourceDirectory = "C:\\Links\\" + name;
    return d;
}

}  // namespace

class ShortCutDatabaseWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ShortCutDefinitionStore> store_;
    // Records each request and answers questions with the outcomes pushed onto it, in push order.
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

    std::string dataDir() const { return dir_->path().toStdString(); }

    // What a fresh start of the program would load from the data directory.
    std::vector<std::string> savedNames(DefinitionKind kind) const {
        // A separate store reads the files from disk, so the result is what was saved, not what
        // store_ holds in memory.
        ShortCutDefinitionStore reread(dataDir());
        // A read failure returns a single marker name, so a comparison with the expected list
        // fails visibly instead of matching an empty list.
        if (!reread.RefreshShortCutDefinitions(true)) return {"<unreadable>"};
        return reread.names(kind);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        store_ = std::make_unique<ShortCutDefinitionStore>(dataDir());
        // The folder is empty, so every test here starts from three empty tables.
        QVERIFY(store_->RefreshShortCutDefinitions(true));
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    void cleanup() {
        scoped_.reset();
        presenter_.reset();
        store_.reset();
        dir_.reset();
    }

    void opensOnTheChosenPageAtItsFirstRow() {
        // After two adds, the File Copy table sits on the last added row, recNo 1, as checked
        // below.
        store_->Add(fileCopy("First", "rsfDeskTop"));
        store_->Add(fileCopy("Second", "rsfDeskTop"));
        ShortCutDatabaseWindow window(*store_);
        QCOMPARE(window.windowTitle(), QStringLiteral("ShortCut's Database"));
        QCOMPARE(child<QLabel>(window, "lblHeaderText")->text(),
                 QStringLiteral("Shows available shortcut's info in current database."));
        QVERIFY(window.minimumWidth() >= 750 && window.minimumHeight() >= 450);

        QCOMPARE(store_->table(DefinitionKind::FileCopy).recNo(), std::size_t{1});  // the last add
        // By the time the window is shown, this has moved the table back to recNo 0 and made grid
        // row 0 current.
        window.preparePage(DefinitionKind::FileCopy);
        window.show();
        QCOMPARE(window.currentKind(), DefinitionKind::FileCopy);
        QCOMPARE(child<QStackedWidget>(window, "pages")->currentWidget()->objectName(),
                 QStringLiteral("pgFileCopy"));
        QCOMPARE(store_->table(DefinitionKind::FileCopy).recNo(), std::size_t{0});
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdFileCopy");
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Soruce Filename"));
        // Rows keep the order of the adds, so Second is row 1.
        QCOMPARE(cell(grid, 1, 0), QStringLiteral("Second"));
        QCOMPARE(cell(grid, 1, 1), QStringLiteral("C:\\Links\\Second.lnk"));

        // The empty Normal page offers nothing to edit or delete.
        window.preparePage(DefinitionKind::Normal);
        // Add stays enabled on an empty page. Only Edit and Delete need a row.
        QVERIFY(child<QPushButton>(window, "btnAddNewNormal")->isEnabled());
        QVERIFY(!child<QPushButton>(window, "btnEditItemNormal")->isEnabled());
        QVERIFY(!child<QPushButton>(window, "btnDeleteItemNormal")->isEnabled());
        // show() was used rather than open(), so the window is hidden by hand.
        window.hide();
    }

    void addNormalWithDemoShowsInTheGridAndEscSavesIt() {
        ShortCutDatabaseWindow window(*store_);
        // Counts definitionsSaved emissions. Each close that saves adds one.
        QSignalSpy saved(&window, &ShortCutDatabaseWindow::definitionsSaved);
        window.preparePage(DefinitionKind::Normal);
        // open() returns at once, so the test keeps driving the window from here while it is
        // visible.
        window.open();
        QVERIFY(!child<QPushButton>(window, "btnEditItemNormal")->isEnabled());

        bool added = false;
        // Registered before the Add click. The lambda fills the form with the Demo values and
        // confirms with Add / Update.
        whenShown<AddNormalDialog>(
            [](AddNormalDialog& dialog) {
                QTest::mouseClick(child<QPushButton>(dialog, "btnDemo"), Qt::LeftButton);
                QTest::mouseClick(child<QPushButton>(dialog, "btnAddUpdate"), Qt::LeftButton);
            },
            &added);
        QTest::mouseClick(child<QPushButton>(window, "btnAddNewNormal"), Qt::LeftButton);
        QVERIFY(added);

        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdNormal");
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(grid, 0, 0), QStringLiteral("Notepad Link"));
        QCOMPARE(cell(grid, 0, 1), QStringLiteral("Notepad"));
        QCOMPARE(cell(grid, 0, 2), QStringLiteral("%windir%\\notepad.exe"));
        QCOMPARE(cell(grid, 0, 3), QStringLiteral("rsfDeskTop"));
        // Column 8 shows the kind as text.
        QCOMPARE(cell(grid, 0, 8), QStringLiteral("Normal"));
        QVERIFY(child<QPushButton>(window, "btnEditItemNormal")->isEnabled());
        QVERIFY(child<QPushButton>(window, "btnDeleteItemNormal")->isEnabled());
        // Adding asked no question.
        QVERIFY(presenter_->requests().empty());
        // Nothing reaches the disk before the window closes.
        QCOMPARE(savedNames(DefinitionKind::Normal), std::vector<std::string>{});

        // Esc on the grid closes the window, and closing writes the tables to disk.
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(savedNames(DefinitionKind::Normal), std::vector<std::string>{"Notepad Link"});
        QCOMPARE(store_->names(DefinitionKind::Normal), std::vector<std::string>{"Notepad Link"});
        // The close writes all three files, even the two empty kinds.
        for (DefinitionKind kind : {DefinitionKind::FileCopy, DefinitionKind::DirectoryCopy})
            QVERIFY(std::filesystem::exists(DefinitionsFileName(dataDir(), kind)));
    }

    void doubleClickAndEnterEditTheRowUnderTheUser() {
        store_->Add(fileCopy("First", "rsfDeskTop"));
        store_->Add(fileCopy("Second", "rsfDeskTop"));
        store_->Add(fileCopy("Third", "rsfQuickLaunch"));
        // A location from elsewhere that the list does not have.
        store_->table(DefinitionKind::FileCopy).moveTo(1);
        store_->table(DefinitionKind::FileCopy).edit();
        store_->table(DefinitionKind::FileCopy).setField("ShellSpecialFolder", std::string("rsfNowhere"));
        store_->table(DefinitionKind::FileCopy).post();

        ShortCutDatabaseWindow window(*store_);
        window.preparePage(DefinitionKind::FileCopy);
        window.open();
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdFileCopy");

        bool edited = false;
        whenShown<AddFileCopyDialog>(
            [](AddFileCopyDialog& dialog) {
                QCOMPARE(child<QLineEdit>(dialog, "edName")->text(), QStringLiteral("Third"));
                QCOMPARE(child<QComboBox>(dialog, "cbLocation")->currentIndex(), 35);
                child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Renamed"));
                QTest::mouseClick(child<QPushButton>(dialog, "btnAddUpdate"), Qt::LeftButton);
            },
            &edited);
        // Double-clicks row 2, whose editor shows Third.
        doubleClickRow(grid, 2);
        QVERIFY(edited);
        // The rename updates row 2 in place: there are still three rows and the location is
        // unchanged.
        QCOMPARE(cell(grid, 2, 0), QStringLiteral("Renamed"));
        QCOMPARE(cell(grid, 2, 2), QStringLiteral("rsfQuickLaunch"));
        QCOMPARE(grid->model()->rowCount(), 3);

        // Enter on the second row shows the first location for the unknown one, and
        // "Add / Update" stores what was shown.
        edited = false;
        whenShown<AddFileCopyDialog>(
            [](AddFileCopyDialog& dialog) {
                QCOMPARE(child<QLineEdit>(dialog, "edName")->text(), QStringLiteral("Second"));
                QCOMPARE(child<QComboBox>(dialog, "cbLocation")->currentText(), QStringLiteral("rsfDeskTop"));
                QTest::mouseClick(child<QPushButton>(dialog, "btnAddUpdate"), Qt::LeftButton);
            },
            &edited);
        // Return edits the current row, so that row is set first.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(edited);
        // Once Add / Update stores the shown value, the unknown rsfNowhere in row 1 is replaced by
        // rsfDeskTop.
        QCOMPARE(cell(grid, 1, 2), QStringLiteral("rsfDeskTop"));

        // Esc in the dialog changes nothing and leaves the window open.
        edited = false;
        whenShown<AddFileCopyDialog>(
            [](AddFileCopyDialog& dialog) {
                child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Dropped"));
                QTest::keyClick(&dialog, Qt::Key_Escape);
            },
            &edited);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        // Key_Enter opens the editor just as Return does.
        QTest::keyClick(grid, Qt::Key_Enter);
        QVERIFY(edited);
        // The name typed and then dropped with Esc never reaches the row.
        QCOMPARE(cell(grid, 0, 0), QStringLiteral("First"));
        QVERIFY(window.isVisible());
        QVERIFY(presenter_->requests().empty());
        // Closing saves, and the reread keeps Renamed in its original third position.
        window.close();
        QCOMPARE(savedNames(DefinitionKind::FileCopy),
                 (std::vector<std::string>{"First", "Second", "Renamed"}));
    }

    void delAsksAndOnlyYesDeletes() {
        store_->Add(directoryCopy("First"));
        store_->Add(directoryCopy("Second"));
        ShortCutDatabaseWindow window(*store_);
        window.preparePage(DefinitionKind::DirectoryCopy);
        window.open();
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdDirectoryCopy");
        grid->setCurrentIndex(grid->model()->index(1, 0));

        // Queued before Del, so the question finds its answer. No keeps both rows.
        presenter_->push(DialogOutcome{DialogButton::No, false});
        QTest::keyClick(grid, Qt::Key_Delete);
        // Exactly one request so far: the Delete Items question.
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(presenter_->requests()[0].caption), QStringLiteral("Delete Items"));
        QCOMPARE(grid->model()->rowCount(), 2);

        // Yes deletes the current row, row 1 (Second), leaving First.
        presenter_->push(DialogOutcome{DialogButton::Yes, false});
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(grid, 0, 0), QStringLiteral("First"));
        QVERIFY(child<QPushButton>(window, "btnDeleteItemDirectoryCopy")->isEnabled());

        // The button deletes the last row, which disables editing and deleting.
        presenter_->push(DialogOutcome{DialogButton::Yes, false});
        // The button asks too. Its Yes makes the third request and empties the grid.
        QTest::mouseClick(child<QPushButton>(window, "btnDeleteItemDirectoryCopy"), Qt::LeftButton);
        QCOMPARE(grid->model()->rowCount(), 0);
        QVERIFY(!child<QPushButton>(window, "btnEditItemDirectoryCopy")->isEnabled());
        QVERIFY(!child<QPushButton>(window, "btnDeleteItemDirectoryCopy")->isEnabled());

        // Del on the empty grid asks nothing; the context menu offers only "&Add Item".
        QTest::keyClick(grid, Qt::Key_Delete);
        // The count is still three, which shows that Del on the empty grid asked nothing.
        QCOMPARE(presenter_->requests().size(), std::size_t{3});
        // Emitting the signal opens the context menu without a real right click. QTRY_VERIFY then
        // polls the event loop until the menu is visible.
        emit grid->customContextMenuRequested(QPoint(5, 5));
        QMenu* menu = window.gridMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList enabled;
        for (QAction* action : menu->actions())
            if (action->isEnabled()) enabled << action->text();
        QCOMPARE(enabled, QStringList{QStringLiteral("&Add Item")});
        // Hidden so the open menu does not outlive the check.
        menu->hide();

        window.close();
        // Deleting every row and then closing saves an empty Directory Copy table.
        QCOMPARE(savedNames(DefinitionKind::DirectoryCopy), std::vector<std::string>{});
    }

    void contextMenuEditsTheCurrentRow() {
        store_->Add(directoryCopy("First"));
        ShortCutDatabaseWindow window(*store_);
        window.preparePage(DefinitionKind::DirectoryCopy);
        window.open();
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdDirectoryCopy");
        emit grid->customContextMenuRequested(QPoint(5, 5));
        QMenu* menu = window.gridMenu();
        QTRY_VERIFY(menu->isVisible());
        // The menu actions are looked up by object name, so these checks do not depend on their
        // order in the menu.
        QAction* edit = menu->findChild<QAction*>(QStringLiteral("mniEditItem"));
        QVERIFY(edit && edit->isEnabled());
        QCOMPARE(edit->text(), QStringLiteral("&Edit Item"));
        // Delete is enabled as well, since the grid has a row.
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("mniDeleteItem"))->isEnabled());
        menu->hide();

        bool edited = false;
        whenShown<qs::definitions::ui::AddDirectoryCopyDialog>(
            [](qs::definitions::ui::AddDirectoryCopyDialog& dialog) {
                QCOMPARE(child<QLineEdit>(dialog, "edSourceDirectory")->text(),
                         QStringLiteral("C:\\Links\\First"));
                // Whatever entry sits at index 13 is stored. The check after the edit reads it
                // back as rsfCommonPrograms.
                child<QComboBox>(dialog, "cbLocation")->setCurrentIndex(13);
                QTest::mouseClick(child<QPushButton>(dialog, "btnAddUpdate"), Qt::LeftButton);
            },
            &edited);
        // Triggering acts on the current row, row 0, the only row.
        edit->trigger();
        QVERIFY(edited);
        QCOMPARE(cell(grid, 0, 2), QStringLiteral("rsfCommonPrograms"));
        window.close();
    }

    void closeBoxSavesAsEscDoes() {
        ShortCutDatabaseWindow window(*store_);
        QSignalSpy saved(&window, &ShortCutDatabaseWindow::definitionsSaved);
        window.preparePage(DefinitionKind::FileCopy);
        window.open();
        // The add goes straight to the shared store after the window opens. Close still saves it,
        // so closing writes the store's contents, not only edits made in the window.
        store_->Add(fileCopy("Tools", "rsfStartup"));
        window.close();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(savedNames(DefinitionKind::FileCopy), std::vector<std::string>{"Tools"});
        // Every file is written anew, the empty ones too.
        for (DefinitionKind kind : {DefinitionKind::Normal, DefinitionKind::DirectoryCopy})
            QVERIFY(std::filesystem::exists(DefinitionsFileName(dataDir(), kind)));
    }

    void aReloadWhileTheWindowIsOpenShowsInItsGrid() {
        ShortCutDatabaseWindow window(*store_);
        window.preparePage(DefinitionKind::DirectoryCopy);
        window.open();
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdDirectoryCopy");
        QCOMPARE(grid->model()->rowCount(), 0);
        QVERIFY(!child<QPushButton>(window, "btnEditItemDirectoryCopy")->isEnabled());
        {
            // This store is not loaded first, but the folder held nothing, so its save writes just
            // From File.
            ShortCutDefinitionStore other(dataDir());
            other.Add(directoryCopy("From File"));
            QVERIFY(other.SaveShortCutDefinitions());
        }
        // As the chooser's kind change reloads the tables the window shows.
        QVERIFY(store_->RefreshShortCutDefinitions(true));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(grid, 0, 1), QStringLiteral("C:\\Links\\From File"));
        QVERIFY(child<QPushButton>(window, "btnEditItemDirectoryCopy")->isEnabled());
        window.close();
    }

    void aFailedSaveIsToldAndTheWindowStillCloses() {
        // Replaces the database folder with a plain file of the same name, so writing files inside
        // it fails.
        std::filesystem::remove_all(DatabaseFolder(dataDir()));
        // The temporary stream writes and closes at the end of this statement.
        std::ofstream(DatabaseFolder(dataDir())) << "a file where the folder should be";
        ShortCutDatabaseWindow window(*store_);
        window.preparePage(DefinitionKind::Normal);
        window.open();
        store_->Add(DemoDefinition());
        // Esc triggers the save, which fails. That single failure is reported through the
        // presenter, and the window still hides.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(presenter_->requests()[0].caption), QString(kSaveFailedCaption));
        // The definition stays in memory for the next close to save.
        QCOMPARE(store_->names(DefinitionKind::Normal), std::vector<std::string>{"Notepad Link"});
    }
};

QTEST_MAIN(ShortCutDatabaseWindowTest)
#include "ShortCutDatabaseWindowTest.moc"
