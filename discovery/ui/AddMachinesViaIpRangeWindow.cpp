/*
 * A window around IpRangeAddWindow: the logic owns the result table and the lookup worker, and it
 * reports through the IpRangeAddView hooks below. getHostNames empties the grid and starts a walk.
 * Each record-count report runs showRows, which appends only the rows not yet shown, and
 * workerEnded returns the window to idle. updateStates recomputes which controls are enabled after
 * every edit and every busy change. Closing while busy asks first, and the destructor hard-stops
 * the worker before the logic goes. addMachines runs the window modally and, after OK, appends the
 * found rows to the machine table.
 */
#include "discovery/ui/AddMachinesViaIpRangeWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <stdexcept>

#include "discovery/ProcessedMachines.h"
#include "discovery/ui/ComboChoices.h"
#include "discovery/ui/IpRangeScanDialog.h"
#include "ui_AddMachinesViaIpRangeWindow.h"
#include "zyn/Dialogs.h"
#include "zyn/GridExport.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/GridExportView.h"
#include "zyn/ui/ModelPrinting.h"
#include "zyn/ui/StatusPanes.h"

namespace qs::discovery::ui {

namespace {

// Title of the stop question and of the error box.
constexpr const char* kCaption = "Add Machines via IP-Range";

QStandardItem* cell(const std::string& text) {
    auto* item = new QStandardItem(QString::fromStdString(text));
    item->setEditable(false);
    return item;
}

}  // namespace

AddMachinesViaIpRangeWindow::AddMachinesViaIpRangeWindow(zyn::UiPort& port,
                                                         const ProviderDomainChoice& choice, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::AddMachinesViaIpRangeWindow>()),
      logic_(std::make_unique<IpRangeAddWindow>(port, static_cast<IpRangeAddView&>(*this))) {
    ui_->setupUi(this);
    from_ = new IpAddressFields(ui_->edFrom1, ui_->edFrom2, ui_->edFrom3, ui_->edFrom4, this);
    to_ = new IpAddressFields(ui_->edTo1, ui_->edTo2, ui_->edTo3, ui_->edTo4, this);
    fillChoices(ui_->cbProvider, choice.providers, choice.provider);
    fillChoices(ui_->cbDomain, choice.domains, choice.domain);

    const zyn::MemTable& table = logic_->table();
    QStringList titles;
    // Only visible fields get a column. shownFields_ maps grid column to table field: with fields
    // 0, 2 and 3 visible it holds {0, 2, 3}, and grid column 1 shows field 2.
    for (std::size_t column = 0; column < table.fields().size(); ++column) {
        if (!table.fields()[column].visible) continue;
        shownFields_.push_back(column);
        titles << QString::fromStdString(table.fields()[column].label());
    }
    model_ = new QStandardItemModel(0, static_cast<int>(titles.size()), this);
    model_->setHorizontalHeaderLabels(titles);
    ui_->grdMachines->setModel(model_);
    ui_->grdMachines->header()->setStretchLastSection(true);

    // A QDialog has no menu bar of its own, so one is built here around the form's File menu and
    // placed above the form's layout.
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("mnuMain"));
    menuBar->addMenu(ui_->menuFile);
    layout()->setMenuBar(menuBar);
    connect(ui_->aiSaveAs, &QAction::triggered, this, [this] {
        zyn::ui::ExportViewWithDialog(*ui_->grdMachines, ui_->lblHeaderTitle->text(),
                                      QString::fromLatin1(zyn::kGridSaveAsFilter), this);
    });
    connect(ui_->aiPrint, &QAction::triggered, this,
            [this] { zyn::ui::printViewWithDialog(*ui_->grdMachines, ui_->lblHeaderTitle->text(), this); });
    connect(ui_->aiPrintPreview, &QAction::triggered, this,
            [this] { zyn::ui::previewView(*ui_->grdMachines, ui_->lblHeaderTitle->text(), this); });
    connect(ui_->aiClose, &QAction::triggered, this, &QDialog::close);

