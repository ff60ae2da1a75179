/*
 * Lists the rows of a fetch in a read-only four-column grid inside a modal dialog. The constructor
 * fills a QStandardItemModel owned by the dialog. It then hands the menu, status bar, actions,
 * close button and two callbacks to a ProcessedMachinesFrame, which reaches the grid and the
 * header title only through those callbacks.
 */
#include "discovery/ui/FetchedMachinesWindow.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>

#include "discovery/ui/ProcessedMachinesFrame.h"
#include "ui_FetchedMachinesWindow.h"
#include "zyn/ui/DataGrid.h"

namespace qs::discovery::ui {

namespace {

QStandardItem* cell(const std::string& text) {
    auto* item = new QStandardItem(QString::fromStdString(text));
    // Cells are made read-only so the grid shows the fetched rows without letting them change.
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
    ui_->grdMachines->header()->setStretchLastSection(true);
    ui_->grdMachines->bestFitAll();

    // frame_ is declared after ui_, so it is destroyed first and its callbacks never reach a
    // destroyed ui_.
    frame_ = std::make_unique<ProcessedMachinesFrame>(ProcessedMachinesParts{
        this, ui_->menuFile, ui_->frmStatusBar, ui_->aiSaveAs, ui_->aiPrint, ui_->aiPrintPreview,
        ui_->aiClose, ui_->btnClose, [this]() -> const QAbstractItemView& { return *ui_->grdMachines; },
        [this] { return ui_->lblHeaderTitle->text(); }});
    frame_->recordsText(recordsText);
}

FetchedMachinesWindow::~FetchedMachinesWindow() = default;

void FetchedMachinesWindow::showFetched(QWidget* parent, const std::vector<FetchedMachine>& rows,
                                        const std::string& recordsText) {
    // The window lives on the stack only for the modal exec, and nothing is answered to the
    // caller.
    FetchedMachinesWindow window(rows, recordsText, parent);
    window.exec();
}

}  // namespace qs::discovery::ui
