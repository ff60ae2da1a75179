/*
 * Runs the machine queue page. The grid shows the shared MachineQueue through a sortable model,
 * and the page's menus and buttons call into that same queue held in the frame parts. Every change
 * to rows or selection ends in queueChanged. The connection analysis reports through
 * AnalysisViewAdapter, which writes into the status bar, the grid and the page's signals, and
 * records whether the grid stays usable while it is busy. The add commands and the analysis return
 * early unless the frame's command states are idle. The drop returns early while the tree is busy.
 */
#include "app/ui/QueuePage.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

#include "app/ui/MainStatusBar.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUiPort.h"
#include "app/ui/RunController.h"
#include "discovery/EnumTreeList.h"
#include "engine/ui/FileNameAsker.h"
#include "engine/ui/RemoteConnectionWindow.h"
#include "queue/MachineQueue.h"
#include "queue/ui/AddAddressRangeDialog.h"
#include "queue/ui/AddMachinesToQueueDialog.h"
#include "queue/ui/QueueModel.h"
#include "ui_MainWindow.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/WaitCursor.h"

namespace qs::app::ui {

// The connection analysis shares the run's busy state and writes into the queue rows.
class QueuePage::AnalysisViewAdapter final : public engine::ConnectionAnalysisView {
public:
    // Holds only a reference to the page. The page owns it and builds it before the analysis it is
    // given to.
    explicit AnalysisViewAdapter(QueuePage& page) : page_(page) {}

