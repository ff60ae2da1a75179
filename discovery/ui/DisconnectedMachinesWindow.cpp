/*
 * Lists the tree's red machines in a read-only grid and drives pinging and refreshing through the
 * logic object `logic_`, which calls back through the view overrides to update rows, status and
 * cancel button. Pinging advances one step per timer tick on the window's thread. A refresh runs
 * on a worker, and each machine's refresh is posted back to this thread through a shared gate.
 * Closing the window, or confirming a stop, opens the gate so that a waiting worker returns.
 */
#include "discovery/ui/DisconnectedMachinesWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <variant>

#include "discovery/EnumTreeList.h"
#include "discovery/MachineData.h"
#include "discovery/MachineTree.h"
#include "discovery/PingCycle.h"
#include "discovery/ui/EnterCredentialsDialog.h"
#include "discovery/ui/MachineTreeModel.h"
#include "discovery/ui/ProcessedMachinesFrame.h"
#include "ui_DisconnectedMachinesWindow.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/StatusPanes.h"

namespace qs::discovery::ui {

// The refresh worker hands each machine's refresh to the window's thread, because the tree it
// rewrites is the one the main window's tree view reads and follows there. Closing the window
// opens the gate so a worker waiting for that thread never holds up the close.
struct DisconnectedMachinesDialog::RefreshGate {
    std::mutex mutex;
    std::condition_variable answered;
    bool closed = false;
};

namespace {

// Each timeout calls pingTick, which stops the timer as soon as the logic reports that no step
// remains.
constexpr int kPingIntervalMs = 1000;

// Cells are read-only, because the grid only mirrors the logic's list.
QStandardItem* cell(const std::string& text) {
    auto* item = new QStandardItem(QString::fromStdString(text));
    item->setEditable(false);
    return item;
}

// Copies the field's text into a string the caller owns, instead of keeping a view into the table.
std::string text(const zyn::MemTable& table, std::size_t row, const char* field) {
    return std::string(table.textView(row, field));
}

// The list's image numbers drawn with the machine tree's own icons.
QIcon imageIcon(std::int64_t imageIndex) {
    if (imageIndex == kRefreshedImage) return machineTreeIcon(kImageMachine);
    if (imageIndex == kDisconnectedImage) return machineTreeIcon(kImageRedMachine);
    // Any other image number gets no icon.
    return {};
}

// The returned function runs on the refresh worker. It posts the refresh to the window's thread
// and blocks until that call reports or the gate closes. When the tree is not an EnumTreeList,
// every refresh answers false and nothing is posted.
RefreshMachineFunction onWindowThread(zyn::UiPort& port, EnumTreeListData& tree,
                                      std::shared_ptr<DisconnectedMachinesDialog::RefreshGate> gate) {
    auto* frame = dynamic_cast<EnumTreeList*>(&tree);
    return [&port, frame, gate](std::int64_t id, std::uint32_t options) {
        if (!frame) return false;
        struct Call {
            bool done = false;
            bool reached = false;
        };
        // Shared, so the posted task can still write its result after a worker released by a
        // closed gate has returned.
        auto call = std::make_shared<Call>();
        port.post([frame, gate, call, id, options] {
            {
                std::lock_guard lock(gate->mutex);
                // The worker has already been let go, so the machine is left untouched.
                if (gate->closed) return;
            }
            bool reached = false;
            try {
                reached = frame->RefreshMachine(id, options);
            } catch (const std::exception&) {
                reached = false;  // a refresh that fails leaves the row as it was
            }
            // Both flags are set under the mutex the worker waits on, so its predicate sees them
            // together.
            std::lock_guard lock(gate->mutex);
            call->reached = reached;
            call->done = true;
            gate->answered.notify_all();
        });
        std::unique_lock lock(gate->mutex);
        // The predicate guards against spurious wake-ups, and a closed gate also ends the wait.
        gate->answered.wait(lock, [&] { return call->done || gate->closed; });
        // If the gate closed before the posted call ran, done is still false, and the machine
        // counts as not reached.
        return call->done && call->reached;
    };
}

}  // namespace

// gate_ is declared before logic_, so it already exists when the refresh function handed to logic_
// copies its pointer.
DisconnectedMachinesDialog::DisconnectedMachinesDialog(zyn::UiPort& port, EnumTreeListData& tree,
                                                       QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::DisconnectedMachinesWindow>()),
      tree_(tree),
      gate_(std::make_shared<RefreshGate>()),
      logic_(port, *this, onWindowThread(port, tree, gate_)) {
    ui_->setupUi(this);
    setWindowTitle(QString::fromLatin1(kDisconnectedCaption));

    // PingResultColumn is 4, so the grid starts with columns 0 to 3 (Machine to Description).
    // showPingResults adds the fifth.
    model_ = new QStandardItemModel(0, PingResultColumn, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Machine"), QStringLiteral("Domain"),
                                       QStringLiteral("Provider"), QStringLiteral("Description")});
    ui_->grdMachines->setModel(model_);
    ui_->grdMachines->header()->setStretchLastSection(true);
    // Any change of selection re-evaluates whether "Refresh selected" is enabled.
    connect(ui_->grdMachines->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DisconnectedMachinesDialog::updateCommands);

