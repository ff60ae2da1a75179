// The "Machine Queue" page driven as a user drives it: drop machines from the tree, edit, delete
// and clear rows, read the counter and the hint, and analyse the queued computers' connections.

#include "queue/ui/MachineIdsDrag.h"
#include "ui/support/MainWindowFixture.h"

using qs::app::ui::MainWindow;
using qs::discovery::ui::MachineTreeModel;
namespace fs = std::filesystem;

// Builds on the shared main-window fixture; every test opens the real window and drives the queue
// page through its widgets, actions and message boxes.
class QueuePageTest : public qs::test::MainWindowFixture {
    Q_OBJECT
private slots:
    void init() { initWindowTest(); }
    void cleanup() { cleanupWindowTest(); }

    // After a scan, one CORP machine is marked unreachable. Dropping the CORP domain must then
    // queue only the reachable machines, once each, and a second drop of the same data must add
    // nothing.
    void droppingADomainQueuesItsLiveMachinesOnce() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        // One CORP machine could not be reached: a drop leaves it out.
        qs::zyn::MemTable& table = window.machineTree().machineTable();
        // The row is looked up by machine name in the tree's backing table, and the test stops if
        // the scan did not produce it.
        const auto xp = table.findRow("MachineName", std::string("XP-SALES01"));
        QVERIFY(xp.has_value());
        // Setting the Unreachable flag alongside Base marks the machine as not reachable. The tree
        // is rebuilt afterwards so that its images reflect the changed table before they are
        // counted.
        table.setValue(
            *xp, qs::discovery::colDataContentFlag,
            std::int64_t{qs::discovery::DataContent::Base | qs::discovery::DataContent::Unreachable});
        window.machineTree().RebuildTree();

