#include "app/ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/FetchVariablesUser.h"
#include "app/RunCredentials.h"
#include "app/Session.h"
#include "app/ui/QtUiPort.h"
#include "app/ui/SettingsDialog.h"
#include "definitions/ShortCutDefinitionStore.h"
#include "definitions/ui/ShortCutDatabaseWindow.h"
#include "discovery/MachineData.h"
#include "discovery/MachineTreeCommands.h"
#include "discovery/ui/AddActiveMachinesDialog.h"
#include "discovery/ui/AddMachinesDialog.h"
#include "discovery/ui/AddMachinesViaIpRangeWindow.h"
#include "discovery/ui/AdminRightsWindow.h"
#include "discovery/ui/DisconnectedMachinesWindow.h"
#include "discovery/ui/EditBasicDataDialog.h"
#include "discovery/ui/EnumerateDomainDialog.h"
#include "discovery/ui/FetchFromDateDialog.h"
#include "discovery/ui/FetchedMachinesWindow.h"
#include "discovery/ui/IpRangeScanDialog.h"
#include "discovery/ui/MachineTreeModel.h"
#include "engine/ui/FailedComputersPanel.h"
#include "engine/ui/FetchVariablesWindow.h"
#include "engine/ui/FileNameAsker.h"
#include "engine/ui/RemoteConnectionWindow.h"
#include "engine/ui/ResultsPages.h"
#include "engine/ui/ShortCutChooserDialog.h"
#include "platform/Platform.h"
#include "platform/host/SecretStore.h"
#include "queue/ui/AddAddressRangeDialog.h"
#include "queue/ui/AddMachinesToQueueDialog.h"
#include "queue/ui/QueueModel.h"
#include "ui_MainWindow.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"
#include "zyn/MsgBox.h"
#include "zyn/TableFile.h"
#include "zyn/ui/AlternateCredentialsWindow.h"
#include "zyn/ui/ModelPrinting.h"
#include "zyn/ui/StatusPanes.h"

namespace qs::app::ui {

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The scan's reports reach the window through the UI port, on the GUI thread.
class MainWindow::ScanViewAdapter final : public discovery::ScanView {
public:
    explicit ScanViewAdapter(MainWindow& window) : window_(window) {}

    void progress(int percent, std::uint32_t, std::uint32_t) override {
        window_.progressBar_->setValue(percent);
    }
    void networkText(const std::string& text) override { window_.setStatusText(fromStd(text)); }
    void statusText(const std::string& text) override { window_.setStatusText(fromStd(text)); }
    void threadStarted() override {
        // The worker owns the tree from now on; the view shows it again at the tree's reset.
        window_.treeModel_->freeze();
        window_.setScanRunning(true);
    }
    void threadEnded(const std::string& machineCounter) override {
        window_.machineCounterText_ = fromStd(machineCounter);
        window_.setScanRunning(window_.frame_->IsBusy());
    }
    void abandonedWorkerLeft() override { window_.setScanRunning(false); }
    void fetchedMachines(const std::vector<discovery::FetchedMachine>& rows,
                         const std::string& recordsText) override {
        discovery::ui::FetchedMachinesWindow::showFetched(&window_, rows, recordsText);
    }
    std::optional<double> askScanDate(const std::string& caption,
                                      const discovery::ScanDatesRange& range) override {
        return discovery::ui::FetchFromDateDialog::ask(&window_, caption, range);
    }

private:
    MainWindow& window_;
};

// The run's reports, on the GUI thread: each call is one step of the run that the window shows.
class MainWindow::RunViewAdapter final : public engine::RunView {
public:
    explicit RunViewAdapter(MainWindow& window) : window_(window) {}

    void statusPaneText(const std::string& text) override { window_.setStatusText(fromStd(text)); }
    void progress(int percent, bool percentageShown) override {
        window_.progressBar_->setValue(percent);
        window_.progressBar_->setTextVisible(percentageShown);
    }
    void busyState(bool busy, bool) override { window_.setActionBusy(busy); }
    void resultPages(const engine::ResultPages& pages) override {
        window_.resultsPages_->showResultPages(pages);
        window_.ui_->pgcQueue->setCurrentWidget(window_.resultsPages_);
    }
    void showFetchVariablesWindow() override { window_.openFetchVariables(); }
    void countLabel(const std::string& text) override { window_.resultsPages_->setCountLabel(fromStd(text)); }
    void commandStates(bool, std::size_t workers) override {
        window_.processingPane_->setShowButton(workers > 0);
        window_.refreshCommandStates();
    }
    void showDetailedResults() override {
        window_.ui_->pgcQueue->setCurrentWidget(window_.resultsPages_);
        window_.resultsPages_->showDetailedResults();
    }
    void openSettingsDialog() override { window_.openSettingsOn(SettingsDialog::AdvancedPage); }

private:
    MainWindow& window_;
};

// The connection analysis shares the run's busy state and writes into the queue rows.
class MainWindow::AnalysisViewAdapter final : public engine::ConnectionAnalysisView {
public:
    explicit AnalysisViewAdapter(MainWindow& window) : window_(window) {}

