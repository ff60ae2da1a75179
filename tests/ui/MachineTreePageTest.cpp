// The "Available Machines" page driven as a user drives it: scan the lab into the tree, select
// nodes, use the tree's commands, tools and scans, and stop a scan.

#include "ui/support/MainWindowFixture.h"

using qs::app::ui::MainWindow;
using qs::discovery::ui::MachineTreeModel;
namespace fs = std::filesystem;

// Drives the window's machine tree page as a user would, through the fixture: most tests open a
// window, run a scan of the lab, and then read the tree view's model. They select rows through the
// view's selection model, trigger named actions or tool buttons, and check the tree, the machine
// table and the cancel pane's caption afterwards. Dialogs are answered in one of two ways: a
// scripted presenter installed for the rest of the test, or a whenShown callback registered before
// the trigger so it is in place when the dialog appears. findCaption searches every level of the
// tree for a caption.
class MachineTreePageTest : public qs::test::MainWindowFixture {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after every test function, so each test begins from a
    // fresh fixture setup rather than the state left by the one before.
    void init() { initWindowTest(); }
    void cleanup() { cleanupWindowTest(); }

    // The lab scan yields one provider node with three domains holding 19 machines between them,
    // and the cancel pane shows that total once the scan is over.
    void scanFillsTheTreeAndTheCounter() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        // The model is taken from the view itself, so the rows and their order are those the user
        // sees.
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        QVERIFY(provider.isValid());
        QCOMPARE(provider.data(MachineTreeModel::ImageRole).toInt(), qs::discovery::kImageProvider);
        std::set<QString> domains;
        int machines = 0;
        // Only two levels are walked, provider to domain, and each domain's direct children are
        // counted as machines.
        for (int row = 0; row < model.rowCount(provider); ++row) {
            const QModelIndex domain = model.index(row, 0, provider);
            domains.insert(domain.data().toString());
            QCOMPARE(domain.data(MachineTreeModel::ImageRole).toInt(), qs::discovery::kImageDomain);
            machines += model.rowCount(domain);
        }
        // A set compares the domain names without regard to order; the order is checked separately
        // below.
        QCOMPARE(domains, (std::set<QString>{QStringLiteral("BRANCH"), QStringLiteral("CORP"),
                                             QStringLiteral("WORKGROUP")}));
        QCOMPARE(machines, 19);
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 19"));
        // Sorted on the caption, ascending.
        QStringList captions;
        // Captions are collected in row order, so the comparison that follows fails if sorting is
        // off.
        for (int row = 0; row < model.rowCount(provider); ++row)
            captions << model.index(row, 0, provider).data().toString();
        QCOMPARE(captions, (QStringList{QStringLiteral("BRANCH"), QStringLiteral("CORP"),
                                        QStringLiteral("WORKGROUP")}));
    }

    // The first selected node sets the rule: after a domain, only other domains may join; after a
    // provider, nothing may join.
    void selectionFollowsTheTreeRules() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        auto* view = find<QTreeView>("tlMachineList");
        QAbstractItemModel& model = *view->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex corp = childByCaption(model, provider, QStringLiteral("CORP"));
        const QModelIndex branch = childByCaption(model, provider, QStringLiteral("BRANCH"));
        const QModelIndex machine = model.index(0, 0, branch);
        auto* selection = view->selectionModel();
        // Rows selects whole rows, every column of a node at once.
        const auto add = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        // ClearAndSelect drops any earlier selection, so CORP is the first selected node.
        selection->select(corp, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A domain first: only domains may join it.
        selection->select(machine, add);
        selection->select(branch, add);
        QVERIFY(!selection->isSelected(machine));
        QVERIFY(selection->isSelected(corp) && selection->isSelected(branch));
        // The tree's own selection holds the same two nodes, which shows that the view's selection
        // reaches the machine tree.
        QCOMPARE(window.machineTree().machineTree().selection().size(), std::size_t{2});
        // A provider first: nothing may join it.
        selection->select(provider, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection->select(corp, add);
        QVERIFY(!selection->isSelected(corp));
        QCOMPARE(window.machineTree().machineTree().selection().size(), std::size_t{1});
    }

    // The scan is started and stopped from the cancel pane's drop-down menu without waiting for it
    // to end.
    void hardCancelEndsTheScanForTheWindow() {
        MainWindow& window = openWindow();
        window.machineTreePage().scanNetwork();
        // Chosen from the blinking pane's menu, as the user stops it.
        QAction* hard = cancelPane()->dropDownMenu()->findChild<QAction*>(QStringLiteral("mniTerminateHard"));
        QVERIFY(hard);
        hard->trigger();
        // One choice only: the pane takes no second one while the scan winds down.
        QVERIFY(!cancelPane()->isEnabled() || !window.machineTree().IsBusy());
        // QTRY polls while processing events, for up to 30 seconds, until the worker reports it is
        // no longer busy.
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
        // The summary of the finished scan records that it ended by a hard cancel.
        QVERIFY(window.machineTree().LastSummary().hardCancelled);
        // Once the scan is over, the pane hides its button and takes input again, and the scan
        // button and the tree are usable once more.
        QVERIFY(!cancelPane()->showButton());
        QVERIFY(cancelPane()->isEnabled());
        QVERIFY(find<QToolButton>("btnScanNetwork")->isEnabled());
        QVERIFY(find<QTreeView>("tlMachineList")->isEnabled());
    }

    // The enabled state of the tree commands depends only on the kind of node selected: provider,
    // domain or machine.
    void treeCommandsFollowTheFirstSelectedNode() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex branch = childByCaption(model, provider, QStringLiteral("BRANCH"));
        struct Case {
            QModelIndex node;
            // Each case lists the node to select and the expected enabled state of four commands.
            bool deleteMachines, addDescription, fetchNew, rename;
        };
        // Providers and domains may be fetched and renamed but not deleted or described; a machine
        // may be deleted, described and renamed, but not fetched.
        const Case cases[] = {
            {provider, false, false, true, true},
            {branch, false, false, true, true},
            {model.index(0, 0, branch), true, true, false, true},
        };
        for (const Case& c : cases) {
            // The selection is replaced by the one node, so no earlier case carries over into the
            // next.
            selectRows({c.node});
            QCOMPARE(action("aiActionDelete")->isEnabled(), c.deleteMachines);
            QCOMPARE(action("aiAdddescription")->isEnabled(), c.addDescription);
            QCOMPARE(action("aiActionFetchNew")->isEnabled(), c.fetchNew);
            QCOMPARE(action("aiActionRename")->isEnabled(), c.rename);
        }
        // Nothing selected: "&Clear" wants a node.
        find<QTreeView>("tlMachineList")->selectionModel()->clearSelection();
        // Clear needs a selected node, while Expand All only needs a tree with rows.
        QVERIFY(!action("aiClear")->isEnabled());
        QVERIFY(action("aiExpandAll")->isEnabled());
    }

    // Delete asks first: a No leaves the table alone, a Yes removes the selected machines.
    void deleteAsksFirstAndRemovesTheSelectedMachines() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        // A persistent index keeps pointing at WORKGROUP while rows change around it.
        const QPersistentModelIndex workgroup = childByCaption(model, provider, QStringLiteral("WORKGROUP"));
        // The first two machines of WORKGROUP are selected; after the delete, WORKGROUP
        // disappears, so these two are all the machines it held.
        selectRows({model.index(0, 0, workgroup), model.index(1, 0, workgroup)});

        using qs::zyn::DialogButton;
        // The scripted answers are used in order: No for the first question, Yes for the second.
        qs::zyn::ScriptedDialogPresenter answers({{DialogButton::No}, {DialogButton::Yes}});
        qs::zyn::ScopedDialogPresenter answering(answers);
        action("aiActionDelete")->trigger();
        // The first trigger asks one question, of the Question kind, and the No keeps all 19
        // records.
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(answers.requests()[0].caption, std::string("Delete itmes"));
        QCOMPARE(answers.requests()[0].kind, qs::zyn::DialogKind::Question);
        QCOMPARE(static_cast<int>(window.machineTree().machineTable().recordCount()), 19);

        action("aiActionDelete")->trigger();
        // 19 records minus the 2 selected machines leaves 17.
        QCOMPARE(static_cast<int>(window.machineTree().machineTable().recordCount()), 17);
        // The domain went with its last machine.
        QVERIFY(!childByCaption(model, childByCaption(model, {}, QStringLiteral("Microsoft Windows Network")),
                                QStringLiteral("WORKGROUP"))
                     .isValid());
        // The pane's count follows the delete.
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 17"));
    }

    // Clear works the same way: a No keeps everything, a Yes empties both the tree and the machine
    // table.
    void clearEmptiesTreeAndTableOnYes() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        // The top-level row, the provider node, is selected so that Clear has a node to act on.
        selectRows({model.index(0, 0)});
        using qs::zyn::DialogButton;
        qs::zyn::ScriptedDialogPresenter answers({{DialogButton::No}, {DialogButton::Yes}});
        qs::zyn::ScopedDialogPresenter answering(answers);
        action("aiClear")->trigger();
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(answers.requests()[0].caption, std::string("Clearing Data"));
        // After the No, the tree still has its one top-level row.
        QCOMPARE(model.rowCount(), 1);
        action("aiClear")->trigger();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(window.machineTree().machineTable().recordCount(), std::size_t{0});
        // Note the two spaces before the zero, unlike the two-digit counts shown earlier.
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines:  0"));
    }

    // New names go into the domain of the focused node; here a CORP machine is selected, so CORP
    // receives them.
    void addComputersTypesNamesIntoTheFocusedDomain() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        const std::size_t before = window.machineTree().machineTable().recordCount();
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex corp = childByCaption(model, provider, QStringLiteral("CORP"));
        selectRows({childByCaption(model, corp, QStringLiteral("XP-SALES01"))});
        auto* button = find<QToolButton>("btnAddComputers");
        QVERIFY(button->isEnabled());
        bool shown = false;
        // The callback is registered before the click so it runs when the dialog appears; it types
        // one name per line and presses OK.
        qs::test::whenShown<QDialog>(
            [](QDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Computer(s)"));
                auto* names = qs::test::child<QPlainTextEdit>(dialog, "edNames");
                // The name is typed in lower case and found below as NEWPC1, so the added names
                // are stored in upper case.
                QTest::keyClicks(names, QStringLiteral("newpc1"));
                QTest::keyClick(names, Qt::Key_Return);
                QTest::keyClicks(names, QStringLiteral("NEWPC2"));
                QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            },
            &shown);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(shown);
        // Two names typed, two records added to the table.
        QCOMPARE(window.machineTree().machineTable().recordCount(), before + 2);
        // CORP is looked up again, because adding machines changes the tree's rows.
        const QModelIndex corpAfter =
            childByCaption(model, childByCaption(model, {}, QStringLiteral("Microsoft Windows Network")),
                           QStringLiteral("CORP"));
        QVERIFY(childByCaption(model, corpAfter, QStringLiteral("NEWPC1")).isValid());
        QVERIFY(childByCaption(model, corpAfter, QStringLiteral("NEWPC2")).isValid());
        // With the lab's 19 machines loaded, the caption reads "Machines: 21".
        QCOMPARE(cancelPane()->caption(), QStringLiteral("Machines: %1").arg(before + 2));
    }

    // No earlier scan runs here, so the tree afterwards holds only what the domain scan found.
    void enumerateDomainScansOnlyTheDomainTyped() {
        MainWindow& window = openWindow();
        bool shown = false;
        qs::test::whenShown<QDialog>(
            [](QDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Enumerate Domain"));
                auto* ok = qs::test::child<QPushButton>(dialog, "btnOK");
                // OK stays disabled until a domain name is entered.
                QVERIFY(!ok->isEnabled());
                qs::test::child<QComboBox>(dialog, "cbDomain")->setEditText(QStringLiteral("BRANCH"));
                QVERIFY(ok->isEnabled());
                QTest::mouseClick(ok, Qt::LeftButton);
            },
            &shown);
        action("aiActionRefreshviaDomain")->trigger();
        QVERIFY(shown);
        // The dialog only starts the scan; the test waits for the worker to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        // The provider holds just the one domain that was typed.
        QCOMPARE(model.rowCount(provider), 1);
        QCOMPARE(model.index(0, 0, provider).data().toString(), QStringLiteral("BRANCH"));
    }

    void ipRangeAndCredentialWindowsOpenFromTheirMenus() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        const std::size_t machines = window.machineTree().machineTable().recordCount();
        // Each menu item is paired with the title of the window it should open.
        const std::pair<const char*, QString> items[] = {
            {"aiActionRefreshviaIPRange", QStringLiteral("Enumerate network from IP-Range")},
            {"aiActionAddMachinesviaIPRange", QStringLiteral("Add Machines via IP-Range")},
            {"aiAlternateCredentials", QStringLiteral("Alternate Credentials")},
            {"aiQueueAddManually", QStringLiteral("Add Computer(s)")},
            {"aiQueueAddIpRange", QStringLiteral("Add IP's Address Range to Machine Queue")},
        };
        for (const auto& [name, title] : items) {
            // The item's name is passed as the failure message, so a failure names the item that
            // broke.
            QVERIFY2(action(name)->isEnabled(), name);
            QString seen;
            bool shown = false;
            // The callback only records the title; it presses no button.
            qs::test::whenShown<QDialog>([&seen](QDialog& dialog) { seen = dialog.windowTitle(); }, &shown);
            action(name)->trigger();
            QVERIFY2(shown, name);
            QCOMPARE(seen, title);
        }
        // Closed without OK: nothing scanned, nothing added.
        QVERIFY(!window.machineTree().IsBusy());
        // The record count from before the loop is unchanged.
        QCOMPARE(window.machineTree().machineTable().recordCount(), machines);
    }

    // The tree's "Add Active Machines To Queue": the selected machines are pinged in their dialog
    // and only those that answered join the queue.
    void addActiveMachinesQueuesOnlyTheMachinesThatAnswered() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        // Selects two machines in CORP; only XP-SALES01 answers a ping in the lab.
        selectCorpMachines({QStringLiteral("XP-SALES01"), QStringLiteral("XP-NOPING")});
        QVERIFY(action("aiAddActiveMachinesToQueue")->isEnabled());
        bool shown = false;
        qs::test::whenShown<qs::discovery::ui::AddActiveMachinesDialog>(
            [](qs::discovery::ui::AddActiveMachinesDialog& dialog) {
                // The dialog starts pinging as soon as it opens; that run must end before the
                // timeout is changed and a new ping is started.
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.pinging(), 20000);
                // The lab's computers answer slower than the 10 ms the dialog starts with.
                qs::test::child<QSpinBox>(dialog, "seTimeout")->setValue(300);
                QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnPing"), Qt::LeftButton);
                // Waits for the second ping, made with the longer timeout, before accepting.
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.pinging(), 20000);
                QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            },
            &shown);
        action("aiAddActiveMachinesToQueue")->trigger();
        QVERIFY(shown);
        const auto rows = window.machineQueue().rows();
        // Only the machine that answered joins the queue, together with its domain.
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(rows[0].machine), QStringLiteral("XP-SALES01"));
        QCOMPARE(QString::fromStdString(rows[0].domain), QStringLiteral("CORP"));
    }

    // "Am I Member Of Administrators" checks the selected machines in its window.
    void adminRightsToolChecksTheSelectedMachines() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        // Two machines are selected, so the tool's window should list two rows.
        selectCorpMachines({QStringLiteral("XP-SALES01"), QStringLiteral("XP-SALES02")});
        QVERIFY(action("aiToolsHaveIAdminRights")->isEnabled());
        bool shown = false;
        qs::test::whenShown<qs::discovery::ui::AdminRightsDialog>(
            [](qs::discovery::ui::AdminRightsDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Have I Administrator Rights"));
                // The rows are counted only after the checks have finished.
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.working(), 20000);
                QCOMPARE(dialog.rows()->rowCount(), 2);
            },
            &shown);
        action("aiToolsHaveIAdminRights")->trigger();
        QVERIFY(shown);
    }

    // "Displa&y Red Machines" lists the tree's red machines in their window.
    void redMachinesToolListsTheDisconnectedMachines() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        // The last scan could not reach one machine.
        qs::zyn::MemTable& table = window.machineTree().machineTable();
        // findRow returns an empty optional when no row has that machine name.
        const auto xp = table.findRow("MachineName", std::string("XP-NOPING"));
        QVERIFY(xp.has_value());
        // The flag keeps the base content bit and adds the unreachable bit.
        table.setValue(
            *xp, qs::discovery::colDataContentFlag,
            std::int64_t{qs::discovery::DataContent::Base | qs::discovery::DataContent::Unreachable});
        // The tree is rebuilt so it picks up the flag just written to the table.
        window.machineTree().RebuildTree();
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        selectRows({childByCaption(model, provider, QStringLiteral("CORP"))});
        QVERIFY(action("aiToolsDisplayRedMachines")->isEnabled());
        bool shown = false;
        // The expected count comes from the same query, run against the same table, so the
        // dialog's rows are compared with it.
        const std::size_t red =
            qs::discovery::QueryDisconnectedMachines(window.machineTree().machineTable(), 0x80000)
                .recordCount();
        // Only XP-NOPING was marked, so exactly one machine qualifies.
        QCOMPARE(red, std::size_t{1});
        qs::test::whenShown<qs::discovery::ui::DisconnectedMachinesDialog>(
            [red](qs::discovery::ui::DisconnectedMachinesDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Disconnected Machines"));
                QCOMPARE(static_cast<std::size_t>(dialog.rows()->rowCount()), red);
            },
            &shown);
        action("aiToolsDisplayRedMachines")->trigger();
        QVERIFY(shown);
    }

    // The checked inventory options make up a bit mask of what a scan collects; the mask is saved
    // and comes back when a window is opened again.
    void inventoryOptionsBesideTheTreeDecideWhatAScanCollectsAndSurviveARestart() {
        MainWindow& window = openWindow();
        auto* list = find<QListWidget>("lstInventoryOptions");
        QVERIFY(list);
        QCOMPARE(list->count(), 18);
        QCOMPARE(list->item(3)->text(), QStringLiteral("Produc tID"));  // sic
        // isVisibleTo judges visibility relative to the window, whether or not the window itself
        // is on screen.
        QVERIFY2(!find<QLabel>("lblWmiNote")->isVisibleTo(&window), "the lab answers WMI");
        QStringList menu;
        for (QAction* item : list->actions()) menu << item->text();
        QCOMPARE(menu, (QStringList{QStringLiteral("&Check All"), QStringLiteral("&Uncheck All")}));
        // With nothing checked, the mask holds only the base bit, 1.
        QCOMPARE(window.machineTreePage().scanOptions(), 1u);  // nothing chosen: the base items only

        find<QAction>("mniCheckAll")->trigger();
        QCOMPARE(window.machineTreePage().scanOptions(), qs::discovery::kAllOptionsValue);
        find<QAction>("mniUncheckAll")->trigger();
        // Checking Description alone gives 3, that is the base bit 1 plus 2 for item 0.
        list->item(0)->setCheckState(Qt::Checked);  // Description
        QCOMPARE(window.machineTreePage().scanOptions(), 3u);

        scanAndWait(window);
        // findCaption searches every level, because the test does not name VISTA-HR's domain.
        const QModelIndex hr =
            findCaption(*find<QTreeView>("tlMachineList")->model(), {}, QStringLiteral("VISTA-HR"));
        QVERIFY(hr.isValid());
        // Column 1 holds the description, collected only because that option was checked.
        QCOMPARE(hr.siblingAtColumn(1).data().toString(), QStringLiteral("Human resources"));

        openWindow();
        // The second window is read through window_; the saved mask and the check mark both come
        // back.
        QCOMPARE(window_->machineTreePage().scanOptions(), 3u);
        QCOMPARE(find<QListWidget>("lstInventoryOptions")->item(0)->checkState(), Qt::Checked);
    }

private:
    // Depth-first search in row order over the first column; it returns the first match, or an
    // invalid index when nothing matches.
    QModelIndex findCaption(const QAbstractItemModel& model, const QModelIndex& parent,
                            const QString& caption) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (index.data().toString() == caption) return index;
            if (const QModelIndex below = findCaption(model, index, caption); below.isValid()) return below;
        }
        return {};
    }
};

QTEST_MAIN(MachineTreePageTest)
#include "MachineTreePageTest.moc"
