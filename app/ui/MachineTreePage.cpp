/*
 * The Available Machines page connects the tree view, the inventory options and every tree command
 * to an EnumTreeList that holds the machines and runs scans. Scans run on a worker, and its
 * reports come back through ScanViewAdapter. The adapter updates the status bar, freezes the model
 * while the worker owns the tree, and calls showScanState when the worker ends. Commands that
 * start work first check idle(); commands that edit the tree check IsBusy and, after a change,
 * recount the machines through treeChangedByCommand. State changes end with commandStatesChanged,
 * so the enabled states can be applied again from commandInputs.
 */
#include "app/ui/MachineTreePage.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTreeView>
#include <filesystem>

#include "app/ui/MainStatusBar.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtUiPort.h"
#include "discovery/CollectionOptions.h"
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
#include "discovery/ui/InventoryOptionsEditor.h"
#include "discovery/ui/IpRangeScanDialog.h"
#include "discovery/ui/MachineTreeModel.h"
#include "engine/ui/FileNameAsker.h"
#include "platform/UserStore.h"
#include "queue/MachineQueue.h"
#include "ui_MainWindow.h"
#include "zyn/Dialogs.h"
#include "zyn/Log.h"
#include "zyn/ui/ModelPrinting.h"
#include "zyn/ui/WaitCursor.h"

namespace qs::app::ui {

namespace {

// The only column that sorts, and the one widened after each model reset.
constexpr int kCaptionColumn = discovery::ui::MachineTreeModel::CaptionColumn;

}  // namespace

// The scan's reports reach the page through the UI port, on the GUI thread.
class MachineTreePage::ScanViewAdapter final : public discovery::ScanView {
public:
    explicit ScanViewAdapter(MachineTreePage& page) : page_(page) {}

    // The two counts are unused; only the percentage reaches the status bar. networkText and
    // statusText both write the same status text.
    void progress(int percent, std::uint32_t, std::uint32_t) override {
        page_.frame_.statusBar.setProgress(percent);
    }
    void networkText(const std::string& text) override {
        page_.frame_.statusBar.setStatusText(QString::fromStdString(text));
    }
    void statusText(const std::string& text) override {
        page_.frame_.statusBar.setStatusText(QString::fromStdString(text));
    }
    void threadStarted() override {
        // The worker owns the tree from now on; the view shows it again at the tree's reset.
        page_.treeModel_->freeze();
        // showScanState emits commandStatesChanged, so commands are disabled as soon as the worker
        // starts.
        page_.showScanState();
    }
    void threadEnded(const std::string& machineCounter) override {
        // The counter text comes from the worker as it ends. It is kept in machineCounterText_,
        // which showScanState puts on the status bar.
        page_.machineCounterText_ = QString::fromStdString(machineCounter);
        page_.showScanState();
    }
    // The states are computed again once an abandoned worker has gone.
    void abandonedWorkerLeft() override { page_.showScanState(); }
    void fetchedMachines(const std::vector<discovery::FetchedMachine>& rows,
                         const std::string& recordsText) override {
        discovery::ui::FetchedMachinesWindow::showFetched(&page_.frame_.window, rows, recordsText);
    }
    std::optional<double> askScanDate(const std::string& caption,
                                      const discovery::ScanDatesRange& range) override {
        // Parented to the main window; the dialog's answer is passed back unchanged.
        return discovery::ui::FetchFromDateDialog::ask(&page_.frame_.window, caption, range);
    }

private:
    MachineTreePage& page_;
};

// Members are initialized in declaration order: menus_ needs frame_, scanView_ needs *this, and
// tree_ takes *scanView_. The model is made after tree_, and its callback reads the selection
// through CollectSelectedIds(false) on every call. The setup steps then run in order, and
// showScanState runs last to set the first status bar text and command states.
MachineTreePage::MachineTreePage(FrameParts frame)
    : frame_(std::move(frame)),
      machineCounterText_(QString::fromStdString(discovery::MachineCounterText(0))),
      menus_(frame_.ui, frame_.window),
      scanView_(std::make_unique<ScanViewAdapter>(*this)),
      tree_(std::make_unique<discovery::EnumTreeList>(frame_.port, *scanView_)) {
    tree_->setFileName(
        discovery::DefaultEnumFileName(frame_.settings.values().enumFileToLoad, frame_.dataDir));
    treeModel_ = std::make_unique<discovery::ui::MachineTreeModel>(
        tree_->machineTree(), [this] { return tree_->CollectSelectedIds(false); });
    setUpTreeView();
    setUpInventoryOptions();
    connectTreeCommands();
    connectFormCommands();
    showScanState();
}

MachineTreePage::~MachineTreePage() = default;

void MachineTreePage::setUpTreeView() {
    QTreeView& view = *frame_.ui.tlMachineList;
    // The model must be set before followSelection, because the view's selectionModel exists only
    // once the view has a model. 180 is the minimum width the Caption column keeps.
    view.setModel(treeModel_.get());
    treeModel_->followSelection(view.selectionModel());
    view.header()->resizeSection(kCaptionColumn, 180);
    view.sortByColumn(kCaptionColumn, Qt::AscendingOrder);
    // Only the Caption column sorts.
    connect(view.header(), &QHeaderView::sortIndicatorChanged, this,
            [&view](int section, Qt::SortOrder order) {
                // A click on any other header puts the indicator back on Caption with the order
                // that was clicked.
                if (section != kCaptionColumn) view.header()->setSortIndicator(kCaptionColumn, order);
            });
    // The Caption column widens to its texts after every rebuild.
    connect(treeModel_.get(), &QAbstractItemModel::modelReset, this, [&view] {
        view.resizeColumnToContents(kCaptionColumn);
        if (view.columnWidth(kCaptionColumn) < 180) view.setColumnWidth(kCaptionColumn, 180);
    });
    // A change of selection changes which commands apply, so the states are computed again.
    connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MachineTreePage::commandStatesChanged);
}