    void statusPaneText(const std::string& text) override { window_.setStatusText(fromStd(text)); }
    void busyState(bool busy, bool queueGridDisabled, bool) override {
        window_.queueGridKept_ = busy && !queueGridDisabled;
        window_.setActionBusy(busy);
    }
    void queueGridEnabled(bool enabled) override { window_.ui_->grdServiceInstall->setEnabled(enabled); }
    void clearQueueSelection() override { window_.ui_->grdServiceInstall->clearSelection(); }
    void checkCommands(bool running) override {
        window_.ui_->btnCheckConnectionStatus->setEnabled(!running);
        window_.ui_->btnStop->setEnabled(running);
    }
    void rowWritten(std::size_t) override { window_.refreshQueueCounter(); }

private:
    MainWindow& window_;
};

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      session_(session),
      dataDir_(session.dataDir()),
      port_(std::make_unique<QtUiPort>()),
      scanView_(std::make_unique<ScanViewAdapter>(*this)),
      runView_(std::make_unique<RunViewAdapter>(*this)),
      analysisView_(std::make_unique<AnalysisViewAdapter>(*this)) {
    ui_->setupUi(this);
    setWindowTitle(
        QStringLiteral("%1 - %2").arg(QLatin1String(kProductName), fromStd(session.networkDescription())));
    settings_.loadAtStart(session.userStore());
    ui_->aiFetchVariables->setVisible(fetchVariablesShown(session.userStore(), platform::current().local));

    frame_ = std::make_unique<discovery::EnumTreeList>(*port_, *scanView_);
    frame_->setFileName(discovery::DefaultEnumFileName(settings_.values().enumFileToLoad, dataDir_));

    treeModel_ = new discovery::ui::MachineTreeModel(
        frame_->tlMachineList(), [this] { return frame_->CollectSelectedIds(false); }, this);
    ui_->tlMachineList->setModel(treeModel_);
    treeModel_->followSelection(ui_->tlMachineList->selectionModel());
    ui_->tlMachineList->header()->resizeSection(discovery::ui::MachineTreeModel::CaptionColumn, 180);
    ui_->tlMachineList->sortByColumn(discovery::ui::MachineTreeModel::CaptionColumn, Qt::AscendingOrder);
    // Only the Caption column sorts.
    connect(ui_->tlMachineList->header(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                if (section != discovery::ui::MachineTreeModel::CaptionColumn)
                    ui_->tlMachineList->header()->setSortIndicator(
                        discovery::ui::MachineTreeModel::CaptionColumn, order);
            });
    // The Caption column widens to its texts after every rebuild.
    connect(treeModel_, &QAbstractItemModel::modelReset, this, [this] {
        ui_->tlMachineList->resizeColumnToContents(discovery::ui::MachineTreeModel::CaptionColumn);
        if (ui_->tlMachineList->columnWidth(discovery::ui::MachineTreeModel::CaptionColumn) < 180)
            ui_->tlMachineList->setColumnWidth(discovery::ui::MachineTreeModel::CaptionColumn, 180);
    });
    connect(ui_->tlMachineList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::refreshCommandStates);

    queueModel_ = new queue::ui::QueueModel(queue_, this);
    queueModel_->canDropMachines = [this] {
        return !frame_->IsBusy() && !frame_->tlMachineList().selection().empty();
    };
    queueModel_->dropMachines = [this] { return dropSelectionOnQueue(); };
    queueSort_ = new QSortFilterProxyModel(this);
    queueSort_->setSourceModel(queueModel_);
    ui_->grdServiceInstall->setModel(queueSort_);
    ui_->grdServiceInstall->sortByColumn(queue::ui::QueueModel::ProviderColumn, Qt::AscendingOrder);
    ui_->grdServiceInstall->horizontalHeader()->setSectionResizeMode(queue::ui::QueueModel::StatusColumn,
                                                                     QHeaderView::Fixed);
    ui_->grdServiceInstall->horizontalHeader()->resizeSection(queue::ui::QueueModel::StatusColumn, 28);
    ui_->grdServiceInstall->horizontalHeader()->setStretchLastSection(true);
    ui_->grdServiceInstall->verticalHeader()->hide();
    ui_->grdServiceInstall->setWordWrap(false);
    ui_->grdServiceInstall->verticalHeader()->setDefaultSectionSize(
        ui_->grdServiceInstall->fontMetrics().height() + 6);
    ui_->grdServiceInstall->horizontalHeader()->resizeSection(queue::ui::QueueModel::ProviderColumn, 190);
    ui_->grdServiceInstall->horizontalHeader()->resizeSection(queue::ui::QueueModel::OperatingSystemColumn,
                                                              130);
    connect(queueModel_, &QAbstractItemModel::rowsInserted, this, &MainWindow::refreshQueueCounter);
    connect(queueModel_, &QAbstractItemModel::rowsRemoved, this, &MainWindow::refreshQueueCounter);
    connect(queueModel_, &QAbstractItemModel::modelReset, this, &MainWindow::refreshQueueCounter);

    // The hint lies over the empty grid; drags pass through it to the grid.
    queueHint_ = new QLabel(QString::fromLatin1(queue::kQueueHintText), ui_->grdServiceInstall->viewport());
    queueHint_->setObjectName(QStringLiteral("pnlQueueHint"));
    queueHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    queueHint_->setAlignment(Qt::AlignCenter);
    ui_->grdServiceInstall->viewport()->installEventFilter(this);

    run_ = std::make_unique<engine::ActionRun>(*port_, queue_.table(), results_, *runView_);
    run_->setWorkerLimit(settings_.workerLimit());
    run_->setSettingsSource([this] { return settings_.runSettings(); });
    analysis_ = std::make_unique<engine::RemoteConnectionAnalysis>(*port_, queue_.table(), *analysisView_);
    analysis_->setSettingsSource([this] { return settings_.runSettings(); });
    analysis_->setFailedComputersPresent([this] { return results_.failedComputers().recordCount() != 0; });

    placeResults();
    buildStatusBar();
    buildMenus();
    connectCommands();

    QSettings placement(settingsIniFile(), QSettings::IniFormat);
    placement.beginGroup(QStringLiteral("MainForm_Positions"));
    restoreGeometry(placement.value(QStringLiteral("MainForm")).toByteArray());
    placement.endGroup();

    ui_->splitterMain->setStretchFactor(0, 2);
    ui_->splitterMain->setStretchFactor(1, 3);
    refreshCommandStates();
}

MainWindow::~MainWindow() {
    // Closing is refused while workers run; a window destroyed anyway waits for them here.
    analysis_.reset();
    run_.reset();
    results_.statusQueue().unsubscribe(resultsSubscription_);
    // The frame abandons and joins a scan still running before the port and view go.
    ui_->tlMachineList->setModel(nullptr);
    delete treeModel_;
    treeModel_ = nullptr;
    frame_.reset();
    // They hold the settings and the definitions, which go with the members, before the children.
    delete databaseWindow_;
    delete settingsDialog_;
    // They show the run results and the queue, which go with the members.
    delete chooser_;
    delete fetchVariablesWindow_;
    delete resultsPages_;
    delete failedPanel_;
}

void MainWindow::placeResults() {
    failedPanel_ =
        new engine::ui::FailedComputersPanel(results_.failedComputers(), queue_, ui_->tsMachineQueue);
    ui_->layoutMachineQueue->addWidget(failedPanel_);
    ui_->layoutMachineQueue->setStretch(ui_->layoutMachineQueue->indexOf(ui_->grdServiceInstall), 3);
    ui_->layoutMachineQueue->setStretch(ui_->layoutMachineQueue->indexOf(failedPanel_), 1);

    resultsPages_ = new engine::ui::ResultsPages(results_);
    ui_->pgcQueue->addTab(resultsPages_, QStringLiteral("Results"));
    failedPanel_->setActionCommand([this](const std::string& keyword) {
        loadRunCredentials();
        run_->CommandForKeyword(keyword, chooser());
    });
    const SettingsValues& values = settings_.values();
    showResultPages(startupResultPages(values.liveResults, values.multiThreads));
}

void MainWindow::showResultPages(const ResultPages& pages) {
    // Only the visibility moves here; ResultsPages::showResultPages is for a run, which also
    // sets the labels and brings its page to the front.
    auto* tabs = resultsPages_->findChild<QTabWidget*>(QStringLiteral("pcResults"));
    auto* live = resultsPages_->findChild<QWidget*>(QStringLiteral("tsLiveResults"));
    auto* multiTasking = resultsPages_->findChild<QWidget*>(QStringLiteral("tsMultiTaskingResults"));
    tabs->setTabVisible(tabs->indexOf(live), pages.liveResults);
    tabs->setTabVisible(tabs->indexOf(multiTasking), pages.multiTaskingResults);
}

void MainWindow::openFetchVariables() {
    if (!fetchVariablesWindow_)
        fetchVariablesWindow_ = new engine::ui::FetchVariablesWindow(results_.variablesList(), this);
    fetchVariablesWindow_->startFetch();
}

void MainWindow::buildStatusBar() {
    statusPane_ = new zyn::ui::CustomDrawStatusPane(this);
    statusPane_->setObjectName(QStringLiteral("CustomDrawStatusPane"));
    statusPane_->setMinimumWidth(200);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setMaximumWidth(160);
    progressBar_->setTextVisible(true);

    // Shows the machine counter; while a scan runs it turns into the blinking "Cancel" button
    // with the two ways of stopping.
    enumCancelPane_ = new zyn::ui::ThreadMenuCancelStatusPane(this);
    enumCancelPane_->setObjectName(QStringLiteral("EnumCancelStatusPane"));
    connect(enumCancelPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateNormalClick, this,
            [this] { cancelScan(false); });
    connect(enumCancelPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateHardClick, this,
            [this] { cancelScan(true); });
    machineCounterText_ = fromStd(discovery::MachineCounterText(0));

    queueCounterPane_ = new QLabel(this);
    queueCounterPane_->setObjectName(QStringLiteral("QueueCounterPane"));
    resultsCounterPane_ = new QLabel(QString::fromLatin1(engine::kResultsCounterInitialText), this);
    resultsCounterPane_->setObjectName(QStringLiteral("ResultsCounterPane"));
    resultsSubscription_ =
        results_.statusQueue().subscribe([this](const zyn::TableChange&) { refreshResultsCounter(); });
    // The run's cancel button, with the two ways of stopping, while workers run.
    processingPane_ = new zyn::ui::ThreadMenuCancelStatusPane(this);
    processingPane_->setObjectName(QStringLiteral("ProcessingCancelStatusPane"));
    processingPane_->setMinimumWidth(90);
    connect(processingPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateNormalClick, this,
            [this] { cancelRun(false); });
    connect(processingPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateHardClick, this,
            [this] { cancelRun(true); });

    statusBar()->addWidget(statusPane_, 1);
    statusBar()->addPermanentWidget(progressBar_);
    statusBar()->addPermanentWidget(enumCancelPane_);
    statusBar()->addPermanentWidget(queueCounterPane_);
    statusBar()->addPermanentWidget(resultsCounterPane_);
    statusBar()->addPermanentWidget(processingPane_);
    setScanRunning(false);
    refreshQueueCounter();
}

void MainWindow::buildMenus() {
    auto* scanMenu = new QMenu(ui_->btnScanNetwork);
    scanMenu->setObjectName(QStringLiteral("mnuScanNetwork"));
    scanMenu->addAction(ui_->aiActionRefreshAll);
    scanMenu->addAction(ui_->aiActionRefreshviaDomain);
    scanMenu->addAction(ui_->aiActionRefreshviaIPRange);
    scanMenu->addSeparator();
    QMenu* fetch = scanMenu->addMenu(QStringLiteral("Fetch new Computers"));
    fetch->setObjectName(QStringLiteral("mnuFetchNewComputers"));
    fetch->addAction(ui_->aiActionFetchNew);
    scanMenu->addSeparator();
    scanMenu->addAction(ui_->aiActionAddMachines);
    scanMenu->addAction(ui_->aiActionAddMachinesviaIPRange);
    ui_->btnScanNetwork->setMenu(scanMenu);

    buildExecuteMenu();

    auto* checkMenu = new QMenu(ui_->btnCheckConnectionStatus);
    checkMenu->setObjectName(QStringLiteral("mnuCheckConnectionStatus"));
    for (QAction* action : {ui_->aiAnalyzeRemoteConnection, ui_->aiRemoveFailedComputers,
                            ui_->aiRemoveSuccessComputers, ui_->aiRemoveUnknownComputers})
        checkMenu->addAction(action);
    ui_->btnCheckConnectionStatus->setMenu(checkMenu);

    // The queue grid's context menu.
    QAction* checkSubmenu = new QAction(QStringLiteral("&Check Connection Status"), this);
    checkSubmenu->setObjectName(QStringLiteral("mniCheckConnectionStatus"));
    auto* checkSub = new QMenu(this);
    for (QAction* action : {ui_->aiAnalyzeRemoteConnection, ui_->aiRemoveFailedComputers,
                            ui_->aiRemoveSuccessComputers, ui_->aiRemoveUnknownComputers})
        checkSub->addAction(action);
    checkSubmenu->setMenu(checkSub);
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    ui_->grdServiceInstall->addActions({checkSubmenu, separator(), ui_->aiQueueDeleteSelected,
                                        ui_->aiQueueClearAll, separator(), ui_->aiQueueLoadList,
                                        ui_->aiQueueSaveList, ui_->aiQueueMergeList, separator(),
                                        ui_->aiQueueAddManually, ui_->aiQueueAddIpRange});

    buildTreeCommands();

    // Windows that come later: present, not yet usable.
    for (QAction* later : {ui_->aiCheckForUpdates, ui_->aiConnectionSettings, ui_->aiHelpOnline})
        later->setEnabled(false);
}

void MainWindow::buildExecuteMenu() {
    auto* menu = new QMenu(ui_->btnExecuteAction);
    menu->setObjectName(QStringLiteral("mnuExecuteAction"));
    // The two entries are headings without an action of their own.
    ui_->mniNoComputersInQueue->setEnabled(false);
    ui_->mniNoShortCutsAvailable->setEnabled(false);
    menu->addActions({ui_->mniNoComputersInQueue, ui_->mniNoShortCutsAvailable, ui_->aiAddNormalShortCut,
                      ui_->aiAddFileCopyShortCut, ui_->aiAddDirectoryCopyShortCut, ui_->aiCreateShortCut,
                      ui_->aiRemoveShortCut});
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::setExecuteMenuState);
    ui_->btnExecuteAction->setMenu(menu);
    setExecuteMenuState();
}

