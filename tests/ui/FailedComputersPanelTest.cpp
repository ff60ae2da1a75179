// The failed-computers panel as a user drives it: the grid's columns and order, Re-Apply
// refilling the queue and issuing the list's action, the Management commands with their
// questions, and the list files.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "definitions/ShortCutDefinitionStore.h"
#include "engine/ActionRun.h"
#include "engine/Results.h"
#include "engine/ui/FailedComputersPanel.h"
#include "engine/ui/ShortCutChooserDialog.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"
#include "zyn/UiPort.h"
#include "zyn/ui/DataGrid.h"

using namespace qs::engine;
using qs::engine::ui::FailedComputersPanel;
using qs::engine::ui::FileNameUse;
using qs::zyn::DialogButton;
using qs::zyn::DialogOutcome;

namespace {

using qs::test::child;

// The grid as the user reads it: "Domain/Machine" per row.
QStringList gridRows(QAbstractItemView* grid) {
    // Columns 1 and 2 are Domain and Machine, read in model row order, which is the order the user
    // sees.
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 1).data().toString() + "/" +
                   grid->model()->index(r, 2).data().toString();
    return out;
}

QStringList machinesOf(const qs::queue::MachineQueue& queue) {
    // Each queue row as domain/machine=status, with "-" when the row has no status.
    QStringList out;
    for (const auto& row : queue.rows())
        out << QString::fromStdString(row.domain + "/" + row.machine + "=" +
                                      (row.status ? std::to_string(*row.status) : std::string("-")));
    return out;
}

}  // namespace