void MachineTreePage::setUpInventoryOptions() {
    discovery::ui::InventoryOptionsEditor& editor = *frame_.ui.pnlInventoryOptions;
    // Without a user store, the editor is given null.
    editor.useStore(platform::hasUserStore() ? &platform::userStore() : nullptr);
    editor.showWmiUnavailable(QString::fromStdString(discovery::WmiUnavailableReason()));
    // On a resize, the first pane takes all the extra space and the options pane keeps its size.
    frame_.ui.splitterAvailableMachines->setStretchFactor(0, 1);
    frame_.ui.splitterAvailableMachines->setStretchFactor(1, 0);
}

discovery::CommandInputs MachineTreePage::commandInputs() const {
    const bool pageActive = frame_.ui.pgcMachineTree->currentWidget() == frame_.ui.tsAvailableMachines;
    // While the tree is busy, every input except pageActive and enumerationRunning keeps its
    // default instead of being read from the tree, which the worker owns. Otherwise
    // CommandInputsOf reads them, with the running flag false.
    if (tree_->IsBusy()) {
        discovery::CommandInputs inputs;
        inputs.pageActive = pageActive;
        inputs.enumerationRunning = true;
        return inputs;
    }
    return discovery::CommandInputsOf(*tree_, pageActive, false);
}