    auto* separator = new QAction(this);
    separator->setSeparator(true);
    ui_->grdMachines->addActions(
        {ui_->aiRefreshAll, ui_->aiRefreshSelected, separator, ui_->aiPingAll, ui_->aiPingSelected});
    connect(ui_->aiRefreshAll, &QAction::triggered, this, [this] { refresh(logic_.allIds()); });
    connect(ui_->aiRefreshSelected, &QAction::triggered, this, [this] { refresh(selectedIds()); });
    connect(ui_->aiPingAll, &QAction::triggered, this, [this] { ping(logic_.allIds()); });
    connect(ui_->aiPingSelected, &QAction::triggered, this, [this] { ping(selectedIds()); });
    connect(ui_->chkManualConnection, &QCheckBox::toggled, this,
            [this](bool on) { logic_.setManualConnection(on); });

    frame_ = std::make_unique<ProcessedMachinesFrame>(ProcessedMachinesParts{
        this, ui_->menuFile, ui_->frmStatusBar, ui_->aiSaveAs, ui_->aiPrint, ui_->aiPrintPreview,
        ui_->aiClose, ui_->btnClose, [this]() -> const QAbstractItemView& { return *ui_->grdMachines; },
        [this] { return ui_->lblHeaderTitle->text(); }});
    // The logic cancels its current work. Once pinging has stopped, the timer stops too, so no
    // further steps tick.
    connect(frame_->recordsPane(), &zyn::ui::ThreadCancelStatusPane::buttonClick, this, [this] {
        logic_.CancelButton();
        if (!logic_.pinging()) pingTimer_->stop();
    });

    // The timer is created idle. Only ping starts it.
    pingTimer_ = new QTimer(this);
    pingTimer_->setObjectName(QStringLiteral("tmrPing"));
    pingTimer_->setInterval(kPingIntervalMs);
    connect(pingTimer_, &QTimer::timeout, this, &DisconnectedMachinesDialog::pingTick);
    // Sets the initial state for the empty selection.
    updateCommands();
}

// The body runs before any member is destroyed. With the timer stopped and the gate open, a worker
// blocked on this thread can return, so logic_, destroyed first because it is declared last, can
// stop and join it.
DisconnectedMachinesDialog::~DisconnectedMachinesDialog() {
    pingTimer_->stop();
    releaseRefresh();
}

void DisconnectedMachinesDialog::load() {
    {
        // Open reads the tree's table, so the table stays locked while Open copies the red
        // machines into the logic's own list.
        std::scoped_lock lock(tree_.machineTable().lock());
        logic_.Open(tree_.machineTable());
    }
    const zyn::MemTable& list = logic_.list();
    // Grid rows are rebuilt to match the list one-to-one, so grid row n is list row n.
    model_->removeRows(0, model_->rowCount());
    for (std::size_t row = 0; row < list.recordCount(); ++row) {
        QStandardItem* machine = cell(text(list, row, "MachineName"));
        const std::int64_t image = list.integerView(row, "ImageIndex");
        machine->setData(QVariant::fromValue<qlonglong>(image), ImageIndexRole);
        machine->setIcon(imageIcon(image));
        model_->appendRow({machine, cell(text(list, row, "DomainName")),
                           cell(text(list, row, "ProviderName")), cell(text(list, row, "Description"))});
    }
    ui_->grdMachines->bestFitAll();
    updateCommands();
}

void DisconnectedMachinesDialog::show(QWidget* parent, zyn::UiPort& port, EnumTreeListData& tree,
                                      std::uint32_t options) {
    // A scan holds the table's lock for its whole run: waiting for it would freeze the program.
    if (tree.IsBusy()) return;
    DisconnectedMachinesDialog window(port, tree, parent);
    window.setCollectionOptions(options);
    window.load();
    window.exec();
}

void DisconnectedMachinesDialog::done(int result) {
    // CloseQuery may ask through askStop. A false answer means the user chose not to stop, and the
    // window stays open.
    if (!logic_.CloseQuery([this](const std::string& question) { return askStop(question); })) return;
    pingTimer_->stop();
    QDialog::done(result);
}