void MainWindow::setExecuteMenuState() {
    const engine::ExecuteActionMenu state =
        engine::ExecuteActionMenuFor(!queue_.empty(), !definitionStore().allEmpty());
    ui_->mniNoComputersInQueue->setVisible(state.noComputersEntry);
    ui_->aiCreateShortCut->setVisible(state.createAndRemove);
    ui_->aiRemoveShortCut->setVisible(state.createAndRemove);
    for (QAction* item : {ui_->mniNoShortCutsAvailable, ui_->aiAddNormalShortCut, ui_->aiAddFileCopyShortCut,
                          ui_->aiAddDirectoryCopyShortCut})
        item->setVisible(state.noShortcutsEntryAndAddItems);
}

QAction* MainWindow::treeCommand(const char* name, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    return action;
}

void MainWindow::buildTreeCommands() {
    TreeCommands& c = treeCommands_;
    c.addDescription = treeCommand("aiAdddescription", QStringLiteral("Add &Description"));
    c.editData = treeCommand("aiEditData", QStringLiteral("&Edit Data"));
    c.expandAll = treeCommand("aiExpandAll", QStringLiteral("Expand All"));
    c.collapseAll = treeCommand("aiCollapse", QStringLiteral("Collapse All"));
    c.removeRedMark = treeCommand("aiIgnoreDeadMachine", QStringLiteral("&Remove Red Mark"));
    c.addActiveMachines =
        treeCommand("aiAddActiveMachinesToQueue", QStringLiteral("Add Active Machines To Queue"));
    c.rename = treeCommand("aiActionRename", QStringLiteral("R&ename"));
    c.deleteMachines = treeCommand("aiActionDelete", QStringLiteral("Delete"));
    c.deleteMachines->setShortcut(QKeySequence::Delete);
    c.deleteMachines->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    c.currentUser = treeCommand("aiToolsCurrentloggedonUser", QStringLiteral("Current logged on &User"));
    c.haveAdminRights =
        treeCommand("aiToolsHaveIAdminRights", QStringLiteral("Am I Member Of Administrators"));
    c.allToText = treeCommand("aiToolsAllMachinesToText", QStringLiteral("&All Selected"));
    c.connectedToText = treeCommand("aiToolsConnectedMachinesToText", QStringLiteral("&Connected Selected"));
    c.displayRedMachines = treeCommand("aiToolsDisplayRedMachines", QStringLiteral("Displa&y Red Machines"));
    c.clear = treeCommand("aiClear", QStringLiteral("&Clear"));
    c.fetchAged = treeCommand("aiActionFetchAged30Days", QStringLiteral("&Scan Age > 30 days"));
    c.fetchCustom = treeCommand("aiActionFetchCustom", QStringLiteral("&Custom"));
    c.updateAll = treeCommand("aiActionUpdateAllSelected", QStringLiteral("&All Selected"));
    c.updateAged = treeCommand("aiActionUpdateExistingScanDate30", QStringLiteral("&Scan Age > 30 days"));
    c.updateCustom = treeCommand("aiActionUpdateExistingCustom", QStringLiteral("&Custom"));
    c.refreshSelected = treeCommand("aiActionRefreshSelected", QStringLiteral("Refresh Selected"));
    // The fetch variants sit beside "New" in both fetch menus.
    for (QMenu* fetchMenu :
         ui_->btnScanNetwork->menu()->findChildren<QMenu*>(QStringLiteral("mnuFetchNewComputers")))
        fetchMenu->addActions({c.fetchAged, c.fetchCustom});

    auto* menu = new QMenu(ui_->tlMachineList);
    menu->setObjectName(QStringLiteral("mnuMachineTree"));
    menu->addAction(ui_->aiActionRefreshAll);
    menu->addAction(ui_->aiActionRefreshviaDomain);
    menu->addAction(ui_->aiActionRefreshviaIPRange);
    menu->addSeparator();
    menu->addMenu(QStringLiteral("&Fetch new Computers"))
        ->addActions({ui_->aiActionFetchNew, c.fetchAged, c.fetchCustom});
    QMenu* update = menu->addMenu(QStringLiteral("&Update Selected"));
    update->setObjectName(QStringLiteral("mnuUpdateSelected"));
    update->addActions({c.updateAll, c.updateAged, c.updateCustom});
    menu->addAction(c.refreshSelected);
    menu->addSeparator();
    menu->addAction(ui_->aiActionAddMachines);
    menu->addAction(ui_->aiActionAddMachinesviaIPRange);
    menu->addSeparator();
    menu->addAction(c.addDescription);
    menu->addAction(c.editData);
    menu->addSeparator();
    menu->addAction(c.expandAll);
    menu->addAction(c.collapseAll);
    menu->addSeparator();
    menu->addAction(c.removeRedMark);
    menu->addAction(c.addActiveMachines);
    menu->addAction(c.rename);
    menu->addAction(c.deleteMachines);
    menu->addSeparator();
    c.tools = menu->addMenu(QStringLiteral("&Tools"));
    c.tools->addAction(c.currentUser);
    c.tools->addAction(c.haveAdminRights);
    c.namesToText = c.tools->addMenu(QStringLiteral("&Machine Names to Text"));
    c.namesToText->addAction(c.allToText);
    c.namesToText->addAction(c.connectedToText);
    c.tools->addAction(c.displayRedMachines);
    c.print = menu->addMenu(QStringLiteral("&Print"));
    c.print->addAction(ui_->aiPrintMachineList);
    c.print->addAction(ui_->aiPrintPreviewMachineList);
    menu->addSeparator();
    menu->addAction(c.clear);
    ui_->tlMachineList->addAction(c.deleteMachines);
    ui_->tlMachineList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->tlMachineList, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
        refreshCommandStates();
        menu->popup(ui_->tlMachineList->viewport()->mapToGlobal(at));
    });

    connect(c.expandAll, &QAction::triggered, ui_->tlMachineList, &QTreeView::expandAll);
    connect(c.collapseAll, &QAction::triggered, ui_->tlMachineList, &QTreeView::collapseAll);
    connect(c.deleteMachines, &QAction::triggered, this, &MainWindow::deleteSelectedMachines);
    connect(c.clear, &QAction::triggered, this, &MainWindow::clearMachines);
    connect(c.rename, &QAction::triggered, this, &MainWindow::renameFocusedNode);
    connect(c.addDescription, &QAction::triggered, this, &MainWindow::describeSelectedMachines);
    connect(c.removeRedMark, &QAction::triggered, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        discovery::RemoveRedMark(*frame_);
        QApplication::restoreOverrideCursor();
        refreshCommandStates();
    });
    connect(c.fetchAged, &QAction::triggered, this, [this] { fetchFromSelection(discovery::amThirtyDays); });
    connect(c.fetchCustom, &QAction::triggered, this, [this] { fetchFromSelection(discovery::amCustom); });
    connect(c.updateAll, &QAction::triggered, this, [this] { updateSelection(discovery::amAll); });
    connect(c.updateAged, &QAction::triggered, this, [this] { updateSelection(discovery::amThirtyDays); });
    connect(c.updateCustom, &QAction::triggered, this, [this] { updateSelection(discovery::amCustom); });
    connect(c.refreshSelected, &QAction::triggered, this, &MainWindow::refreshSelection);
    connect(c.editData, &QAction::triggered, this, &MainWindow::editMachineData);
    connect(c.currentUser, &QAction::triggered, this, [this] { discovery::ShowCurrentUser(*frame_); });
    connect(c.addActiveMachines, &QAction::triggered, this, &MainWindow::addActiveMachinesToQueue);
    connect(c.displayRedMachines, &QAction::triggered, this,
            [this] { discovery::ui::DisconnectedMachinesDialog::show(this, *port_, *frame_); });
    connect(c.haveAdminRights, &QAction::triggered, this, [this] {
        // Only machines the tree reaches: red ones are left out.
        discovery::ui::AdminRightsDialog::show(this, *port_, frame_->CollectSelectedMachines(false));
    });
    connect(c.allToText, &QAction::triggered, this, [this] { machineNamesToText(true); });
    connect(c.connectedToText, &QAction::triggered, this, [this] { machineNamesToText(false); });
}

