// The main window driven as a user drives it, on the offscreen platform: scan the lab into the
// tree, pick machines, drop them on the queue, read the counters, and try to close while a scan
// runs. Widgets are found by their object names.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/FetchVariablesUser.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SettingsDialog.h"
#include "definitions/ShortCutDefinition.h"
#include "definitions/ShortCutDefinitionStore.h"
#include "definitions/ui/AddNormalDialog.h"
#include "definitions/ui/ShortCutDatabaseWindow.h"
#include "discovery/MachineData.h"
#include "discovery/ui/AddActiveMachinesDialog.h"
#include "discovery/ui/AdminRightsWindow.h"
#include "discovery/ui/DisconnectedMachinesWindow.h"
#include "discovery/ui/MachineTreeModel.h"
#include "engine/ui/FailedComputersPanel.h"
#include "engine/ui/FetchVariablesWindow.h"
#include "engine/ui/ResultsPages.h"
#include "engine/ui/ShortCutChooserDialog.h"
#include "platform/Platform.h"
#include "platform/formats/RegFile.h"
#include "queue/ui/QueueModel.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/StatusPanes.h"

using qs::app::ui::MainWindow;
using qs::discovery::ui::MachineTreeModel;
namespace fs = std::filesystem;

class MainWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<qs::app::Session> session_;
    std::unique_ptr<MainWindow> window_;

    QString dataDir() const { return temp_->filePath(QStringLiteral("data")); }

    // A window over a copy of the demo lab in a data folder of its own, shown and past its start.
    MainWindow& openWindow(const std::function<void()>& beforeWindow = {}) {
        window_.reset();
        session_.reset();
        const fs::path lab = fs::path(temp_->path().toStdString()) / "lab";
        if (!fs::exists(lab)) fs::copy(QS_SOURCE_LAB_DIR, lab, fs::copy_options::recursive);
        fs::create_directories(dataDir().toStdString());
        session_ = std::make_unique<qs::app::Session>(
            qs::app::NetworkChoice{qs::app::NetworkKind::Lab, lab.string()}, dataDir().toStdString());
        session_->network();
        if (beforeWindow) beforeWindow();
        window_ = std::make_unique<MainWindow>(*session_);
        window_->show();
        [&] { QTRY_VERIFY(window_->startupDone()); }();
        return *window_;
    }

    template <typename T>
    T* find(const char* name) {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }

    qs::zyn::ui::ThreadMenuCancelStatusPane* cancelPane() {
        return find<qs::zyn::ui::ThreadMenuCancelStatusPane>("EnumCancelStatusPane");
    }

    void scanAndWait(MainWindow& window) {
        window.scanNetwork();
        QVERIFY(window.machineTree().IsBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
    }

    QModelIndex childByCaption(const QAbstractItemModel& model, const QModelIndex& parent,
                               const QString& caption) {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (index.data().toString() == caption) return index;
        }
        return {};
    }

    QAction* action(const char* name) { return find<QAction>(name); }

    // Triggers a menu item that opens a modal window, hands the window to `look` once it is up
    // and closes it; answers the window that came up (null when none did).
    template <typename Window, typename Look>
    Window* openModal(QAction* item, Look look) {
        QPointer<Window> seen;
        QTimer::singleShot(0, this, [&] {
            seen = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (!seen) return;
            look(*seen);
            seen->reject();
        });
        item->trigger();
        return seen.data();
    }

    // Writes the user named for "&Fetch Variables" into the session's settings store.
    void nameFetchVariablesUser(const std::string& name) {
        qs::platform::Registry& store = session_->userStore();
        qs::platform::HKey key = 0;
        QCOMPARE(store.createKey(qs::platform::kHkeyCurrentUser, qs::app::kSettingsKey,
                                 qs::platform::kKeyAllAccess, nullptr, key),
                 0u);
        QCOMPARE(store.setValue(key, qs::app::kFetchVariablesUserValue, qs::platform::regString(name)), 0u);
        store.closeKey(key);
    }

    void selectRows(const QList<QModelIndex>& rows) {
        auto* selection = find<QTreeView>("tlMachineList")->selectionModel();
        selection->clearSelection();
        for (const QModelIndex& row : rows)
            selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private slots:
    void init() {
        temp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(temp_->isValid());
        // The user's settings store and the lab's pace stay inside the test.
        qputenv("XDG_CONFIG_HOME", temp_->filePath(QStringLiteral("config")).toUtf8());
        qputenv("QS_LAB_LATENCY", "0");
    }

    void cleanup() {
        if (window_ && window_->machineTree().IsBusy()) window_->cancelScan(true);
        window_.reset();
        session_.reset();
        temp_.reset();
    }

    void startsWithEmptyQueueAndNamesTheNetwork() {
        MainWindow& window = openWindow();
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Quillsend - ")));
        QVERIFY(window.windowTitle().contains(temp_->filePath(QStringLiteral("lab"))));
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 0"));
        QVERIFY(find<QLabel>("pnlQueueHint")->isVisible());
        QCOMPARE(find<QLabel>("pnlQueueHint")->text(),
                 QStringLiteral("Drag 'n Drop Machines from Machine Tree"));
        QVERIFY(!find<QToolButton>("btnExecuteAction")->isEnabled());
        QVERIFY(find<QToolButton>("btnScanNetwork")->isEnabled());
        QCOMPARE(find<QAbstractItemView>("tlMachineList")->model()->rowCount(), 0);
    }

    void unreadableSettingsAreToldAtStartAndResetDialogsStateForgetsAnswers() {
        qs::zyn::ScriptedDialogPresenter answers;
        qs::zyn::ScopedDialogPresenter answering(answers);
        openWindow([this] {
            qs::platform::Registry& store = session_->userStore();
            qs::platform::HKey key = 0;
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

    void scanFillsTheTreeAndTheCounter() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        QVERIFY(provider.isValid());
        QCOMPARE(provider.data(MachineTreeModel::ImageRole).toInt(), qs::discovery::kImageProvider);
        std::set<QString> domains;
        int machines = 0;
        for (int row = 0; row < model.rowCount(provider); ++row) {
            const QModelIndex domain = model.index(row, 0, provider);
            domains.insert(domain.data().toString());
            QCOMPARE(domain.data(MachineTreeModel::ImageRole).toInt(), qs::discovery::kImageDomain);
            machines += model.rowCount(domain);
        }
        QCOMPARE(domains, (std::set<QString>{QStringLiteral("BRANCH"), QStringLiteral("CORP"),
                                             QStringLiteral("WORKGROUP")}));
        QCOMPARE(machines, 19);
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 19"));
        // Sorted on the caption, ascending.
        QStringList captions;
        for (int row = 0; row < model.rowCount(provider); ++row)
            captions << model.index(row, 0, provider).data().toString();
        QCOMPARE(captions, (QStringList{QStringLiteral("BRANCH"), QStringLiteral("CORP"),
                                        QStringLiteral("WORKGROUP")}));
    }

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
        const auto add = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        selection->select(corp, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A domain first: only domains may join it.
        selection->select(machine, add);
        selection->select(branch, add);
        QVERIFY(!selection->isSelected(machine));
        QVERIFY(selection->isSelected(corp) && selection->isSelected(branch));
        QCOMPARE(window.machineTree().tlMachineList().selection().size(), std::size_t{2});
        // A provider first: nothing may join it.
        selection->select(provider, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection->select(corp, add);
        QVERIFY(!selection->isSelected(corp));
        QCOMPARE(window.machineTree().tlMachineList().selection().size(), std::size_t{1});
    }

    void droppingADomainQueuesItsLiveMachinesOnce() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        // One CORP machine could not be reached: a drop leaves it out.
        qs::zyn::MemTable& table = window.machineTree().tbMachineData();
        const auto xp = table.findRow("MachineName", std::string("XP-SALES01"));
        QVERIFY(xp.has_value());
        table.setValue(*xp, qs::discovery::colDataContentFlag,
                       std::int64_t{qs::discovery::dcBase | qs::discovery::dcUnreachable});
        window.machineTree().RebuildTree();

        auto* view = find<QTreeView>("tlMachineList");
        QAbstractItemModel& model = *view->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex corp = childByCaption(model, provider, QStringLiteral("CORP"));
        std::set<QString> live;
        int red = 0;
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
        view->selectionModel()->select(corp, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        // The drag carries what the tree's selection covers; the queue grid takes it.
        auto* grid = find<QAbstractItemView>("grdServiceInstall");
        std::unique_ptr<QMimeData> drag(model.mimeData({corp}));
        QCOMPARE(qs::discovery::ui::decodeMachineIds(
                     drag->data(QString::fromLatin1(qs::discovery::ui::kMachineIdsMimeType)))
                     .size(),
                 live.size());
        QVERIFY(grid->model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));
        QVERIFY(grid->model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));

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
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: %1").arg(live.size()));
        QVERIFY(!find<QLabel>("pnlQueueHint")->isVisible());
        QVERIFY(find<QToolButton>("btnExecuteAction")->isEnabled());

        // The same machines again: all are queued already.
        QVERIFY(!grid->model()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));
        QCOMPARE(grid->model()->rowCount(), static_cast<int>(live.size()));

        // Nothing selected in the tree: the grid refuses the drag.
        view->selectionModel()->clearSelection();
        QVERIFY(!grid->model()->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, {}));
    }

    void queueCellsEditInPlaceOnlyInTheTwoStatusColumns() {
        MainWindow& window = openWindow();
        window.machineQueue().AppendQueueRow("Microsoft Windows Network", "work", "PC01", 0, "", "");
        auto* grid = find<QAbstractItemView>("grdServiceInstall");
        QAbstractItemModel& model = *grid->model();
        using Q = qs::queue::ui::QueueModel;
        QCOMPARE(model.index(0, Q::DomainColumn).data().toString(), QStringLiteral("WORK"));
        QVERIFY(!model.setData(model.index(0, Q::MachineColumn), QStringLiteral("PC02")));
        QVERIFY(model.setData(model.index(0, Q::OperatingSystemColumn), QStringLiteral("Windows XP")));
        QVERIFY(model.setData(model.index(0, Q::ConnectionStatusColumn), QString(300, QLatin1Char('x'))));
        const auto row = window.machineQueue().row(0);
        QCOMPARE(row.machine, std::string("PC01"));
        QCOMPARE(row.operatingSystem, std::string("Windows XP"));
        QCOMPARE(row.descriptions.size(), std::size_t{255});
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 1"));
    }

    void deleteSelectedAsksThenRemovesTheChosenRows() {
        MainWindow& window = openWindow();
        for (const char* name : {"PC01", "PC02", "PC03"})
            window.machineQueue().AppendQueueRow("Microsoft Windows Network", "WORK", name, 2, "", "");
        auto* grid = find<QAbstractItemView>("grdServiceInstall");
        QVERIFY(!action("aiQueueDeleteSelected")->isEnabled());
        grid->selectionModel()->select(grid->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(action("aiQueueDeleteSelected")->isEnabled());
        const QString chosen =
            grid->model()->index(1, qs::queue::ui::QueueModel::MachineColumn).data().toString();
        qs::zyn::ScriptedMsgBoxPresenter boxes;
        boxes.push({qs::zyn::kMrNo});
        boxes.push({qs::zyn::kMrYes});
        qs::zyn::ScopedMsgBoxPresenter answering(boxes);
        action("aiQueueDeleteSelected")->trigger();
        QCOMPARE(window.machineQueue().rowCount(), std::size_t{3});
        QCOMPARE(boxes.requests()[0].message, std::string("Continue deleting the selected items?"));
        action("aiQueueDeleteSelected")->trigger();
        QCOMPARE(window.machineQueue().rowCount(), std::size_t{2});
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            QVERIFY(grid->model()->index(row, qs::queue::ui::QueueModel::MachineColumn).data().toString() !=
                    chosen);
        QCOMPARE(find<QLabel>("QueueCounterPane")->text(), QStringLiteral("Queued: 2"));
    }

    void clearAllAsksThenEmptiesTheQueue() {
        MainWindow& window = openWindow();
        window.machineQueue().AppendQueueRow("Microsoft Windows Network", "WORK", "PC01", 2, "", "");
        window.machineQueue().AppendQueueRow("Microsoft Windows Network", "WORK", "PC02", 2, "", "");
        qs::zyn::ScriptedMsgBoxPresenter boxes;
        boxes.push({qs::zyn::kMrNo});
        boxes.push({qs::zyn::kMrYes});
        qs::zyn::ScopedMsgBoxPresenter answering(boxes);
        action("aiQueueClearAll")->trigger();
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

    void closeIsRefusedWhileAScanRuns() {
        MainWindow& window = openWindow();
        window.scanNetwork();
        QVERIFY(window.machineTree().IsBusy());
        QVERIFY(cancelPane()->isEnabled());
        QVERIFY(cancelPane()->showButton());
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Cancel"));
        QStringList terminate;
        for (QAction* action : cancelPane()->dropDownMenu()->actions()) terminate << action->text();
        QCOMPARE(terminate,
                 (QStringList{QStringLiteral("Terminate - Normal"), QStringLiteral("Terminate - Hard")}));
        QVERIFY(!find<QToolButton>("btnScanNetwork")->isEnabled());
        qs::zyn::ScriptedMsgBoxPresenter boxes;
        qs::zyn::ScopedMsgBoxPresenter answering(boxes);
        QVERIFY(!window.close());
        QCOMPARE(boxes.requests().size(), std::size_t{1});
        QCOMPARE(boxes.requests()[0].message,
                 std::string("Please wait fo the thread to finish before closing the application"));
        QCOMPARE(boxes.requests()[0].type, qs::zyn::MsgDlgType::Information);
        QVERIFY(window.isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 19"));
        QVERIFY(!cancelPane()->showButton());
        // The last machine's text does not stay behind once the scan is over.
        QVERIFY(window.statusText().isEmpty());
        QVERIFY(find<qs::zyn::ui::CustomDrawStatusPane>("CustomDrawStatusPane")->caption().isEmpty());
        QVERIFY(window.close());
    }

    void hardCancelEndsTheScanForTheWindow() {
        MainWindow& window = openWindow();
        window.scanNetwork();
        // Chosen from the blinking pane's menu, as the user stops it.
        QAction* hard = cancelPane()->dropDownMenu()->findChild<QAction*>(QStringLiteral("mniTerminateHard"));
        QVERIFY(hard);
        hard->trigger();
        // One choice only: the pane takes no second one while the scan winds down.
        QVERIFY(!cancelPane()->isEnabled() || !window.machineTree().IsBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
        QVERIFY(window.machineTree().LastSummary().hardCancelled);
        QVERIFY(!cancelPane()->showButton());
        QVERIFY(cancelPane()->isEnabled());
        QVERIFY(find<QToolButton>("btnScanNetwork")->isEnabled());
        QVERIFY(find<QTreeView>("tlMachineList")->isEnabled());
    }

    void closingSavesTheTreeAndPlacementForTheNextStart() {
        {
            MainWindow& window = openWindow();
            scanAndWait(window);
            window.resize(820, 560);
            QVERIFY(window.close());
        }
        QVERIFY(QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("Machines.nml"))));
        QSettings placement(QDir(dataDir()).filePath(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        QVERIFY(!placement.value(QStringLiteral("MainForm_Positions/MainForm")).toByteArray().isEmpty());

        MainWindow& again = openWindow();
        QCOMPARE(again.size(), QSize(820, 560));
        QCOMPARE(static_cast<int>(again.machineTree().tbMachineData().recordCount()), 19);
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 19"));
        QVERIFY(find<QTreeView>("tlMachineList")->model()->rowCount() > 0);
    }

    void treeCommandsFollowTheFirstSelectedNode() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex branch = childByCaption(model, provider, QStringLiteral("BRANCH"));
        struct Case {
            QModelIndex node;
            bool deleteMachines, addDescription, fetchNew, rename;
        };
        const Case cases[] = {
            {provider, false, false, true, true},
            {branch, false, false, true, true},
            {model.index(0, 0, branch), true, true, false, true},
        };
        for (const Case& c : cases) {
            selectRows({c.node});
            QCOMPARE(action("aiActionDelete")->isEnabled(), c.deleteMachines);
            QCOMPARE(action("aiAdddescription")->isEnabled(), c.addDescription);
            QCOMPARE(action("aiActionFetchNew")->isEnabled(), c.fetchNew);
            QCOMPARE(action("aiActionRename")->isEnabled(), c.rename);
        }
        // Nothing selected: "&Clear" wants a node.
        find<QTreeView>("tlMachineList")->selectionModel()->clearSelection();
        QVERIFY(!action("aiClear")->isEnabled());
        QVERIFY(action("aiExpandAll")->isEnabled());
    }

    void deleteAsksFirstAndRemovesTheSelectedMachines() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QPersistentModelIndex workgroup = childByCaption(model, provider, QStringLiteral("WORKGROUP"));
        selectRows({model.index(0, 0, workgroup), model.index(1, 0, workgroup)});

        using qs::zyn::DialogButton;
        qs::zyn::ScriptedDialogPresenter answers({{DialogButton::No}, {DialogButton::Yes}});
        qs::zyn::ScopedDialogPresenter answering(answers);
        action("aiActionDelete")->trigger();
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(answers.requests()[0].caption, std::string("Delete itmes"));
        QCOMPARE(answers.requests()[0].kind, qs::zyn::DialogKind::Question);
        QCOMPARE(static_cast<int>(window.machineTree().tbMachineData().recordCount()), 19);

        action("aiActionDelete")->trigger();
        QCOMPARE(static_cast<int>(window.machineTree().tbMachineData().recordCount()), 17);
        // The domain went with its last machine.
        QVERIFY(!childByCaption(model, childByCaption(model, {}, QStringLiteral("Microsoft Windows Network")),
                                QStringLiteral("WORKGROUP"))
                     .isValid());
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines: 17"));
    }

    void clearEmptiesTreeAndTableOnYes() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        selectRows({model.index(0, 0)});
        using qs::zyn::DialogButton;
        qs::zyn::ScriptedDialogPresenter answers({{DialogButton::No}, {DialogButton::Yes}});
        qs::zyn::ScopedDialogPresenter answering(answers);
        action("aiClear")->trigger();
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(answers.requests()[0].caption, std::string("Clearing Data"));
        QCOMPARE(model.rowCount(), 1);
        action("aiClear")->trigger();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(window.machineTree().tbMachineData().recordCount(), std::size_t{0});
        QCOMPARE(cancelPane()->shownCaption(), QStringLiteral("Machines:  0"));
    }

    void closingWithAnEmptyTreeWritesNoTreeFile() {
        MainWindow& window = openWindow();
        QVERIFY(window.close());
        QVERIFY(!QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("Machines.nml"))));
    }
    void manageSettingsOpensOneSettingsDialogOnItsFirstPage() {
        openWindow();
        using qs::app::ui::SettingsDialog;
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
        QCOMPARE(again, first);
        QCOMPARE(pageAgain, int(SettingsDialog::SettingsPage));
    }

    void databaseItemsOpenTheDefinitionsOnTheirKindsPage() {
        openWindow();
        using qs::definitions::DefinitionKind;
        using qs::definitions::ui::ShortCutDatabaseWindow;
        const std::pair<const char*, DefinitionKind> items[] = {
            {"aiEditFileCopyDefinitions", DefinitionKind::FileCopy},
            {"aiEditNormalDefinitions", DefinitionKind::Normal},
            {"aiEditDirectoryCopyDefinitions", DefinitionKind::DirectoryCopy},
        };
        QSet<ShortCutDatabaseWindow*> windows;
        for (const auto& [name, kind] : items) {
            DefinitionKind shown{};
            ShortCutDatabaseWindow* window = openModal<ShortCutDatabaseWindow>(
                action(name), [&](ShortCutDatabaseWindow& w) { shown = w.currentKind(); });
            QVERIFY2(window, name);
            QVERIFY2(shown == kind, name);
            windows.insert(window);
        }
        QCOMPARE(windows.size(), 1);
        // Closing it saved the tables into the data folder's "Database" folder.
        QVERIFY(QFileInfo(QDir(dataDir()).filePath(QStringLiteral("Database"))).isDir());
    }

    void fetchVariablesShowsOnlyForTheNamedUser() {
        openWindow();
        QVERIFY(!action("aiFetchVariables")->isVisible());
        std::string me;
        QCOMPARE(qs::platform::current().local.getUserName(me), 0u);
        QVERIFY(!me.empty());

        nameFetchVariablesUser(QString::fromStdString(me).toLower().toStdString());
        openWindow();
        QVERIFY(action("aiFetchVariables")->isVisible());

        nameFetchVariablesUser(me + "X");
        openWindow();
        QVERIFY(!action("aiFetchVariables")->isVisible());
    }

    // Whether the results page shows the tab `name` (tsLiveResults, tsMultiTaskingResults).
    bool resultTabShown(const char* name) {
        auto* tabs = find<QTabWidget>("pcResults");
        return tabs->isTabVisible(tabs->indexOf(find<QWidget>(name)));
    }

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
        QVERIFY(openModal<SettingsDialog>(action("aiManageSettings"), [](SettingsDialog& dialog) {
            dialog.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"))->click();
        }));
        QVERIFY(!resultTabShown("tsLiveResults"));
        QVERIFY(openModal<SettingsDialog>(action("aiManageSettings"), [](SettingsDialog& dialog) {
            auto* live = dialog.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"));
            if (!live->isChecked()) live->click();
        }));
        QVERIFY(resultTabShown("tsLiveResults"));
        QVERIFY(!resultTabShown("tsMultiTaskingResults"));
    }

    // ---- the action run ----
