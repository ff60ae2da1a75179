#include "app/ui/QueuePage.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTableView>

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

namespace qs::app::ui {

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The connection analysis shares the run's busy state and writes into the queue rows.
class QueuePage::AnalysisViewAdapter final : public engine::ConnectionAnalysisView {
public:
    AnalysisViewAdapter(QueuePage& page, MainStatusBar& statusBar) : page_(page), statusBar_(statusBar) {}

    void statusPaneText(const std::string& text) override { statusBar_.setStatusText(fromStd(text)); }
    void busyState(bool busy, bool queueGridDisabled, bool) override {
        page_.queueGridKept_ = busy && !queueGridDisabled;
        emit page_.busyChanged(busy);
    }
    void queueGridEnabled(bool enabled) override { page_.ui_.grdServiceInstall->setEnabled(enabled); }
    void clearQueueSelection() override { page_.ui_.grdServiceInstall->clearSelection(); }
    void checkCommands(bool running) override {
        page_.ui_.btnCheckConnectionStatus->setEnabled(!running);
        page_.ui_.btnStop->setEnabled(running);
    }
    void rowWritten(std::size_t) override { emit page_.queueChanged(); }

private:
    QueuePage& page_;
    MainStatusBar& statusBar_;
};

QueuePage::QueuePage(Ui::MainWindow& ui, MainStatusBar& statusBar, QtUiPort& port, queue::MachineQueue& queue,
                     discovery::EnumTreeList& tree, RunController& run, const SettingsInForce& settings,
                     std::string dataDir, CommandStatesNow statesNow, QWidget& window)
    : ui_(ui),
      statusBar_(statusBar),
      queue_(queue),
      tree_(tree),
      run_(run),
      dataDir_(std::move(dataDir)),
      statesNow_(std::move(statesNow)),
      window_(window),
      queueModel_(std::make_unique<queue::ui::QueueModel>(queue)),
      queueSort_(std::make_unique<QSortFilterProxyModel>()),
      analysisView_(std::make_unique<AnalysisViewAdapter>(*this, statusBar)),
      analysis_(std::make_unique<engine::RemoteConnectionAnalysis>(port, queue.table(), *analysisView_)) {
    analysis_->setSettingsSource([&settings] { return settings.runSettings(); });
    analysis_->setFailedComputersPresent(
        [this] { return run_.runResults().failedComputers().recordCount() != 0; });
    setUpGrid();
    buildMenus();
    connectCommands();
}

QueuePage::~QueuePage() = default;

void QueuePage::setUpGrid() {
    queueModel_->canDropMachines = [this] {
        return !tree_.IsBusy() && !tree_.tlMachineList().selection().empty();
    };
    queueModel_->dropMachines = [this] { return dropTreeSelection(); };
    queueSort_->setSourceModel(queueModel_.get());
    QTableView& grid = *ui_.grdServiceInstall;
    grid.setModel(queueSort_.get());
    grid.sortByColumn(queue::ui::QueueModel::ProviderColumn, Qt::AscendingOrder);
    grid.horizontalHeader()->setSectionResizeMode(queue::ui::QueueModel::StatusColumn, QHeaderView::Fixed);
    grid.horizontalHeader()->resizeSection(queue::ui::QueueModel::StatusColumn, 28);
    grid.horizontalHeader()->setStretchLastSection(true);
    grid.verticalHeader()->hide();
    grid.setWordWrap(false);
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 6);
    grid.horizontalHeader()->resizeSection(queue::ui::QueueModel::ProviderColumn, 190);
    grid.horizontalHeader()->resizeSection(queue::ui::QueueModel::OperatingSystemColumn, 130);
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
    auto* checkMenu = new QMenu(ui_.btnCheckConnectionStatus);
    checkMenu->setObjectName(QStringLiteral("mnuCheckConnectionStatus"));
    for (QAction* action : {ui_.aiAnalyzeRemoteConnection, ui_.aiRemoveFailedComputers,
                            ui_.aiRemoveSuccessComputers, ui_.aiRemoveUnknownComputers})
        checkMenu->addAction(action);
    ui_.btnCheckConnectionStatus->setMenu(checkMenu);

    // The queue grid's context menu.
    auto* checkSubmenu = new QAction(QStringLiteral("&Check Connection Status"), &window_);
    checkSubmenu->setObjectName(QStringLiteral("mniCheckConnectionStatus"));
    auto* checkSub = new QMenu(&window_);
    for (QAction* action : {ui_.aiAnalyzeRemoteConnection, ui_.aiRemoveFailedComputers,
                            ui_.aiRemoveSuccessComputers, ui_.aiRemoveUnknownComputers})
        checkSub->addAction(action);
    checkSubmenu->setMenu(checkSub);
    auto separator = [this] {
        auto* s = new QAction(&window_);
        s->setSeparator(true);
        return s;
    };
    ui_.grdServiceInstall->addActions({checkSubmenu, separator(), ui_.aiQueueDeleteSelected,
                                       ui_.aiQueueClearAll, separator(), ui_.aiQueueLoadList,
                                       ui_.aiQueueSaveList, ui_.aiQueueMergeList, separator(),
                                       ui_.aiQueueAddManually, ui_.aiQueueAddIpRange});
}