bool DisconnectedMachinesDialog::askStop(const std::string& question) {
    // A confirmed stop opens the gate at once, so a worker waiting on this very thread is released
    // instead of blocking the stop.
    const bool stop = AskStopQuestion(this, question);
    if (stop) releaseRefresh();
    return stop;
}

void DisconnectedMachinesDialog::releaseRefresh() {
    // Nothing in this window sets closed back to false. Once it is set, every later posted refresh
    // does nothing.
    std::lock_guard lock(gate_->mutex);
    gate_->closed = true;
    gate_->answered.notify_all();
}

std::vector<std::int64_t> DisconnectedMachinesDialog::selectedIds() {
    std::vector<std::int64_t> ids;
    const zyn::MemTable& list = logic_.list();
    // Source rows are read rather than shown rows, because the grid's visible order may differ
    // from the list. A row beyond the list is skipped.
    for (const int shown : ui_->grdMachines->selectedSourceRows()) {
        const auto row = static_cast<std::size_t>(shown);
        if (row < list.recordCount()) ids.push_back(list.integerView(row, "ID"));
    }
    return ids;
}

void DisconnectedMachinesDialog::refresh(const std::vector<std::int64_t>& ids) {
    // The credentials prompt is passed as a callback, so the logic decides whether to ask.
    // options_ defaults to the base items.
    logic_.RefreshCommand(ids, options_, [this] { return EnterCredentialsDialog::ask(this); });
}

void DisconnectedMachinesDialog::ping(const std::vector<std::int64_t>& ids) {
    // PingCommand answers whether pinging goes on. The result column appears once the logic
    // reports its preview as shown.
    const bool going = logic_.PingCommand(ids);
    if (logic_.previewShown()) showPingResults();
    if (going) pingTimer_->start();
}

void DisconnectedMachinesDialog::pingTick() {
    if (!logic_.PingTimerStep()) pingTimer_->stop();
}

void DisconnectedMachinesDialog::showPingResults() {
    // The column is added only once, and later calls return here.
    if (model_->columnCount() > PingResultColumn) return;
    model_->setColumnCount(PingResultColumn + 1);
    model_->setHeaderData(PingResultColumn, Qt::Horizontal, QString::fromLatin1(kPingResultField));
    // Fills the new column for every existing row.
    for (int row = 0; row < model_->rowCount(); ++row) rowChanged(static_cast<std::size_t>(row));
}

void DisconnectedMachinesDialog::updateCommands() {
    ui_->aiRefreshSelected->setEnabled(DisconnectedMachinesWindow::refreshSelectedEnabled(
        static_cast<std::size_t>(ui_->grdMachines->selectionModel()->selectedRows().size())));
}

// These view overrides forward the logic's status reports to the shared frame.
void DisconnectedMachinesDialog::busyState(bool busy) {
    frame_->busyState(busy);
}

void DisconnectedMachinesDialog::progress(int percent, bool textShown) {
    frame_->progress(percent, textShown);
}

void DisconnectedMachinesDialog::statusText(const std::string& text) {
    frame_->statusText(text);
}

void DisconnectedMachinesDialog::recordsText(const std::string& text) {
    frame_->recordsText(text);
}

void DisconnectedMachinesDialog::cancelButtonVisible(bool visible) {
    frame_->cancelButtonVisible(visible);
}

void DisconnectedMachinesDialog::clearSelection() {
    ui_->grdMachines->clearSelection();
}

void DisconnectedMachinesDialog::rowChanged(std::size_t row) {
    zyn::MemTable& list = logic_.list();
    // A row outside either the list or the model is ignored.
    if (row >= list.recordCount() || static_cast<int>(row) >= model_->rowCount()) return;
    const int at = static_cast<int>(row);
    QStandardItem* machine = model_->item(at, MachineColumn);
    const std::int64_t image = list.integerView(row, "ImageIndex");
    machine->setData(QVariant::fromValue<qlonglong>(image), ImageIndexRole);
    machine->setIcon(imageIcon(image));
    if (model_->columnCount() > PingResultColumn) {
        const QString result = QString::fromStdString(PingResultPreview(text(list, row, kPingResultField)));
        QStandardItem* shown = model_->item(at, PingResultColumn);
        // Cells in the ping column are created on demand for rows that do not have one yet.
        if (!shown) {
            shown = cell({});
            model_->setItem(at, PingResultColumn, shown);
        }
        shown->setText(result);
        // Four lines rarely fit the column: the whole result on hovering.
        shown->setToolTip(result);
    }
}

}  // namespace qs::discovery::ui