private:
    // Selects the named CORP machines in the tree of a scanned network.
    void selectCorpMachines(const QStringList& names) {
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex corp = childByCaption(model, provider, QStringLiteral("CORP"));
        QList<QModelIndex> rows;
        for (const QString& name : names) {
            const QModelIndex machine = childByCaption(model, corp, name);
            QVERIFY2(machine.isValid(), qPrintable(name));
            rows << machine;
        }
        selectRows(rows);
    }

    // Queues the named CORP machines through the tree, as a user drops them.
    void queueCorpMachines(MainWindow& window, const QStringList& names) {
        scanAndWait(window);
        selectCorpMachines(names);
        QVERIFY(window.dropSelectionOnQueue());
        QCOMPARE(window.machineQueue().rowCount(), static_cast<std::size_t>(names.size()));
    }

    QStringList visibleExecuteItems() {
        auto* menu = find<QToolButton>("btnExecuteAction")->menu();
        emit menu->aboutToShow();
        QStringList items;
        for (QAction* item : menu->actions())
            if (item->isVisible()) items << item->text();
        return items;
    }

    // Adds the "Demo" Normal definition through the Execute Action menu's add item, as a user does.
    void addDemoDefinitionThroughTheMenu() {
        using qs::definitions::ui::AddNormalDialog;
        using qs::definitions::ui::ShortCutDatabaseWindow;
        bool added = false;
        bool databaseShown = false;
        qs::test::whenShown<ShortCutDatabaseWindow>(
            [&](ShortCutDatabaseWindow& database) {
                qs::test::whenShown<AddNormalDialog>(
                    [](AddNormalDialog& dialog) {
                        QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnDemo"), Qt::LeftButton);
                        QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnAddUpdate"),
                                          Qt::LeftButton);
                    },
                    &added);
                QTest::mouseClick(qs::test::child<QPushButton>(database, "btnAddNewNormal"), Qt::LeftButton);
                // Esc closes the window and saves the definitions.
                QTest::keyClick(qs::test::child<QTableView>(database, "grdNormal"), Qt::Key_Escape);
            },
            &databaseShown);
        action("aiAddNormalShortCut")->trigger();
        QVERIFY(databaseShown);
        QVERIFY(added);
    }

    // Answers the chooser: `pick` executes the first Normal definition, otherwise "Close".
    void answerChooser(bool pick, const QString& expectedCaption, bool* shown) {
        using qs::engine::ui::ShortCutChooserDialog;
        qs::test::whenShown<ShortCutChooserDialog>(
            [pick, expectedCaption](ShortCutChooserDialog& chooser) {
                auto* execute = qs::test::child<QPushButton>(chooser, "btnExecute");
                QCOMPARE(execute->text(), expectedCaption);
                QCOMPARE(chooser.nameList(qs::definitions::DefinitionKind::Normal)->currentItem()->text(),
                         QStringLiteral("Notepad Link"));
                QTest::mouseClick(pick ? execute : qs::test::child<QPushButton>(chooser, "btnClose"),
                                  Qt::LeftButton);
            },
            shown);
    }

    void waitForRunEnd(MainWindow& window) {
        QTRY_VERIFY_WITH_TIMEOUT(!window.actionRun().actionRunning(), 60000);
    }

