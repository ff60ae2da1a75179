#pragma once
// The data grid every list of the program is shown in: a tree view over a flat model whose rows
// it sorts (click a header), groups (drag a header to the group panel), filters (the filter
// editor, a column's quick filter) and sums up (the summary footer and the group rows), with
// movable and hideable columns, the standard header and footer menus and a layout that a grid
// may keep in the user's settings store. The windows keep their own models and popup menus;
// the grid holds no rule of theirs.

#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <memory>
#include <optional>
#include <vector>

#include "zyn/GridFilter.h"
#include "zyn/GridLayout.h"
#include "zyn/GridMenus.h"
#include "zyn/GridSummary.h"
#include "zyn/MemTable.h"
#include "zyn/ui/GridColumnSelector.h"

namespace qs::platform {
class Registry;
}

namespace qs::zyn::ui {

class GridProxyModel;
class GridGroupPanel;
class GridSummaryFooter;
class GridColumnSelector;

// What the grid knows of a column of its source model. The name keys the column's layout
// ("Columns\<name>"), the field is what the filter text names.
struct GridColumn {
    QString name;
    QString field;
    FieldType type = FieldType::Unknown;  // Unknown: told by the first value the column holds
    bool groupable = true;
};

class DataGrid : public QTreeView {
    Q_OBJECT
public:
    // Where a point of the grid falls, for the right-button rules.
    enum class Area { None, Rows, GroupRow, Header, GroupPanel, SummaryFooter };

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // The grid shows `source` through its own proxy; model() answers the proxy. setModel is
    // setSourceModel, so a window sets its model as on any view.
    void setSourceModel(QAbstractItemModel* source);
    void setModel(QAbstractItemModel* model) override;
    QAbstractItemModel* sourceModel() const;
    GridProxyModel* proxy() const { return proxy_; }
    // The source row of a grid index; -1 for a group row or nothing.
    int sourceRow(const QModelIndex& index) const;
    // The source rows of the selected data rows, in grid order.
    std::vector<int> selectedSourceRows() const;
    // The grid index of a source row's first shown column.
    QModelIndex indexOfSourceRow(int sourceRow) const;

    // Names and fields of the source's columns; without them each column is named after its
    // header text.
    void setColumns(std::vector<GridColumn> columns);
    GridColumn column(int sourceColumn) const;
    int sourceColumnCount() const;
    int sourceColumnAt(int viewColumn) const;
    int sourceColumnNamed(const QString& name) const;

    // ---- sorting and grouping (source columns) ----
    void setSortingAllowed(bool allowed) { sortingAllowed_ = allowed; }
    bool sortingAllowed() const { return sortingAllowed_; }
    // Clears the sort of every column that does not group, then sorts this one.
    void sortBySourceColumn(int sourceColumn, Qt::SortOrder order);
    ColumnSort columnSort(int sourceColumn) const;
    void groupBySourceColumn(int sourceColumn);  // the innermost grouping
    void ungroupSourceColumn(int sourceColumn);
    void setGrouping(std::vector<int> sourceColumns);
    std::vector<int> grouping() const;

    // ---- columns ----
    void setColumnShown(int sourceColumn, bool shown);
    bool isColumnShown(int sourceColumn) const;
    void setSourceColumnWidth(int sourceColumn, int width);
    int sourceColumnWidth(int sourceColumn) const;
    void setColumnAlignment(int sourceColumn, ColumnAlignment alignment);
    ColumnAlignment columnAlignment(int sourceColumn) const;
    void bestFit(int sourceColumn);
    void bestFitAll();

    // ---- panels and summaries ----
    void setGroupPanelShown(bool shown);
    bool groupPanelShown() const { return groupPanelShown_; }
    void setSummaryFooterShown(bool shown);
    bool summaryFooterShown() const { return summaryFooterShown_; }
    void setFooterSummary(int sourceColumn, SummaryType type);
    SummaryType footerSummary(int sourceColumn) const;
    void setGroupSummary(int sourceColumn, SummaryType type);
    SummaryType groupSummary(int sourceColumn) const;
    QString footerText(int sourceColumn) const;
    GridGroupPanel* groupPanel() const { return groupPanel_; }
    GridSummaryFooter* summaryFooter() const { return footer_; }