void MachineTreePage::connectTreeCommands() {
    const MachineTreeMenus& c = menus_;
    connect(frame_.ui.tlMachineList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // States are computed before the popup so that the menu's entries match the current
        // selection. at is in viewport coordinates, which is why it is mapped from the viewport.
        emit commandStatesChanged();
        menus_.contextMenu->popup(frame_.ui.tlMachineList->viewport()->mapToGlobal(at));
    });
    // Expand and collapse go straight to the view, without a tree call.
    connect(c.expandAll, &QAction::triggered, frame_.ui.tlMachineList, &QTreeView::expandAll);
    connect(c.collapseAll, &QAction::triggered, frame_.ui.tlMachineList, &QTreeView::collapseAll);
    connect(c.deleteMachines, &QAction::triggered, this, &MachineTreePage::deleteSelectedMachines);
    connect(c.clear, &QAction::triggered, this, &MachineTreePage::clearMachines);
    connect(c.rename, &QAction::triggered, this, &MachineTreePage::renameFocusedNode);
    connect(c.addDescription, &QAction::triggered, this, &MachineTreePage::describeSelectedMachines);
    connect(c.removeRedMark, &QAction::triggered, this, &MachineTreePage::removeRedMark);
    connect(c.fetchAged, &QAction::triggered, this,
            [this] { fetchFromSelection(discovery::ScanAgeMode::ThirtyDays); });
    connect(c.fetchCustom, &QAction::triggered, this,
            [this] { fetchFromSelection(discovery::ScanAgeMode::Custom); });
    connect(c.updateAll, &QAction::triggered, this, [this] { updateSelection(discovery::ScanAgeMode::All); });
    connect(c.updateAged, &QAction::triggered, this,
            [this] { updateSelection(discovery::ScanAgeMode::ThirtyDays); });
    connect(c.updateCustom, &QAction::triggered, this,
            [this] { updateSelection(discovery::ScanAgeMode::Custom); });
    connect(c.refreshSelected, &QAction::triggered, this, &MachineTreePage::refreshSelection);
    connect(c.editData, &QAction::triggered, this, &MachineTreePage::editMachineData);
    connect(c.currentUser, &QAction::triggered, this, [this] { discovery::ShowCurrentUser(*tree_); });
    connect(c.addActiveMachines, &QAction::triggered, this, &MachineTreePage::addActiveMachinesToQueue);
    connect(c.displayRedMachines, &QAction::triggered, this, [this] {
        discovery::ui::DisconnectedMachinesDialog::show(&frame_.window, frame_.port, *tree_, scanOptions());
    });
    connect(c.haveAdminRights, &QAction::triggered, this, [this] {
        // Only machines the tree reaches: red ones are left out.
        discovery::ui::AdminRightsDialog::show(&frame_.window, frame_.port,
                                               tree_->CollectSelectedMachines(false));
    });
    // true includes unreachable (red) machines; false keeps only connected ones.
    connect(c.allToText, &QAction::triggered, this, [this] { machineNamesToText(true); });
    connect(c.connectedToText, &QAction::triggered, this, [this] { machineNamesToText(false); });
}

void MachineTreePage::connectFormCommands() {
    // The button and Refresh All start the same full scan.
    connect(frame_.ui.btnScanNetwork, &QToolButton::clicked, this, &MachineTreePage::scanNetwork);
    connect(frame_.ui.aiActionRefreshAll, &QAction::triggered, this, &MachineTreePage::scanNetwork);
    connect(frame_.ui.aiActionFetchNew, &QAction::triggered, this, &MachineTreePage::fetchNewFromSelection);
    connect(frame_.ui.aiActionRefreshviaDomain, &QAction::triggered, this, &MachineTreePage::scanDomain);
    connect(frame_.ui.aiActionAddMachines, &QAction::triggered, this, &MachineTreePage::addMachinesManually);
    connect(frame_.ui.aiActionRefreshviaIPRange, &QAction::triggered, this, &MachineTreePage::scanIpRange);
    connect(frame_.ui.aiActionAddMachinesviaIPRange, &QAction::triggered, this,
            &MachineTreePage::addMachinesViaIpRange);
    connect(frame_.ui.btnAddComputers, &QToolButton::clicked, this, &MachineTreePage::addMachinesManually);
    // Switching tabs changes pageActive in commandInputs.
    connect(frame_.ui.pgcMachineTree, &QTabWidget::currentChanged, this,
            &MachineTreePage::commandStatesChanged);
    // The whole tree, every node expanded, as the view sorts it.
    connect(frame_.ui.aiPrintMachineList, &QAction::triggered, this, [this] {
        zyn::ui::printViewWithDialog(*frame_.ui.tlMachineList, QStringLiteral("Available Machines"),
                                     &frame_.window);
    });
    connect(frame_.ui.aiPrintPreviewMachineList, &QAction::triggered, this, [this] {
        zyn::ui::previewView(*frame_.ui.tlMachineList, QStringLiteral("Available Machines"), &frame_.window);
    });
    // false replaces the tree and true merges into it. Saving with false uses the current file
    // name; with true the user is always asked.
    connect(frame_.ui.aiOpenEnumFile, &QAction::triggered, this, [this] { openEnumFile(false); });
    connect(frame_.ui.aiMergeEnumFile, &QAction::triggered, this, [this] { openEnumFile(true); });
    connect(frame_.ui.aiSaveEnumFile, &QAction::triggered, this, [this] { saveEnumFile(false); });
    connect(frame_.ui.aiSaveEnumFileAs, &QAction::triggered, this, [this] { saveEnumFile(true); });
}