// init builds a fresh failure list, queue and panel for each test. The panel's action command only
// records keywords, so Re-Apply starts no real run unless a test installs its own command, and
// scripted answers stand in for its questions.
class FailedComputersPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RunResults> results_;
    std::unique_ptr<qs::queue::MachineQueue> queue_;
    std::unique_ptr<FailedComputersPanel> panel_;
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;
    std::unique_ptr<QTemporaryDir> dir_;
    // The keywords the panel issued through its action command, in order.
    std::vector<std::string> commands_;

    QPushButton* reApplyButton() { return child<QPushButton>(*panel_, "btnReApply"); }

    // Every failure gets the LAN provider and the same reason; the action defaults to
    // CREATESHORTCUT.
    void fail(const char* domain, const char* machine, const char* action = "CREATESHORTCUT") {
        results_->AddFailedComputer("Microsoft Windows Network", domain, machine, "Failed to ping machine",
                                    action);
    }

    // Clears, then selects whole rows by view row index, so the numbers refer to the order the
    // user sees.
    void selectGridRows(std::initializer_list<int> rows) {
        qs::zyn::ui::DataGrid* grid = panel_->grid();
        grid->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void init() {
        results_ = std::make_unique<RunResults>();
        queue_ = std::make_unique<qs::queue::MachineQueue>();
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
        // The panel works on the results' failure list and the queue directly, so the tests can
        // check both after driving the panel.
        panel_ = std::make_unique<FailedComputersPanel>(results_->failedComputers(), *queue_);
        commands_.clear();
        panel_->setActionCommand([this](const std::string& keyword) { commands_.push_back(keyword); });
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() {
        // The panel goes first because it refers to the results, the queue and the presenter that
        // are reset after it.
        panel_.reset();
        scoped_.reset();
        presenter_.reset();
        queue_.reset();
        results_.reset();
        dir_.reset();
    }

    void showsTheFailuresByDomainDescending() {
        QCOMPARE(child<QLabel>(*panel_, "lblFailedComputers")->text(),
                 QStringLiteral("Remote computers that failed during execute"));
        QCOMPARE(reApplyButton()->text(), QStringLiteral("Re-Apply"));
        QCOMPARE(child<QPushButton>(*panel_, "btnManagement")->text(), QStringLiteral("Management"));
        QStringList items;
        for (QAction* a : panel_->managementMenu()->actions())
            if (!a->isSeparator()) items << a->text();
        QCOMPARE(items,
                 (QStringList{"Delete Selected", "Clear All", "&Load List", "&Save List", "&Merge List"}));

        // Added as ALPHA, ZULU, ALPHA. The grid shows ZULU first, then the two ALPHA rows in the
        // order they were added.
        fail("ALPHA", "A1");
        fail("ZULU", "Z1");
        fail("ALPHA", "A2");
        QAbstractItemModel* model = panel_->grid()->model();
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Provider", "Domain", "Machine", "Fail Reason"}));
        QCOMPARE(gridRows(panel_->grid()), (QStringList{"ZULU/Z1", "ALPHA/A1", "ALPHA/A2"}));
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Microsoft Windows Network"));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("Failed to ping machine"));
        // The fail reason column is drawn in blue.
        QCOMPARE(model->index(0, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    }

    // Re-Apply is there while the list has rows and no run is busy.
    void reApplyFollowsTheListAndTheRun() {
        QVERIFY(!reApplyButton()->isEnabled());
        fail("DOM", "PC1");
        QVERIFY(reApplyButton()->isEnabled());
        // While busy, the grid, Re-Apply and Management are all disabled.
        panel_->setBusy(true);
        QVERIFY(!reApplyButton()->isEnabled());
        QVERIFY(!panel_->grid()->isEnabled());
        QVERIFY(!child<QPushButton>(*panel_, "btnManagement")->isEnabled());
        // A failure arriving during the run does not enable Re-Apply; that only happens when busy
        // ends.
        fail("DOM", "PC2");  // reported during the run
        QVERIFY(!reApplyButton()->isEnabled());
        panel_->setBusy(false);
        QVERIFY(reApplyButton()->isEnabled());
        QVERIFY(panel_->grid()->isEnabled());

        // Deleting the last rows takes Re-Apply away.
        presenter_->push({DialogButton::Yes, false});
        selectGridRows({0, 1});
        panel_->deleteSelected();
        QCOMPARE(results_->failedComputers().recordCount(), std::size_t{0});
        QVERIFY(!reApplyButton()->isEnabled());
    }

    void reApplyPutsTheFailuresInTheQueueAndIssuesTheirAction() {
        // A row already in the queue, which Re-Apply replaces rather than keeps.
        queue_->AppendQueueRow("Microsoft Windows Network", "DOM", "OK1", 1, "XP", "");
        fail("DOM", "PC1", "REMOVESHORTCUT");
        fail("WORK", "PC2", "CREATESHORTCUT");
        QTest::mouseClick(reApplyButton(), Qt::LeftButton);
        // Only one command is issued, with the first failure's action, even though the second
        // failure has a different one.
        QCOMPARE(commands_, std::vector<std::string>{"REMOVESHORTCUT"});
        // The queue now holds just the failed machines, each with status 2, and the failures stay
        // in the list.
        QCOMPARE(machinesOf(*queue_), (QStringList{"DOM/PC1=2", "WORK/PC2=2"}));
        QCOMPARE(results_->failedComputers().recordCount(), std::size_t{2});
        QVERIFY(presenter_->requests().empty());
    }

    void aReApplyThatFailsIsTold() {
        fail("DOM", "PC1");
        // A command that throws stands in for a Re-Apply that fails.
        panel_->setActionCommand([](const std::string&) { throw std::runtime_error("chooser broke"); });
        QTest::mouseClick(reApplyButton(), Qt::LeftButton);
        const auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(requests[0].message),
                 QStringLiteral("Failed to assign failed computers to machine queue!\r"));
        QCOMPARE(QString::fromStdString(requests[0].caption), QStringLiteral("Failed To Assign"));
        QCOMPARE(requests[0].icon, qs::zyn::DialogIcon::Error);
        QVERIFY(!requests[0].checkBoxVisible);
        // After the failure, Re-Apply stays available to try again.
        QVERIFY(reApplyButton()->isEnabled());
    }

    // The questions guard both commands; No keeps the rows, Yes deletes the selected ones
    // (by what the user sees, whatever the grid's order) or all of them.
    void deleteAndClearAskFirst() {
        fail("ALPHA", "A1");
        fail("ZULU", "Z1");
        fail("ALPHA", "A2");
        // The menu's enabled states are only recomputed here: with no selection, Delete Selected
        // is off and Clear All is on.
        panel_->updateMenu();
        QVERIFY(!child<QAction>(*panel_, "mniDeleteSelected")->isEnabled());
        QVERIFY(child<QAction>(*panel_, "mniClearAll")->isEnabled());
        // Rows 0 and 2 of the view, which are not next to each other in the shown order.
        selectGridRows({0, 2});  // ZULU/Z1 and ALPHA/A2
        panel_->updateMenu();
        QVERIFY(child<QAction>(*panel_, "mniDeleteSelected")->isEnabled());

        // No keeps all three rows; Yes then removes just the two selected.
        presenter_->push({DialogButton::No, false});
        panel_->deleteSelected();
        QCOMPARE(results_->failedComputers().recordCount(), std::size_t{3});
        presenter_->push({DialogButton::Yes, false});
        panel_->deleteSelected();
        QCOMPARE(gridRows(panel_->grid()), QStringList{"ALPHA/A1"});

        // Esc is treated like No and clears nothing.
        presenter_->push({DialogButton::Escape, false});
        panel_->clearAll();
        QCOMPARE(results_->failedComputers().recordCount(), std::size_t{1});
        presenter_->push({DialogButton::Yes, false});
        panel_->clearAll();
        QCOMPARE(results_->failedComputers().recordCount(), std::size_t{0});

        const auto requests = presenter_->requests();
        // Four questions: two for delete and two for clear, one for each call whatever the answer.
        QCOMPARE(requests.size(), std::size_t{4});
        QCOMPARE(QString::fromStdString(requests[0].caption), QStringLiteral("Delete Records"));
        QCOMPARE(QString::fromStdString(requests[0].message),
                 QStringLiteral("Continue deleting the selected items?\r"));
        QCOMPARE(QString::fromStdString(requests[2].caption), QStringLiteral("Clear Records"));
        QCOMPARE(QString::fromStdString(requests[2].message),
                 QStringLiteral("Continue clearing all items?\r"));
        QCOMPARE(requests[0].kind, qs::zyn::DialogKind::Question);
        // With the list empty, Clear All and Save List are off, while Load List and Merge List
        // stay on.
        panel_->updateMenu();
        QVERIFY(!child<QAction>(*panel_, "mniClearAll")->isEnabled());
        QVERIFY(!child<QAction>(*panel_, "mniSaveList")->isEnabled());
        QVERIFY(child<QAction>(*panel_, "mniLoadList")->isEnabled());
        QVERIFY(child<QAction>(*panel_, "mniMergeList")->isEnabled());
    }

    // Re-Apply of a create run's failures asks again which definition to create, for exactly
    // the failed computers; closing the chooser starts nothing.
    void reApplyOpensTheChooserAgainForTheSameComputers() {
        // A definition store in the temporary folder holding only the demo definition, which the
        // chooser then lists.
        qs::definitions::ShortCutDefinitionStore store(dir_->path().toStdString());
        QVERIFY(store.RefreshShortCutDefinitions(true));
        store.Add(qs::definitions::DemoDefinition());
        QVERIFY(store.SaveShortCutDefinitions());
        qs::engine::ui::ShortCutChooserDialog chooser(store);
        qs::zyn::QueuedUiPort port;
        RunView view;
        ActionRun run(port, queue_->table(), *results_, view);
        bool began = true;
        // Re-Apply now goes to the real ActionRun, which opens the chooser with the store's
        // definitions; began keeps what CommandForKeyword answered.
        panel_->setActionCommand(
            [&](const std::string& keyword) { began = run.CommandForKeyword(keyword, chooser); });

        // A queue row from before, which must be gone by the time the chooser shows.
        queue_->AppendQueueRow("Microsoft Windows Network", "DOM", "DONE1", 1, "XP", "");
        fail("DOM", "PC1", "CREATESHORTCUT");
        QString caption;
        QStringList names;
        QStringList queued;
        // Held in a shared_ptr so the lambda can schedule itself again. It retries every 10 ms
        // until the chooser is visible, records what the chooser and queue hold, then clicks
        // Close.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll] {
            if (!chooser.isVisible()) {
                QTimer::singleShot(10, *poll);
                return;
            }
            caption = child<QPushButton>(chooser, "btnExecute")->text();
            for (int i = 0; i < chooser.nameList(qs::definitions::DefinitionKind::Normal)->count(); ++i)
                names << chooser.nameList(qs::definitions::DefinitionKind::Normal)->item(i)->text();
            queued = machinesOf(*queue_);
            QTest::mouseClick(child<QPushButton>(chooser, "btnClose"), Qt::LeftButton);
        };
        // Queued before the click so it runs while the chooser is up; the values are only checked
        // after the click returns.
        QTimer::singleShot(0, *poll);
        QTest::mouseClick(reApplyButton(), Qt::LeftButton);

        // The chooser opens in create mode with the one stored definition, and the queue holds
        // only the failed PC1.
        QCOMPARE(caption, QStringLiteral("&Create"));
        QCOMPARE(names, QStringList{"Notepad Link"});
        QCOMPARE(queued, QStringList{"DOM/PC1=2"});
        // Closing the chooser starts no run, and the failure stays in the list for another try.
        QVERIFY(!began);
        QVERIFY(!run.actionRunning());
        QCOMPARE(results_->failedComputers().recordCount(), std::size_t{1});
    }

    void listFilesSaveLoadAndMerge() {
        const QString file = dir_->filePath(QStringLiteral("failed.fcl"));
        QStringList asked;
        // Returns the same file for every request and records whether it was asked to open or
        // save, along with the filter.
        panel_->setFileNameAsker([&](QWidget*, FileNameUse use, const QString& filter) {
            asked << (use == FileNameUse::Open ? "open " : "save ") + filter;
            return file;
        });
        fail("DOM", "PC1");
        fail("DOM", "PC2");
        // Saves PC1 and PC2. Adding PC3 afterward shows that Load replaces the list with the
        // file's rows.
        child<QAction>(*panel_, "mniSaveList")->trigger();
        fail("DOM", "PC3");
        child<QAction>(*panel_, "mniLoadList")->trigger();
        QCOMPARE(gridRows(panel_->grid()), (QStringList{"DOM/PC1", "DOM/PC2"}));
        child<QAction>(*panel_, "mniMergeList")->trigger();
        // Merge appends the file's rows again and keeps the duplicates.
        QCOMPARE(gridRows(panel_->grid()), (QStringList{"DOM/PC1", "DOM/PC2", "DOM/PC1", "DOM/PC2"}));
        QCOMPARE(asked, (QStringList{"save Failed Computers List|*.fcl", "open Failed Computers List|*.fcl",
                                     "open Failed Computers List|*.fcl"}));
        // Saving, loading and merging raise no message.
        QVERIFY(presenter_->requests().empty());

        // A file that is no list is told and leaves the list as it was.
        const QString bad = dir_->filePath(QStringLiteral("bad.fcl"));
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Arbitrary text, not a saved list.
        out.write("not a table at all");
        out.close();
        panel_->setFileNameAsker([bad](QWidget*, FileNameUse, const QString&) { return bad; });
        child<QAction>(*panel_, "mniLoadList")->trigger();
        // The failed load leaves the four rows from before the load and shows one error.
        QCOMPARE(results_->failedComputers().recordCount(), std::size_t{4});
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
        QCOMPARE(presenter_->requests()[0].icon, qs::zyn::DialogIcon::Error);
    }
};

QTEST_MAIN(FailedComputersPanelTest)
#include "FailedComputersPanelTest.moc"
