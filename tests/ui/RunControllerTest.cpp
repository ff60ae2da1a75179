// The action run of the main window driven as a user drives it: the "Execute Action" menu and
// the definitions, a run from scan to Re-Apply, stopping it, the results beside the queue and
// "&Fetch Variables".

#include "ui/support/MainWindowFixture.h"

using qs::app::ui::MainWindow;
using qs::discovery::ui::MachineTreeModel;
namespace fs = std::filesystem;

// Qt Test builds one object and runs each private slot below as a test, with init before it and
// cleanup after it; the tests drive the window only through the fixture's helpers and the widgets'
// object names.
class RunControllerTest : public qs::test::MainWindowFixture {
    Q_OBJECT
private slots:
    // Called by Qt Test before every test slot, so each test starts from the fixture's fresh state
    // rather than from what the previous test left.
    void init() { initWindowTest(); }
    void cleanup() { cleanupWindowTest(); }

    // Each of the three database menu items must open the definitions window on the page for its
    // own kind, and all three must reach the same window object.
    void databaseItemsOpenTheDefinitionsOnTheirKindsPage() {
        openWindow();
        using qs::definitions::DefinitionKind;
        using qs::definitions::ui::ShortCutDatabaseWindow;
        // Pairs each menu action's object name with the kind its page must show, for example
        // aiEditNormalDefinitions with DefinitionKind::Normal.
        const std::pair<const char*, DefinitionKind> items[] = {
            {"aiEditFileCopyDefinitions", DefinitionKind::FileCopy},
            {"aiEditNormalDefinitions", DefinitionKind::Normal},
            {"aiEditDirectoryCopyDefinitions", DefinitionKind::DirectoryCopy},
        };
        QSet<ShortCutDatabaseWindow*> windows;
        for (const auto& [name, kind] : items) {
            // Value-initialised and filled only inside the callback, so the next check compares
            // what the open window reported, not a leftover from an earlier item.
            DefinitionKind shown{};
            ShortCutDatabaseWindow* window = openModal<ShortCutDatabaseWindow>(
                action(name), [&](ShortCutDatabaseWindow& w) { shown = w.currentKind(); });
            QVERIFY2(window, name);
            QVERIFY2(shown == kind, name);
            windows.insert(window);
        }
        // All three pointers went into one set, so a size of one means every item reused a single
        // window instead of building a new one.
        QCOMPARE(windows.size(), 1);
        // Closing it saved the tables into the data folder's "Database" folder.
        QVERIFY(QFileInfo(QDir(dataDir()).filePath(QStringLiteral("Database"))).isDir());
    }

    // The action is hidden until a user is named; naming the current user in lower case shows it,
    // so the match ignores case, and the same name with an extra "X" hides it again, so a prefix
    // alone does not match.
    void fetchVariablesShowsOnlyForTheNamedUser() {
        openWindow();
        QVERIFY(!action("aiFetchVariables")->isVisible());
        std::string me;
        // The test expects a zero return and a non-empty name before building the variants below
        // from it.
        QCOMPARE(qs::platform::current().local.getUserName(me), 0u);
        QVERIFY(!me.empty());

        // The window is opened again after each naming, because the test checks visibility only on
        // a freshly opened window.
        nameFetchVariablesUser(QString::fromStdString(me).toLower().toStdString());
        openWindow();
        QVERIFY(action("aiFetchVariables")->isVisible());

        nameFetchVariablesUser(me + "X");
        openWindow();
        QVERIFY(!action("aiFetchVariables")->isVisible());
    }

