/*
 * A Qt panel that shows the shared failed-computers table in a sorted, filterable grid, with a
 * management menu (delete selected, clear all, load, save, merge) and a Re-Apply button. The panel
 * subscribes to table changes and listens to selection changes to refresh what is enabled, and it
 * unsubscribes in its destructor. FailedMenuStateFor decides the enable state of the menu items,
 * while the engine functions do the work; their exceptions become error dialogs. setBusy locks the
 * panel while a run is going on.
 */
#include "engine/ui/FailedComputersPanel.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <set>

#include "engine/FailedComputers.h"
#include "engine/ResultViews.h"
#include "platform/UserStore.h"
#include "ui_FailedComputersPanel.h"
#include "zyn/Dialogs.h"
#include "zyn/GridLayout.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/MemTableModel.h"

namespace qs::engine::ui {

namespace {

// Caption of the error dialogs raised by load, save and merge.
constexpr const char* kFailedListCaption = "Failed Computers List";
// Source column index of DomainName in the model's column list (Provider is 0, Domain is 1).
constexpr int kDomainColumn = 1;

}  // namespace

// setupUi must come first, because setUpGrid, the menu wiring and the connections all reach the
// widgets in ui_. The closing updateReApply and updateMenu calls set the state for rows the table
// already holds.
FailedComputersPanel::FailedComputersPanel(zyn::MemTable& failedComputers, queue::MachineQueue& queue,
                                           QWidget* parent)
    : QWidget(parent),
      table_(failedComputers),
      queue_(queue),
      ui_(std::make_unique<Ui::FailedComputersPanel>()) {
    ui_->setupUi(this);
    setUpGrid();

    // Parented to the panel, so Qt deletes the menu with it; addItem needs menu_ to exist before
    // it is called.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("pmFailedComputers"));
    mniDeleteSelected_ = addItem("Delete Selected", "mniDeleteSelected");
    mniClearAll_ = addItem("Clear All", "mniClearAll");
    menu_->addSeparator();
    mniLoadList_ = addItem("&Load List", "mniLoadList");
    mniSaveList_ = addItem("&Save List", "mniSaveList");
    mniMergeList_ = addItem("&Merge List", "mniMergeList");
    connect(mniDeleteSelected_, &QAction::triggered, this, &FailedComputersPanel::deleteSelected);
    connect(mniClearAll_, &QAction::triggered, this, &FailedComputersPanel::clearAll);
    connect(mniLoadList_, &QAction::triggered, this, &FailedComputersPanel::loadList);
    connect(mniSaveList_, &QAction::triggered, this, &FailedComputersPanel::saveList);
    connect(mniMergeList_, &QAction::triggered, this, &FailedComputersPanel::mergeList);
    // The enable state is checked again each time the menu opens, on top of table and selection
    // changes.
    connect(menu_, &QMenu::aboutToShow, this, &FailedComputersPanel::updateMenu);
    ui_->btnManagement->setMenu(menu_);
    connect(ui_->grdFailedComputers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(ui_->grdFailedComputers->viewport()->mapToGlobal(at)); });
    connect(ui_->btnReApply, &QPushButton::clicked, this, &FailedComputersPanel::reApply);

    // Rows added by a run or by loading offer Re-Apply; an emptied list takes it away.
    subscription_ = table_.subscribe([this](const zyn::TableChange&) {
        updateReApply();
        updateMenu();
    });
    connect(ui_->grdFailedComputers->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FailedComputersPanel::updateMenu);
    updateReApply();
    updateMenu();
}

FailedComputersPanel::~FailedComputersPanel() {
    // The subscription lambda captures this, so without this call the table would call back into a
    // destroyed panel.
    table_.unsubscribe(subscription_);
}

// Provider, domain (sorted descending), machine and the fail reason in blue; the action stays
// out of the grid. The user's layout of it is kept.
void FailedComputersPanel::setUpGrid() {
    zyn::ui::DataGrid* grid = ui_->grdFailedComputers;
    model_ = new zyn::ui::MemTableModel(table_,
                                        {{"ProviderName", QStringLiteral("Provider")},
                                         {"DomainName", QStringLiteral("Domain")},
                                         {"MachineName", QStringLiteral("Machine")},
                                         {"FailReason", QStringLiteral("Fail Reason"), QColor(Qt::blue)}},
                                        this);
    // The model names the table fields and their headers; setColumns pairs each grid column's
    // object name with a field.
    grid->setSourceModel(model_);
    grid->setColumns({{QStringLiteral("grdFailedComputersProviderName"), QStringLiteral("ProviderName")},
                      {QStringLiteral("grdFailedComputersDomainName"), QStringLiteral("DomainName")},
                      {QStringLiteral("grdFailedComputersMachineName"), QStringLiteral("MachineName")},
                      {QStringLiteral("grdFailedComputersFailReason"), QStringLiteral("FailReason")}});
    grid->setFilterTable(&table_);
    grid->setRootIsDecorated(false);
    // Sets the width of source column 0, the Provider column.
    grid->setSourceColumnWidth(0, 170);
    grid->sortBySourceColumn(kDomainColumn, Qt::DescendingOrder);
    // The layout is saved and restored only when a user store exists.
    if (platform::hasUserStore())
        grid->setLayoutStorage(platform::userStore(), zyn::kFailedComputersLayoutPath);
}