    void statusPaneText(const std::string& text) override {
        page_.frame_.statusBar.setStatusText(QString::fromStdString(text));
    }
    // The third flag is not used. queueGridKept_ is true only while busy with a grid the analysis
    // did not disable. busy=true with disabled=false keeps the grid usable under the busy state.
    // busy=false always resets it.
    void busyState(bool busy, bool queueGridDisabled, bool) override {
        page_.queueGridKept_ = busy && !queueGridDisabled;
        emit page_.busyChanged(busy);
    }
    void queueGridEnabled(bool enabled) override { page_.frame_.ui.grdServiceInstall->setEnabled(enabled); }
    void clearQueueSelection() override { page_.frame_.ui.grdServiceInstall->clearSelection(); }
    // The check button and Stop take opposite states: while the analysis runs, only Stop can be
    // pressed.
    void checkCommands(bool running) override {
        page_.frame_.ui.btnCheckConnectionStatus->setEnabled(!running);
        page_.frame_.ui.btnStop->setEnabled(running);
    }
    // Each written row emits queueChanged, so the counter and the row-dependent commands follow
    // the results as they arrive. The row index is not used.
    void rowWritten(std::size_t) override { emit page_.queueChanged(); }

private:
    QueuePage& page_;
};

// Members initialise in declaration order. frame_ comes first, and the later initialisers read it,
// not the moved-from argument. analysisView_ is built before analysis_, which is handed a
// reference to it.
QueuePage::QueuePage(FrameParts frame, discovery::EnumTreeList& tree, RunController& run)
    : frame_(std::move(frame)),
      tree_(tree),
      run_(run),
      queueModel_(std::make_unique<queue::ui::QueueModel>(frame_.queue)),
      analysisView_(std::make_unique<AnalysisViewAdapter>(*this)),
      analysis_(std::make_unique<engine::RemoteConnectionAnalysis>(frame_.port, frame_.queue.table(),
                                                                   *analysisView_)) {
    // Both sources are callbacks. Each analysis therefore reads the settings and the run's
    // failed-computers count as they are when it asks, not as they were at construction.
    analysis_->setSettingsSource([this] { return frame_.settings.runSettings(); });
    analysis_->setFailedComputersPresent(
        [this] { return run_.runResults().failedComputers().recordCount() != 0; });
    setUpGrid();
    buildMenus();
    connectCommands();
}

QueuePage::~QueuePage() = default;

void QueuePage::setUpGrid() {
    // A drop is offered only while the tree is idle and has a selection. dropTreeSelection checks
    // the busy state again when the drop actually happens.
    queueModel_->canDropMachines = [this] {
        return !tree_.IsBusy() && !tree_.machineTree().selection().empty();
    };
    queueModel_->dropMachines = [this] { return dropTreeSelection(); };
    zyn::ui::DataGrid& grid = *frame_.ui.grdServiceInstall;
    grid.setSourceModel(queueModel_.get());
    grid.setRootIsDecorated(false);
    // The grid starts sorted by provider, ascending. The widths are set by source column.
    grid.sortBySourceColumn(queue::ui::QueueModel::ProviderColumn, Qt::AscendingOrder);
    grid.setSourceColumnWidth(queue::ui::QueueModel::StatusColumn, 28);
    grid.header()->setStretchLastSection(true);
    grid.setWordWrap(false);
    grid.setSourceColumnWidth(queue::ui::QueueModel::ProviderColumn, 190);
    grid.setSourceColumnWidth(queue::ui::QueueModel::OperatingSystemColumn, 130);
    // Inserts, removals and resets in the model all surface as queueChanged, like the page's own
    // commands.
    connect(queueModel_.get(), &QAbstractItemModel::rowsInserted, this, &QueuePage::queueChanged);
    connect(queueModel_.get(), &QAbstractItemModel::rowsRemoved, this, &QueuePage::queueChanged);
    connect(queueModel_.get(), &QAbstractItemModel::modelReset, this, &QueuePage::queueChanged);

    // The hint lies over the empty grid; drags pass through it to the grid.
    queueHint_ = new QLabel(QString::fromLatin1(queue::kQueueHintText), grid.viewport());
    queueHint_->setObjectName(QStringLiteral("pnlQueueHint"));
    queueHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    queueHint_->setAlignment(Qt::AlignCenter);
    grid.viewport()->installEventFilter(this);
}

void QueuePage::buildMenus() {
    // The same four actions go into the button's menu and into the context menu's submenu. Each
    // command therefore has one trigger path, whichever menu is used.
    auto* checkMenu = new QMenu(frame_.ui.btnCheckConnectionStatus);
    checkMenu->setObjectName(QStringLiteral("mnuCheckConnectionStatus"));
    for (QAction* action : {frame_.ui.aiAnalyzeRemoteConnection, frame_.ui.aiRemoveFailedComputers,
                            frame_.ui.aiRemoveSuccessComputers, frame_.ui.aiRemoveUnknownComputers})
        checkMenu->addAction(action);
    frame_.ui.btnCheckConnectionStatus->setMenu(checkMenu);

    // The queue grid's context menu.
    auto* checkSubmenu = new QAction(QStringLiteral("&Check Connection Status"), &frame_.window);
    checkSubmenu->setObjectName(QStringLiteral("mniCheckConnectionStatus"));
    auto* checkSub = new QMenu(&frame_.window);
    for (QAction* action : {frame_.ui.aiAnalyzeRemoteConnection, frame_.ui.aiRemoveFailedComputers,
                            frame_.ui.aiRemoveSuccessComputers, frame_.ui.aiRemoveUnknownComputers})
        checkSub->addAction(action);
    checkSubmenu->setMenu(checkSub);
    // Each call makes a new separator action owned by the window, because the list below needs
    // three of them.
    auto separator = [this] {
        auto* s = new QAction(&frame_.window);
        s->setSeparator(true);
        return s;
    };
    // Context menu order: the check submenu, then delete and clear, then the list files, then the
    // two add dialogs.
    frame_.ui.grdServiceInstall->addActions(
        {checkSubmenu, separator(), frame_.ui.aiQueueDeleteSelected, frame_.ui.aiQueueClearAll, separator(),
         frame_.ui.aiQueueLoadList, frame_.ui.aiQueueSaveList, frame_.ui.aiQueueMergeList, separator(),
         frame_.ui.aiQueueAddManually, frame_.ui.aiQueueAddIpRange});
}

void QueuePage::connectCommands() {
    connect(frame_.ui.aiAnalyzeRemoteConnection, &QAction::triggered, this,
            &QueuePage::analyzeRemoteConnection);
    // Stop calls the analysis's Cancel with false. It leaves the action run alone.
    connect(frame_.ui.btnStop, &QToolButton::clicked, this, [this] { analysis_->Cancel(false); });
    // Failed maps to kStatusOffline, Success to kStatusOnline and Unknown to kStatusUnknown.
    connect(frame_.ui.aiRemoveFailedComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusOffline); });
    connect(frame_.ui.aiRemoveSuccessComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusOnline); });
    connect(frame_.ui.aiRemoveUnknownComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusUnknown); });
    connect(frame_.ui.aiQueueClearAll, &QAction::triggered, this, &QueuePage::clearQueue);
    connect(frame_.ui.aiQueueDeleteSelected, &QAction::triggered, this, &QueuePage::deleteSelectedQueueRows);
    connect(frame_.ui.aiQueueAddManually, &QAction::triggered, this,
            [this] { addToQueue(queue::ui::AddMachinesToQueueDialog::ask); });
    connect(frame_.ui.aiQueueAddIpRange, &QAction::triggered, this,
            [this] { addToQueue(queue::ui::AddAddressRangeDialog::ask); });
    // Selection changes matter because Delete Selected is enabled only while rows are selected.
    connect(frame_.ui.grdServiceInstall->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QueuePage::queueChanged);
    connect(frame_.ui.aiQueueLoadList, &QAction::triggered, this, [this] { loadQueueFile(false); });
    connect(frame_.ui.aiQueueMergeList, &QAction::triggered, this, [this] { loadQueueFile(true); });
    connect(frame_.ui.aiQueueSaveList, &QAction::triggered, this, &QueuePage::saveQueueFile);
}