    // The results pages must be a tab of the queue page control with the caption "Results", and
    // the failed-computers panel must sit inside the machine queue sheet.
    void resultsSitBesideTheQueueAndFollowTheLiveResultsSetting() {
        openWindow();
        auto* queuePages = find<QTabWidget>("pgcQueue");
        auto* results = find<qs::engine::ui::ResultsPages>("ResultsPages");
        QVERIFY(results);
        QCOMPARE(queuePages->tabText(queuePages->indexOf(results)), QStringLiteral("Results"));
        auto* failed = find<qs::engine::ui::FailedComputersPanel>("FailedComputersPanel");
        QVERIFY(failed);
        QVERIFY(find<QWidget>("tsMachineQueue")->isAncestorOf(failed));

        // Defaults: live results on, one thread.
        QVERIFY(resultTabShown("tsLiveResults"));
        QVERIFY(!resultTabShown("tsMultiTaskingResults"));
        using qs::app::ui::SettingsDialog;
        // From the default state, one click clears live results, so its tab must disappear.
        QVERIFY(openModal<SettingsDialog>(action("aiManageSettings"), [](SettingsDialog& dialog) {
            dialog.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"))->click();
        }));
        QVERIFY(!resultTabShown("tsLiveResults"));
        // Clicks only when unchecked, so the box ends checked whatever state the dialog opened in.
        QVERIFY(openModal<SettingsDialog>(action("aiManageSettings"), [](SettingsDialog& dialog) {
            auto* live = dialog.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"));
            if (!live->isChecked()) live->click();
        }));
        QVERIFY(resultTabShown("tsLiveResults"));
        QVERIFY(!resultTabShown("tsMultiTaskingResults"));
    }

    // Runs the whole job: an empty shortcut menu, a definition added through it, a run over two
    // computers, the window locked while it runs, the results after it, and Re-Apply of the one
    // failure.
    void theMainJobFromScanToReApply() {
        MainWindow& window = openWindow();
        // Turns off the wait before the run starts, so the test reaches the end of the run without
        // it.
        window.actionRun().setStartDelay(false);
        // One computer that takes the shortcut, one that never answers the ping.
        queueCorpMachines(window, {QStringLiteral("XP-SALES01"), QStringLiteral("XP-NOPING")});
        // With no definitions the Execute Action menu offers only the three Add items under a
        // heading; after the demo definition is added it offers Create and Remove instead.
        QVERIFY(find<QToolButton>("btnExecuteAction")->isEnabled());
        QCOMPARE(
            visibleExecuteItems(),
            (QStringList{QStringLiteral("NO SHORTCUTS AVAILABLE (SELECT BELOW TO ADD)"),
                         QStringLiteral("Add &Normal ShortCut"), QStringLiteral("Add File Copy ShortCut"),
                         QStringLiteral("Add Directory Copy ShortCut")}));
        addDemoDefinitionThroughTheMenu();
        QCOMPARE(visibleExecuteItems(),
                 (QStringList{QStringLiteral("&Create ShortCut on Selected Machines"),
                              QStringLiteral("&Remove ShortCut from Selected Machines")}));

        // Two queued computers on one thread: "Hyper Thread" comes before the chooser; No goes on.
        qs::zyn::ScriptedDialogPresenter answers({{qs::zyn::DialogButton::No}});
        // For its lifetime, dialogs go to the scripted presenter, which answers No to the first
        // request and records every request.
        qs::zyn::ScopedDialogPresenter answering(answers);
        bool chooserShown = false;
        // Arms the chooser answer before the trigger, because the chooser opens during trigger();
        // the flag proves it was shown.
        answerChooser(true, QStringLiteral("&Create"), &chooserShown);
        action("aiCreateShortCut")->trigger();
        QVERIFY(chooserShown);
        // Exactly one scripted dialog, the "Hyper Thread" question, was asked before the chooser,
        // since two computers were queued with one thread.
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(answers.requests()[0].caption), QStringLiteral("Hyper Thread"));

        // Busy: the commands that could start more work are off while the run goes on.
        QVERIFY(window.actionRun().actionRunning());
        // Every command checked here, including the first menu and Re-Apply, must be disabled
        // while actionRunning() is true, and the results pages move to the front of the queue
        // tabs.
        QVERIFY(!find<QToolButton>("btnScanNetwork")->isEnabled());
        QVERIFY(!find<QToolButton>("btnExecuteAction")->isEnabled());
        QVERIFY(!window.menuBar()->actions().front()->isEnabled());
        QVERIFY(!find<QAbstractItemView>("grdServiceInstall")->isEnabled());
        QVERIFY(!find<QPushButton>("btnReApply")->isEnabled());
        auto* queuePages = find<QTabWidget>("pgcQueue");
        QCOMPARE(queuePages->currentWidget()->objectName(), QStringLiteral("ResultsPages"));
        // Blocks until the run finishes, so the checks below see the restored window.
        waitForRunEnd(window);

