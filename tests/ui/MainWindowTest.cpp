// The main window's frame driven as a user drives it, on the offscreen platform: the start, the
// menus, the settings dialog, and closing (refused while a scan runs; the tree and the placement
// saved, a failed save of the tree told).

#include <QFile>

#include "ui/support/MainWindowFixture.h"
#include "zyn/Log.h"

using qs::app::ui::MainWindow;
using qs::discovery::ui::MachineTreeModel;
namespace fs = std::filesystem;

// Checks the main window's frame through the same fixture: each test opens a window, sometimes
// after seeding the user store it reads at start, and then reads captions, enabled states and
// stored files. Some tests instead close the window and inspect what it left in the data folder.
// Dialogs and message boxes raised by the window are caught by scripted presenters installed for a
// scope, so their requests can be counted and read instead of shown. Order matters in the close
// tests: a scan started by scanNetwork keeps the window busy until IsBusy turns false, and a
// second openWindow reads what the previous close saved.
class MainWindowTest : public qs::test::MainWindowFixture {
    Q_OBJECT
private slots:
    // Qt Test calls these around every test function, so each test begins with a fresh fixture
    // setup.
    void init() { initWindowTest(); }
    void cleanup() { cleanupWindowTest(); }

    void startsWithEmptyQueueAndNamesTheNetwork() {
        MainWindow& window = openWindow();
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Quillsend - ")));
        // The title carries the path of the lab folder under the test's temporary directory.
        QVERIFY(window.windowTitle().contains(temp_->filePath(QStringLiteral("lab"))));
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 0"));
        QVERIFY(find<QLabel>("pnlQueueHint")->isVisible());
        QCOMPARE(find<QLabel>("pnlQueueHint")->text(),
                 QStringLiteral("Drag 'n Drop Machines from Machine Tree"));
        QVERIFY(!find<QToolButton>("btnExecuteAction")->isEnabled());
        QVERIFY(find<QToolButton>("btnScanNetwork")->isEnabled());
        // No scan has run, so the tree starts with no rows.
        QCOMPARE(find<QAbstractItemView>("tlMachineList")->model()->rowCount(), 0);
    }

    void unreadableSettingsAreToldAtStartAndResetDialogsStateForgetsAnswers() {
        // The presenter is installed before the window opens, so the error shown at start is
        // captured.
        qs::zyn::ScriptedDialogPresenter answers;
        qs::zyn::ScopedDialogPresenter answering(answers);
        // The callback fills the user store before the window starts and reads its settings.
        openWindow([this] {
            qs::platform::Registry& store = session_->userStore();
            qs::platform::HKey key = 0;
            // Each store call returns 0 on success, so every step of the seeding is checked.
            QCOMPARE(store.createKey(qs::platform::kHkeyCurrentUser, qs::app::kSettingsKey,
                                     qs::platform::kKeyAllAccess, nullptr, key),
                     0u);
            // A number where a text belongs.
            QCOMPARE(store.setValue(key, "AlwaysPing", qs::platform::regDword(1)), 0u);
            store.closeKey(key);
            // One remembered "do not show again".
            QCOMPARE(store.createKey(qs::platform::kHkeyCurrentUser, qs::zyn::kDialogsKey,
                                     qs::platform::kKeyAllAccess, nullptr, key),
                     0u);
            QCOMPARE(store.setValue(key, "Hyper Thread", qs::platform::regString("1")), 0u);
            store.closeKey(key);
        });
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(answers.requests()[0].caption),
                 QStringLiteral("Failed To Read Settings"));
        QCOMPARE(answers.requests()[0].icon, qs::zyn::DialogIcon::Error);

