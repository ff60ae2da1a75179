// The "Available ShortCuts" chooser as the create and remove commands use it: the pages of the
// three kinds, the files read again on every change of kind, the pick that Execute answers, and
// the "Shortcut Database" menu whose edits show at once.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>

#include "definitions/DefinitionEditing.h"
#include "definitions/ui/ShortCutDatabaseWindow.h"
#include "engine/ui/ShortCutChooserDialog.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using namespace qs::definitions;
using qs::engine::ui::ShortCutChooserDialog;

namespace {

using qs::test::child;
using qs::test::whenShown;

// Collects every row's text in list order, so a whole list is checked with one QCOMPARE. An empty
// list gives an empty QStringList, which is what the Directory Copy checks compare against.
QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Starts from the demo form, so every field except the two names and the location keeps its demo
// value. The shortcut name and the link name are both set to the given name, e.g. "Calc" gives the
// link name "Calc".
ShortCutDefinition normal(const std::string& name, const std::string& location) {
    ShortCutDefinition d = DemoDefinition();
    d.shortCutName = name;
    d.linkName = name;
    d.shellSpecialFolder = location;
    return d;
}

// Starts from the blank File Copy form and derives the source link from the name, e.g. "Tools"
// gives C:\Links\Tools.lnk.
ShortCutDefinition fileCopy(const std::string& name, const std::string& location) {
    ShortCutDefinition d = BlankDefinitionForm(DefinitionKind::FileCopy);
    d.shortCutName = name;
    d.sourceLinkFileName = "C:\\Links\\" + name + ".lnk";
    d.shellSpecialFolder = location;
    return d;
}

}  // namespace

class ShortCutChooserDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Shares the temporary folder with saveElsewhere, so anything written there is what this
    // store's next read of the files returns.
    std::unique_ptr<ShortCutDefinitionStore> store_;
    // Records each message request. ScopedDialogPresenter installs it for as long as scoped_
    // lives, which is why cleanup resets scoped_ before presenter_.
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

    std::string dataDir() const { return dir_->path().toStdString(); }

    // Another program instance (or an editor) changes the files behind the chooser's back.
    void saveElsewhere(const std::vector<ShortCutDefinition>& definitions) {
        // A second store over the same folder stands for the other writer. Being local, its
        // in-memory rows never mix with store_.
        ShortCutDefinitionStore other(dataDir());
        // Loads what is already on disk first, so the save below keeps the existing rows and
        // appends the new ones. For example, the seeded Tools stays ahead of a later Backup.
        QVERIFY(other.RefreshShortCutDefinitions(true));
        for (const auto& d : definitions) other.Add(d);
        // A failing QVERIFY here returns only from this helper, but the failure is still recorded
        // against the running test.
        QVERIFY(other.SaveShortCutDefinitions());
    }