QAction* FailedComputersPanel::addItem(const char* text, const char* name) {
    QAction* item = menu_->addAction(QString::fromUtf8(text));
    item->setObjectName(QString::fromUtf8(name));
    return item;
}

zyn::ui::DataGrid* FailedComputersPanel::grid() const {
    return ui_->grdFailedComputers;
}

// Maps each selected grid row through sorting and filtering to its source row and drops the ones
// that do not map. The set removes duplicates and sorts the rows, so view rows mapping to 5, 2 and
// 5 give {2, 5}.
std::vector<std::size_t> FailedComputersPanel::selectedRows() const {
    std::set<std::size_t> rows;
    for (const QModelIndex& index : ui_->grdFailedComputers->selectionModel()->selectedRows())
        if (const int row = ui_->grdFailedComputers->sourceRow(index); row >= 0)
            rows.insert(static_cast<std::size_t>(row));
    return {rows.begin(), rows.end()};
}

void FailedComputersPanel::updateMenu() {
    const FailedMenuState state = FailedMenuStateFor(table_.recordCount(), selectedRows().size());
    mniDeleteSelected_->setEnabled(state.deleteSelectedEnabled);
    mniClearAll_->setEnabled(state.clearAllEnabled);
    mniLoadList_->setEnabled(state.loadEnabled);
    mniSaveList_->setEnabled(state.saveEnabled);
    mniMergeList_->setEnabled(state.mergeEnabled);
}

void FailedComputersPanel::updateReApply() {
    // Re-Apply depends on both the table's contents and busy_, which is why setBusy and every
    // table change call this.
    ui_->btnReApply->setEnabled(ReApplyEnabled(table_, busy_));
}

// Locks the label, the grid and the management button while a run is going on.
void FailedComputersPanel::setBusy(bool busy) {
    busy_ = busy;
    ui_->lblFailedComputers->setEnabled(!busy);
    ui_->grdFailedComputers->setEnabled(!busy);
    ui_->btnManagement->setEnabled(!busy);
    updateReApply();
}

void FailedComputersPanel::reApply() {
    try {
        // The keyword returned by ReApplyFailedComputers goes to command_ only when one is set.
        const std::string keyword = ReApplyFailedComputers(table_, queue_);
        if (command_) command_(keyword);
    } catch (const std::exception&) {
        zyn::ShowMessageDialog(kReApplyFailedText, kReApplyFailedCaption, false, 2,
                               static_cast<int>(zyn::DialogIcon::Error));
        // After a failure the button follows busy_ alone, not ReApplyEnabled.
        ui_->btnReApply->setEnabled(!busy_);
    }
}

void FailedComputersPanel::deleteSelected() {
    // Rows are taken before the selection is cleared, because clearing it would empty what
    // selectedRows gives. The selection is cleared before the deletion, so the selection model
    // holds no indices of removed rows.
    const std::vector<std::size_t> rows = selectedRows();
    if (table_.recordCount() == 0 || rows.empty()) return;
    if (zyn::AskYesNoDialog(kDeleteFailedQuestion, kDeleteFailedCaption, false, 2,
                            static_cast<int>(zyn::DialogIcon::Confirmation)) != zyn::kDialogYes)
        return;
    ui_->grdFailedComputers->clearSelection();
    DeleteSelectedFailedComputers(table_, rows);
}

void FailedComputersPanel::clearAll() {
    // An empty table returns at once, without asking.
    if (table_.recordCount() == 0) return;
    if (zyn::AskYesNoDialog(kClearFailedQuestion, kClearFailedCaption, false, 2,
                            static_cast<int>(zyn::DialogIcon::Confirmation)) != zyn::kDialogYes)
        return;
    ClearFailedComputers(table_);
}

void FailedComputersPanel::tellFileError(const std::string& text) {
    // The exception text is shown with "\r" appended.
    zyn::ShowMessageDialog(text + "\r", kFailedListCaption, false, 2,
                           static_cast<int>(zyn::DialogIcon::Error));
}

void FailedComputersPanel::loadList() {
    // The asker gives an empty name on cancel, and then nothing is loaded.
    const QString file = asker_(this, FileNameUse::Open, QString::fromUtf8(kFailedComputersFileFilter));
    if (file.isEmpty()) return;
    try {
        LoadFailedComputers(table_, file.toStdString());
    } catch (const std::exception& e) {
        tellFileError(e.what());
    }
}

void FailedComputersPanel::saveList() {
    // Save uses the same filter as load and merge; any failure is shown through tellFileError.
    const QString file = asker_(this, FileNameUse::Save, QString::fromUtf8(kFailedComputersFileFilter));
    if (file.isEmpty()) return;
    try {
        SaveFailedComputers(table_, file.toStdString());
    } catch (const std::exception& e) {
        tellFileError(e.what());
    }
}

void FailedComputersPanel::mergeList() {
    // Merge goes through the same Open dialog as load, but hands the file to MergeFailedComputers.
    const QString file = asker_(this, FileNameUse::Open, QString::fromUtf8(kFailedComputersFileFilter));
    if (file.isEmpty()) return;
    try {
        MergeFailedComputers(table_, file.toStdString());
    } catch (const std::exception& e) {
        tellFileError(e.what());
    }
}

}  // namespace qs::engine::ui