void MainWindow::deleteSelectedMachines() {
    // The command asks "Delete selected items?" itself, through the program's question dialog.
    if (frame_->IsBusy() || frame_->tlMachineList().selection().empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    discovery::DeleteSelectedMachines(*frame_);
    QApplication::restoreOverrideCursor();
    treeChangedByCommand();
}

void MainWindow::clearMachines() {
    // The command asks "Continue clearing all data?" itself.
    if (frame_->IsBusy() || !discovery::ClearMachines(*frame_)) return;
    machineCounterText_ = fromStd(discovery::MachineCounterText(0));
    setScanRunning(false);
}

void MainWindow::renameFocusedNode() {
    if (frame_->IsBusy()) return;
    const discovery::NodeId node = frame_->tlMachineList().firstSelected();
    if (node == discovery::kNoNode) return;
    bool ok = false;
    const QString answer = QInputDialog::getText(
        this, QStringLiteral("Rename"), QStringLiteral("Enter a new name"), QLineEdit::Normal,
        fromStd(std::string(frame_->tlMachineList().caption(node))), &ok);
    if (!ok) return;
    try {
        discovery::RenameNode(*frame_, node, answer.toStdString());
    } catch (const std::exception& e) {
        showError(QStringLiteral("Invalid Machine Name"), QString::fromUtf8(e.what()));
    }
    refreshCommandStates();
}

void MainWindow::describeSelectedMachines() {
    if (frame_->IsBusy()) return;
    bool ok = false;
    const QString answer =
        QInputDialog::getText(this, QStringLiteral("Description"), QStringLiteral("Enter a new description"),
                              QLineEdit::Normal, {}, &ok);
    if (!ok) return;
    discovery::SetDescriptionOfSelected(*frame_, answer.toStdString());
}

void MainWindow::machineNamesToText(bool includeUnreachable) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<std::string> lines = discovery::MachineNamesToText(*frame_, includeUnreachable);
    QApplication::restoreOverrideCursor();
    QFileDialog dialog(this, {}, fromStd(dataDir_),
                       engine::ui::DialogFilter(QString::fromLatin1(discovery::kMachineNamesFilter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    try {
        discovery::WriteMachineNamesFile(lines, dialog.selectedFiles().front().toStdString());
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
}

void MainWindow::connectCommands() {
    connect(ui_->btnScanNetwork, &QToolButton::clicked, this, &MainWindow::scanNetwork);
    connect(ui_->aiActionRefreshAll, &QAction::triggered, this, &MainWindow::scanNetwork);
    connect(ui_->aiActionFetchNew, &QAction::triggered, this, &MainWindow::fetchNewFromSelection);
    connect(ui_->aiActionRefreshviaDomain, &QAction::triggered, this, &MainWindow::scanDomain);
    connect(ui_->aiActionAddMachines, &QAction::triggered, this, &MainWindow::addMachinesManually);
    connect(ui_->aiActionRefreshviaIPRange, &QAction::triggered, this, &MainWindow::scanIpRange);
    connect(ui_->aiActionAddMachinesviaIPRange, &QAction::triggered, this,
            &MainWindow::addMachinesViaIpRange);
    connect(ui_->aiAlternateCredentials, &QAction::triggered, this, &MainWindow::editAlternateCredentials);
    connect(ui_->aiAnalyzeRemoteConnection, &QAction::triggered, this, &MainWindow::analyzeRemoteConnection);
    connect(ui_->btnStop, &QToolButton::clicked, this, [this] { analysis_->Cancel(false); });
    connect(ui_->btnAddComputers, &QToolButton::clicked, this, &MainWindow::addMachinesManually);
    connect(ui_->pgcMachineTree, &QTabWidget::currentChanged, this, &MainWindow::refreshCommandStates);
    connect(ui_->aiExit, &QAction::triggered, this, &QWidget::close);
    connect(ui_->aiManageSettings, &QAction::triggered, this, &MainWindow::openSettings);
    connect(ui_->aiFetchVariables, &QAction::triggered, this, &MainWindow::fetchVariables);
    // The whole tree, every node expanded, as the view sorts it.
    connect(ui_->aiPrintMachineList, &QAction::triggered, this, [this] {
        zyn::ui::printModelWithDialog(*treeModel_, QStringLiteral("Available Machines"), this);
    });
    connect(ui_->aiPrintPreviewMachineList, &QAction::triggered, this,
            [this] { zyn::ui::previewModel(*treeModel_, QStringLiteral("Available Machines"), this); });
    // Forgets every remembered "do not show again"; no question, no message.
    connect(ui_->aiResetDialogsState, &QAction::triggered, this, [] { zyn::ResetDialogsState(); });
    connect(ui_->aiCreateShortCut, &QAction::triggered, this, &MainWindow::createShortCuts);
    connect(ui_->aiRemoveShortCut, &QAction::triggered, this, &MainWindow::removeShortCuts);
    connect(ui_->aiAddNormalShortCut, &QAction::triggered, this,
            [this] { openDefinitions(definitions::DefinitionKind::Normal); });
    connect(ui_->aiAddFileCopyShortCut, &QAction::triggered, this,
            [this] { openDefinitions(definitions::DefinitionKind::FileCopy); });
    connect(ui_->aiAddDirectoryCopyShortCut, &QAction::triggered, this,
            [this] { openDefinitions(definitions::DefinitionKind::DirectoryCopy); });
    connect(ui_->aiEditNormalDefinitions, &QAction::triggered, this,
            [this] { openDefinitions(definitions::DefinitionKind::Normal); });
    connect(ui_->aiEditFileCopyDefinitions, &QAction::triggered, this,
            [this] { openDefinitions(definitions::DefinitionKind::FileCopy); });
    connect(ui_->aiEditDirectoryCopyDefinitions, &QAction::triggered, this,
            [this] { openDefinitions(definitions::DefinitionKind::DirectoryCopy); });
    connect(ui_->aiOpenEnumFile, &QAction::triggered, this, [this] { openEnumFile(false); });
    connect(ui_->aiMergeEnumFile, &QAction::triggered, this, [this] { openEnumFile(true); });
    connect(ui_->aiSaveEnumFile, &QAction::triggered, this, [this] { saveEnumFile(false); });
    connect(ui_->aiSaveEnumFileAs, &QAction::triggered, this, [this] { saveEnumFile(true); });
    connect(ui_->aiAbout, &QAction::triggered, this, [this] {
        QMessageBox::about(
            this, tr("About"),
            QStringLiteral("%1 %2").arg(QLatin1String(kProductName), QStringLiteral(QS_VERSION)));
    });
    connect(ui_->aiRemoveFailedComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusOffline); });
    connect(ui_->aiRemoveSuccessComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusOnline); });
    connect(ui_->aiRemoveUnknownComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusUnknown); });
    connect(ui_->aiQueueClearAll, &QAction::triggered, this, &MainWindow::clearQueue);
    connect(ui_->aiQueueDeleteSelected, &QAction::triggered, this, &MainWindow::deleteSelectedQueueRows);
    connect(ui_->aiQueueAddManually, &QAction::triggered, this,
            [this] { addToQueue(queue::ui::AddMachinesToQueueDialog::ask); });
    connect(ui_->aiQueueAddIpRange, &QAction::triggered, this,
            [this] { addToQueue(queue::ui::AddAddressRangeDialog::ask); });
    connect(ui_->grdServiceInstall->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::refreshQueueCounter);
    connect(ui_->aiQueueLoadList, &QAction::triggered, this, [this] { loadQueueFile(false); });
    connect(ui_->aiQueueMergeList, &QAction::triggered, this, [this] { loadQueueFile(true); });
    connect(ui_->aiQueueSaveList, &QAction::triggered, this, &MainWindow::saveQueueFile);
}