void QueuePage::connectCommands() {
    connect(ui_.aiAnalyzeRemoteConnection, &QAction::triggered, this, &QueuePage::analyzeRemoteConnection);
    connect(ui_.btnStop, &QToolButton::clicked, this, [this] { analysis_->Cancel(false); });
    connect(ui_.aiRemoveFailedComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusOffline); });
    connect(ui_.aiRemoveSuccessComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusOnline); });
    connect(ui_.aiRemoveUnknownComputers, &QAction::triggered, this,
            [this] { removeQueueRows(queue::kStatusUnknown); });
    connect(ui_.aiQueueClearAll, &QAction::triggered, this, &QueuePage::clearQueue);
    connect(ui_.aiQueueDeleteSelected, &QAction::triggered, this, &QueuePage::deleteSelectedQueueRows);
    connect(ui_.aiQueueAddManually, &QAction::triggered, this,
            [this] { addToQueue(queue::ui::AddMachinesToQueueDialog::ask); });
    connect(ui_.aiQueueAddIpRange, &QAction::triggered, this,
            [this] { addToQueue(queue::ui::AddAddressRangeDialog::ask); });
    connect(ui_.grdServiceInstall->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QueuePage::queueChanged);
    connect(ui_.aiQueueLoadList, &QAction::triggered, this, [this] { loadQueueFile(false); });
    connect(ui_.aiQueueMergeList, &QAction::triggered, this, [this] { loadQueueFile(true); });
    connect(ui_.aiQueueSaveList, &QAction::triggered, this, &QueuePage::saveQueueFile);
}

ActionStates QueuePage::actionStates() const {
    using S = discovery::CommandStates;
    return {
        {ui_.aiQueueAddManually, &S::idleControls},
        {ui_.aiQueueAddIpRange, &S::idleControls},
    };
}

void QueuePage::refreshQueueStates(const discovery::CommandStates& states, bool actionRunning) {
    const queue::QueueCounterState counter = queue_.RefreshQueueCounter();
    statusBar_.setQueueCounter(fromStd(counter.text));
    queueHint_->setVisible(counter.hintVisible);
    if (counter.hintVisible) placeQueueHint();
    const bool rows = !queue_.empty();
    for (QAction* action : {ui_.aiRemoveFailedComputers, ui_.aiRemoveSuccessComputers,
                            ui_.aiRemoveUnknownComputers, ui_.aiAnalyzeRemoteConnection})
        action->setVisible(rows);
    ui_.aiQueueClearAll->setEnabled(rows);
    // Deleting rows under a run or an analysis would pull them from under its workers.
    ui_.aiQueueDeleteSelected->setEnabled(states.idleControls &&
                                          ui_.grdServiceInstall->selectionModel()->hasSelection());
    ui_.aiQueueSaveList->setEnabled(rows);
    ui_.grdServiceInstall->setEnabled(!actionRunning || queueGridKept_);
}

bool QueuePage::dropTreeSelection() {
    if (tree_.IsBusy()) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::size_t added = tree_.AppendSelectionToQueue(queue_);
    QApplication::restoreOverrideCursor();
    emit queueChanged();
    return added > 0;
}

void QueuePage::showQueue() {
    ui_.pgcQueue->setCurrentWidget(ui_.tsMachineQueue);
    emit queueChanged();
}

void QueuePage::analyzeRemoteConnection() {
    if (!statesNow_().idleControls || analysis_->running()) return;
    analysis_->setCredentialSource(run_.loadRunCredentials());
    engine::ui::RemoteConnectionDialogPresenter dialog(&window_, [this] { run_.editAlternateCredentials(); });
    analysis_->AnalyzeCommand(dialog);
}

void QueuePage::placeQueueHint() {
    queueHint_->adjustSize();
    const QRect area = ui_.grdServiceInstall->viewport()->rect();
    queueHint_->move(area.center() - queueHint_->rect().center());
}

bool QueuePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.grdServiceInstall->viewport() && event->type() == QEvent::Resize &&
        queueHint_->isVisible())
        placeQueueHint();
    return QObject::eventFilter(watched, event);
}

void QueuePage::removeQueueRows(int status) {
    queue_.RemoveByStatus(status);
    emit queueChanged();
}

void QueuePage::addToQueue(bool (*ask)(QWidget*, queue::MachineQueue&)) {
    if (!statesNow_().idleControls) return;
    if (!ask(&window_, queue_)) return;
    showQueue();
}

void QueuePage::deleteSelectedQueueRows() {
    std::vector<std::size_t> positions;
    for (const QModelIndex& row : ui_.grdServiceInstall->selectionModel()->selectedRows())
        positions.push_back(static_cast<std::size_t>(queueSort_->mapToSource(row).row()));
    if (positions.empty()) return;
    if (!zyn::ConfirmYesNo(queue::kDeleteRecordsQuestion, queue::kDeleteRecordsCaption)) return;
    queue_.DeleteSelected(std::move(positions));
    emit queueChanged();
}

void QueuePage::clearQueue() {
    if (!zyn::ConfirmYesNo(queue::kClearRecordsQuestion, queue::kClearRecordsCaption)) return;
    queue_.Clear();
    emit queueChanged();
}

void QueuePage::loadQueueFile(bool merge) {
    const QString file =
        QFileDialog::getOpenFileName(&window_, {}, fromStd(dataDir_),
                                     engine::ui::DialogFilter(QString::fromLatin1(queue::kQueueFileFilter)));
    if (file.isEmpty()) return;
    try {
        if (merge)
            queue_.MergeList(file.toStdString());
        else
            queue_.LoadList(file.toStdString());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
    emit queueChanged();
}

void QueuePage::saveQueueFile() {
    QString file =
        QFileDialog::getSaveFileName(&window_, {}, fromStd(dataDir_),
                                     engine::ui::DialogFilter(QString::fromLatin1(queue::kQueueFileFilter)));
    if (file.isEmpty()) return;
    try {
        queue_.SaveList(queue::WithQueueFileExtension(file.toStdString()));
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void QueuePage::showError(const QString& text) {
    QMessageBox::critical(&window_, QLatin1String(kProductName), text);
}

}  // namespace qs::app::ui