        // After the reset, opening the dialogs key returns 2 instead of 0, so the remembered
        // answer can no longer be found.
        action("aiResetDialogsState")->trigger();
        qs::platform::HKey key = 0;
        QCOMPARE(session_->userStore().openKey(qs::platform::kHkeyCurrentUser, qs::zyn::kDialogsKey,
                                               qs::platform::kKeyRead, key),
                 2u);
    }

    void menusCarryTheirCaptions() {
        MainWindow& window = openWindow();
        QStringList titles;
        for (QAction* action : window.menuBar()->actions()) titles << action->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Settings"),
                                      QStringLiteral("&Database"), QStringLiteral("&Live Update"),
                                      QStringLiteral("&Help")}));
        QStringList file;
        for (QAction* action : find<QMenu>("menuFile")->actions())
            if (!action->isSeparator() && action->isVisible()) file << action->text();
        QCOMPARE(
            file,
            (QStringList{QStringLiteral("&Open Enumerate File"), QStringLiteral("&Save Enumerate File"),
                         QStringLiteral("Save Enumerate File &As..."), QStringLiteral("Merge Enumerate File"),
                         QStringLiteral("&Print..."), QStringLiteral("Pre&view..."),
                         QStringLiteral("Reset Dialogs State"), QStringLiteral("E&xit")}));
        // Nobody is named to see the variables item.
        QVERIFY(!find<QAction>("aiFetchVariables")->isVisible());
    }

    void closeIsRefusedWhileAScanRuns() {
        MainWindow& window = openWindow();
        // The scan is started and deliberately not waited for.
        window.machineTreePage().scanNetwork();
        QVERIFY(window.machineTree().IsBusy());
        QVERIFY(cancelPane()->isEnabled());
        QVERIFY(cancelPane()->showButton());
        // While the scan runs, the pane shows a Cancel button whose menu offers the two ways to
        // stop.
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Cancel"));
        QStringList terminate;
        for (QAction* action : cancelPane()->dropDownMenu()->actions()) terminate << action->text();
        QCOMPARE(terminate,
                 (QStringList{QStringLiteral("Terminate - Normal"), QStringLiteral("Terminate - Hard")}));
        QVERIFY(!find<QToolButton>("btnScanNetwork")->isEnabled());
        // Message boxes use their own presenter, separate from the dialog presenter.
        qs::zyn::ScriptedMsgBoxPresenter boxes;
        qs::zyn::ScopedMsgBoxPresenter answering(boxes);
        // close returns false when the window refuses; it shows one information box and stays
        // open.
        QVERIFY(!window.close());
        QCOMPARE(boxes.requests().size(), std::size_t{1});
        QCOMPARE(boxes.requests()[0].message,
                 std::string("Please wait fo the thread to finish before closing the application"));
        QCOMPARE(boxes.requests()[0].type, qs::zyn::MsgDlgType::Information);
        QVERIFY(window.isVisible());

        // Once the worker is done, the count replaces the Cancel caption and closing succeeds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 19"));
        QVERIFY(!cancelPane()->showButton());
        // The last machine's text does not stay behind once the scan is over.
        QVERIFY(window.statusText().isEmpty());
        QVERIFY(find<qs::zyn::ui::CustomDrawStatusPane>("CustomDrawStatusPane")->caption().isEmpty());
        QVERIFY(window.close());
    }

    void closingSavesTheTreeAndPlacementForTheNextStart() {
        {
            MainWindow& window = openWindow();
            scanAndWait(window);
            // The size is set before closing so the next start can be checked against it.
            window.resize(820, 560);
            QVERIFY(window.close());
        }
        QVERIFY(QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("Machines.nml"))));
        QSettings placement(QDir(dataDir()).filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        // The placement is stored as a byte value under this key in the INI file.
        QVERIFY(!placement.value(QStringLiteral("MainForm_Positions/MainForm")).toByteArray().isEmpty());

        // The new window restores both the saved size and the saved tree with its 19 machines.
        MainWindow& again = openWindow();
        QCOMPARE(again.size(), QSize(820, 560));
        QCOMPARE(static_cast<int>(again.machineTree().machineTable().recordCount()), 19);
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 19"));
        QVERIFY(find<QTreeView>("tlMachineList")->model()->rowCount() > 0);
    }

    void closingWithAnEmptyTreeWritesNoTreeFile() {
        MainWindow& window = openWindow();
        QVERIFY(window.close());
        // A window closed without a scan leaves no tree file.
        QVERIFY(!QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("Machines.nml"))));
    }

    // The machine tree is saved at close; when that fails the user is told and the log keeps it,
    // and the window still closes.
    void aFailedTreeSaveAtCloseIsToldAndLogged() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        // A folder where the tree file belongs: no save can replace it, not even as root.
        const QString treeFile = QDir(dataDir()).filePath(QStringLiteral("Machines.nml"));
        // mkpath creates the tree file's path as a folder with a child folder inside it, so the
        // folder is not empty.
        QVERIFY(QDir().mkpath(QDir(treeFile).filePath(QStringLiteral("kept"))));
        const std::string log = temp_->filePath(QStringLiteral("Quillsend.Log")).toStdString();
        // Logging starts before the close and stops after it, so the file holds what the close
        // wrote.
        qs::zyn::StartProcessLog(log);
        qs::zyn::ScriptedDialogPresenter answers;
        qs::zyn::ScopedDialogPresenter answering(answers);
        // The result is stored first so the log is stopped before any check can end the test
        // early.
        const bool closed = window.close();
        qs::zyn::StopProcessLog();
        QVERIFY(closed);
        const std::vector<qs::zyn::DialogRequest> requests = answers.requests();
        QCOMPARE(requests.size(), std::size_t{1});
        const qs::zyn::DialogRequest& told = requests[0];
        QCOMPARE(QString::fromStdString(told.caption), QStringLiteral("Machine Tree Not Saved"));
        QCOMPARE(told.icon, qs::zyn::DialogIcon::Error);
        // The message starts with this text followed by a carriage return, and names the file that
        // could not be written.
        QVERIFY2(QString::fromStdString(told.message)
                     .startsWith(QStringLiteral("The machine tree could not be saved:\r")),
                 told.message.c_str());
        QVERIFY2(QString::fromStdString(told.message).contains(treeFile), told.message.c_str());
        QFile logFile(QString::fromStdString(log));
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        // The log is decoded with the local 8-bit encoding.
        const QString logged = QString::fromLocal8Bit(logFile.readAll());
        QVERIFY2(logged.contains(QStringLiteral("The machine tree could not be saved:")), qPrintable(logged));
        QVERIFY2(logged.contains(treeFile), qPrintable(logged));
        // The placement is saved all the same.
        QSettings placement(QDir(dataDir()).filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        QVERIFY(!placement.value(QStringLiteral("MainForm_Positions/MainForm")).toByteArray().isEmpty());
    }

    // Every control of the state tables in the three states a user meets first: an empty tree,
    // a scan running, the scanned tree with nothing selected.
    void controlsFollowTheTreeRuleAndTheBusyState() {
        MainWindow& window = openWindow();
        // A menu is judged by its menu action and is tried first, then an action, then any widget;
        // an unknown name stops the run.
        const auto enabled = [this](const char* name) -> bool {
            if (auto* menu = find<QMenu>(name)) return menu->menuAction()->isEnabled();
            if (auto* item = find<QAction>(name)) return item->isEnabled();
            if (auto* widget = find<QWidget>(name)) return widget->isEnabled();
            qFatal("no control %s", name);
            return false;
        };
        struct Case {
            const char* name;
            bool emptyTree, scanning, scannedTree;
        };
        // Each row gives the expected enabled state in the three states, in the order the test
        // meets them.
        const Case cases[] = {
            {"btnScanNetwork", true, false, true},
            {"btnAddComputers", true, false, true},
            {"aiActionRefreshAll", true, false, true},
            {"aiActionRefreshviaDomain", true, false, true},
            {"aiActionRefreshviaIPRange", true, false, true},
            {"aiActionAddMachines", true, false, true},
            {"aiActionAddMachinesviaIPRange", true, false, true},
            {"aiActionFetchNew", false, false, false},
            {"aiActionRefreshSelected", false, false, false},
            {"aiExpandAll", false, false, true},
            {"aiPrintMachineList", false, false, true},
            {"aiClear", false, false, false},
            {"aiActionRename", false, false, false},
            {"tlMachineList", true, false, true},
            {"menuFile", true, false, true},
            {"menuSettings", true, false, true},
            {"menuHelp", true, false, true},
            {"aiQueueAddManually", true, false, true},
            {"aiQueueAddIpRange", true, false, true},
        };
        // Empty tree: the scan and add commands are on, and commands that need rows or a selection
        // are off.
        for (const Case& c : cases) QVERIFY2(enabled(c.name) == c.emptyTree, c.name);
        QVERIFY(!cancelPane()->showButton());
        window.machineTreePage().scanNetwork();
        QVERIFY(window.machineTree().IsBusy());
        // While the scan runs, every listed control is off.
        for (const Case& c : cases) QVERIFY2(enabled(c.name) == c.scanning, c.name);
        QVERIFY(cancelPane()->showButton());
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
        // The selection is cleared so the scanned state has rows but no selected node.
        find<QTreeView>("tlMachineList")->selectionModel()->clearSelection();
        for (const Case& c : cases) QVERIFY2(enabled(c.name) == c.scannedTree, c.name);
        QVERIFY(!cancelPane()->showButton());
    }

    void manageSettingsOpensOneSettingsDialogOnItsFirstPage() {
        openWindow();
        using qs::app::ui::SettingsDialog;
        // openModal returns the dialog it opened, so the two opens can be compared.
        SettingsDialog* first =
            openModal<SettingsDialog>(action("aiManageSettings"), [](SettingsDialog& dialog) {
                auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("pgcSettings"));
                QCOMPARE(pages->currentIndex(), int(SettingsDialog::SettingsPage));
                // Left on another page: the next open still starts on the first.
                pages->setCurrentIndex(SettingsDialog::AdvancedPage);
            });
        QVERIFY(first);
        int pageAgain = -1;
        SettingsDialog* again =
            openModal<SettingsDialog>(action("aiManageSettings"), [&](SettingsDialog& dialog) {
                pageAgain = dialog.findChild<QTabWidget*>(QStringLiteral("pgcSettings"))->currentIndex();
            });
        // Both opens return the same dialog instance.
        QCOMPARE(again, first);
        QCOMPARE(pageAgain, int(SettingsDialog::SettingsPage));
    }

    void liveUpdateMenuOpensItsSettingsAndChecksOnlyWithAnAddress() {
        openWindow();
        QVERIFY(action("aiConnectionSettings")->isEnabled());
        QVERIFY(action("aiCheckForUpdates")->isEnabled());
        using qs::app::ui::LiveUpdateSettingsDialog;
        QString caption;
        QVERIFY(openModal<LiveUpdateSettingsDialog>(
            action("aiConnectionSettings"),
            [&](LiveUpdateSettingsDialog& dialog) { caption = dialog.windowTitle(); }));
        QCOMPARE(caption, QStringLiteral("Live Update"));
        // Read and handed to the updater at start: nothing set, so the check says so and fetches nothing.
        QVERIFY(window_->liveUpdate().settings().connection().address.empty());
        // The presenter catches the notice that no address is set.
        qs::zyn::ScriptedDialogPresenter presenter;
        qs::zyn::ScopedDialogPresenter scoped(presenter);
        action("aiCheckForUpdates")->trigger();
        const auto requests = presenter.requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].caption, std::string("No Live Update Address"));
        // No update check is left running after the notice.
        QVERIFY(!window_->liveUpdate().checking());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