// ---- scans ----

void MachineTreePage::scanNetwork() {
    if (!idle()) return;
    // Progress is set to 0 before the worker starts, so the previous run's percentage does not
    // linger.
    frame_.statusBar.setProgress(0);
    tree_->ScanNetwork(scanOptions());
}

void MachineTreePage::fetchNewFromSelection() {
    if (!idle()) return;
    // Starts from the first selected node; fetchFromSelection does the same with another age mode.
    tree_->FetchNew(tree_->machineTree().firstSelected(), discovery::ScanAgeMode::New, scanOptions());
}

void MachineTreePage::scanDomain() {
    if (!idle()) return;
    const auto chosen = discovery::ui::EnumerateDomainDialog::ask(&frame_.window, *tree_);
    // A cancelled dialog returns nothing, and no scan starts.
    if (!chosen) return;
    frame_.statusBar.setProgress(0);
    tree_->ScanDomain(chosen->provider, chosen->domain, scanOptions());
}

std::uint32_t MachineTreePage::scanOptions() const {
    // The option bits are read from the inventory panel at each call, so a change there applies to
    // the next scan.
    return frame_.ui.pnlInventoryOptions->optionsValue();
}

void MachineTreePage::fetchFromSelection(discovery::ScanAgeMode mode) {
    if (!idle()) return;
    tree_->FetchNew(tree_->machineTree().firstSelected(), mode, scanOptions());
}

void MachineTreePage::updateSelection(discovery::ScanAgeMode mode) {
    if (!idle()) return;
    tree_->UpdateSelected(mode, scanOptions());
}

void MachineTreePage::refreshSelection() {
    if (!idle()) return;
    tree_->RefreshSelected(scanOptions());
}

void MachineTreePage::scanIpRange() {
    if (!idle()) return;
    const auto request = discovery::ui::IpRangeScanDialog::ask(&frame_.window, *tree_);
    if (!request) return;
    frame_.statusBar.setProgress(0);
    tree_->ScanIpRange(request->provider, request->domain, scanOptions(), request->ignored,
                       request->toAddress, request->fromAddress);
}

void MachineTreePage::addMachinesViaIpRange() {
    if (!idle()) return;
    std::optional<std::size_t> focusedRow;
    const discovery::NodeId node = tree_->machineTree().firstSelected();
    // A row is passed only when a node is selected; kNoNode leaves focusedRow empty.
    if (node != discovery::kNoNode) focusedRow = tree_->RowOfId(tree_->machineTree().data(node));
    const auto added = discovery::ui::AddMachinesViaIpRangeWindow::addMachines(&frame_.window, frame_.port,
                                                                               *tree_, focusedRow);
    // No result or 0 added means nothing changed, so there is no rebuild. The tree is rebuilt
    // before the recount so that the view shows the new machines.
    if (!added || *added == 0) return;
    tree_->RebuildTree();
    treeChangedByCommand();
}

void MachineTreePage::cancelScan(bool hard) {
    tree_->CancelScan(hard);
}

void MachineTreePage::showScanState() {
    frame_.statusBar.setMachineCounter(machineCounterText_);
    // The progress and status text are cleared only when the tree is idle; while it is busy, the
    // worker's reports keep them up to date.
    if (!tree_->IsBusy()) {
        frame_.statusBar.setProgress(0);
        // The last machine's "Processing Machine: ..." would otherwise stay as if work went on.
        if (!frame_.statusBar.statusText().isEmpty()) frame_.statusBar.setStatusText({});
    }
    emit commandStatesChanged();
}

// ---- commands that edit the tree ----