QString MainWindow::settingsIniFile() const {
    return QDir(fromStd(dataDir_)).filePath(QStringLiteral("Settings.ini"));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!firstShow_) return;
    firstShow_ = false;
    // After the window is on screen, so a big tree file loads under a visible progress bar.
    QTimer::singleShot(0, this, &MainWindow::loadAfterFirstShow);
}

void MainWindow::loadAfterFirstShow() {
    progressBar_->setValue(0);
    const std::string file = frame_->FileName();
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
        frame_->tbMachineData().onProgress = [this](int percent) { progressBar_->setValue(percent); };
        try {
            frame_->LoadEnumFile(false, file);
        } catch (const std::exception&) {
            // A tree file that cannot be read at start leaves an empty tree; the user can open another.
        }
        frame_->tbMachineData().onProgress = nullptr;
        machineCounterText_ = fromStd(discovery::MachineCounterText(frame_->tbMachineData().recordCount()));
    }
    progressBar_->setValue(0);
    refreshQueueCounter();
    setScanRunning(frame_->IsBusy());
    startupDone_ = true;
}

void MainWindow::setStatusText(const QString& text) {
    statusText_ = text;
    statusPane_->setCaption(text);
}

void MainWindow::setScanRunning(bool running) {
    enumCancelPane_->setCaption(machineCounterText_);
    enumCancelPane_->setShowButton(running);
    if (!running) {
        progressBar_->setValue(0);
        // The last machine's "Processing Machine: ..." would otherwise stay as if work went on.
        if (!statusText_.isEmpty()) setStatusText({});
    }
    refreshCommandStates();
}