    // ---- filter ----
    void setFilterCriteria(FilterCriteria criteria);
    const FilterCriteria& filterCriteria() const { return criteria_; }
    QString filterText() const { return filterText_; }
    // With a table and the automatic table filter (on by default) a change of the criteria
    // sets the table's filter too.
    void setFilterTable(MemTable* table) { filterTable_ = table; }
    void setAutoTableFilter(bool on) { autoTableFilter_ = on; }
    void setFilterHooks(FilterTextHooks hooks) { filterHooks_ = std::move(hooks); }
    // The filter editor over the current criteria.
    void editFilter();
    // A menu of the column's values; choosing one filters the grid by it.
    QMenu* quickFilterMenu(int sourceColumn);

    // ---- layout ----
    GridLayout currentLayout() const;
    void applyLayout(const GridLayout& layout);
    // Turns layout storage on: the layout as designed goes to FactoryDefault, the user's is
    // read over it, and the grid writes its layout back when it goes.
    void setLayoutStorage(platform::Registry& store, const std::string& registryPath);
    bool layoutStored() const { return layoutStore_.has_value(); }
    void revertToFactoryLayout();
    void saveLayout();

    // ---- menus ----
    // The grid's own popup; without one a right press asks customContextMenuRequested when the
    // grid's policy is Qt::CustomContextMenu, as a plain view would.
    void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* popupMenu() const { return popupMenu_; }
    Area areaAt(const QPoint& gridPoint) const;
    // The source column under a point of the grid, -1 for none.
    int sourceColumnAt(const QPoint& gridPoint) const;
    void showColumnSelector(bool shown);
    bool columnSelectorOpen() const;
    HeaderMenuContext headerMenuContext(int sourceColumn) const;
    FieldType fieldType(int sourceColumn) const;

signals:
    void filterChanged(const QString& filterText);
    void afterFilterChanged(const QString& displayText);
    // The layout was applied as a whole (start, revert).
    void layoutApplied();

protected:
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridGroupPanel;
    friend class GridSummaryFooter;

    void headerClicked(int viewColumn);
    void afterRebuild();
    void restoreColumnState();
    void rememberColumnState();
    void updateSortIndicator();
    void applyFilter();
    bool handleRightPress(const QPoint& gridPoint, const QPoint& globalPoint);
    bool handleRightRelease(const QPoint& gridPoint, const QPoint& globalPoint);
    bool handleHeaderDrop(const QPoint& gridPoint, int sourceColumn);
    void ensureColumns();

    struct ColumnState {
        int width = 100;
        bool shown = true;
        int visualIndex = 0;
        ColumnAlignment alignment = ColumnAlignment::Left;
        bool alignmentSet = false;
    };

    GridProxyModel* proxy_ = nullptr;
    GridGroupPanel* groupPanel_ = nullptr;
    GridSummaryFooter* footer_ = nullptr;
    QPointer<GridColumnSelector> selector_;
    QPointer<QMenu> popupMenu_;
    std::vector<GridColumn> columns_;
    std::vector<ColumnState> states_;  // by source column
    bool sortingAllowed_ = true;
    bool groupPanelShown_ = false;
    bool summaryFooterShown_ = false;
    bool placing_ = false;
    bool restoring_ = false;
    int pressedHeaderSection_ = -1;
    QPoint pressedHeaderAt_;
    FilterCriteria criteria_;
    bool filterPending_ = false;
    QString filterText_;
    MemTable* filterTable_ = nullptr;
    bool autoTableFilter_ = true;
    FilterTextHooks filterHooks_;
    GridLayout design_;
    std::optional<GridLayoutStore> layoutStore_;
};

}  // namespace qs::zyn::ui