        // Restored, with the detailed results in front, grouped by step.
        QVERIFY(find<QToolButton>("btnScanNetwork")->isEnabled());
        QVERIFY(find<QToolButton>("btnExecuteAction")->isEnabled());
        QVERIFY(window.menuBar()->actions().front()->isEnabled());
        QVERIFY(find<QAbstractItemView>("grdServiceInstall")->isEnabled());
        // An empty status text after the run shows that the busy message is cleared.
        QCOMPARE(window.statusText(), QString());
        auto* resultTabs = find<QTabWidget>("pcResults");
        QCOMPARE(resultTabs->currentWidget()->objectName(), QStringLiteral("tsDetailedResults"));
        // The counter label, the status table and the grouped tree must agree; for example, 6
        // records must read "Results: 6" and add up to 6 child rows across the step groups.
        const std::size_t resultRows = window.runResults().statusQueue().recordCount();
        QVERIFY(resultRows > 0);
        QCOMPARE(find<QLabel>("ResultsCounterPane")->text(), QStringLiteral("Results: %1").arg(resultRows));
        QAbstractItemModel& detailed = *find<QTreeView>("grdStatus")->model();
        QVERIFY(detailed.rowCount() > 0);
        int groupedRows = 0;
        // Only the children of each top-level group are counted, so the group rows themselves do
        // not add to the total.
        for (int group = 0; group < detailed.rowCount(); ++group)
            groupedRows += detailed.rowCount(detailed.index(group, 0));
        QCOMPARE(static_cast<std::size_t>(groupedRows), resultRows);

        // QS_UI_SCREENSHOT=FILE keeps a picture of the window after the run (the README's).
        if (const QString shot = qEnvironmentVariable("QS_UI_SCREENSHOT"); !shot.isEmpty())
            QVERIFY(window.grab().save(shot));

        // The link is on XP-SALES01's desktop; XP-NOPING is in the failed list.
        const fs::path link = fs::path(temp_->path().toStdString()) / "lab" / "computers" / "XP-SALES01" /
                              "drives" / "C" / "Documents and Settings" / "jdoe" / "Desktop" / "Notepad.lnk";
        QVERIFY2(fs::exists(link), link.string().c_str());
        // Exactly one failed record, read after moving the table's cursor to its first row.
        qs::zyn::MemTable& failed = window.runResults().failedComputers();
        QCOMPARE(failed.recordCount(), std::size_t{1});
        failed.moveTo(0);
        QCOMPARE(QString::fromStdString(failed.asString("MachineName")), QStringLiteral("XP-NOPING"));
        auto* reApply = find<QPushButton>("btnReApply");
        QVERIFY(reApply->isEnabled());

