#include "engine/ui/FetchVariablesWindow.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>

#include "engine/ListExport.h"
#include "engine/ui/FileNameAsker.h"
#include "engine/ui/ResultModels.h"
#include "ui_FetchVariablesWindow.h"
#include "zyn/Dialogs.h"

namespace qs::engine::ui {

namespace {}  // namespace

FetchVariablesWindow::FetchVariablesWindow(ListViewModel& variables, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FetchVariablesWindow>()), variables_(variables) {
    ui_->setupUi(this);
    model_ = new ResultListModel(variables_,
                                 {QStringLiteral("Domain"), QStringLiteral("Computer"),
                                  QStringLiteral("Variable"), QStringLiteral("Data")},
                                 this);
    ui_->lvVariables->setModel(model_);
    QHeaderView* header = ui_->lvVariables->header();
    header->setStretchLastSection(true);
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
    refreshMenu();
}

FetchVariablesWindow::~FetchVariablesWindow() = default;

void FetchVariablesWindow::startFetch() {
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
    QFileDialog dialog(this, {}, {}, DialogFilter(QString::fromLatin1(kListExportFilter)));
    dialog.setObjectName(QStringLiteral("dlgExportData"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromLatin1(kListExportExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    exportTo(dialog.selectedFiles().constFirst());
}

bool FetchVariablesWindow::exportTo(const QString& fileName) {
    std::vector<std::string> titles;
    for (int column = 0; column < model_->columnCount(); ++column)
        titles.push_back(model_->headerData(column, Qt::Horizontal).toString().toStdString());
    try {
        ExportListToCsvFile(fileName.toStdString(), titles, variables_.lines());
        return true;
    } catch (const ListExportError& e) {
        zyn::ShowMessageDialog(e.what(), "Export Data", false, 2, static_cast<int>(zyn::DialogIcon::Error));
        return false;
    }
}

void FetchVariablesWindow::clearList() {
    variables_.clear();
}

}  // namespace qs::engine::ui