// Each entry pairs a control with the CommandStates flag it follows. Both add commands follow
// idleControls.
ActionStates QueuePage::actionStates() const {
    using S = discovery::CommandStates;
    return {
        {frame_.ui.aiQueueAddManually, &S::idleControls},
        {frame_.ui.aiQueueAddIpRange, &S::idleControls},
    };
}

void QueuePage::refreshQueueStates(const discovery::CommandStates& states, bool actionRunning) {
    // RefreshQueueCounter yields both the status bar's counter text and whether the empty-queue
    // hint shows. The hint is re-centred each time it is shown.
    const queue::QueueCounterState counter = frame_.queue.RefreshQueueCounter();
    frame_.statusBar.setQueueCounter(QString::fromStdString(counter.text));
    queueHint_->setVisible(counter.hintVisible);
    if (counter.hintVisible) placeQueueHint();
    // With an empty queue the four check actions are hidden, not just disabled, and Clear All and
    // Save List are disabled.
    const bool rows = !frame_.queue.empty();
    for (QAction* action : {frame_.ui.aiRemoveFailedComputers, frame_.ui.aiRemoveSuccessComputers,
                            frame_.ui.aiRemoveUnknownComputers, frame_.ui.aiAnalyzeRemoteConnection})
        action->setVisible(rows);
    frame_.ui.aiQueueClearAll->setEnabled(rows);
    // Deleting rows under a run or an analysis would pull them from under its workers.
    frame_.ui.aiQueueDeleteSelected->setEnabled(
        states.idleControls && frame_.ui.grdServiceInstall->selectionModel()->hasSelection());
    frame_.ui.aiQueueSaveList->setEnabled(rows);
    // A running action with queueGridKept_ false disables the grid. With queueGridKept_ true, or
    // with no action running, the grid is enabled.
    frame_.ui.grdServiceInstall->setEnabled(!actionRunning || queueGridKept_);
}

bool QueuePage::dropTreeSelection() {
    if (tree_.IsBusy()) return false;
    // The wait cursor lives only inside the immediately invoked lambda, so it is gone before
    // queueChanged is emitted. A busy tree, or an append that added nothing, answers false.
    const std::size_t added = [&] {
        const zyn::ui::WaitCursor busy;
        return tree_.AppendSelectionToQueue(frame_.queue);
    }();
    emit queueChanged();
    return added > 0;
}

void QueuePage::showQueue() {
    frame_.ui.pgcQueue->setCurrentWidget(frame_.ui.tsMachineQueue);
    emit queueChanged();
}