        // Re-Apply puts the failed computer back in the queue and asks for the definition again.
        chooserShown = false;
        // Here the first argument is false, unlike the earlier calls, and afterwards the queue
        // holds only the failed computer and no run is going, so Re-Apply queued it without
        // starting work.
        answerChooser(false, QStringLiteral("&Create"), &chooserShown);
        QTest::mouseClick(reApply, Qt::LeftButton);
        QVERIFY(chooserShown);
        QCOMPARE(window.machineQueue().rowCount(), std::size_t{1});
        QVERIFY(!window.actionRun().actionRunning());
    }

    // Stops a four-computer run with "Terminate - Normal" and checks that only the computer being
    // worked on shows up in the results.
    void terminateNormalFinishesTheComputerInHandAndRestoresTheWindow() {
        // The random wait before each computer, scaled down, keeps the run going long enough to stop it.
        qputenv("QS_LAB_LATENCY", "0.05");
        MainWindow& window = openWindow();
        const QStringList machines{QStringLiteral("XP-SALES01"), QStringLiteral("XP-SALES02"),
                                   QStringLiteral("VISTA-HR"), QStringLiteral("WIN7-DEV64")};
        queueCorpMachines(window, machines);
        // The definition goes straight into the store and is saved, with no menu step; the run
        // below needs it saved.
        window.definitionStore().Add(qs::definitions::DemoDefinition());
        QVERIFY(window.definitionStore().SaveShortCutDefinitions());
        qs::zyn::ScriptedDialogPresenter answers({{qs::zyn::DialogButton::No}});
        qs::zyn::ScopedDialogPresenter answering(answers);
        bool chooserShown = false;
        answerChooser(true, QStringLiteral("&Create"), &chooserShown);
        action("aiCreateShortCut")->trigger();
        QVERIFY(window.actionRun().actionRunning());

        // Closing is refused while the workers run.
        qs::zyn::ScriptedMsgBoxPresenter boxes;
        qs::zyn::ScopedMsgBoxPresenter answeringBoxes(boxes);
        // close() must return false and the window must stay shown while the run is active.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(boxes.requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(boxes.requests()[0].message),
                 QLatin1String(qs::app::ui::kCloseRefusedText));

        // The cancel pane shows its button only while a run is active, and its drop-down holds the
        // terminate choices that are found by their text.
        auto* pane = find<qs::zyn::ui::ThreadMenuCancelStatusPane>("ProcessingCancelStatusPane");
        QVERIFY(pane->showButton());
        QAction* normal = nullptr;
        for (QAction* item : pane->dropDownMenu()->actions())
            if (item->text() == QStringLiteral("Terminate - Normal")) normal = item;
        QVERIFY(normal);
        normal->trigger();
        waitForRunEnd(window);
        QVERIFY(!pane->showButton());
        QVERIFY(find<QToolButton>("btnScanNetwork")->isEnabled());
        // Only the computer in hand was processed.
        QCOMPARE(window.actionRun().finishedCount(), 0);
        std::set<std::string> processed;
        qs::zyn::MemTable& results = window.runResults().statusQueue();
        for (std::size_t row = 0; row < results.recordCount(); ++row) {
            results.moveTo(row);
            processed.insert(results.asString("MachineName"));
        }
        QCOMPARE(processed.size(), std::size_t{1});
        // With the run over, closing is no longer refused.
        QVERIFY(window.close());
    }

    // With an empty queue, fetchVariables only asks one dialog captioned "Machine Queue" and never
    // creates the variables window.
    void fetchVariablesWithAnEmptyQueueOnlyTellsSo() {
        openWindow();
        qs::zyn::ScriptedDialogPresenter answers;
        qs::zyn::ScopedDialogPresenter answering(answers);
        window_->runController().fetchVariables();
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(answers.requests()[0].caption), QStringLiteral("Machine Queue"));
        QVERIFY(!find<qs::engine::ui::FetchVariablesWindow>("FetchVariablesWindow"));
    }

    // Fetching variables opens a modeless window while the run goes on; the run clears the lines
    // already in the results, and triggering again reuses the same window.
    void fetchVariablesRunFillsOneWindowOverTheRunResults() {
        MainWindow& window = openWindow();
        window.actionRun().setStartDelay(false);
        queueCorpMachines(window, {QStringLiteral("XP-SALES01")});
        // A line with a different caption is seeded first, so finding only "CORP" captions
        // afterwards shows that the old line was removed.
        window.runResults().AddVariableLine("LAB", "PC1", "Path", "C:\\Old");
        action("aiFetchVariables")->trigger();
        auto* fetch = find<qs::engine::ui::FetchVariablesWindow>("FetchVariablesWindow");
        QVERIFY(fetch);
        QVERIFY(fetch->isVisible());
        QVERIFY(!fetch->isModal());
        waitForRunEnd(window);
        // The old line went at the start; the computer's variables came in.
        const auto& lines = window.runResults().variablesList().lines();
        QVERIFY(!lines.empty());
        for (const auto& line : lines) QCOMPARE(QString::fromStdString(line.caption), QStringLiteral("CORP"));
        fetch->close();
        action("aiFetchVariables")->trigger();
        // After close() and a second trigger there is still one such child, and it is shown again.
        QCOMPARE(window.findChildren<qs::engine::ui::FetchVariablesWindow*>().size(), 1);
        QVERIFY(fetch->isVisible());
        waitForRunEnd(window);
    }
};

// Creates the application, runs every test slot and returns the result; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(RunControllerTest)
#include "RunControllerTest.moc"