private slots:
    void init() {
        // Each test gets a fresh folder, so no test sees files written by another.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Seeds two Normal rows in the order Notepad, Calc, one File Copy row and no Directory
        // Copy rows. The tests below depend on these orders and counts.
        saveElsewhere({normal("Notepad", "rsfDeskTop"), normal("Calc", "rsfStartMenu"),
                       fileCopy("Tools", "rsfQuickLaunch")});
        // Created after the seeding, so the files it reads already hold the three seeded rows.
        store_ = std::make_unique<ShortCutDefinitionStore>(dataDir());
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    // Tears down in reverse order of init. The scoped presenter goes while its presenter still
    // exists, and the store goes before its folder is deleted.
    void cleanup() {
        scoped_.reset();
        presenter_.reset();
        store_.reset();
        dir_.reset();
    }

    // List row i, stack page i and menu action i each stand for the same kind. The other tests
    // rely on that order: actionRow is compared with the kind's integer value, and menu action 1
    // opens File Copy.
    void showsTheTextsOfTheWindow() {
        ShortCutChooserDialog chooser(*store_);
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Available ShortCuts"));
        QCOMPARE(child<QLabel>(chooser, "lblActions")->text(),
                 QStringLiteral("ShortCut Action you want to create or remove"));
        QCOMPARE(
            texts(child<QListWidget>(chooser, "lstActions")),
            (QStringList{"ShortCut via Normal", "ShortCut via File Copy", "ShortCut via Directory Copy"}));
        for (const char* label : {"lblSelectNormal", "lblSelectFileCopy", "lblSelectDirectoryCopy"})
            QCOMPARE(child<QLabel>(chooser, label)->text(),
                     QStringLiteral("Select a item from the database:"));
        const QStringList pages{"ShortCutNormal", "ShortCutFileCopy", "ShortCutDirectoryCopy"};
        auto* stack = child<QStackedWidget>(chooser, "pages");
        for (int i = 0; i < stack->count(); ++i) QCOMPARE(stack->widget(i)->objectName(), pages[i]);
        QCOMPARE(child<QPushButton>(chooser, "btnClose")->text(), QStringLiteral("Close"));
        QCOMPARE(child<QPushButton>(chooser, "btnShortcutDatabase")->text(),
                 QStringLiteral("Shortcut Database"));
        QStringList items;
        // databaseMenu exposes the menu, so its action texts can be read without popping it up.
        for (QAction* a : chooser.databaseMenu()->actions()) items << a->text();
        QCOMPARE(items, (QStringList{"&Add/Edit ShortCut Information [Normal]",
                                     "&Add/Edit ShortCut Information [File Copy]",
                                     "&Add/Edit ShortCut Information [Directory Copy]"}));
    }

    // The name the user clicks is the definition the run gets, with its own location; the
    // Execute button carries the command's caption.
    void executeAnswersThePickedDefinitionOfTheVisiblePage_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("actionRow");
        QTest::addColumn<int>("nameRow");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        // The rows cover both captions, a pick other than the first name and a kind other than
        // Normal. actionRow also serves as the expected kind's integer value, which is checked by
        // the cast after choose.
        QTest::newRow("create, Normal, second name") << "&Create" << 0 << 1 << "Calc"
                                                     << "rsfStartMenu";
        QTest::newRow("remove, Normal, first name") << "&Remove" << 0 << 0 << "Notepad"
                                                    << "rsfDeskTop";
        QTest::newRow("create, File Copy") << "&Create" << 1 << 0 << "Tools"
                                           << "rsfQuickLaunch";
    }
    void executeAnswersThePickedDefinitionOfTheVisiblePage() {
        QFETCH(QString, caption);
        QFETCH(int, actionRow);
        QFETCH(int, nameRow);
        QFETCH(QString, name);
        QFETCH(QString, location);
        ShortCutChooserDialog chooser(*store_);
        bool shown = false;
        // Registered before choose, which shows the dialog. The lambda then drives the open
        // dialog, and shown is checked once choose has returned.
        whenShown<ShortCutChooserDialog>(
            [&](ShortCutChooserDialog& dialog) {
                auto* execute = child<QPushButton>(dialog, "btnExecute");
                QCOMPARE(execute->text(), caption);
                // The chooser always opens on Normal with its first name picked.
                QCOMPARE(dialog.currentKind(), DefinitionKind::Normal);
                QCOMPARE(texts(dialog.nameList(DefinitionKind::Normal)), (QStringList{"Notepad", "Calc"}));
                QCOMPARE(dialog.nameList(DefinitionKind::Normal)->currentRow(), 0);
                // Selecting an action row switches the kind and the visible page. The next check
                // ties nameList(currentKind()) to the stack's current page.
                child<QListWidget>(dialog, "lstActions")->setCurrentRow(actionRow);
                QListWidget* names = dialog.nameList(dialog.currentKind());
                QCOMPARE(child<QStackedWidget>(dialog, "pages")->currentWidget(), names->parentWidget());
                names->setCurrentRow(nameRow);
                // Clicking Execute ends the run, and choose returns the definition picked on the
                // visible page.
                QTest::mouseClick(execute, Qt::LeftButton);
            },
            &shown);
        const auto chosen = chooser.choose(caption.toStdString());
        QVERIFY(shown);
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(chosen->shortCutName), name);
        QCOMPARE(QString::fromStdString(chosen->shellSpecialFolder), location);
        // The kind values follow the action row order, e.g. row 1 gives FileCopy, whose value is
        // 1.
        QCOMPARE(static_cast<int>(chosen->kind), actionRow);
        // The store's current row is the pick, as the run and the editors read it.
        QCOMPARE(QString::fromStdString(store_->Current(chosen->kind)->shortCutName), name);
    }

    void closeAndEscAnswerNothing() {
        ShortCutChooserDialog chooser(*store_);
        // The same chooser serves both ways of closing, so the second choose must start a fresh
        // run of the same dialog.
        for (bool byEsc : {false, true}) {
            bool shown = false;
            whenShown<ShortCutChooserDialog>(
                [byEsc](ShortCutChooserDialog& dialog) {
                    // A name is picked first, so the empty answer shows that closing discards a
                    // pick, not merely that nothing was picked.
                    dialog.nameList(DefinitionKind::Normal)->setCurrentRow(1);
                    if (byEsc)
                        QTest::keyClick(&dialog, Qt::Key_Escape);
                    else
                        QTest::mouseClick(child<QPushButton>(dialog, "btnClose"), Qt::LeftButton);
                    QVERIFY(!dialog.isVisible());
                },
                &shown);
            QVERIFY(!chooser.choose("&Create").has_value());
            QVERIFY(shown);
        }
    }

    // Changing the kind reads the three files again: definitions saved meanwhile appear, in
    // table order, each list at its first name.
    void changingTheKindReadsTheFilesAgain() {
        ShortCutChooserDialog chooser(*store_);
        // Selecting Normal is a kind change, so the files are read here, before the save below
        // adds Backup and Manuals.
        chooser.selectAction(DefinitionKind::Normal);
        QCOMPARE(texts(chooser.nameList(DefinitionKind::FileCopy)), QStringList{"Tools"});
        QCOMPARE(texts(chooser.nameList(DefinitionKind::DirectoryCopy)), QStringList{});

        ShortCutDefinition dir = BlankDefinitionForm(DefinitionKind::DirectoryCopy);
        dir.shortCutName = "Manuals";
        dir.sourceDirectory = "C:\\Manuals";
        // Adds a second File Copy row and the first Directory Copy row through another store. The
        // chooser's lists are only checked after the next kind change.
        saveElsewhere({fileCopy("Backup", "rsfDeskTop"), dir});

        chooser.nameList(DefinitionKind::FileCopy)->setCurrentRow(0);
        // Row 1 is File Copy. This kind change rereads all three files, including the Directory
        // Copy one that stays hidden.
        child<QListWidget>(chooser, "lstActions")->setCurrentRow(1);
        QCOMPARE(chooser.currentKind(), DefinitionKind::FileCopy);
        QCOMPARE(texts(chooser.nameList(DefinitionKind::FileCopy)), (QStringList{"Tools", "Backup"}));
        QCOMPARE(chooser.nameList(DefinitionKind::FileCopy)->currentRow(), 0);
        QCOMPARE(texts(chooser.nameList(DefinitionKind::DirectoryCopy)), QStringList{"Manuals"});
        // An empty reloadProblem means every file was read without error.
        QVERIFY(chooser.reloadProblem().isEmpty());
    }

    // A page without definitions gives Execute nothing to answer.
    void executeWaitsForAName() {
        ShortCutChooserDialog chooser(*store_);
        auto* execute = child<QPushButton>(chooser, "btnExecute");
        // The seed has no Directory Copy rows, so Execute is disabled. File Copy has Tools, so
        // switching there enables Execute again.
        chooser.selectAction(DefinitionKind::DirectoryCopy);
        QVERIFY(!execute->isEnabled());
        chooser.selectAction(DefinitionKind::FileCopy);
        QVERIFY(execute->isEnabled());
    }

    // A damaged file keeps what the chooser showed and says why.
    void anUnreadableFileIsToldAndKeepsTheList() {
        ShortCutChooserDialog chooser(*store_);
        // Loads the good lists first, so there is something for the chooser to keep.
        chooser.selectAction(DefinitionKind::Normal);
        {
            // Overwrites only the Normal file. Truncation drops its old rows, and binary mode
            // writes the CRLF line ends exactly as given.
            std::ofstream damaged(DefinitionsFileName(dataDir(), DefinitionKind::Normal),
                                  std::ios::binary | std::ios::trunc);
            damaged << "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n\"X=NoSuchType,1\"\r\n";
        }
        // This kind change rereads the files and hits the damaged one. The Normal list still shows
        // Notepad and Calc from the earlier read, while reloadProblem carries the message.
        chooser.selectAction(DefinitionKind::FileCopy);
        QCOMPARE(texts(chooser.nameList(DefinitionKind::Normal)), (QStringList{"Notepad", "Calc"}));
        QVERIFY(!chooser.reloadProblem().isEmpty());
    }

    // The database menu opens the editors on the kind's page; what was added there is in the
    // list when the editor closes.
    void theDatabaseMenuOpensTheEditorsAndRefreshesThePage() {
        // Passing a null editor window leaves every database menu action disabled.
        qs::definitions::ui::ShortCutDatabaseWindow* none = nullptr;
        ShortCutChooserDialog withoutEditor(*store_, none);
        for (QAction* a : withoutEditor.databaseMenu()->actions()) QVERIFY(!a->isEnabled());

        // Shares store_ with the chooser, so rows added while the editor is open reach the chooser
        // without a file round trip.
        qs::definitions::ui::ShortCutDatabaseWindow database(*store_);
        ShortCutChooserDialog chooser(*store_, &database);
        chooser.selectAction(DefinitionKind::Normal);
        bool shown = false;
        whenShown<qs::definitions::ui::ShortCutDatabaseWindow>(
            [this](qs::definitions::ui::ShortCutDatabaseWindow& window) {
                QCOMPARE(window.currentKind(), DefinitionKind::FileCopy);
                store_->Add(fileCopy("Fresh", "rsfDeskTop"));
                window.reject();
            },
            &shown);
        // Action index 1 is the File Copy entry, following the menu order checked in
        // showsTheTextsOfTheWindow.
        chooser.databaseMenu()->actions().at(1)->trigger();
        QVERIFY(shown);
        // Triggering the action also switches the chooser to that kind. Once the editor closes,
        // Fresh follows Tools and Execute is enabled.
        QCOMPARE(chooser.currentKind(), DefinitionKind::FileCopy);
        QCOMPARE(texts(chooser.nameList(DefinitionKind::FileCopy)), (QStringList{"Tools", "Fresh"}));
        QVERIFY(child<QPushButton>(chooser, "btnExecute")->isEnabled());
    }
};

QTEST_MAIN(ShortCutChooserDialogTest)
#include "ShortCutChooserDialogTest.moc"