void MainWindow::scanNetwork() {
    if (frame_->IsBusy() || actionRunning_) return;
    progressBar_->setValue(0);
    frame_->ScanNetwork(discovery::dcBase);
}

void MainWindow::fetchNewFromSelection() {
    if (frame_->IsBusy() || actionRunning_) return;
    frame_->FetchNew(frame_->tlMachineList().firstSelected(), discovery::amNew, discovery::dcBase);
}

void MainWindow::scanDomain() {
    if (frame_->IsBusy() || actionRunning_) return;
    const auto chosen = discovery::ui::EnumerateDomainDialog::ask(this, *frame_);
    if (!chosen) return;
    progressBar_->setValue(0);
    frame_->ScanDomain(chosen->provider, chosen->domain, discovery::dcBase);
}

void MainWindow::fetchFromSelection(int mode) {
    if (frame_->IsBusy() || actionRunning_) return;
    frame_->FetchNew(frame_->tlMachineList().firstSelected(), mode, discovery::dcBase);
}

void MainWindow::updateSelection(int mode) {
    if (frame_->IsBusy() || actionRunning_) return;
    frame_->UpdateSelected(mode, discovery::dcBase);
}

void MainWindow::refreshSelection() {
    if (frame_->IsBusy() || actionRunning_) return;
    frame_->RefreshSelected(discovery::dcBase);
}

void MainWindow::scanIpRange() {
    if (frame_->IsBusy() || actionRunning_) return;
    const auto request = discovery::ui::IpRangeScanDialog::ask(this, *frame_);
    if (!request) return;
    progressBar_->setValue(0);
    frame_->ScanIpRange(request->provider, request->domain, discovery::dcBase, request->ignored,
                        request->toAddress, request->fromAddress);
}

void MainWindow::addMachinesViaIpRange() {
    if (frame_->IsBusy() || actionRunning_) return;
    std::optional<std::size_t> focusedRow;
    const discovery::NodeId node = frame_->tlMachineList().firstSelected();
    if (node != discovery::kNoNode) focusedRow = frame_->RowOfId(frame_->tlMachineList().data(node));
    const auto added =
        discovery::ui::AddMachinesViaIpRangeWindow::addMachines(this, *port_, *frame_, focusedRow);
    if (!added || *added == 0) return;
    frame_->RebuildTree();
    treeChangedByCommand();
}

void MainWindow::analyzeRemoteConnection() {
    if (frame_->IsBusy() || actionRunning_ || analysis_->running()) return;
    loadRunCredentials();
    analysis_->setCredentialSource(runCredentials_->loaded() ? runCredentials_->source()
                                                             : engine::CredentialSource{});
    engine::ui::RemoteConnectionDialogPresenter dialog(this, [this] { editAlternateCredentials(); });
    analysis_->AnalyzeCommand(dialog);
}

void MainWindow::editAlternateCredentials() {
    const std::string file = (std::filesystem::path(dataDir_) / zyn::kAltCredentialsFileName).string();
    if (!alternateCredentials_) {
        secrets_ = std::make_unique<platform::host::UserSecrets>(
            platform::host::SecretStoreOptions::forCurrentUser());
        alternateCredentials_ = std::make_unique<zyn::AlternateCredentials>(*secrets_);
        // A file that cannot be read leaves the list empty; the window's next save keeps it aside.
        if (!alternateCredentials_->Load(file))
            showError(QLatin1String(kProductName), fromStd(zyn::LastErrorText()));
    }
    zyn::ui::AlternateCredentialsWindow::open(this, *alternateCredentials_, file);
}

void MainWindow::addMachinesManually() {
    if (frame_->IsBusy() || actionRunning_) return;
    if (!discovery::ui::AddMachinesDialog::ask(this, *frame_)) return;
    treeChangedByCommand();
}

void MainWindow::editMachineData() {
    if (frame_->IsBusy() || actionRunning_) return;
    const discovery::NodeId node = frame_->tlMachineList().firstSelected();
    if (node == discovery::kNoNode) return;
    if (!discovery::ui::EditBasicDataDialog::ask(this, *frame_, node)) return;
    treeChangedByCommand();
}

void MainWindow::treeChangedByCommand() {
    machineCounterText_ = fromStd(discovery::MachineCounterText(frame_->tbMachineData().recordCount()));
    setScanRunning(false);
}

void MainWindow::cancelScan(bool hard) {
    // The scan's pane stops a shortcut run's workers too, the same way.
    if (run_->actionRunning()) run_->CancelRun(hard);
    frame_->CancelScan(hard);
}

