#include "discovery/ui/AdminRightsWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <variant>

#include "ui_AdminRightsWindow.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/ModelPrinting.h"
#include "zyn/ui/StatusPanes.h"
#include "zyn/ui/ZynMsgDialog.h"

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
    item->setData(Qt::PartiallyChecked, Qt::CheckStateRole);
    return item;
}

std::string text(const zyn::MemTable& table, std::size_t row, const char* field) {
    const auto* value = std::get_if<std::string>(&table.value(row, table.requireField(field)));
    return value ? *value : std::string();
}

QString label(const zyn::MemTable& table, const char* field) {
    return QString::fromStdString(table.fields().at(table.requireField(field)).label());
}

}  // namespace

AdminRightsDialog::AdminRightsDialog(zyn::UiPort& port, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AdminRightsWindow>()), logic_(port, *this) {
    ui_->setupUi(this);
    setWindowTitle(QString::fromLatin1(kAdminRightsCaption));

    const zyn::MemTable& table = logic_.table();
    model_ = new QStandardItemModel(0, ColumnCount, this);
    model_->setHorizontalHeaderLabels({label(table, "MachineName"), label(table, "HaveIAdminRights"),
                                       label(table, "ProviderName"), label(table, "DomainName")});
    // The rows keep the table's order so an answer finds its row; the grid shows them by domain.
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    sorted_->sort(DomainColumn, Qt::AscendingOrder);
    ui_->grdMachines->setModel(sorted_);
    ui_->grdMachines->horizontalHeader()->setStretchLastSection(true);
    ui_->grdMachines->horizontalHeader()->setSortIndicator(DomainColumn, Qt::AscendingOrder);
    ui_->grdMachines->horizontalHeader()->setSortIndicatorShown(true);
    ui_->grdMachines->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("mnuMain"));
    menuBar->addMenu(ui_->menuFile);
    layout()->setMenuBar(menuBar);
    // Exporting the grid comes with the grid export of the processed-machines windows; until
    // then the item shows what the window will offer, disabled.
    ui_->aiSaveAs->setEnabled(false);
    connect(ui_->aiPrint, &QAction::triggered, this,
            [this] { zyn::ui::printModelWithDialog(*sorted_, ui_->lblHeaderTitle->text(), this); });
    connect(ui_->aiPrintPreview, &QAction::triggered, this,
            [this] { zyn::ui::previewModel(*sorted_, ui_->lblHeaderTitle->text(), this); });
    connect(ui_->aiClose, &QAction::triggered, this, &QDialog::close);
    connect(ui_->btnClose, &QPushButton::clicked, this, &QDialog::close);

    progressBar_ = new QProgressBar(ui_->frmStatusBar);
    progressBar_->setObjectName(QStringLiteral("pbProgress"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumWidth(160);
    recordsPane_ = new zyn::ui::ThreadCancelStatusPane(ui_->frmStatusBar);
    recordsPane_->setObjectName(QStringLiteral("pnlRecords"));
    connect(recordsPane_, &zyn::ui::ThreadCancelStatusPane::buttonClick, this,
            [this] { logic_.CancelButton(); });
    statusPane_ = new zyn::ui::CustomDrawStatusPane(ui_->frmStatusBar);
    statusPane_->setObjectName(QStringLiteral("pnlStatus"));
    auto* bar = new QHBoxLayout(ui_->frmStatusBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    bar->addWidget(progressBar_);
    bar->addWidget(recordsPane_);
    bar->addWidget(statusPane_, 1);
}

AdminRightsDialog::~AdminRightsDialog() = default;

bool AdminRightsDialog::load(const std::vector<ToolMachine>& machines) {
    if (!logic_.Open(machines)) return false;
    const zyn::MemTable& table = logic_.table();
    model_->removeRows(0, model_->rowCount());
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        model_->appendRow({cell(text(table, row, "MachineName")), rightsCell(),
                           cell(text(table, row, "ProviderName")), cell(text(table, row, "DomainName"))});
    ui_->grdMachines->resizeColumnsToContents();
    return true;
}

void AdminRightsDialog::show(QWidget* parent, zyn::UiPort& port, const std::vector<ToolMachine>& machines) {
    if (machines.empty()) return;
    AdminRightsDialog window(port, parent);
    if (!window.load(machines)) return;
    window.exec();
}

void AdminRightsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    // The check starts once the window is on screen, so the user sees every box turn.
    QMetaObject::invokeMethod(
        this, [this] { logic_.Start(); }, Qt::QueuedConnection);
}

void AdminRightsDialog::done(int result) {
    if (!logic_.CloseQuery([this](const std::string& question) { return askStop(question); })) return;
    QDialog::done(result);
}

bool AdminRightsDialog::askStop(const std::string& question) {
    zyn::MsgBoxRequest request;
    request.message = question;
    request.type = zyn::MsgDlgType::Confirmation;
    request.buttons = zyn::msgDlgButton(zyn::MsgDlgBtn::Yes) | zyn::msgDlgButton(zyn::MsgDlgBtn::No);
    // No has the focus: a stray Enter keeps the work going.
    request.focusPosition = 2;
    request.title = zyn::msgBoxApplicationTitle();
    request.flags = zyn::kMsgBoxForeground;
    zyn::ui::ZynMsgDialog box(request, this);
    return box.run().result == zyn::kMrYes;
}

void AdminRightsDialog::busyState(bool busy) {
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    ui_->aiPrint->setEnabled(!busy);
    ui_->aiPrintPreview->setEnabled(!busy);
}

void AdminRightsDialog::progress(int percent, bool textShown) {
    progressBar_->setValue(percent);
    progressBar_->setTextVisible(textShown);
}

void AdminRightsDialog::statusText(const std::string& text) {
    statusPane_->setCaption(QString::fromStdString(text));
}

void AdminRightsDialog::recordsText(const std::string& text) {
    recordsPane_->setCaption(QString::fromStdString(text));
}

void AdminRightsDialog::cancelButtonVisible(bool visible) {
    recordsPane_->setShowButton(visible);
}

void AdminRightsDialog::clearSelection() {
    ui_->grdMachines->clearSelection();
}

void AdminRightsDialog::rowChanged(std::size_t row) {
    const auto rights = logic_.rights(row);
    QStandardItem* item = model_->item(static_cast<int>(row), RightsColumn);
    if (!item) return;
    item->setData(!rights ? Qt::PartiallyChecked : *rights ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

}  // namespace qs::discovery::ui