private slots:
    void theMainJobFromScanToReApply() {
        MainWindow& window = openWindow();
        window.actionRun().setStartDelay(false);
        // One computer that takes the shortcut, one that never answers the ping.
        queueCorpMachines(window, {QStringLiteral("XP-SALES01"), QStringLiteral("XP-NOPING")});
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
        qs::zyn::ScopedDialogPresenter answering(answers);
        bool chooserShown = false;
        answerChooser(true, QStringLiteral("&Create"), &chooserShown);
        action("aiCreateShortCut")->trigger();
        QVERIFY(chooserShown);
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(answers.requests()[0].caption), QStringLiteral("Hyper Thread"));

        // Busy: the commands that could start more work are off while the run goes on.
        QVERIFY(window.actionRun().actionRunning());
        QVERIFY(!find<QToolButton>("btnScanNetwork")->isEnabled());
        QVERIFY(!find<QToolButton>("btnExecuteAction")->isEnabled());
        QVERIFY(!window.menuBar()->actions().front()->isEnabled());
        QVERIFY(!find<QAbstractItemView>("grdServiceInstall")->isEnabled());
        QVERIFY(!find<QPushButton>("btnReApply")->isEnabled());
        auto* queuePages = find<QTabWidget>("pgcQueue");
        QCOMPARE(queuePages->currentWidget()->objectName(), QStringLiteral("ResultsPages"));
        waitForRunEnd(window);

        // Restored, with the detailed results in front, grouped by step.
        QVERIFY(find<QToolButton>("btnScanNetwork")->isEnabled());
        QVERIFY(find<QToolButton>("btnExecuteAction")->isEnabled());
        QVERIFY(window.menuBar()->actions().front()->isEnabled());
        QVERIFY(find<QAbstractItemView>("grdServiceInstall")->isEnabled());
        QCOMPARE(window.statusText(), QString());
        auto* resultTabs = find<QTabWidget>("pcResults");
        QCOMPARE(resultTabs->currentWidget()->objectName(), QStringLiteral("tsDetailedResults"));
        const std::size_t resultRows = window.runResults().statusQueue().recordCount();
        QVERIFY(resultRows > 0);
        QCOMPARE(find<QLabel>("ResultsCounterPane")->text(), QStringLiteral("Results: %1").arg(resultRows));
        QAbstractItemModel& detailed = *find<QTreeView>("grdStatus")->model();
        QVERIFY(detailed.rowCount() > 0);
        int groupedRows = 0;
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
        qs::zyn::MemTable& failed = window.runResults().failedComputers();
        QCOMPARE(failed.recordCount(), std::size_t{1});
        failed.moveTo(0);
        QCOMPARE(QString::fromStdString(failed.asString("MachineName")), QStringLiteral("XP-NOPING"));
        auto* reApply = find<QPushButton>("btnReApply");
        QVERIFY(reApply->isEnabled());

        // Re-Apply puts the failed computer back in the queue and asks for the definition again.
        chooserShown = false;
        answerChooser(false, QStringLiteral("&Create"), &chooserShown);
        QTest::mouseClick(reApply, Qt::LeftButton);
        QVERIFY(chooserShown);
        QCOMPARE(window.machineQueue().rowCount(), std::size_t{1});
        QVERIFY(!window.actionRun().actionRunning());
    }

    void terminateNormalFinishesTheComputerInHandAndRestoresTheWindow() {
        // The random wait before each computer, scaled down, keeps the run going long enough to stop it.
        qputenv("QS_LAB_LATENCY", "0.05");
        MainWindow& window = openWindow();
        const QStringList machines{QStringLiteral("XP-SALES01"), QStringLiteral("XP-SALES02"),
                                   QStringLiteral("VISTA-HR"), QStringLiteral("WIN7-DEV64")};
        queueCorpMachines(window, machines);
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
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(boxes.requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(boxes.requests()[0].message),
                 QLatin1String(qs::app::ui::kCloseRefusedText));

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
        QVERIFY(window.close());
    }

    void addComputersTypesNamesIntoTheFocusedDomain() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        const std::size_t before = window.machineTree().tbMachineData().recordCount();
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        const QModelIndex corp = childByCaption(model, provider, QStringLiteral("CORP"));
        selectRows({childByCaption(model, corp, QStringLiteral("XP-SALES01"))});
        auto* button = find<QToolButton>("btnAddComputers");
        QVERIFY(button->isEnabled());
        bool shown = false;
        qs::test::whenShown<QDialog>(
            [](QDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Computer(s)"));
                auto* names = qs::test::child<QPlainTextEdit>(dialog, "edNames");
                QTest::keyClicks(names, QStringLiteral("newpc1"));
                QTest::keyClick(names, Qt::Key_Return);
                QTest::keyClicks(names, QStringLiteral("NEWPC2"));
                QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            },
            &shown);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(shown);
        QCOMPARE(window.machineTree().tbMachineData().recordCount(), before + 2);
        const QModelIndex corpAfter =
            childByCaption(model, childByCaption(model, {}, QStringLiteral("Microsoft Windows Network")),
                           QStringLiteral("CORP"));
        QVERIFY(childByCaption(model, corpAfter, QStringLiteral("NEWPC1")).isValid());
        QVERIFY(childByCaption(model, corpAfter, QStringLiteral("NEWPC2")).isValid());
        QCOMPARE(cancelPane()->caption(), QStringLiteral("Machines: %1").arg(before + 2));
    }

    void enumerateDomainScansOnlyTheDomainTyped() {
        MainWindow& window = openWindow();
        bool shown = false;
        qs::test::whenShown<QDialog>(
            [](QDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Enumerate Domain"));
                auto* ok = qs::test::child<QPushButton>(dialog, "btnOK");
                QVERIFY(!ok->isEnabled());
                qs::test::child<QComboBox>(dialog, "cbDomain")->setEditText(QStringLiteral("BRANCH"));
                QVERIFY(ok->isEnabled());
                QTest::mouseClick(ok, Qt::LeftButton);
            },
            &shown);
        action("aiActionRefreshviaDomain")->trigger();
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(!window.machineTree().IsBusy(), 30000);
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        QCOMPARE(model.rowCount(provider), 1);
        QCOMPARE(model.index(0, 0, provider).data().toString(), QStringLiteral("BRANCH"));
    }

    void ipRangeAndCredentialWindowsOpenFromTheirMenus() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        const std::size_t machines = window.machineTree().tbMachineData().recordCount();
        const std::pair<const char*, QString> items[] = {
            {"aiActionRefreshviaIPRange", QStringLiteral("Enumerate network from IP-Range")},
            {"aiActionAddMachinesviaIPRange", QStringLiteral("Add Machines via IP-Range")},
            {"aiAlternateCredentials", QStringLiteral("Alternate Credentials")},
            {"aiQueueAddManually", QStringLiteral("Add Computer(s)")},
            {"aiQueueAddIpRange", QStringLiteral("Add IP's Address Range to Machine Queue")},
        };
        for (const auto& [name, title] : items) {
            QVERIFY2(action(name)->isEnabled(), name);
            QString seen;
            bool shown = false;
            qs::test::whenShown<QDialog>([&seen](QDialog& dialog) { seen = dialog.windowTitle(); }, &shown);
            action(name)->trigger();
            QVERIFY2(shown, name);
            QCOMPARE(seen, title);
        }
        // Closed without OK: nothing scanned, nothing added.
        QVERIFY(!window.machineTree().IsBusy());
        QCOMPARE(window.machineTree().tbMachineData().recordCount(), machines);
    }

    // The tree's "Add Active Machines To Queue": the selected machines are pinged in their dialog
    // and only those that answered join the queue.
    void addActiveMachinesQueuesOnlyTheMachinesThatAnswered() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        selectCorpMachines({QStringLiteral("XP-SALES01"), QStringLiteral("XP-NOPING")});
        QVERIFY(action("aiAddActiveMachinesToQueue")->isEnabled());
        bool shown = false;
        qs::test::whenShown<qs::discovery::ui::AddActiveMachinesDialog>(
            [](qs::discovery::ui::AddActiveMachinesDialog& dialog) {
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.pinging(), 20000);
                // The lab's computers answer slower than the 10 ms the dialog starts with.
                qs::test::child<QSpinBox>(dialog, "seTimeout")->setValue(300);
                QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnPing"), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.pinging(), 20000);
                QTest::mouseClick(qs::test::child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            },
            &shown);
        action("aiAddActiveMachinesToQueue")->trigger();
        QVERIFY(shown);
        const auto rows = window.machineQueue().rows();
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(rows[0].machine), QStringLiteral("XP-SALES01"));
        QCOMPARE(QString::fromStdString(rows[0].domain), QStringLiteral("CORP"));
    }

    // "Am I Member Of Administrators" checks the selected machines in its window.
    void adminRightsToolChecksTheSelectedMachines() {
        MainWindow& window = openWindow();
        scanAndWait(window);
        selectCorpMachines({QStringLiteral("XP-SALES01"), QStringLiteral("XP-SALES02")});
        QVERIFY(action("aiToolsHaveIAdminRights")->isEnabled());
        bool shown = false;
        qs::test::whenShown<qs::discovery::ui::AdminRightsDialog>(
            [](qs::discovery::ui::AdminRightsDialog& dialog) {
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Have I Administrator Rights"));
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
        qs::zyn::MemTable& table = window.machineTree().tbMachineData();
        const auto xp = table.findRow("MachineName", std::string("XP-NOPING"));
        QVERIFY(xp.has_value());
        table.setValue(*xp, qs::discovery::colDataContentFlag,
                       std::int64_t{qs::discovery::dcBase | qs::discovery::dcUnreachable});
        window.machineTree().RebuildTree();
        QAbstractItemModel& model = *find<QTreeView>("tlMachineList")->model();
        const QModelIndex provider = childByCaption(model, {}, QStringLiteral("Microsoft Windows Network"));
        selectRows({childByCaption(model, provider, QStringLiteral("CORP"))});
        QVERIFY(action("aiToolsDisplayRedMachines")->isEnabled());
        bool shown = false;
        const std::size_t red =
            qs::discovery::QueryDisconnectedMachines(window.machineTree().tbMachineData(), 0x80000)
                .recordCount();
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

    void analyzeRemoteConnectionMarksEachQueuedComputer() {
        MainWindow& window = openWindow();
        queueCorpMachines(window, {QStringLiteral("XP-SALES01"), QStringLiteral("XP-NOPING")});
        bool shown = false;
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
        for (std::size_t row = 0; row < queue.recordCount(); ++row) {
            queue.moveTo(row);
            status[queue.asString("MachineName")] = queue.asInteger("ImageIndex");
        }
        QCOMPARE(status["XP-SALES01"], std::int64_t{qs::queue::kStatusOnline});
        QCOMPARE(status["XP-NOPING"], std::int64_t{qs::queue::kStatusOffline});
    }

    void fetchVariablesWithAnEmptyQueueOnlyTellsSo() {
        openWindow();
        qs::zyn::ScriptedDialogPresenter answers;
        qs::zyn::ScopedDialogPresenter answering(answers);
        window_->fetchVariables();
        QCOMPARE(answers.requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(answers.requests()[0].caption), QStringLiteral("Machine Queue"));
        QVERIFY(!find<qs::engine::ui::FetchVariablesWindow>("FetchVariablesWindow"));
    }

    void fetchVariablesRunFillsOneWindowOverTheRunResults() {
        MainWindow& window = openWindow();
        window.actionRun().setStartDelay(false);
        queueCorpMachines(window, {QStringLiteral("XP-SALES01")});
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
        QCOMPARE(window.findChildren<qs::engine::ui::FetchVariablesWindow*>().size(), 1);
        QVERIFY(fetch->isVisible());
        waitForRunEnd(window);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