void MainWindow::cancelRun(bool hard) {
    if (run_->actionRunning()) run_->CancelRun(hard);
}

void MainWindow::createShortCuts() {
    runCommand([this] { return run_->CreateShortCutCommand(chooser()); });
}

void MainWindow::removeShortCuts() {
    runCommand([this] { return run_->RemoveShortCutCommand(chooser()); });
}

void MainWindow::fetchVariables() {
    runCommand([this] { return run_->FetchVariablesCommand(); });
}

void MainWindow::runCommand(const std::function<bool()>& command) {
    if (frame_->IsBusy() || actionRunning_) return;
    loadRunCredentials();
    try {
        command();
    } catch (const std::exception& e) {
        // A definition that would write outside its folder is refused before anything starts.
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
}

void MainWindow::loadRunCredentials() {
    // Read afresh for each run, so a change made in the credentials window counts at once.
    run_->setCredentialSource({});
    runCredentials_ = std::make_unique<RunCredentials>(settings_.values(), dataDir_);
    if (!runCredentials_->problem().empty())
        showError(QLatin1String(kProductName), fromStd(runCredentials_->problem()));
    if (runCredentials_->loaded()) run_->setCredentialSource(runCredentials_->source());
}

void MainWindow::setActionBusy(bool busy) {
    actionRunning_ = busy;
    failedPanel_->setBusy(busy);
    resultsPages_->setBusy(busy);
    // The tree and the queue grid take the button-face colour while the run owns them.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ui_->tlMachineList),
                                    static_cast<QAbstractItemView*>(ui_->grdServiceInstall)}) {
        QPalette colours = view->palette();
        colours.setColor(QPalette::Base, palette().color(busy ? QPalette::Button : QPalette::Base));
        view->setPalette(colours);
    }
    refreshCommandStates();
}

void MainWindow::refreshResultsCounter() {
    resultsCounterPane_->setText(fromStd(engine::ResultsCounterText(results_.statusQueue().recordCount())));
}

engine::ui::ShortCutChooserDialog& MainWindow::chooser() {
    if (!chooser_)
        chooser_ = new engine::ui::ShortCutChooserDialog(definitionStore(), &databaseWindow(), this);
    return *chooser_;
}

bool MainWindow::dropSelectionOnQueue() {
    if (frame_->IsBusy()) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::size_t added = frame_->AppendSelectionToQueue(queue_);
    QApplication::restoreOverrideCursor();
    refreshQueueCounter();
    return added > 0;
}

void MainWindow::refreshQueueCounter() {
    if (!queueCounterPane_) return;
    const queue::QueueCounterState state = queue_.RefreshQueueCounter();
    queueCounterPane_->setText(fromStd(state.text));
    queueHint_->setVisible(state.hintVisible);
    if (state.hintVisible) placeQueueHint();
    const bool idle = !frame_->IsBusy() && !actionRunning_;
    ui_->btnExecuteAction->setEnabled(state.executeActionEnabled && idle);
    const bool rows = !queue_.empty();
    for (QAction* action : {ui_->aiRemoveFailedComputers, ui_->aiRemoveSuccessComputers,
                            ui_->aiRemoveUnknownComputers, ui_->aiAnalyzeRemoteConnection})
        action->setVisible(rows);
    ui_->aiQueueClearAll->setEnabled(rows);
    ui_->aiQueueAddManually->setEnabled(idle);
    ui_->aiQueueAddIpRange->setEnabled(idle);
    // Deleting rows under a run or an analysis would pull them from under its workers.
    ui_->aiQueueDeleteSelected->setEnabled(idle && ui_->grdServiceInstall->selectionModel()->hasSelection());
    ui_->aiQueueSaveList->setEnabled(rows);
}

void MainWindow::placeQueueHint() {
    queueHint_->adjustSize();
    const QRect area = ui_->grdServiceInstall->viewport()->rect();
    queueHint_->move(area.center() - queueHint_->rect().center());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->grdServiceInstall->viewport() && event->type() == QEvent::Resize &&
        queueHint_->isVisible())
        placeQueueHint();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::refreshCommandStates() {
    if (!frame_ || !enumCancelPane_ || !treeCommands_.clear) return;
    const bool busy = frame_->IsBusy();
    discovery::CommandStates states{};
    if (!busy) states = discovery::RefreshCommandStates(*frame_, true, actionRunning_);
    const bool idle = !busy && !actionRunning_;
    ui_->btnScanNetwork->setEnabled(idle);
    ui_->aiActionRefreshAll->setEnabled(idle);
    ui_->aiActionFetchNew->setEnabled(idle && states.aiActionFetchNew);
    ui_->aiActionRefreshviaDomain->setEnabled(idle && states.aiActionRefreshviaDomain);
    ui_->aiActionRefreshviaIPRange->setEnabled(idle && states.aiActionRefreshviaIPRange);
    ui_->aiActionAddMachinesviaIPRange->setEnabled(idle && states.aiActionAddMachinesviaIPRange);
    // "Add Computer(s)" belongs to the "Available Machines" page.
    const bool addMachines = idle && states.aiActionAddMachines &&
                             ui_->pgcMachineTree->currentWidget() == ui_->tsAvailableMachines;
    ui_->aiActionAddMachines->setEnabled(addMachines);
    ui_->btnAddComputers->setEnabled(addMachines);
    for (QMenu* menu :
         {ui_->menuFile, ui_->menuSettings, ui_->menuDatabase, ui_->menuLiveUpdate, ui_->menuHelp})
        menu->menuAction()->setEnabled(idle);
    ui_->tlMachineList->setEnabled(idle);
    const TreeCommands& c = treeCommands_;
    const bool treeIdle = !busy;
    c.addDescription->setEnabled(treeIdle && states.aiAdddescription);
    c.expandAll->setEnabled(treeIdle && states.aiExpandAll);
    // Printing follows "Expand All": there must be a tree to print.
    ui_->aiPrintMachineList->setEnabled(treeIdle && states.aiExpandAll);
    ui_->aiPrintPreviewMachineList->setEnabled(treeIdle && states.aiExpandAll);
    c.collapseAll->setEnabled(treeIdle && states.aiCollapse);
    c.removeRedMark->setEnabled(treeIdle && states.aiIgnoreDeadMachine);
    c.rename->setEnabled(treeIdle && states.aiActionRename);
    c.deleteMachines->setEnabled(treeIdle && states.aiActionDelete);
    c.allToText->setEnabled(treeIdle && states.aiToolsAllMachinesToText);
    c.connectedToText->setEnabled(treeIdle && states.aiToolsConnectedMachinesToText);
    c.clear->setEnabled(treeIdle && states.aiClear);
    c.fetchAged->setEnabled(idle && states.aiActionFetchAged30Days);
    c.fetchCustom->setEnabled(idle && states.aiActionFetchCustom);
    c.updateAll->setEnabled(idle && states.aiActionUpdateAllSelected);
    c.updateAged->setEnabled(idle && states.aiActionUpdateExistingScanDate30);
    c.updateCustom->setEnabled(idle && states.aiActionUpdateExistingCustom);
    c.refreshSelected->setEnabled(idle && states.aiActionRefreshSelected);
    c.editData->setEnabled(treeIdle && states.aiEditData);
    c.currentUser->setEnabled(treeIdle && states.aiToolsCurrentloggedonUser);
    c.namesToText->menuAction()->setEnabled(states.contextMachineNamesToText);
    c.print->menuAction()->setEnabled(states.contextPrint);
    c.addActiveMachines->setEnabled(treeIdle && !actionRunning_ && states.aiAddActiveMachinesToQueue);
    c.haveAdminRights->setEnabled(treeIdle && states.aiToolsHaveIAdminRights);
    c.displayRedMachines->setEnabled(treeIdle && states.aiToolsDisplayRedMachines);
    ui_->grdServiceInstall->setEnabled(!actionRunning_ || queueGridKept_);
    refreshQueueCounter();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (frame_->IsBusy() || actionRunning_ || !run_->canClose() || analysis_->running()) {
        event->ignore();
        zyn::InformationBox(kCloseRefusedText, kProductName);
        return;
    }
    frame_->SaveAtExit(settings_.values().enumFileToLoad, dataDir_);
    QSettings placement(settingsIniFile(), QSettings::IniFormat);
    placement.beginGroup(QStringLiteral("MainForm_Positions"));
    placement.setValue(QStringLiteral("MainForm"), saveGeometry());
    placement.endGroup();
    event->accept();
}

