/*
 * Builds the three result tabs over a RunResults: a grouped DataGrid over the status queue for the
 * detailed results, and two ResultListModels over the live and multi-tasking lists. Each tab's
 * menu items are only created here; updateMenus shows or hides them from the current record or
 * line count each time any of the four menus is about to show. Exports ask for a file name through
 * asker_ and then write the view. The multi-tasking list can also be saved to and loaded from a
 * file, and those failures are reported in a message box.
 */
#include "engine/ui/ResultsPages.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "engine/ListViewFile.h"
#include "engine/ResultExport.h"
#include "engine/ResultViews.h"
#include "engine/ui/ResultModels.h"
#include "platform/UserStore.h"
#include "ui_ResultsPages.h"
#include "zyn/GridExport.h"
#include "zyn/GridLayout.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/GridExportView.h"
#include "zyn/ui/GridProxyModel.h"
#include "zyn/ui/MemTableModel.h"

namespace qs::engine::ui {

// results_ is held by reference and the models subscribe to its lists, so the RunResults must
// outlive these pages.
ResultsPages::ResultsPages(RunResults& results, QWidget* parent)
    : QWidget(parent), results_(results), ui_(std::make_unique<Ui::ResultsPages>()) {
    ui_->setupUi(this);

    // ---- Detailed Results ----
    setUpDetailedGrid();

    detailedMenu_ = new QMenu(this);
    detailedMenu_->setObjectName(QStringLiteral("pmDetailedResults"));
    // The three fixed-format exports ask with a single-type filter; "Export Advanced" asks with
    // the multi-type filter.
    mniExportHtml_ = addItem(detailedMenu_, "Export as HTML", "mniExportHtml");
    mniExportExcel_ = addItem(detailedMenu_, "Export as EXCEL", "mniExportExcel");
    mniExportXml_ = addItem(detailedMenu_, "Export as XML", "mniExportXml");
    mniDetailedSeparator_ = detailedMenu_->addSeparator();
    mniDetailedAdvanced_ = addItem(detailedMenu_, "&Export Advanced", "mniDetailedExportAdvanced");
    // The no-data item is disabled further down and is shown by updateMenus only when there is
    // nothing to export.
    mniDetailedNoData_ = addItem(detailedMenu_, kNoDataAvailable, "mniDetailedNoData");
    // The button opens the same menu as the grid's context menu, so both offer the same items.
    ui_->btnExportDetailed->setMenu(detailedMenu_);
    connect(ui_->grdStatus, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { detailedMenu_->popup(ui_->grdStatus->viewport()->mapToGlobal(at)); });

    // ---- Live Results ----
    liveModel_ = new ResultListModel(results_.liveList(), {"Domain", "Computer", "Action"}, this);
    liveExportMenu_ = new QMenu(this);
    liveExportMenu_->setObjectName(QStringLiteral("pmLiveExport"));
    mniLiveAdvanced_ = addItem(liveExportMenu_, "&Export Advanced", "mniLiveExportAdvanced");
    mniLiveNoData_ = addItem(liveExportMenu_, kNoDataAvailable, "mniLiveNoData");
    ui_->btnExportLive->setMenu(liveExportMenu_);
    // Live widths are Domain 130, Computer 150 and Action 2000; setUpList turns off last-section
    // stretching, so the wide third column gives the long action texts room to scroll.
    setUpList(ui_->ListViewStatus, liveModel_, liveExportMenu_, {130, 150, 2000});

    // ---- Multi Tasking Results ----
    multiTaskingModel_ =
        new ResultListModel(results_.multiTaskingList(), {"Domain", "Computer", "Status"}, this);
    multiTaskingMenu_ = new QMenu(this);
    multiTaskingMenu_->setObjectName(QStringLiteral("pmMultiTasking"));
    mniLoadFromFile_ = addItem(multiTaskingMenu_, "&Load from File", "mniLoadFromFile");
    mniSaveToFile_ = addItem(multiTaskingMenu_, "&Save to File", "mniSaveToFile");
    mniExportData_ = addItem(multiTaskingMenu_, "&Export Data", "mniExportData");
    mniClear_ = addItem(multiTaskingMenu_, "&Clear", "mniClear");
    connect(mniLoadFromFile_, &QAction::triggered, this, &ResultsPages::loadMultiTaskingFromFile);
    connect(mniSaveToFile_, &QAction::triggered, this, &ResultsPages::saveMultiTaskingToFile);
    // Clearing notifies the list's subscribers, and the multi-tasking model resets through its
    // subscription.
    connect(mniClear_, &QAction::triggered, this, [this] { results_.multiTaskingList().clear(); });
    multiTaskingExportMenu_ = new QMenu(this);
    multiTaskingExportMenu_->setObjectName(QStringLiteral("pmMultiTaskingExport"));
    mniMultiTaskingAdvanced_ =
        addItem(multiTaskingExportMenu_, "&Export Advanced", "mniMultiTaskingExportAdvanced");
    mniMultiTaskingNoData_ = addItem(multiTaskingExportMenu_, kNoDataAvailable, "mniMultiTaskingNoData");
    ui_->btnExportMultiTasking->setMenu(multiTaskingExportMenu_);
    // The Status column is 224 wide and, like the live list, does not stretch.
    setUpList(ui_->ListViewMultiTasking, multiTaskingModel_, multiTaskingMenu_, {130, 150, 224});

    connect(mniExportHtml_, &QAction::triggered, this, [this] { exportDetailed(ExportFormat::Html); });
    connect(mniExportExcel_, &QAction::triggered, this, [this] { exportDetailed(ExportFormat::Excel); });
    connect(mniExportXml_, &QAction::triggered, this, [this] { exportDetailed(ExportFormat::Xml); });
    connect(mniDetailedAdvanced_, &QAction::triggered, this, [this] {
        // The proxy is refreshed so that rows reported since the last grouping are written as
        // well.
        ui_->grdStatus->proxy()->refresh();
        exportAdvanced(*ui_->grdStatus, QString::fromLatin1(kDetailedResultsTitle));
    });
    connect(mniLiveAdvanced_, &QAction::triggered, this, [this] {
        // The title is the tab's current text, looked up through its page, so it stays right
        // wherever the tab sits.
        exportAdvanced(*ui_->ListViewStatus,
                       ui_->pcResults->tabText(ui_->pcResults->indexOf(ui_->tsLiveResults)));
    });
    // "&Export Data" in the list's menu and "&Export Advanced" on its export button run the same
    // export.
    for (QAction* multiTaskingExport : {mniExportData_, mniMultiTaskingAdvanced_})
        connect(multiTaskingExport, &QAction::triggered, this, [this] {
            exportAdvanced(*ui_->ListViewMultiTasking,
                           ui_->pcResults->tabText(ui_->pcResults->indexOf(ui_->tsMultiTaskingResults)));
        });
    // Disabled, these items read as a notice rather than a command.
    for (QAction* noData : {mniDetailedNoData_, mniLiveNoData_, mniMultiTaskingNoData_})
        noData->setEnabled(false);

    // Every one of the four menus refreshes all the items, so whichever opens sees the current
    // counts.
    for (QMenu* menu : {detailedMenu_, liveExportMenu_, multiTaskingMenu_, multiTaskingExportMenu_})
        connect(menu, &QMenu::aboutToShow, this, &ResultsPages::updateMenus);
    // Sets the items for the counts at construction, before any menu has opened.
    updateMenus();
}

ResultsPages::~ResultsPages() = default;

namespace {

// Source column positions, in the order of the fields handed to the MemTableModel below.
enum DetailedColumn { kDetailedMachine = 0, kDetailedStatus, kDetailedDescriptions };

}  // namespace

// tbStatusQueue grouped by its Status, ascending, and sorted by machine within each step; the
// Status column leaves the header while it groups. The user's layout of it is kept.
void ResultsPages::setUpDetailedGrid() {
    zyn::ui::DataGrid* grid = ui_->grdStatus;
    detailedModel_ = new zyn::ui::MemTableModel(results_.statusQueue(),
                                                {{"MachineName", QStringLiteral("Machine")},
                                                 {"Status", QStringLiteral("Status")},
                                                 {"Descriptions", QStringLiteral("Descriptions")}},
                                                this);
    grid->setSourceModel(detailedModel_);
    grid->setColumns(
        {{QStringLiteral("grdStatusMachineName"), QStringLiteral("MachineName"), zyn::FieldType::String},
         {QStringLiteral("grdStatusStatus"), QStringLiteral("Status"), zyn::FieldType::String},
         {QStringLiteral("grdStatusDescriptions"), QStringLiteral("Descriptions"), zyn::FieldType::String}});
    grid->setFilterTable(&results_.statusQueue());
    grid->setSourceColumnWidth(kDetailedMachine, 200);
    // The panel names the grouping and lets the user change it.
    grid->setGroupPanelShown(true);
    // Groups by source column 1 (Status), then sorts rows by machine within each group.
    grid->setGrouping({kDetailedStatus});
    grid->sortBySourceColumn(kDetailedMachine, Qt::AscendingOrder);
    grid->header()->setStretchLastSection(true);
    // The user's layout is kept only when a user store exists; otherwise the defaults above apply
    // each time.
    if (platform::hasUserStore())
        grid->setLayoutStorage(platform::userStore(), zyn::kDetailedResultsLayoutPath);
}

QAction* ResultsPages::addItem(QMenu* menu, const char* text, const char* name) {
    // The menu owns the action; the text is read as UTF-8.
    QAction* item = menu->addAction(QString::fromUtf8(text));
    item->setObjectName(QString::fromUtf8(name));
    return item;
}

void ResultsPages::setUpList(zyn::ui::DataGrid* view, ResultListModel* model, QMenu* menu,
                             const std::array<int, 3>& widths) {
    view->setSourceModel(model);
    // The lists are flat, so no tree decoration is drawn in the first column.
    view->setRootIsDecorated(false);
    view->header()->setStretchLastSection(false);
    // Exactly three widths, one for each of the three titles every list model here is given.
    for (int column = 0; column < 3; ++column)
        view->setSourceColumnWidth(column, widths[static_cast<std::size_t>(column)]);
    connect(view, &QWidget::customContextMenuRequested, this,
            [view, menu](const QPoint& at) { menu->popup(view->viewport()->mapToGlobal(at)); });
    // New lines come at the end; the list follows them.
    connect(model, &QAbstractItemModel::rowsInserted, view, &QAbstractItemView::scrollToBottom);
}

zyn::ui::DataGrid* ResultsPages::detailedGrid() const {
    return ui_->grdStatus;
}

zyn::ui::DataGrid* ResultsPages::liveList() const {
    return ui_->ListViewStatus;
}

zyn::ui::DataGrid* ResultsPages::multiTaskingList() const {
    return ui_->ListViewMultiTasking;
}

void ResultsPages::updateMenus() {
    // The detailed state comes from the status queue's record count; the lists below use line
    // counts.
    const ExportMenuState detailed = ExportMenuStateFor(results_.statusQueue().recordCount());
    for (QAction* item :
         {mniExportHtml_, mniExportExcel_, mniExportXml_, mniDetailedSeparator_, mniDetailedAdvanced_})
        item->setVisible(detailed.exportsVisible);
    mniDetailedNoData_->setVisible(detailed.noDataVisible);

    const ExportMenuState live = ExportMenuStateFor(results_.liveList().lineCount());
    mniLiveAdvanced_->setVisible(live.exportsVisible);
    mniLiveNoData_->setVisible(live.noDataVisible);

    // One line count feeds both the list's own menu and its export button's menu.
    const std::size_t lines = results_.multiTaskingList().lineCount();
    const MultiTaskingMenuState multi = MultiTaskingMenuStateFor(lines);
    mniLoadFromFile_->setVisible(multi.loadVisible);
    mniSaveToFile_->setVisible(multi.saveVisible);
    mniExportData_->setVisible(multi.exportVisible);
    mniClear_->setVisible(multi.clearVisible);
    const ExportMenuState multiExport = ExportMenuStateFor(lines);
    mniMultiTaskingAdvanced_->setVisible(multiExport.exportsVisible);
    mniMultiTaskingNoData_->setVisible(multiExport.noDataVisible);
}

void ResultsPages::showResultPages(const ResultPages& pages) {
    QTabWidget* tabs = ui_->pcResults;
    tabs->setTabVisible(tabs->indexOf(ui_->tsLiveResults), pages.liveTabVisible);
    tabs->setTabVisible(tabs->indexOf(ui_->tsMultiTaskingResults), pages.multiTaskingTabVisible);
    // The labels belong to the list the run fills.
    if (pages.multiTaskingTabVisible && !pages.liveTabVisible) {
        // Only a run that shows multi-tasking without live gets the labels on the multi-tasking
        // tab; every other combination, including both hidden, writes them on the live tab.
        ui_->lblMultiTaskingTop->setText(QString::fromStdString(pages.labelTop));
        ui_->lblMultiTaskingBottom->setText(QString::fromStdString(pages.labelBottom));
    } else {
        ui_->lblLiveTop->setText(QString::fromStdString(pages.labelTop));
        ui_->lblLiveBottom->setText(QString::fromStdString(pages.labelBottom));
    }
    QWidget* front = pages.multiTaskingCurrent ? ui_->tsMultiTaskingResults : ui_->tsLiveResults;
    // The front tab is shown even if the flags above hid it: multiTaskingCurrent true with
    // multiTaskingTabVisible false still shows that tab.
    tabs->setTabVisible(tabs->indexOf(front), true);
    tabs->setCurrentWidget(front);
}

void ResultsPages::showListPages(bool liveResults, bool multiTaskingResults) {
    QTabWidget* tabs = ui_->pcResults;
    tabs->setTabVisible(tabs->indexOf(ui_->tsLiveResults), liveResults);
    tabs->setTabVisible(tabs->indexOf(ui_->tsMultiTaskingResults), multiTaskingResults);
}

void ResultsPages::setCountLabel(const QString& text) {
    ui_->lblCount->setText(text);
}

void ResultsPages::showDetailedResults() {
    // Refreshing first makes the groups include rows added during the run.
    ui_->grdStatus->proxy()->refresh();
    ui_->pcResults->setCurrentWidget(ui_->tsDetailedResults);
    // The step names head their groups in the first column: wide enough to read them.
    const int width = ui_->grdStatus->header()->sectionSize(0);
    ui_->grdStatus->resizeColumnToContents(0);
    // Column 0 may grow to fit its contents but never shrinks below its old width: 200 wide with
    // contents needing 150 goes back to 200.
    if (ui_->grdStatus->header()->sectionSize(0) < width) ui_->grdStatus->header()->resizeSection(0, width);
}

void ResultsPages::setBusy(bool busy) {
    // While busy, no export menu can be opened from the buttons.
    for (QPushButton* button : {ui_->btnExportDetailed, ui_->btnExportLive, ui_->btnExportMultiTasking})
        button->setEnabled(!busy);
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{
             ui_->grdStatus, ui_->ListViewStatus, ui_->ListViewMultiTasking}) {
        QPalette palette = view->palette();
        // Busy views take the Button colour as background; idle views take this widget's Base
        // colour, not the view's own earlier one.
        palette.setColor(QPalette::Base,
                         busy ? palette.color(QPalette::Button) : QWidget::palette().color(QPalette::Base));
        view->setPalette(palette);
    }
}

