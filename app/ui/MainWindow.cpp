/*
 * Builds the main window and joins its parts. One FrameParts value is shared by the tree page, the
 * run controller and the queue page, and the live-update controller is made alongside them. Their
 * signals all lead to refreshCommandStates or setActionBusy. refreshCommandStates takes the tree
 * page's command inputs, adds whether an action run is busy, and applies the resulting states to
 * the listed controls, the scan cancel pane, the queue page and the execute button. Loading the
 * tree file and the live-update state waits until the window is first shown. Closing is refused
 * while anything is busy; otherwise the tree is saved and the window geometry goes to
 * Settings.ini.
 */
#include "app/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "app/FetchVariablesUser.h"
#include "app/Manual.h"
#include "app/Session.h"
#include "app/ui/HelpTopics.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/LiveUpdateController.h"
#include "app/ui/MachineTreePage.h"
#include "app/ui/MainStatusBar.h"
#include "app/ui/QtUiPort.h"
#include "app/ui/QueuePage.h"
#include "app/ui/RunController.h"
#include "app/ui/SettingsDialog.h"
#include "platform/Platform.h"
#include "ui_MainWindow.h"
#include "zyn/Dialogs.h"
#include "zyn/MsgBox.h"

namespace qs::app::ui {

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      session_(session),
      dataDir_(session.dataDir()),
      port_(std::make_unique<QtUiPort>()) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("%1 - %2").arg(QLatin1String(kProductName),
                                                 QString::fromStdString(session.networkDescription())));
    settings_.loadAtStart(session.userStore());
    // The fetch-variables action is shown only when fetchVariablesShown allows it for this user
    // store and the local platform.
    ui_->aiFetchVariables->setVisible(fetchVariablesShown(session.userStore(), platform::current().local));

    // The frame carries a lambda rather than a value, so each page reads the command states as
    // they are when it asks, not as they were at construction.
    const FrameParts frame{
        *ui_, *ui_->statusBar, *port_, queue_, settings_, dataDir_, [this] { return commandStates(); },
        *this};
    treePage_ = std::make_unique<MachineTreePage>(frame);
    runController_ = std::make_unique<RunController>(frame);
    // QueuePage takes the tree and the run controller, so both must exist before it is made.
    queuePage_ = std::make_unique<QueuePage>(frame, treePage_->machineTree(), *runController_);
    liveUpdate_ = std::make_unique<LiveUpdateController>(*this, *port_, session.userStore());
    // Every control the busy state and the tree's rule enable, from the pages' tables and the
    // frame's own menus.
    using S = discovery::CommandStates;
    // The tree page's rows come first and the queue page's are appended. Each top-level menu is
    // then enabled only by idleControls, so while busy the whole menu is greyed out, not just its
    // items.
    actionStates_ = treePage_->actionStates();
    for (const ActionState& row : queuePage_->actionStates()) actionStates_.push_back(row);
    for (QMenu* menu :
         {ui_->menuFile, ui_->menuSettings, ui_->menuDatabase, ui_->menuLiveUpdate, ui_->menuHelp})
        actionStates_.emplace_back(menu->menuAction(), &S::idleControls);
    // The pages are connected only after all of them exist; until then refreshCommandStates
    // returns early on a null page.
    connectPages();
    connectFrameCommands();

    QSettings placement(settingsIniFile(), QSettings::IniFormat);
    placement.beginGroup(QStringLiteral("MainForm_Positions"));
    // On a first run the key is missing, so restoreGeometry gets an empty array, fails, and leaves
    // the default placement.
    restoreGeometry(placement.value(QStringLiteral("MainForm")).toByteArray());
    placement.endGroup();

    // Extra width is split 2:3 between the splitter's first and second panes.
    ui_->splitterMain->setStretchFactor(0, 2);
    ui_->splitterMain->setStretchFactor(1, 3);
    // One refresh with everything connected sets every control's starting enabled state.
    refreshCommandStates();
}

MainWindow::~MainWindow() {
    // Set first so that signals from pages destroyed after this point make refreshCommandStates
    // return early.
    closingDown_ = true;
    QApplication::instance()->removeEventFilter(helpKey_);
}

MainStatusBar& MainWindow::mainStatusBar() {
    return *ui_->statusBar;
}

discovery::EnumTreeList& MainWindow::machineTree() {
    return treePage_->machineTree();
}

engine::RunResults& MainWindow::runResults() {
    return runController_->runResults();
}

engine::ActionRun& MainWindow::actionRun() {
    return runController_->actionRun();
}

definitions::ShortCutDefinitionStore& MainWindow::definitionStore() {
    return runController_->definitionStore();
}

QString MainWindow::statusText() const {
    return ui_->statusBar->statusText();
}

void MainWindow::connectPages() {
    connect(treePage_.get(), &MachineTreePage::commandStatesChanged, this, &MainWindow::refreshCommandStates);
    connect(treePage_.get(), &MachineTreePage::machinesQueued, queuePage_.get(), &QueuePage::showQueue);
    connect(queuePage_.get(), &QueuePage::queueChanged, this, &MainWindow::refreshCommandStates);
    connect(queuePage_.get(), &QueuePage::busyChanged, this, &MainWindow::setActionBusy);
    connect(runController_.get(), &RunController::commandStatesChanged, this,
            &MainWindow::refreshCommandStates);
    connect(runController_.get(), &RunController::busyChanged, this, &MainWindow::setActionBusy);
    connect(runController_.get(), &RunController::settingsPageRequested, this, &MainWindow::openSettingsOn);
    // A scan cancel goes through cancelScan, which stops both the run and the scan; a run cancel
    // goes straight to the run controller.
    connect(ui_->statusBar, &MainStatusBar::scanCancelChosen, this, &MainWindow::cancelScan);
    connect(ui_->statusBar, &MainStatusBar::runCancelChosen, runController_.get(), &RunController::cancelRun);
}

