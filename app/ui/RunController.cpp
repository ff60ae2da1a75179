/*
 * Drives the action run from the main window. It owns the ActionRun with its results, adds the
 * failed-computers panel and the Results tab beside the queue grid, and builds the Execute Action
 * menu. The run reports through RunViewAdapter, which writes into the status bar and the result
 * pages and emits busyChanged, commandStatesChanged and settingsPageRequested. The shortcut and
 * fetch commands pass through runCommand, which checks the idle state and loads fresh credentials
 * first. The definition store, its database window, the chooser, the fetch variables window and
 * the alternate credentials are each made on first use and then kept.
 */
#include "app/ui/RunController.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <filesystem>

#include "app/RunCredentials.h"
#include "app/ui/MainStatusBar.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUiPort.h"
#include "app/ui/SettingsDialog.h"
#include "definitions/ShortCutDefinitionStore.h"
#include "definitions/ui/ShortCutDatabaseWindow.h"
#include "engine/ui/FailedComputersPanel.h"
#include "engine/ui/FetchVariablesWindow.h"
#include "engine/ui/ResultsPages.h"
#include "engine/ui/ShortCutChooserDialog.h"
#include "platform/host/SecretStore.h"
#include "queue/MachineQueue.h"
#include "ui_MainWindow.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/LastError.h"
#include "zyn/ui/AlternateCredentialsWindow.h"

namespace qs::app::ui {

// The run's reports, on the GUI thread: each call is one step of the run that the window shows.
class RunController::RunViewAdapter final : public engine::RunView {
public:
    // As a nested class it reaches the controller's private parts. It holds no state except the
    // reference.
    explicit RunViewAdapter(RunController& run) : run_(run) {}