definitions::ShortCutDefinitionStore& MainWindow::definitionStore() {
    if (!definitions_) {
        definitions_ = std::make_unique<definitions::ShortCutDefinitionStore>(dataDir_);
        // A file that cannot be read is remembered by the store and never written over.
        definitions_->RefreshShortCutDefinitions(true);
    }
    return *definitions_;
}

void MainWindow::openSettings() {
    openSettingsOn(SettingsDialog::SettingsPage);
}

void MainWindow::openSettingsOn(int page) {
    if (!settingsDialog_) {
        settingsDialog_ = new SettingsDialog(settings_, session_.userStore(), dataDir_, this);
        connect(settingsDialog_, &SettingsDialog::resultPagesChanged, this, &MainWindow::showResultPages);
    }
    settingsDialog_->openOnPage(static_cast<SettingsDialog::Page>(page));
}

definitions::ui::ShortCutDatabaseWindow& MainWindow::databaseWindow() {
    if (!databaseWindow_)
        databaseWindow_ = new definitions::ui::ShortCutDatabaseWindow(definitionStore(), this);
    return *databaseWindow_;
}

void MainWindow::openDefinitions(definitions::DefinitionKind kind) {
    databaseWindow().openOnPage(kind);
}

void MainWindow::showError(const QString& caption, const QString& text) {
    QMessageBox::critical(this, caption, text);
}

void MainWindow::openEnumFile(bool merge) {
    if (frame_->IsBusy()) return;
    const QString file = QFileDialog::getOpenFileName(
        this, {}, fromStd(dataDir_),
        engine::ui::DialogFilter(QString::fromLatin1(discovery::kEnumFileFilter)));
    if (file.isEmpty()) return;
    frame_->tbMachineData().onProgress = [this](int percent) { progressBar_->setValue(percent); };
    try {
        frame_->LoadEnumFile(merge, file.toStdString());
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
    frame_->tbMachineData().onProgress = nullptr;
    progressBar_->setValue(0);
    machineCounterText_ = fromStd(discovery::MachineCounterText(frame_->tbMachineData().recordCount()));
    setScanRunning(false);
}

void MainWindow::saveEnumFile(bool askName) {
    if (frame_->IsBusy()) return;
    const auto choose = [this]() -> std::optional<std::string> {
        QFileDialog dialog(this, {}, fromStd(dataDir_),
                           engine::ui::DialogFilter(QString::fromLatin1(discovery::kEnumFileFilter)));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromLatin1(discovery::kEnumFileExtension));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
    frame_->tbMachineData().onProgress = [this](int percent) { progressBar_->setValue(percent); };
    try {
        frame_->SaveEnumFile(askName ? std::string() : frame_->FileName(), choose);
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
    frame_->tbMachineData().onProgress = nullptr;
    progressBar_->setValue(0);
}

void MainWindow::removeQueueRows(int status) {
    queue_.RemoveByStatus(status);
    refreshQueueCounter();
}

void MainWindow::addToQueue(bool (*ask)(QWidget*, queue::MachineQueue&)) {
    if (actionRunning_) return;
    if (!ask(this, queue_)) return;
    ui_->pgcQueue->setCurrentWidget(ui_->tsMachineQueue);
    refreshQueueCounter();
}

// The selected machines, red ones included, pinged in their dialog; those that answered join
// the queue unless it has them already.
void MainWindow::addActiveMachinesToQueue() {
    if (actionRunning_) return;
    const auto machines = frame_->CollectSelectedMachines(true);
    if (machines.empty()) return;
    const auto active = discovery::ui::AddActiveMachinesDialog::ask(this, *port_, machines);
    if (active.empty()) return;
    discovery::AppendActiveMachines(queue_, active);
    ui_->pgcQueue->setCurrentWidget(ui_->tsMachineQueue);
    refreshQueueCounter();
}

void MainWindow::deleteSelectedQueueRows() {
    std::vector<std::size_t> positions;
    for (const QModelIndex& row : ui_->grdServiceInstall->selectionModel()->selectedRows())
        positions.push_back(static_cast<std::size_t>(queueSort_->mapToSource(row).row()));
    if (positions.empty()) return;
    if (!zyn::ConfirmYesNo(queue::kDeleteRecordsQuestion, queue::kDeleteRecordsCaption)) return;
    queue_.DeleteSelected(std::move(positions));
    refreshQueueCounter();
}

void MainWindow::clearQueue() {
    if (!zyn::ConfirmYesNo(queue::kClearRecordsQuestion, queue::kClearRecordsCaption)) return;
    queue_.Clear();
    refreshQueueCounter();
}

void MainWindow::loadQueueFile(bool merge) {
    const QString file = QFileDialog::getOpenFileName(
        this, {}, fromStd(dataDir_), engine::ui::DialogFilter(QString::fromLatin1(queue::kQueueFileFilter)));
    if (file.isEmpty()) return;
    try {
        if (merge)
            queue_.MergeList(file.toStdString());
        else
            queue_.LoadList(file.toStdString());
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
    refreshQueueCounter();
}

void MainWindow::saveQueueFile() {
    QString file = QFileDialog::getSaveFileName(
        this, {}, fromStd(dataDir_), engine::ui::DialogFilter(QString::fromLatin1(queue::kQueueFileFilter)));
    if (file.isEmpty()) return;
    try {
        queue_.SaveList(queue::WithQueueFileExtension(file.toStdString()));
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
}

}  // namespace qs::app::ui
