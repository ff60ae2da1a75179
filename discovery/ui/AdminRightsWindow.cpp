/*
 * The window that shows, for each machine, whether the admin-rights check succeeded. The logic
 * owns the table and the check. ProcessedMachinesFrame runs the menu, status bar, export, print
 * and close, and the view hooks mostly pass straight through to it. load fills the grid in table
 * order with every rights box unknown. The check starts on the first show, and rowChanged sets
 * each box as its answer arrives. Every close goes through done, which asks the logic first.
 */
#include "discovery/ui/AdminRightsWindow.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <variant>

#include "discovery/ui/ProcessedMachinesFrame.h"
#include "ui_AdminRightsWindow.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/StatusPanes.h"

namespace qs::discovery::ui {

namespace {

QStandardItem* cell(const std::string& text) {
    auto* item = new QStandardItem(QString::fromStdString(text));
    item->setEditable(false);
    return item;
}

// The box only shows the answer: the user cannot tick it. An unknown answer is greyed.
QStandardItem* rightsCell() {
    auto* item = new QStandardItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Every row starts unknown until rowChanged sets it to Checked or Unchecked.
    item->setData(Qt::PartiallyChecked, Qt::CheckStateRole);
    return item;
}

// The field is found by name and its text view is copied into a std::string.
std::string text(const zyn::MemTable& table, std::size_t row, const char* field) {
    return std::string(table.textView(row, field));
}

QString label(const zyn::MemTable& table, const char* field) {
    // Header titles come from the table's own field labels.
    return QString::fromStdString(table.fields().at(table.requireField(field)).label());
}

}  // namespace

AdminRightsDialog::AdminRightsDialog(zyn::UiPort& port, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AdminRightsWindow>()), logic_(port, *this) {
    ui_->setupUi(this);
    setWindowTitle(QString::fromLatin1(kAdminRightsCaption));

    const zyn::MemTable& table = logic_.table();
    model_ = new QStandardItemModel(0, ColumnCount, this);
    // The order of these labels must match the column constants and the cell order in load, or
    // answers land in the wrong column.
    model_->setHorizontalHeaderLabels({label(table, "MachineName"), label(table, "HaveIAdminRights"),
                                       label(table, "ProviderName"), label(table, "DomainName")});
    // The rows keep the table's order so an answer finds its row; the grid shows them by domain.
    ui_->grdMachines->setSourceModel(model_);
    ui_->grdMachines->sortBySourceColumn(DomainColumn, Qt::AscendingOrder);
    ui_->grdMachines->header()->setStretchLastSection(true);

    // The frame gets the menu, status bar, actions and close button, plus functions that read the
    // grid and title only when asked.
    frame_ = std::make_unique<ProcessedMachinesFrame>(ProcessedMachinesParts{
        this, ui_->menuFile, ui_->frmStatusBar, ui_->aiSaveAs, ui_->aiPrint, ui_->aiPrintPreview,
        ui_->aiClose, ui_->btnClose, [this]() -> const QAbstractItemView& { return *ui_->grdMachines; },
        [this] { return ui_->lblHeaderTitle->text(); }});
    // The records pane's cancel button goes to the logic.
    connect(frame_->recordsPane(), &zyn::ui::ThreadCancelStatusPane::buttonClick, this,
            [this] { logic_.CancelButton(); });
}

AdminRightsDialog::~AdminRightsDialog() = default;

bool AdminRightsDialog::load(const std::vector<ToolMachine>& machines) {
    // If the logic refuses the machines, load answers false and the window is never shown.
    if (!logic_.Open(machines)) return false;
    const zyn::MemTable& table = logic_.table();
    // Clearing first keeps a second load from duplicating rows.
    model_->removeRows(0, model_->rowCount());
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        model_->appendRow({cell(text(table, row, "MachineName")), rightsCell(),
                           cell(text(table, row, "ProviderName")), cell(text(table, row, "DomainName"))});
    // Column widths are fitted once, to the initial texts.
    ui_->grdMachines->bestFitAll();
    return true;
}

void AdminRightsDialog::show(QWidget* parent, zyn::UiPort& port, const std::vector<ToolMachine>& machines) {
    // With no machines, no window opens.
    if (machines.empty()) return;
    AdminRightsDialog window(port, parent);
    if (!window.load(machines)) return;
    window.exec();
}

void AdminRightsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // started_ limits this to the first show, whatever caused it.
    if (started_) return;
    started_ = true;
    // The check starts once the window is on screen, so the user sees every box turn.
    QMetaObject::invokeMethod(
        this, [this] { logic_.Start(); }, Qt::QueuedConnection);
}

void AdminRightsDialog::done(int result) {
    // accept, reject and the close box all end in done. CloseQuery may ask through askStop, and a
    // false answer keeps the window open.
    if (!logic_.CloseQuery([this](const std::string& question) { return askStop(question); })) return;
    QDialog::done(result);
}

bool AdminRightsDialog::askStop(const std::string& question) {
    return AskStopQuestion(this, question);
}

void AdminRightsDialog::busyState(bool busy) {
    // The frame switches cursor, actions and cancel button for the busy state.
    frame_->busyState(busy);
}

void AdminRightsDialog::progress(int percent, bool textShown) {
    frame_->progress(percent, textShown);
}

void AdminRightsDialog::statusText(const std::string& text) {
    frame_->statusText(text);
}

void AdminRightsDialog::recordsText(const std::string& text) {
    frame_->recordsText(text);
}

void AdminRightsDialog::cancelButtonVisible(bool visible) {
    frame_->cancelButtonVisible(visible);
}

void AdminRightsDialog::clearSelection() {
    ui_->grdMachines->clearSelection();
}

void AdminRightsDialog::rowChanged(std::size_t row) {
    // An empty optional means no answer yet.
    const auto rights = logic_.rights(row);
    QStandardItem* item = model_->item(static_cast<int>(row), RightsColumn);
    // A row with no grid item is ignored.
    if (!item) return;
    // Empty shows as partially checked, true as checked, false as unchecked.
    item->setData(!rights ? Qt::PartiallyChecked : *rights ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

}  // namespace qs::discovery::ui