    void statusPaneText(const std::string& text) override {
        run_.frame_.statusBar.setStatusText(QString::fromStdString(text));
    }
    // The bar's value and the visibility of its percentage text are set separately, from the run's
    // two arguments.
    void progress(int percent, bool percentageShown) override {
        run_.frame_.statusBar.setProgress(percent);
        run_.frame_.statusBar.setProgressTextVisible(percentageShown);
    }
    // Only the first flag is forwarded; the second is not used.
    void busyState(bool busy, bool) override { emit run_.busyChanged(busy); }
    // Showing result pages also brings the Results tab to the front of the queue's tab widget.
    void resultPages(const engine::ResultPages& pages) override {
        run_.resultsPages_->showResultPages(pages);
        run_.frame_.ui.pgcQueue->setCurrentWidget(run_.resultsPages_.get());
    }
    void showFetchVariablesWindow() override { run_.openFetchVariables(); }
    void countLabel(const std::string& text) override {
        run_.resultsPages_->setCountLabel(QString::fromStdString(text));
    }
    // The status bar shows Cancel only while at least one worker is live. The first flag is
    // ignored. The signal tells the frame to re-read the command states.
    void commandStates(bool, std::size_t workers) override {
        run_.frame_.statusBar.showRunCancel(workers > 0);
        emit run_.commandStatesChanged();
    }
    void showDetailedResults() override {
        run_.frame_.ui.pgcQueue->setCurrentWidget(run_.resultsPages_.get());
        run_.resultsPages_->showDetailedResults();
    }
    // The run's request becomes a signal that names the advanced settings page.
    void openSettingsDialog() override { emit run_.settingsPageRequested(SettingsDialog::AdvancedPage); }

private:
    RunController& run_;
};

// run_ is given the port, the queue's table, the results and the adapter. The adapter is made just
// before run_ in the initialiser list.
RunController::RunController(FrameParts frame)
    : frame_(std::move(frame)),
      runView_(std::make_unique<RunViewAdapter>(*this)),
      run_(std::make_unique<engine::ActionRun>(frame_.port, frame_.queue.table(), results_, *runView_)) {
    // The worker limit is read once, here. Run settings come through a callback each time the run
    // asks, so they reflect later changes.
    run_->setWorkerLimit(frame_.settings.workerLimit());
    run_->setSettingsSource([this] { return frame_.settings.runSettings(); });
    // The subscription lives in the results, which go with this controller.
    results_.statusQueue().subscribe([this](const zyn::TableChange&) {
        frame_.statusBar.setResultsCounter(
            QString::fromStdString(engine::ResultsCounterText(results_.statusQueue().recordCount())));
    });
    placeResults();
    buildExecuteMenu();
    connectCommands();
}

RunController::~RunController() = default;

void RunController::placeResults() {
    // The panel joins the machine queue tab's layout. Stretch factors 3 and 1 split the spare
    // space three to one between the grid and the panel.
    failedPanel_ = std::make_unique<engine::ui::FailedComputersPanel>(results_.failedComputers(),
                                                                      frame_.queue, frame_.ui.tsMachineQueue);
    frame_.ui.layoutMachineQueue->addWidget(failedPanel_.get());
    frame_.ui.layoutMachineQueue->setStretch(
        frame_.ui.layoutMachineQueue->indexOf(frame_.ui.grdServiceInstall), 3);
    frame_.ui.layoutMachineQueue->setStretch(frame_.ui.layoutMachineQueue->indexOf(failedPanel_.get()), 1);

    resultsPages_ = std::make_unique<engine::ui::ResultsPages>(results_);
    // The Results tab joins the same tab widget that resultPages and showDetailedResults bring
    // forward.
    frame_.ui.pgcQueue->addTab(resultsPages_.get(), QStringLiteral("Results"));
    // A keyword command from the panel loads credentials first, then hands the run the keyword and
    // the chooser.
    failedPanel_->setActionCommand([this](const std::string& keyword) {
        loadRunCredentials();
        run_->CommandForKeyword(keyword, chooser());
    });
    const SettingsValues& values = frame_.settings.values();
    // Which list pages show at start follows the live results and multi-threading settings.
    showResultPages(startupResultPages(values.liveResults, values.multiThreads));
}

void RunController::showResultPages(const ResultPages& pages) {
    resultsPages_->showListPages(pages.liveResults, pages.multiTaskingResults);
}

void RunController::buildExecuteMenu() {
    auto* menu = new QMenu(frame_.ui.btnExecuteAction);
    menu->setObjectName(QStringLiteral("mnuExecuteAction"));
    // The two entries are headings without an action of their own.
    frame_.ui.mniNoComputersInQueue->setEnabled(false);
    frame_.ui.mniNoShortCutsAvailable->setEnabled(false);
    menu->addActions({frame_.ui.mniNoComputersInQueue, frame_.ui.mniNoShortCutsAvailable,
                      frame_.ui.aiAddNormalShortCut, frame_.ui.aiAddFileCopyShortCut,
                      frame_.ui.aiAddDirectoryCopyShortCut, frame_.ui.aiCreateShortCut,
                      frame_.ui.aiRemoveShortCut});
    // aboutToShow re-evaluates visibility at each opening, so the menu follows the queue and the
    // store as they are then.
    connect(menu, &QMenu::aboutToShow, this, &RunController::setExecuteMenuState);
    frame_.ui.btnExecuteAction->setMenu(menu);
    // This first call goes through definitionStore(), so the store is created and its file is read
    // during construction.
    setExecuteMenuState();
}

void RunController::setExecuteMenuState() {
    // ExecuteActionMenuFor takes whether the queue has rows and whether any definition exists, and
    // returns which groups of entries show.
    const engine::ExecuteActionMenu state =
        engine::ExecuteActionMenuFor(!frame_.queue.empty(), !definitionStore().allEmpty());
    frame_.ui.mniNoComputersInQueue->setVisible(state.noComputersEntry);
    frame_.ui.aiCreateShortCut->setVisible(state.createAndRemove);
    frame_.ui.aiRemoveShortCut->setVisible(state.createAndRemove);
    for (QAction* item : {frame_.ui.mniNoShortCutsAvailable, frame_.ui.aiAddNormalShortCut,
                          frame_.ui.aiAddFileCopyShortCut, frame_.ui.aiAddDirectoryCopyShortCut})
        item->setVisible(state.noShortcutsEntryAndAddItems);
}

void RunController::connectCommands() {
    using definitions::DefinitionKind;
    connect(frame_.ui.aiFetchVariables, &QAction::triggered, this, &RunController::fetchVariables);
    connect(frame_.ui.aiCreateShortCut, &QAction::triggered, this, &RunController::createShortCuts);
    connect(frame_.ui.aiRemoveShortCut, &QAction::triggered, this, &RunController::removeShortCuts);
    connect(frame_.ui.aiAlternateCredentials, &QAction::triggered, this,
            &RunController::editAlternateCredentials);
    // Three add items and three edit items share one handler, which opens the database window on
    // the page of the item's kind.
    const std::pair<QAction*, DefinitionKind> definitionItems[] = {
        {frame_.ui.aiAddNormalShortCut, DefinitionKind::Normal},
        {frame_.ui.aiAddFileCopyShortCut, DefinitionKind::FileCopy},
        {frame_.ui.aiAddDirectoryCopyShortCut, DefinitionKind::DirectoryCopy},
        {frame_.ui.aiEditNormalDefinitions, DefinitionKind::Normal},
        {frame_.ui.aiEditFileCopyDefinitions, DefinitionKind::FileCopy},
        {frame_.ui.aiEditDirectoryCopyDefinitions, DefinitionKind::DirectoryCopy},
    };
    for (const auto& [item, kind] : definitionItems)
        connect(item, &QAction::triggered, this, [this, kind = kind] { openDefinitions(kind); });
}

// Execute Action needs both the queue counter's permission and idle command states.
void RunController::refreshExecuteButton(const discovery::CommandStates& states) {
    frame_.ui.btnExecuteAction->setEnabled(frame_.queue.RefreshQueueCounter().executeActionEnabled &&
                                           states.idleControls);
}

// The busy state goes to the panel and to the result pages.
void RunController::showBusy(bool busy) {
    failedPanel_->setBusy(busy);
    resultsPages_->setBusy(busy);
}

void RunController::createShortCuts() {
    runCommand([this] { return run_->CreateShortCutCommand(chooser()); });
}

void RunController::removeShortCuts() {
    runCommand([this] { return run_->RemoveShortCutCommand(chooser()); });
}

void RunController::fetchVariables() {
    runCommand([this] { return run_->FetchVariablesCommand(); });
}

// Cancel is passed on only while an action runs; otherwise the call does nothing.
void RunController::cancelRun(bool hard) {
    if (run_->actionRunning()) run_->CancelRun(hard);
}

// Returns early unless the command states are idle. Credentials are loaded before the command
// runs, and an exception it throws is shown in a message box.
void RunController::runCommand(const std::function<bool()>& command) {
    if (!frame_.commandStates().idleControls) return;
    loadRunCredentials();
    try {
        command();
    } catch (const std::exception& e) {
        // A definition that would write outside its folder is refused before anything starts.
        showError(QString::fromUtf8(e.what()));
    }
}

engine::CredentialSource RunController::loadRunCredentials() {
    // The run's source is cleared before the previous RunCredentials is replaced, so a failed load
    // leaves the run with no source rather than the old one. A reported problem is shown even when
    // loading succeeded. An empty source is returned when loading failed.
    run_->setCredentialSource({});
    runCredentials_ = std::make_unique<RunCredentials>(frame_.settings.values(), frame_.dataDir);
    if (!runCredentials_->problem().empty()) showError(QString::fromStdString(runCredentials_->problem()));
    if (!runCredentials_->loaded()) return {};
    run_->setCredentialSource(runCredentials_->source());
    return runCredentials_->source();
}

void RunController::editAlternateCredentials() {
    // The file lives in the data folder under the fixed alternate credentials name.
    const std::string file = (std::filesystem::path(frame_.dataDir) / zyn::kAltCredentialsFileName).string();
    // The secret store and the list are made on the first call and kept, so a load error is
    // reported only then. Later calls open the window on the same list.
    if (!alternateCredentials_) {
        secrets_ = std::make_unique<platform::host::UserSecrets>(
            platform::host::SecretStoreOptions::forCurrentUser());
        alternateCredentials_ = std::make_unique<zyn::AlternateCredentials>(*secrets_);
        // A file that cannot be read leaves the list empty; the window's next save keeps it aside.
        if (!alternateCredentials_->Load(file)) showError(QString::fromStdString(zyn::LastErrorText()));
    }
    zyn::ui::AlternateCredentialsWindow::open(&frame_.window, *alternateCredentials_, file);
}

definitions::ShortCutDefinitionStore& RunController::definitionStore() {
    // Made on the first call and kept for the controller's life. Building the execute menu makes
    // that call at the latest.
    if (!definitions_) {
        definitions_ = std::make_unique<definitions::ShortCutDefinitionStore>(frame_.dataDir);
        // A file that cannot be read is remembered by the store and never written over.
        definitions_->RefreshShortCutDefinitions(true);
    }
    return *definitions_;
}

definitions::ui::ShortCutDatabaseWindow& RunController::databaseWindow() {
    // Made once, with resultsPages_ as its Qt parent, and reused after that.
    if (!databaseWindow_)
        databaseWindow_ = new definitions::ui::ShortCutDatabaseWindow(definitionStore(), resultsPages_.get());
    return *databaseWindow_;
}

void RunController::openDefinitions(definitions::DefinitionKind kind) {
    databaseWindow().openOnPage(kind);
}

engine::ui::ShortCutChooserDialog& RunController::chooser() {
    // Made once over the same store and given the database window.
    if (!chooser_)
        chooser_ =
            new engine::ui::ShortCutChooserDialog(definitionStore(), &databaseWindow(), resultsPages_.get());
    return *chooser_;
}

void RunController::openFetchVariables() {
    // Made once. Each call starts a new fetch in the same window.
    if (!fetchVariablesWindow_)
        fetchVariablesWindow_ =
            new engine::ui::FetchVariablesWindow(results_.variablesList(), resultsPages_.get());
    fetchVariablesWindow_->startFetch();
}

// Uses the same error box as the queue page: the product name as caption, over the main window.
void RunController::showError(const QString& text) {
    QMessageBox::critical(&frame_.window, QLatin1String(kProductName), text);
}

}  // namespace qs::app::ui