    // The bar runs from 0 to 100; setBusy(false) puts it back to 0.
    progressBar_ = new QProgressBar(ui_->frmStatusBar);
    progressBar_->setObjectName(QStringLiteral("pbProgress"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumWidth(160);
    // The records pane shows the count text and, while busy, the cancel button.
    recordsPane_ = new zyn::ui::ThreadCancelStatusPane(ui_->frmStatusBar);
    recordsPane_->setObjectName(QStringLiteral("pnlRecords"));
    recordsPane_->setCaption(QString::fromStdString(RecordCountText(0)));
    statusPane_ = new zyn::ui::CustomDrawStatusPane(ui_->frmStatusBar);
    statusPane_->setObjectName(QStringLiteral("pnlStatus"));
    auto* bar = new QHBoxLayout(ui_->frmStatusBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    bar->addWidget(progressBar_);
    bar->addWidget(recordsPane_);
    bar->addWidget(statusPane_, 1);
    // The cancel button asks the worker to stop before its next address.
    connect(recordsPane_, &zyn::ui::ThreadCancelStatusPane::buttonClick, this, [this] {
        logic_->RequestStop();
        // The status is cleared right away rather than when the worker ends.
        statusPane_->setCaption({});
    });

    connect(ui_->cbProvider, &QComboBox::editTextChanged, this, &AddMachinesViaIpRangeWindow::updateStates);
    connect(ui_->cbDomain, &QComboBox::editTextChanged, this, &AddMachinesViaIpRangeWindow::updateStates);
    connect(from_, &IpAddressFields::changed, this, &AddMachinesViaIpRangeWindow::updateStates);
    connect(to_, &IpAddressFields::changed, this, &AddMachinesViaIpRangeWindow::updateStates);
    connect(ui_->btnGetHostNames, &QPushButton::clicked, this, &AddMachinesViaIpRangeWindow::getHostNames);
    connect(ui_->btnOK, &QPushButton::clicked, this, [this] {
        // OK needs both the enabled button and the logic's consent.
        if (ui_->btnOK->isEnabled() && logic_->OkEnabled()) accept();
    });
    updateStates();
    if (choice.domain.empty())
        ui_->cbDomain->setFocus(Qt::OtherFocusReason);
    else
        ui_->edFrom1->setFocus(Qt::OtherFocusReason);
}

AddMachinesViaIpRangeWindow::~AddMachinesViaIpRangeWindow() {
    // The logic waits for its worker; a hard stop keeps that wait short.
    logic_->RequestHardStop();
    logic_.reset();
}

std::optional<std::size_t> AddMachinesViaIpRangeWindow::addMachines(QWidget* parent, zyn::UiPort& port,
                                                                    EnumTreeListData& data,
                                                                    std::optional<std::size_t> focusedRow) {
    // The provider and domain choices come from the machine table and, when given, the focused
    // row.
    AddMachinesViaIpRangeWindow window(port, AddWindowChoice(data.machineTable(), focusedRow), parent);
    if (window.exec() != QDialog::Accepted) return std::nullopt;
    try {
        // Rows go straight into the caller's machine table, and the count is the answer.
        return window.logic().AppendToMachineData(data.machineTable());
    } catch (const std::exception& e) {
        // The rows appended before the failure stay; the caller rebuilds the tree for them.
        zyn::ShowMessageDialog(std::string(e.what()) + "\r", kCaption, false, 1,
                               static_cast<int>(zyn::DialogIcon::Error));
        // After a failure the message has been shown and the answer is 0, not nothing.
        return std::size_t{0};
    }
}

void AddMachinesViaIpRangeWindow::getHostNames() {
    if (!ui_->btnGetHostNames->isEnabled()) return;
    // The grid is emptied first; showRows appends from the grid's row count, so a new result fills
    // it from row 0.
    model_->removeRows(0, model_->rowCount());
    statusIsMessage_ = false;
    // If the logic does not start a walk, the window stays idle.
    if (!logic_->GetHostNames(ui_->cbProvider->currentText().toStdString(),
                              ui_->cbDomain->currentText().toStdString(), from_->address(), to_->address()))
        return;
    setBusy(true);
}

void AddMachinesViaIpRangeWindow::setBusy(bool busy) {
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    ui_->aiSaveAs->setEnabled(!busy);
    ui_->aiPrint->setEnabled(!busy);
    ui_->aiPrintPreview->setEnabled(!busy);
    recordsPane_->setShowButton(busy);
    // The bar is reset only when idle, so a running walk keeps its value.
    if (!busy) progressBar_->setValue(0);
    // This comes last, so Get Host Names sees the new IsBusy state.
    updateStates();
}

void AddMachinesViaIpRangeWindow::updateStates() {
    // The range fields are enabled only when RangeFieldsEnabled accepts the provider and domain
    // text.
    const bool fields = RangeFieldsEnabled(ui_->cbProvider->currentText().toStdString(),
                                           ui_->cbDomain->currentText().toStdString());
    ui_->lblFrom->setEnabled(fields);
    ui_->lblTo->setEnabled(fields);
    for (int i = 0; i < 4; ++i) {
        from_->field(i)->setEnabled(fields);
        to_->field(i)->setEnabled(fields);
    }
    // A walk can start only with the worker idle and both addresses accepted by RangeStartEnabled.
    ui_->btnGetHostNames->setEnabled(!logic_->IsBusy() &&
                                     RangeStartEnabled(from_->segments(), to_->segments()));
    ui_->btnOK->setEnabled(logic_->OkEnabled());
}

void AddMachinesViaIpRangeWindow::showRows() {
    const zyn::MemTable& table = logic_->table();
    const int count = static_cast<int>(table.recordCount());
    // Extra grid rows go, then the missing ones are appended; shown rows are never refreshed. With
    // a grid of 3 and a table of 5, rows 3 and 4 are added; with a grid of 6 and a table of 4,
    // rows 4 and 5 are removed.
    if (model_->rowCount() > count) model_->removeRows(count, model_->rowCount() - count);
    const auto& fields = table.fields();
    for (int row = model_->rowCount(); row < count; ++row) {
        QList<QStandardItem*> cells;
        for (const std::size_t column : shownFields_)
            cells << cell(
                zyn::FieldValueText(fields[column], table.value(static_cast<std::size_t>(row), column)));
        model_->appendRow(cells);
    }
}

void AddMachinesViaIpRangeWindow::statusText(const std::string& text) {
    // rfind with position 0 tests for the prefix. "Processing: x" is progress and is cleared at
    // the end; any other text counts as a message and is kept.
    statusIsMessage_ = text.rfind("Processing: ", 0) != 0;
    statusPane_->setCaption(QString::fromStdString(text));
}

void AddMachinesViaIpRangeWindow::recordCountText(const std::string& text) {
    // The grid catches up with the table on every count report.
    showRows();
    recordsPane_->setCaption(QString::fromStdString(text));
}

void AddMachinesViaIpRangeWindow::nameRefused(const RefusedName& refused) {
    // A reverse name that cannot be a machine name is never listed; say why it is missing.
    statusIsMessage_ = true;
    statusPane_->setCaption(QString::fromStdString(refused.address + ": " + refused.reason));
}

void AddMachinesViaIpRangeWindow::workerEnded() {
    // The address in progress is over; a reason the walk ended early stays readable.
    if (!statusIsMessage_) statusPane_->setCaption({});
    // Any selection made during the walk is dropped before the grid becomes usable again.
    ui_->grdMachines->clearSelection();
    setBusy(false);
}

bool AddMachinesViaIpRangeWindow::mayClose() {
    if (!logic_->IsBusy()) return true;
    // "No" keeps the window open and the worker running.
    if (!zyn::ConfirmYesNo(kStopProcessQuestion, kCaption)) return false;
    // The window closes at once; the destructor repeats the hard stop and waits for the worker.
    logic_->RequestHardStop();
    return true;
}

void AddMachinesViaIpRangeWindow::reject() {
    if (mayClose()) QDialog::reject();
}

}  // namespace qs::discovery::ui