void MachineTreePage::addMachinesManually() {
    if (!idle()) return;
    // false means nothing was added, so there is no recount.
    if (!discovery::ui::AddMachinesDialog::ask(&frame_.window, *tree_)) return;
    treeChangedByCommand();
}

void MachineTreePage::editMachineData() {
    if (!idle()) return;
    const discovery::NodeId node = tree_->machineTree().firstSelected();
    if (node == discovery::kNoNode) return;
    if (!discovery::ui::EditBasicDataDialog::ask(&frame_.window, *tree_, node)) return;
    treeChangedByCommand();
}

void MachineTreePage::treeChangedByCommand() {
    // The counter follows the table's record count. Example: after 3 machines are added to 10
    // records, it shows MachineCounterText(13).
    machineCounterText_ =
        QString::fromStdString(discovery::MachineCounterText(tree_->machineTable().recordCount()));
    showScanState();
}

void MachineTreePage::deleteSelectedMachines() {
    // The command asks "Delete selected items?" itself, through the program's question dialog.
    if (tree_->IsBusy() || tree_->machineTree().selection().empty()) return;
    {
        const zyn::ui::WaitCursor busy;
        discovery::DeleteSelectedMachines(*tree_);
    }
    treeChangedByCommand();
}

void MachineTreePage::clearMachines() {
    // The command asks "Continue clearing all data?" itself.
    if (tree_->IsBusy() || !discovery::ClearMachines(*tree_)) return;
    machineCounterText_ = QString::fromStdString(discovery::MachineCounterText(0));
    showScanState();
}

void MachineTreePage::renameFocusedNode() {
    if (tree_->IsBusy()) return;
    const discovery::NodeId node = tree_->machineTree().firstSelected();
    if (node == discovery::kNoNode) return;
    bool ok = false;
    const QString answer = QInputDialog::getText(
        &frame_.window, QStringLiteral("Rename"), QStringLiteral("Enter a new name"), QLineEdit::Normal,
        QString::fromStdString(std::string(tree_->machineTree().caption(node))), &ok);
    // A cancelled input leaves the node as it is.
    if (!ok) return;
    try {
        discovery::RenameNode(*tree_, node, answer.toStdString());
    } catch (const std::exception& e) {
        // The exception's text is shown under "Invalid Machine Name". States are computed again
        // whether or not the rename succeeded.
        showError(QStringLiteral("Invalid Machine Name"), QString::fromUtf8(e.what()));
    }
    emit commandStatesChanged();
}

void MachineTreePage::describeSelectedMachines() {
    if (tree_->IsBusy()) return;
    bool ok = false;
    // The input starts empty. Accepted text, empty text included, is passed to
    // SetDescriptionOfSelected.
    const QString answer =
        QInputDialog::getText(&frame_.window, QStringLiteral("Description"),
                              QStringLiteral("Enter a new description"), QLineEdit::Normal, {}, &ok);
    if (!ok) return;
    discovery::SetDescriptionOfSelected(*tree_, answer.toStdString());
}

void MachineTreePage::removeRedMark() {
    {
        // The wait cursor covers only the call; the states are computed again after it.
        const zyn::ui::WaitCursor busy;
        discovery::RemoveRedMark(*tree_);
    }
    emit commandStatesChanged();
}

// The selected machines, red ones included, pinged in their dialog; those that answered join
// the queue unless it has them already.
void MachineTreePage::addActiveMachinesToQueue() {
    if (!idle()) return;
    // true includes red machines. Nothing is queued when the selection is empty or no machine
    // answered, and machinesQueued is emitted only after appending.
    const auto machines = tree_->CollectSelectedMachines(true);
    if (machines.empty()) return;
    const auto active = discovery::ui::AddActiveMachinesDialog::ask(&frame_.window, frame_.port, machines);
    if (active.empty()) return;
    discovery::AppendActiveMachines(frame_.queue, active);
    emit machinesQueued();
}

