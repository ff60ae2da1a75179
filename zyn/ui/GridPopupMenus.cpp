/*
 * Holds one header menu and one footer menu for the whole process. Both are built on the first
 * instance() call and deleted by a routine QCoreApplication runs when it is destroyed. Before each
 * popup, prepareHeader or prepareFooter stores the target grid and source column in grid_ and
 * column_, and sets each item's visibility, enabled and checked state from HeaderMenuStateFor or
 * FooterMenuStateFor. The items' slots read grid_ and column_ only when triggered, so the most
 * recent prepare call decides which grid and column an action reaches. If that grid is deleted
 * meanwhile, the QPointer turns the actions into no-ops.
 */
#include "zyn/ui/GridPopupMenus.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include "zyn/ui/DataGrid.h"

namespace qs::zyn::ui {

namespace {

// The single instance; null before the first instance() call and again after destroy().
GridPopupMenus* gMenus = nullptr;

QAction* addItem(QMenu* menu, const char* text, const char* name) {
    QAction* item = menu->addAction(QString::fromUtf8(text));
    item->setObjectName(QString::fromUtf8(name));
    return item;
}

}  // namespace

// The post routine is registered together with the creation, so it is registered once per created
// instance.
GridPopupMenus& GridPopupMenus::instance() {
    if (!gMenus) {
        gMenus = new GridPopupMenus;
        qAddPostRoutine(&GridPopupMenus::destroy);
    }
    return *gMenus;
}

bool GridPopupMenus::exists() {
    return gMenus != nullptr;
}

// Clearing the pointer makes exists() report false again afterwards.
void GridPopupMenus::destroy() {
    delete gMenus;
    gMenus = nullptr;
}

GridPopupMenus::GridPopupMenus() {
    buildHeader();
    buildFooter();
}

// Both menus were made without a parent, so they are deleted here; the submenu and the action
// groups are their children and go with them.
GridPopupMenus::~GridPopupMenus() {
    delete header_;
    delete footer_;
}

void GridPopupMenus::buildHeader() {
    header_ = new QMenu;
    header_->setObjectName(QStringLiteral("pmGridHeader"));
    sortAscending_ = addItem(header_, "Sort &Ascending", "mniSortAscending");
    sortDescending_ = addItem(header_, "Sort &Descending", "mniSortDescending");
    // The two sort items belong to no action group, so prepareHeader can leave both unchecked for
    // an unsorted column.
    for (QAction* item : {sortAscending_, sortDescending_}) item->setCheckable(true);
    header_->addSeparator();
    groupBy_ = addItem(header_, "&Group By This Column", "mniGroupByColumn");
    QAction* remove = addItem(header_, "&Remove This Column", "mniRemoveColumn");
    columnSelector_ = addItem(header_, "Column &Selector...", "mniColumnSelector");
    columnSelector_->setCheckable(true);
    revert_ = addItem(header_, "Revert to &Factory Layout", "mniRevertFactoryLayout");
    header_->addSeparator();
    QMenu* alignment = header_->addMenu(QStringLiteral("&Alignment"));
    alignment->setObjectName(QStringLiteral("mnuAlignment"));
    alignment->menuAction()->setObjectName(QStringLiteral("mniAlignment"));
    // The group is exclusive, so checking one alignment unchecks the other two.
    auto* alignments = new QActionGroup(alignment);
    alignLeft_ = addItem(alignment, "Align &Left", "mniAlignLeft");
    alignRight_ = addItem(alignment, "Align &Right", "mniAlignRight");
    alignCenter_ = addItem(alignment, "Align &Center", "mniAlignCenter");
    for (QAction* item : {alignLeft_, alignRight_, alignCenter_}) {
        item->setCheckable(true);
        alignments->addAction(item);
    }
    QAction* bestFit = addItem(header_, "Best &Fit", "mniBestFit");
    header_->addSeparator();
    QAction* bestFitAll = addItem(header_, "Best Fit (All Columns)", "mniBestFitAll");

    // onGrid turns a (grid, column) action into a slot that reads grid_ and column_ when it fires.
    // After prepareHeader(grid, 3), Sort Ascending calls sortBySourceColumn(3,
    // Qt::AscendingOrder). Before any prepare, or once the grid is gone, grid_ is null and nothing
    // happens.
    const auto onGrid = [this](auto action) {
        return [this, action] {
            if (grid_) action(*grid_, column_);
        };
    };
    connect(sortAscending_, &QAction::triggered, this,
            onGrid([](DataGrid& g, int c) { g.sortBySourceColumn(c, Qt::AscendingOrder); }));
    connect(sortDescending_, &QAction::triggered, this,
            onGrid([](DataGrid& g, int c) { g.sortBySourceColumn(c, Qt::DescendingOrder); }));
    connect(groupBy_, &QAction::triggered, this,
            onGrid([](DataGrid& g, int c) { g.groupBySourceColumn(c); }));
    connect(remove, &QAction::triggered, this,
            onGrid([](DataGrid& g, int c) { g.setColumnShown(c, false); }));
    connect(columnSelector_, &QAction::triggered, this,
            onGrid([](DataGrid& g, int) { g.showColumnSelector(!g.columnSelectorOpen()); }));
    connect(revert_, &QAction::triggered, this, onGrid([](DataGrid& g, int) { g.revertToFactoryLayout(); }));
    connect(alignLeft_, &QAction::triggered, this,
            onGrid([](DataGrid& g, int c) { g.setColumnAlignment(c, ColumnAlignment::Left); }));
    connect(alignRight_, &QAction::triggered, this,
            onGrid([](DataGrid& g, int c) { g.setColumnAlignment(c, ColumnAlignment::Right); }));
    connect(alignCenter_, &QAction::triggered, this,
            onGrid([](DataGrid& g, int c) { g.setColumnAlignment(c, ColumnAlignment::Center); }));
    connect(bestFit, &QAction::triggered, this, onGrid([](DataGrid& g, int c) { g.bestFit(c); }));
    connect(bestFitAll, &QAction::triggered, this, onGrid([](DataGrid& g, int) { g.bestFitAll(); }));
}

void GridPopupMenus::buildFooter() {
    footer_ = new QMenu;
    footer_->setObjectName(QStringLiteral("pmGridFooter"));
    // Exclusive, so only one summary kind shows as checked after a trigger.
    auto* kinds = new QActionGroup(footer_);
    // Each item keeps its SummaryType in data() so prepareFooter can check it. Its slot consults
    // groupRow_ when it fires, so the same items set either the group summary or the footer
    // summary.
    const auto addKind = [&](const char* text, const char* name, SummaryType type) {
        QAction* item = addItem(footer_, text, name);
        item->setCheckable(true);
        item->setData(static_cast<int>(type));
        kinds->addAction(item);
        connect(item, &QAction::triggered, this, [this, type] {
            if (!grid_) return;
            if (groupRow_)
                grid_->setGroupSummary(column_, type);
            else
                grid_->setFooterSummary(column_, type);
        });
        return item;
    };
    sum_ = addKind("Summary", "mniSummarySum", SummaryType::Sum);
    minimum_ = addKind("Minimum", "mniSummaryMinimum", SummaryType::Minimum);
    maximum_ = addKind("Maximum", "mniSummaryMaximum", SummaryType::Maximum);
    count_ = addKind("Count", "mniSummaryCount", SummaryType::Count);
    average_ = addKind("Average", "mniSummaryAverage", SummaryType::Average);
    footer_->addSeparator();
    // prepareFooter never disables Count or None, so every column keeps at least these two
    // choices.
    none_ = addKind("None", "mniSummaryNone", SummaryType::None);
}

// Every decision comes from HeaderMenuStateFor over the grid's context for the column; an
// alignment item is checked only when the state names exactly that alignment.
void GridPopupMenus::prepareHeader(DataGrid& grid, int sourceColumn) {
    grid_ = &grid;
    column_ = sourceColumn;
    const HeaderMenuState state = HeaderMenuStateFor(grid.headerMenuContext(sourceColumn));
    sortAscending_->setVisible(state.sortVisible);
    sortDescending_->setVisible(state.sortVisible);
    sortAscending_->setChecked(state.ascendingChecked);
    sortDescending_->setChecked(state.descendingChecked);
    groupBy_->setVisible(state.groupByVisible);
    columnSelector_->setVisible(state.columnSelectorVisible);
    columnSelector_->setChecked(state.columnSelectorChecked);
    revert_->setVisible(state.revertVisible);
    alignLeft_->setChecked(state.alignmentChecked == ColumnAlignment::Left);
    alignRight_->setChecked(state.alignmentChecked == ColumnAlignment::Right);
    alignCenter_->setChecked(state.alignmentChecked == ColumnAlignment::Center);
}

// The current kind comes from the group summaries for a group row and from the footer summaries
// otherwise; the field type decides which of sum, minimum, maximum and average are enabled.
void GridPopupMenus::prepareFooter(DataGrid& grid, int sourceColumn, bool groupRow) {
    grid_ = &grid;
    column_ = sourceColumn;
    groupRow_ = groupRow;
    const SummaryType current = groupRow ? grid.groupSummary(sourceColumn) : grid.footerSummary(sourceColumn);
    const FooterMenuState state = FooterMenuStateFor(current, grid.fieldType(sourceColumn));
    sum_->setEnabled(state.sumEnabled);
    minimum_->setEnabled(state.minimumEnabled);
    maximum_->setEnabled(state.maximumEnabled);
    average_->setEnabled(state.averageEnabled);
    // Each type is stored on exactly one item, so matching against state.checked checks at most
    // one item.
    for (QAction* item : {sum_, minimum_, maximum_, count_, average_, none_})
        item->setChecked(static_cast<SummaryType>(item->data().toInt()) == state.checked);
}

// popup does not block, so grid_ and column_ keep this grid and column until the next prepare
// call.
void GridPopupMenus::popupHeader(DataGrid& grid, int sourceColumn, const QPoint& globalPoint) {
    prepareHeader(grid, sourceColumn);
    header_->popup(globalPoint);
}

void GridPopupMenus::popupFooter(DataGrid& grid, int sourceColumn, bool groupRow, const QPoint& globalPoint) {
    prepareFooter(grid, sourceColumn, groupRow);
    footer_->popup(globalPoint);
}

}  // namespace qs::zyn::ui
