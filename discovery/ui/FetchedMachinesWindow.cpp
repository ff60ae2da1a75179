#include "discovery/ui/FetchedMachinesWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>

#include "ui_FetchedMachinesWindow.h"
#include "zyn/ui/ModelPrinting.h"
#include "zyn/ui/StatusPanes.h"

namespace qs::discovery::ui {

namespace {

QStandardItem* cell(const std::string& text) {
    auto* item = new QStandardItem(QString::fromStdString(text));
    item->setEditable(false);
    return item;
}

}  // namespace

FetchedMachinesWindow::FetchedMachinesWindow(const std::vector<FetchedMachine>& rows,
                                             const std::string& recordsText, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FetchedMachinesWindow>()) {
    ui_->setupUi(this);

    // The query's own column names head the grid.
    model_ = new QStandardItemModel(0, 4, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("ProviderName"), QStringLiteral("DomainName"),
                                       QStringLiteral("MachineName"), QStringLiteral("Description")});
    for (const FetchedMachine& row : rows)
        model_->appendRow(
            {cell(row.providerName), cell(row.domainName), cell(row.machineName), cell(row.description)});
    ui_->grdMachines->setModel(model_);
    ui_->grdMachines->horizontalHeader()->setStretchLastSection(true);
    ui_->grdMachines->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    ui_->grdMachines->resizeColumnsToContents();

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("mnuMain"));
    menuBar->addMenu(ui_->menuFile);
    layout()->setMenuBar(menuBar);
    // Exporting the grid comes with the grid export of the processed-machines windows; until
    // then the item shows what the window will offer, disabled.
    ui_->aiSaveAs->setEnabled(false);
    connect(ui_->aiPrint, &QAction::triggered, this,
            [this] { zyn::ui::printModelWithDialog(*model_, ui_->lblHeaderTitle->text(), this); });
    connect(ui_->aiPrintPreview, &QAction::triggered, this,
            [this] { zyn::ui::previewModel(*model_, ui_->lblHeaderTitle->text(), this); });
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
    recordsPane_->setCaption(QString::fromStdString(recordsText));
    statusPane_ = new zyn::ui::CustomDrawStatusPane(ui_->frmStatusBar);
    statusPane_->setObjectName(QStringLiteral("pnlStatus"));
    auto* bar = new QHBoxLayout(ui_->frmStatusBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    bar->addWidget(progressBar_);
    bar->addWidget(recordsPane_);
    bar->addWidget(statusPane_, 1);
}

FetchedMachinesWindow::~FetchedMachinesWindow() = default;

void FetchedMachinesWindow::showFetched(QWidget* parent, const std::vector<FetchedMachine>& rows,
                                        const std::string& recordsText) {
    FetchedMachinesWindow window(rows, recordsText, parent);
    window.exec();
}

}  // namespace qs::discovery::ui