void MachineTreePage::machineNamesToText(bool includeUnreachable) {
    // The list is built before the file dialog opens, under a wait cursor that ends when the
    // lambda returns.
    const std::vector<std::string> lines = [&] {
        const zyn::ui::WaitCursor busy;
        return discovery::MachineNamesToText(*tree_, includeUnreachable);
    }();
    QFileDialog dialog(&frame_.window, {}, QString::fromStdString(frame_.dataDir),
                       engine::ui::DialogFilter(QString::fromLatin1(discovery::kMachineNamesFilter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // A cancel, or no selected file, writes nothing. A write error is shown, and the lines are
    // dropped.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    try {
        discovery::WriteMachineNamesFile(lines, dialog.selectedFiles().front().toStdString());
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
}

// The tree table's loads and saves move the status bar's progress while the returned scope lives.
std::unique_ptr<zyn::ProgressReported> MachineTreePage::progressOnStatusBar() {
    // The returned object passes the table's progress to the status bar while it lives. Callers
    // hold it in a local for the length of one load or save.
    return std::make_unique<zyn::ProgressReported>(
        tree_->machineTable(), [this](int percent) { frame_.statusBar.setProgress(percent); });
}

void MachineTreePage::showError(const QString& caption, const QString& text) {
    QMessageBox::critical(&frame_.window, caption, text);
}

// ---- the tree files ----

void MachineTreePage::loadTreeFileAtStart() {
    frame_.statusBar.setProgress(0);
    const std::string file = tree_->FileName();
    std::error_code ec;
    // Only a regular file at the tree's file name is loaded. A missing file, or a failed check
    // that sets ec, skips the load and leaves the counter text as it was.
    if (std::filesystem::is_regular_file(file, ec)) {
        try {
            const auto progress = progressOnStatusBar();
            tree_->LoadEnumFile(false, file);
        } catch (const std::exception&) {
            // A tree file that cannot be read at start leaves an empty tree; the user can open another.
        }
        machineCounterText_ =
            QString::fromStdString(discovery::MachineCounterText(tree_->machineTable().recordCount()));
    }
    showScanState();
}

void MachineTreePage::saveTreeAtExit() {
    try {
        // Exceptions from the save are caught here, so closing the window goes on.
        tree_->SaveAtExit(frame_.settings.values().enumFileToLoad, frame_.dataDir);
    } catch (const std::exception& e) {
        // The tree of this session is lost with the window: the user hears of it, and the log keeps it.
        zyn::LogMessage(kTreeNotSavedText, e.what());
        // The message repeats the logged text with the error appended.
        zyn::ShowMessageDialog(std::string(kTreeNotSavedText) + "\r" + e.what() + "\r", kTreeNotSavedCaption,
                               false, 2, static_cast<int>(zyn::DialogIcon::Error));
    }
}

void MachineTreePage::openEnumFile(bool merge) {
    if (tree_->IsBusy()) return;
    const QString file = QFileDialog::getOpenFileName(
        &frame_.window, {}, QString::fromStdString(frame_.dataDir),
        engine::ui::DialogFilter(QString::fromLatin1(discovery::kEnumFileFilter)));
    // An empty name from the dialog means the user cancelled.
    if (file.isEmpty()) return;
    try {
        const auto progress = progressOnStatusBar();
        tree_->LoadEnumFile(merge, file.toStdString());
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
    // Runs after a failed load too, so the counter shows whatever the table holds now.
    treeChangedByCommand();
}

void MachineTreePage::saveEnumFile(bool askName) {
    if (tree_->IsBusy()) return;
    // The chooser is handed to SaveEnumFile, which can call it for a name; it returns nullopt on
    // cancel. Saving with askName passes an empty name instead of the current file name.
    const auto choose = [this]() -> std::optional<std::string> {
        QFileDialog dialog(&frame_.window, {}, QString::fromStdString(frame_.dataDir),
                           engine::ui::DialogFilter(QString::fromLatin1(discovery::kEnumFileFilter)));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromLatin1(discovery::kEnumFileExtension));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
    try {
        const auto progress = progressOnStatusBar();
        tree_->SaveEnumFile(askName ? std::string() : tree_->FileName(), choose);
    } catch (const std::exception& e) {
        showError(QLatin1String(kProductName), QString::fromUtf8(e.what()));
    }
    // Progress is reset after the save, whether it succeeded or failed.
    frame_.statusBar.setProgress(0);
}

}  // namespace qs::app::ui
