/*
 * Shows the variables a Fetch Variables run collects through a four-column ResultListModel and
 * gives the list a context menu with export and clear. The model follows the list's change
 * notices, so emptying the list in startFetch or clearList also empties the view. The menu's items
 * are set again by refreshMenu each time the menu is about to show, so they are hidden whenever
 * the list is empty.
 */
#include "engine/ui/FetchVariablesWindow.h"

#include <QHeaderView>
#include <QMenu>

#include "engine/ui/ResultModels.h"
#include "ui_FetchVariablesWindow.h"
#include "zyn/GridExport.h"
#include "zyn/ui/GridExportView.h"

namespace qs::engine::ui {

FetchVariablesWindow::FetchVariablesWindow(ListViewModel& variables, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FetchVariablesWindow>()), variables_(variables) {
    ui_->setupUi(this);
    // The model is parented to the window, so Qt deletes it with the window; the list itself is
    // only referenced, never owned.
    model_ = new ResultListModel(variables_,
                                 {QStringLiteral("Domain"), QStringLiteral("Computer"),
                                  QStringLiteral("Variable"), QStringLiteral("Data")},
                                 this);
    ui_->lvVariables->setModel(model_);
    QHeaderView* header = ui_->lvVariables->header();
    header->setStretchLastSection(true);
    // Widths for the first three columns only; Data, the last one, takes the remaining width
    // because the last section stretches.
    header->resizeSection(0, 110);
    header->resizeSection(1, 130);
    header->resizeSection(2, 190);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("pmVariables"));
    mniExportData_ =
        menu_->addAction(QStringLiteral("&Export Data"), this, &FetchVariablesWindow::exportData);
    mniExportData_->setObjectName(QStringLiteral("mniExportData"));
    mniClear_ = menu_->addAction(QStringLiteral("&Clear"), this, &FetchVariablesWindow::clearList);
    mniClear_->setObjectName(QStringLiteral("mniClear"));
    connect(menu_, &QMenu::aboutToShow, this, &FetchVariablesWindow::refreshMenu);
    connect(ui_->lvVariables, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(ui_->lvVariables->viewport()->mapToGlobal(at)); });
    // Sets the items for the list as it is at construction; later openings are covered by the
    // aboutToShow connection above.
    refreshMenu();
}

FetchVariablesWindow::~FetchVariablesWindow() = default;

void FetchVariablesWindow::startFetch() {
    // Emptying the list before showing means the run's lines start at row zero; any notice other
    // than a single append makes the model reset, so old rows vanish from the view.
    variables_.clear();
    show();
    raise();
    activateWindow();
}

void FetchVariablesWindow::refreshMenu() {
    const bool lines = !variables_.empty();
    mniExportData_->setVisible(lines);
    mniClear_->setVisible(lines);
}

void FetchVariablesWindow::exportData() {
    zyn::ui::ExportViewWithDialog(*ui_->lvVariables, windowTitle(),
                                  QString::fromLatin1(zyn::kGridExportAdvancedFilter), this);
}

bool FetchVariablesWindow::exportTo(const QString& fileName) {
    return zyn::ui::ExportViewToFile(*ui_->lvVariables, windowTitle(),
                                     QString::fromLatin1(zyn::kGridExportAdvancedFilter), fileName);
}

void FetchVariablesWindow::clearList() {
    variables_.clear();
}

}  // namespace qs::engine::ui