void MainWindow::connectFrameCommands() {
    connect(ui_->aiExit, &QAction::triggered, this, &QWidget::close);
    connect(ui_->aiManageSettings, &QAction::triggered, this,
            [this] { openSettingsOn(SettingsDialog::SettingsPage); });
    // Forgets every remembered "do not show again"; no question, no message.
    connect(ui_->aiResetDialogsState, &QAction::triggered, this, [] { zyn::ResetDialogsState(); });
    connect(ui_->aiAbout, &QAction::triggered, this, [this] {
        QMessageBox::about(
            this, tr("About"),
            QStringLiteral("%1 %2").arg(QLatin1String(kProductName), QStringLiteral(QS_VERSION)));
    });
    connect(ui_->aiConnectionSettings, &QAction::triggered, liveUpdate_.get(),
            &LiveUpdateController::editConnectionSettings);
    connect(ui_->aiCheckForUpdates, &QAction::triggered, liveUpdate_.get(),
            &LiveUpdateController::checkForUpdates);
    connect(ui_->aiHelpOnline, &QAction::triggered, this,
            [this] { openHelp(QLatin1String(kManualIndexFile)); });
    // Installed as an application-wide event filter, so the help key reaches openHelp from any
    // widget; the destructor removes it again.
    helpKey_ = new HelpKey([this](const QString& topic) { openHelp(topic); }, this);
    QApplication::instance()->installEventFilter(helpKey_);
}

discovery::CommandStates MainWindow::commandStates() const {
    discovery::CommandInputs inputs = treePage_->commandInputs();
    // Only the window tracks a busy action run, through setActionBusy; the tree page cannot supply
    // it.
    inputs.actionRunning = actionRunning_;
    return discovery::CommandStatesFor(inputs);
}

void MainWindow::refreshCommandStates() {
    // Pages report while they are made and while they go; only a whole window is refreshed.
    if (closingDown_ || !treePage_ || !runController_ || !queuePage_) return;
    const discovery::CommandStates states = commandStates();
    applyActionStates(actionStates_, states);
    ui_->statusBar->showScanCancel(states.cancelPane);
    queuePage_->refreshQueueStates(states, actionRunning_);
    runController_->refreshExecuteButton(states);
}

void MainWindow::setActionBusy(bool busy) {
    // Stored before the refresh below so that commandStates already sees the new value.
    actionRunning_ = busy;
    runController_->showBusy(busy);
    // The tree and the queue grid take the button-face colour while the run owns them.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ui_->tlMachineList),
                                    static_cast<QAbstractItemView*>(ui_->grdServiceInstall)}) {
        QPalette colours = view->palette();
        // Both colours come from the window's palette: Button while busy, Base again when the run
        // ends.
        colours.setColor(QPalette::Base, palette().color(busy ? QPalette::Button : QPalette::Base));
        view->setPalette(colours);
    }
    refreshCommandStates();
}

void MainWindow::cancelScan(bool hard) {
    runController_->cancelRun(hard);
    // The same hard flag goes to both, so a hard cancel stops the run and the scan at once.
    treePage_->cancelScan(hard);
}

void MainWindow::openSettingsOn(int page) {
    // Made once and kept as a child, so the resultPagesChanged connection is made only once
    // however often settings are opened.
    if (!settingsDialog_) {
        settingsDialog_ = new SettingsDialog(settings_, session_.userStore(), dataDir_, this);
        connect(settingsDialog_, &SettingsDialog::resultPagesChanged, runController_.get(),
                &RunController::showResultPages);
    }
    settingsDialog_->openOnPage(static_cast<SettingsDialog::Page>(page));
}

void MainWindow::openHelp(const QString& topic) {
    // Made on first use from the built-in manual and reused after that.
    if (!helpWindow_) helpWindow_ = new HelpWindow(QString::fromStdString(BuiltInManual().string()), this);
    helpWindow_->showTopic(topic);
}

QString MainWindow::settingsIniFile() const {
    // With a dataDir of "/d" this gives "/d/Settings.ini".
    return QDir(QString::fromStdString(dataDir_)).filePath(QStringLiteral("Settings.ini"));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows, such as after a restore, must not load the tree file again.
    if (!firstShow_) return;
    firstShow_ = false;
    // After the window is on screen, so a big tree file loads under a visible progress bar.
    QTimer::singleShot(0, this, &MainWindow::loadAfterFirstShow);
}

void MainWindow::loadAfterFirstShow() {
    treePage_->loadTreeFileAtStart();
    liveUpdate_->loadAtStart();
    // Set only after both loads have returned.
    startupDone_ = true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing is refused when the controls are not idle, when the run controller says it cannot
    // close, or while an analysis runs; the event is ignored and the user is told why.
    if (!commandStates().idleControls || !runController_->canClose() || queuePage_->analysisRunning()) {
        event->ignore();
        zyn::InformationBox(kCloseRefusedText, kProductName);
        return;
    }
    // Saved before the geometry is written; a failed save does not stop the window from closing.
    treePage_->saveTreeAtExit();
    QSettings placement(settingsIniFile(), QSettings::IniFormat);
    placement.beginGroup(QStringLiteral("MainForm_Positions"));
    placement.setValue(QStringLiteral("MainForm"), saveGeometry());
    placement.endGroup();
    event->accept();
}

}  // namespace qs::app::ui