void ResultsPages::loadMultiTaskingFromFile() {
    // An empty name means the user cancelled, and nothing is loaded.
    const QString file = asker_(this, FileNameUse::Open, QString::fromUtf8(kResultDataFilter));
    if (file.isEmpty()) return;
    try {
        // Only ListViewFileError is caught here; any other exception leaves the method.
        LoadListViewFile(results_.multiTaskingList(), file.toStdString());
    } catch (const ListViewFileError& e) {
        showListFileError(QString::fromStdString(e.what()));
    }
}

void ResultsPages::saveMultiTaskingToFile() {
    const QString file = asker_(this, FileNameUse::Save, QString::fromUtf8(kResultDataFilter));
    if (file.isEmpty()) return;
    try {
        SaveListViewFile(results_.multiTaskingList(), file.toStdString());
    } catch (const ListViewFileError& e) {
        // A list the user meant to keep and that did not reach the disk is told, not dropped.
        showListFileError(QString::fromStdString(e.what()));
    }
}

void ResultsPages::exportDetailed(ExportFormat format) {
    // The same single-type filter is used to ask for the name and for the export.
    const QString filter = QString::fromUtf8(ExportFormatInfoOf(format).filter);
    const QString file = asker_(this, FileNameUse::Save, filter);
    if (file.isEmpty()) return;
    // Rows reported in the last moments are grouped in before the grid is written.
    ui_->grdStatus->proxy()->refresh();
    zyn::ui::ExportViewToFile(*ui_->grdStatus, QString::fromLatin1(kDetailedResultsTitle), filter, file);
}

void ResultsPages::exportAdvanced(const QAbstractItemView& view, const QString& title) {
    const QString filter = QString::fromLatin1(zyn::kGridExportAdvancedFilter);
    const QString file = asker_(this, FileNameUse::Save, filter);
    if (file.isEmpty()) return;
    // The view is written with the given title, which serves as the export's heading.
    zyn::ui::ExportViewToFile(view, title, filter, file);
}

void ResultsPages::showListFileError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kListViewErrorTitle), text, QMessageBox::Ok,
                    ui_->ListViewMultiTasking);
    box.setObjectName(QStringLiteral("mbListFileError"));
    box.exec();
}

}  // namespace qs::engine::ui