        auto* view = find<QTreeView>("tlMachineList");
        QAbstractItemModel& model = *view->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex corp = childByCaption(model, provider, QStringLiteral("CORP"));
        std::set<QString> live;
        int red = 0;
        // CORP's children are split by image: those showing the plain machine image are live, and
        // every other image counts as red. The test expects exactly one red child, the machine
        // flagged above.
        for (int row = 0; row < model.rowCount(corp); ++row) {
            const QModelIndex machine = model.index(row, 0, corp);
            if (machine.data(MachineTreeModel::ImageRole).toInt() == qs::discovery::kImageMachine)
                live.insert(machine.data().toString());
            else
                ++red;
        }
        QVERIFY(!live.empty());
        QCOMPARE(red, 1);
        QVERIFY(!live.contains(QStringLiteral("XP-SALES01")));
        // The grid's drop check looks at the tree's current selection (see the end of this test),
        // so the domain row is selected before dragging.
        view->selectionModel()->select(corp, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        // The drag carries what the tree's selection covers; the queue grid takes it.
        auto* grid = find<QAbstractItemView>("grdServiceInstall");
        // The drag payload comes from the tree model itself. Its decoded id count equals the live
        // count, so the unreachable machine is already left out of the payload.
        std::unique_ptr<QMimeData> drag(model.mimeData({corp}));
        QCOMPARE(qs::queue::ui::decodeMachineIds(
                     drag->data(QString::fromLatin1(qs::queue::ui::kMachineIdsMimeType)))
                     .size(),
                 live.size());
        QVERIFY(grid->model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));
        QVERIFY(grid->model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));

        // Each queued row takes the dropped domain's caption and starts with the "Unknown" status,
        // since no check has run yet.
        std::set<QString> queued;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            queued.insert(
                grid->model()->index(row, qs::queue::ui::QueueModel::MachineColumn).data().toString());
            QCOMPARE(grid->model()->index(row, qs::queue::ui::QueueModel::DomainColumn).data().toString(),
                     QStringLiteral("CORP"));
            QCOMPARE(grid->model()
                         ->index(row, qs::queue::ui::QueueModel::StatusColumn)
                         .data(Qt::ToolTipRole)
                         .toString(),
                     QStringLiteral("Unknown"));
        }
        QCOMPARE(queued, live);
        // The counter, the hint and the execute button all follow the queue size: with rows
        // queued, the hint hides and the button enables.
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: %1").arg(live.size()));
        QVERIFY(!find<QLabel>("pnlQueueHint")->isVisible());
        QVERIFY(find<QToolButton>("btnExecuteAction")->isEnabled());

        // The same machines again: all are queued already.
        QVERIFY(!grid->model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));
        QCOMPARE(grid->model()->rowCount(), static_cast<int>(live.size()));

        // Nothing selected in the tree: the grid refuses the drag.
        view->selectionModel()->clearSelection();
        // The same payload is now refused, which shows that canDropMimeData consults the tree's
        // selection and not only the data format.
        QVERIFY(!grid->model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));
    }

    // Only the operating system and connection status cells accept setData; the machine cell
    // refuses it, and the stored row keeps its original name.
    void queueCellsEditInPlaceOnlyInTheTwoStatusColumns() {
        MainWindow& window = openWindow();
        window.machineQueue().AppendQueueRow("Microsoft Windows Network", "work", "PC01", 0, "", "");
        auto* grid = find<QAbstractItemView>("grdServiceInstall");
        QAbstractItemModel& model = *grid->model();
        using Q = qs::queue::ui::QueueModel;
        // The domain was appended lower case and is shown upper case.
        QCOMPARE(model.index(0, Q::DomainColumn).data().toString(), QStringLiteral("WORK"));
        QVERIFY(!model.setData(model.index(0, Q::MachineColumn), QStringLiteral("PC02")));
        QVERIFY(model.setData(model.index(0, Q::OperatingSystemColumn), QStringLiteral("Windows XP")));
        // A 300-character description is accepted but stored cut to 255 characters, as the row
        // check below shows.
        QVERIFY(model.setData(model.index(0, Q::ConnectionStatusColumn), QString(300, QLatin1Char('x'))));
        const auto row = window.machineQueue().row(0);
        QCOMPARE(row.machine, std::string("PC01"));
        QCOMPARE(row.operatingSystem, std::string("Windows XP"));
        QCOMPARE(row.descriptions.size(), std::size_t{255});
        // Edits change no row count, so the counter still reads one.
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 1"));
    }

    // Deleting needs a selection, asks for confirmation, and removes only the selected row, and
    // only when the answer is Yes.
    void deleteSelectedAsksThenRemovesTheChosenRows() {
        MainWindow& window = openWindow();
        for (const char* name : {"PC01", "PC02", "PC03"})
            window.machineQueue().AppendQueueRow("Microsoft Windows Network", "WORK", name, 2, "", "");
        auto* grid = find<QAbstractItemView>("grdServiceInstall");
        // With no grid selection the delete action is disabled.
        QVERIFY(!action("aiQueueDeleteSelected")->isEnabled());
        grid->selectionModel()->select(grid->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(action("aiQueueDeleteSelected")->isEnabled());
        // Captures the name in row 1 before deletion, because row indexes shift once it is gone.
        const QString chosen =
            grid->model()->index(1, qs::queue::ui::QueueModel::MachineColumn).data().toString();
        // The scripted presenter answers message boxes in the order pushed, first No, then Yes;
        // the scoped object installs it for the rest of this test.
        qs::zyn::ScriptedMsgBoxPresenter boxes;
        boxes.push({qs::zyn::kMrNo});
        boxes.push({qs::zyn::kMrYes});
        qs::zyn::ScopedMsgBoxPresenter answering(boxes);
        action("aiQueueDeleteSelected")->trigger();
        // The first trigger got No, so all three rows remain.
        QCOMPARE(window.machineQueue().rowCount(), std::size_t{3});
        QCOMPARE(boxes.requests()[0].message, std::string("Continue deleting the selected items?"));
        action("aiQueueDeleteSelected")->trigger();
        // The second trigger got Yes, so one row went, and the loop below confirms it was the
        // chosen one.
        QCOMPARE(window.machineQueue().rowCount(), std::size_t{2});
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            QVERIFY(grid->model()->index(row, qs::queue::ui::QueueModel::MachineColumn).data().toString() !=
                    chosen);
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 2"));
    }

    // Clear All asks first. A No leaves both rows and the counter; a Yes empties the queue, shows
    // the hint again, and disables both the execute button and Clear All itself.
    void clearAllAsksThenEmptiesTheQueue() {
        MainWindow& window = openWindow();
        window.machineQueue().AppendQueueRow("Microsoft Windows Network", "WORK", "PC01", 2, "", "");
        window.machineQueue().AppendQueueRow("Microsoft Windows Network", "WORK", "PC02", 2, "", "");
        qs::zyn::ScriptedMsgBoxPresenter boxes;
        boxes.push({qs::zyn::kMrNo});
        boxes.push({qs::zyn::kMrYes});
        qs::zyn::ScopedMsgBoxPresenter answering(boxes);
        action("aiQueueClearAll")->trigger();
        // Only one box has been asked at this point, which confirms the No answer ended the
        // command without a second prompt.
        QCOMPARE(boxes.requests().size(), std::size_t{1});
        QCOMPARE(boxes.requests()[0].title, std::string("Clear Records"));
        QCOMPARE(boxes.requests()[0].message, std::string("Continue clearing all items?"));
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 2"));
        action("aiQueueClearAll")->trigger();
        QCOMPARE(find<QAbstractItemView>("grdServiceInstall")->model()->rowCount(), 0);
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 0"));
        QVERIFY(find<QLabel>("pnlQueueHint")->isVisible());
        QVERIFY(!find<QToolButton>("btnExecuteAction")->isEnabled());
        QVERIFY(!action("aiQueueClearAll")->isEnabled());
    }

    // Queues two CORP machines, confirms the options dialog with "Check", waits for the check to
    // finish, then reads each queued machine's status from the queue table.
    void analyzeRemoteConnectionMarksEachQueuedComputer() {
        MainWindow& window = openWindow();
        queueCorpMachines(window, {QStringLiteral("XP-SALES01"), QStringLiteral("XP-NOPING")});
        bool shown = false;
        // The handler runs when a QDialog is shown, checks its title and presses "Check"; `shown`
        // records that it ran.
        qs::test::whenShown<QDialog>(
            [](QDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Remote Host - Connection Status"));
                QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnCheck"), Qt::LeftButton);
            },
            &shown);
        action("aiAnalyzeRemoteConnection")->trigger();
        QVERIFY(shown);
        // "Stop" stands beside "Check Connection Status" while the check runs.
        QTRY_VERIFY_WITH_TIMEOUT(find<QToolButton>("btnCheckConnectionStatus")->isEnabled(), 60000);
        QVERIFY(!find<QToolButton>("btnStop")->isEnabled());
        std::map<std::string, std::int64_t> status;
        qs::zyn::MemTable& queue = window.machineQueue().table();
        // moveTo() makes each record current before asString/asInteger read it, so the map pairs
        // each machine name with its own ImageIndex.
        for (std::size_t row = 0; row < queue.recordCount(); ++row) {
            queue.moveTo(row);
            status[queue.asString("MachineName")] = queue.asInteger("ImageIndex");
        }
        // The status lands in the queue table's ImageIndex field: the machine the scan reached is
        // online, and the other is offline.
        QCOMPARE(status["XP-SALES01"], std::int64_t{qs::queue::kStatusOnline});
        QCOMPARE(status["XP-NOPING"], std::int64_t{qs::queue::kStatusOffline});
    }
};

QTEST_MAIN(QueuePageTest)
#include "QueuePageTest.moc"