void QueuePage::analyzeRemoteConnection() {
    // Credentials are reloaded from the run controller for each analysis. When that load fails,
    // the analysis gets an empty source.
    if (!frame_.commandStates().idleControls || analysis_->running()) return;
    analysis_->setCredentialSource(run_.loadRunCredentials());
    // The dialog receives a callback that opens the run's alternate credentials editor.
    engine::ui::RemoteConnectionDialogPresenter dialog(&frame_.window,
                                                       [this] { run_.editAlternateCredentials(); });
    analysis_->AnalyzeCommand(dialog);
}

void QueuePage::placeQueueHint() {
    queueHint_->adjustSize();
    const QRect area = frame_.ui.grdServiceInstall->viewport()->rect();
    // Centres the hint. For a 400x300 viewport the rect centre is (199,149). A 200x20 hint has
    // centre (99,9), so it moves to (100,140).
    queueHint_->move(area.center() - queueHint_->rect().center());
}

// Only a viewport resize with the hint showing moves it. Every event still goes on to the base
// filter, so none is swallowed.
bool QueuePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_.ui.grdServiceInstall->viewport() && event->type() == QEvent::Resize &&
        queueHint_->isVisible())
        placeQueueHint();
    return QObject::eventFilter(watched, event);
}

void QueuePage::removeQueueRows(int status) {
    frame_.queue.RemoveByStatus(status);
    emit queueChanged();
}

// ask returns false on cancel, and the page stays where it was. On OK, showQueue brings the queue
// tab forward and emits queueChanged.
void QueuePage::addToQueue(bool (*ask)(QWidget*, queue::MachineQueue&)) {
    if (!frame_.commandStates().idleControls) return;
    if (!ask(&frame_.window, frame_.queue)) return;
    showQueue();
}

void QueuePage::deleteSelectedQueueRows() {
    std::vector<std::size_t> positions;
    // Selected rows are view indexes under the sort, so each is mapped back to its queue position.
    // Rows that map to a negative position are skipped.
    for (const QModelIndex& row : frame_.ui.grdServiceInstall->selectionModel()->selectedRows())
        if (const int position = frame_.ui.grdServiceInstall->sourceRow(row); position >= 0)
            positions.push_back(static_cast<std::size_t>(position));
    // When nothing mapped, no question is asked and nothing changes.
    if (positions.empty()) return;
    if (!zyn::ConfirmYesNo(queue::kDeleteRecordsQuestion, queue::kDeleteRecordsCaption)) return;
    frame_.queue.DeleteSelected(std::move(positions));
    emit queueChanged();
}

void QueuePage::clearQueue() {
    // Clear asks for confirmation first. refreshQueueStates enables its action whenever the queue
    // has rows.
    if (!zyn::ConfirmYesNo(queue::kClearRecordsQuestion, queue::kClearRecordsCaption)) return;
    frame_.queue.Clear();
    emit queueChanged();
}

void QueuePage::loadQueueFile(bool merge) {
    // The file dialog opens in the data folder with the queue file filter. An empty name means the
    // dialog was cancelled.
    const QString file =
        QFileDialog::getOpenFileName(&frame_.window, {}, QString::fromStdString(frame_.dataDir),
                                     engine::ui::DialogFilter(QString::fromLatin1(queue::kQueueFileFilter)));
    if (file.isEmpty()) return;
    // A thrown error is shown in a message box, and queueChanged is still emitted, so the states
    // are re-read from whatever the queue now holds.
    try {
        if (merge)
            frame_.queue.MergeList(file.toStdString());
        else
            frame_.queue.LoadList(file.toStdString());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
    emit queueChanged();
}

void QueuePage::saveQueueFile() {
    QString file =
        QFileDialog::getSaveFileName(&frame_.window, {}, QString::fromStdString(frame_.dataDir),
                                     engine::ui::DialogFilter(QString::fromLatin1(queue::kQueueFileFilter)));
    if (file.isEmpty()) return;
    try {
        // The chosen name passes through WithQueueFileExtension before saving. No queueChanged
        // follows, because saving leaves the rows unchanged.
        frame_.queue.SaveList(queue::WithQueueFileExtension(file.toStdString()));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

// Errors show over the main window with the product name as the caption.
void QueuePage::showError(const QString& text) {
    QMessageBox::critical(&frame_.window, QLatin1String(kProductName), text);
}

}  // namespace qs::app::ui
