/*
 * A tree view whose only model is a GridProxyModel. The source model given to setModel or
 * setSourceModel goes behind that proxy. On top of the proxy's sorting, grouping, row filtering
 * and summaries, the grid keeps per-column state: shown, width, visual order and alignment. All of
 * this is keyed by source column and mapped to header sections through proxyColumn and
 * sourceColumn. states_ is the lasting record of the arrangement: rememberColumnState copies the
 * header's live order into it, and restoreColumnState pushes it back to the header. Changes
 * therefore remember first, edit states_, then restore, and afterRebuild restores again after
 * every proxy rebuild. The grid also places its group panel and summary footer around the
 * viewport, builds filters and quick-filter menus, routes right clicks to menus, and stores
 * layouts through an optional registry store.
 */
#include "zyn/ui/DataGrid.h"

#include <QApplication>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <set>

#include "zyn/TableFilter.h"
#include "zyn/ui/GridColumnSelector.h"
#include "zyn/ui/GridFilterDialog.h"
#include "zyn/ui/GridPanels.h"
#include "zyn/ui/GridPopupMenus.h"
#include "zyn/ui/GridProxyModel.h"

namespace qs::zyn::ui {

namespace {

// How many rows are looked at to tell a column's type when the window did not say it.
constexpr int kTypeProbeRows = 50;
// A quick filter lists at most this many values; more say nothing a person can pick from.
constexpr int kQuickFilterValues = 500;

// Keeps only letters, digits and underscores. For example, "Domain/Workgroup" gives
// "DomainWorkgroup" and "User Name" gives "UserName".
QString plainName(const QString& header) {
    QString name;
    for (const QChar c : header)
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) name += c;
    return name;
}

// Left, and any value the switch does not list, becomes AlignLeft.
Qt::Alignment qtAlignment(ColumnAlignment alignment) {
    switch (alignment) {
        case ColumnAlignment::Right:
            return Qt::AlignRight;
        case ColumnAlignment::Center:
            return Qt::AlignHCenter;
        case ColumnAlignment::Left:
            break;
    }
    return Qt::AlignLeft;
}

// Date and date-time values become FilterDateTime from the number FromTypedVariant gives them, so
// the filter compares them as dates. Every other kind passes through as the variant's own
// alternative.
FilterValue filterValueOf(const QVariant& value) {
    const FieldValue field = FromTypedVariant(value);
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
        return FilterDateTime{std::get<double>(field)};
    return std::visit([](const auto& v) -> FilterValue { return v; }, field);
}

}  // namespace

// The proxy is set with the base class's setModel because this class's own setModel would route it
// into the proxy as a source.
DataGrid::DataGrid(QWidget* parent) : QTreeView(parent), proxy_(new GridProxyModel(this)) {
    QTreeView::setModel(proxy_);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setContextMenuPolicy(Qt::PreventContextMenu);
    // The header viewport and the footer are filtered so that eventFilter sees their right clicks,
    // header drags ending over the panel or selector, and column drops.
    header()->viewport()->installEventFilter(this);
    header()->viewport()->setAcceptDrops(true);

    groupPanel_ = new GridGroupPanel(*this);
    groupPanel_->setContextMenuPolicy(Qt::PreventContextMenu);
    // Both panels start hidden and take space only after setGroupPanelShown or
    // setSummaryFooterShown.
    groupPanel_->hide();
    footer_ = new GridSummaryFooter(*this);
    footer_->setContextMenuPolicy(Qt::PreventContextMenu);
    footer_->installEventFilter(this);
    footer_->hide();

    connect(header(), &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
    // Widths are recorded as the user resizes. A size of 0, which hiding a section produces, is
    // not stored, so a column keeps its width while hidden. Changes made during a restore are not
    // recorded either.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int source = proxy_->sourceColumn(section);
        if (!restoring_ && size > 0 && source >= 0 && source < static_cast<int>(states_.size()))
            states_[static_cast<std::size_t>(source)].width = size;
        footer_->update();
    });
    // A section moved by the user updates the stored visual order at once. Moves made by
    // restoreColumnState itself are skipped.
    connect(header(), &QHeaderView::sectionMoved, this, [this] {
        if (!restoring_) rememberColumnState();
        footer_->update();
    });
    // The proxy rebuilds its rows and columns, for example on new sorting, grouping or source
    // data. afterRebuild then puts the stored column state back.
    connect(proxy_, &GridProxyModel::rebuilt, this, &DataGrid::afterRebuild);
    connect(proxy_, &GridProxyModel::summariesChanged, footer_, qOverload<>(&QWidget::update));
}

DataGrid::~DataGrid() {
    // A grid with a layout store writes its layout on destruction.
    if (layoutStore_) saveLayout();
    if (selector_) delete selector_.data();
}

// ---- the model ------------------------------------------------------------------------------

void DataGrid::setModel(QAbstractItemModel* model) {
    // Any other model becomes the proxy's source, so callers of QTreeView's setModel still get the
    // grid's sorting, grouping and filtering.
    if (model == proxy_) return QTreeView::setModel(model);
    setSourceModel(model);
}

void DataGrid::setSourceModel(QAbstractItemModel* source) {
    proxy_->setSourceModel(source);
}

QAbstractItemModel* DataGrid::sourceModel() const {
    return proxy_->sourceModel();
}

int DataGrid::sourceRow(const QModelIndex& index) const {
    // An index of another model is replaced by an invalid one. It therefore maps to -1, as does
    // any proxy index without a source row.
    const QModelIndex source = proxy_->mapToSource(index.model() == proxy_ ? index : QModelIndex());
    return source.isValid() ? source.row() : -1;
}

std::vector<int> DataGrid::selectedSourceRows() const {
    QModelIndexList selected = selectionModel()->selectedRows();
    // Sorted by the parent's row and then by row, so with grouping the rows come group by group in
    // the order the view shows them.
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) {
        const int pa = a.parent().row();
        const int pb = b.parent().row();
        return pa != pb ? pa < pb : a.row() < b.row();
    });
    std::vector<int> rows;
    for (const QModelIndex& index : selected)
        if (const int row = sourceRow(index); row >= 0) rows.push_back(row);
    return rows;
}

QModelIndex DataGrid::indexOfSourceRow(int sourceRow) const {
    if (!sourceModel() || proxy_->columnCount() == 0) return {};
    // Uses the source column behind the first proxy column, so the answer is a cell the view
    // actually has. It is invalid without a source or without columns.
    return proxy_->mapFromSource(sourceModel()->index(sourceRow, proxy_->sourceColumn(0)));
}

// ---- columns --------------------------------------------------------------------------------

void DataGrid::setColumns(std::vector<GridColumn> columns) {
    columns_ = std::move(columns);
    ensureColumns();
}

// Grows columns_ and states_ to the source's column count and never shrinks them. Columns the
// window did not describe are built from the header text through plainName, with "col" put in
// front for one of the two names. A new state gets the header's default width and a visual index
// equal to its column number, so added columns go to the end in source order.
void DataGrid::ensureColumns() {
    const int count = sourceColumnCount();
    for (int column = static_cast<int>(columns_.size()); column < count; ++column) {
        const QString name = plainName(sourceModel()->headerData(column, Qt::Horizontal).toString());
        columns_.push_back(GridColumn{QStringLiteral("col") + name, name, FieldType::Unknown, true});
    }
    for (int column = static_cast<int>(states_.size()); column < count; ++column) {
        ColumnState state;
        state.width = header()->defaultSectionSize();
        state.visualIndex = column;
        states_.push_back(state);
    }
}

GridColumn DataGrid::column(int sourceColumn) const {
    // Out of range gives a default-built GridColumn.
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(columns_.size())) return {};
    return columns_[static_cast<std::size_t>(sourceColumn)];
}

int DataGrid::sourceColumnCount() const {
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

int DataGrid::sourceColumnAt(int viewColumn) const {
    return proxy_->sourceColumn(viewColumn);
}

int DataGrid::sourceColumnNamed(const QString& name) const {
    // The first column whose name matches without regard to case wins. -1 when none matches.
    for (std::size_t column = 0; column < columns_.size(); ++column)
        if (columns_[column].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(column);
    return -1;
}

// A declared type always wins. Without one, the first 50 rows are probed and the first row holding
// a typed value decides, while empty cells (UnknownType) are skipped. For example, three empty
// cells followed by an int give Integer. A column with no source, or all probed cells empty,
// counts as String.
FieldType DataGrid::fieldType(int sourceColumn) const {
    const GridColumn declared = column(sourceColumn);
    if (declared.type != FieldType::Unknown || !sourceModel())
        return declared.type == FieldType::Unknown ? FieldType::String : declared.type;
    const QAbstractItemModel& source = *sourceModel();
    const int rows = std::min(source.rowCount(), kTypeProbeRows);
    for (int row = 0; row < rows; ++row) {
        const QVariant value = GridProxyModel::typedValue(source, source.index(row, sourceColumn));
        switch (value.typeId()) {
            case QMetaType::Bool:
                return FieldType::Boolean;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                return FieldType::Integer;
            case QMetaType::Double:
                return FieldType::Float;
            case QMetaType::QDateTime:
                return FieldType::DateTime;
            case QMetaType::QDate:
                return FieldType::Date;
            case QMetaType::UnknownType:
                continue;
            default:
                return FieldType::String;
        }
    }
    return FieldType::String;
}

// The header's order of the shown columns; widths follow each resize as it happens, and
// showing or hiding goes through setColumnShown.
void DataGrid::rememberColumnState() {
    ensureColumns();
    std::vector<int> order(states_.size());
    std::iota(order.begin(), order.end(), 0);
    // Every source column is ordered by its stored visual index, including columns the proxy does
    // not currently carry.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return states_[static_cast<std::size_t>(a)].visualIndex <
               states_[static_cast<std::size_t>(b)].visualIndex;
    });
    // The shown columns take the header's order among the places they held.
    std::vector<int> inHeader;
    for (int visual = 0; visual < header()->count(); ++visual)
        inHeader.push_back(proxy_->sourceColumn(header()->logicalIndex(visual)));
    std::size_t next = 0;
    for (int& column : order)
        if (proxy_->proxyColumn(column) >= 0 && next < inHeader.size()) column = inHeader[next++];
    // Renumbers the visual indices as 0..n-1 so that they stay dense for the next sort and for
    // handleHeaderDrop.
    for (std::size_t position = 0; position < order.size(); ++position)
        states_[static_cast<std::size_t>(order[position])].visualIndex = static_cast<int>(position);
}

void DataGrid::restoreColumnState() {
    ensureColumns();
    // Saved and put back rather than cleared, so a call nested inside applyLayout leaves that
    // method's flag set.
    const bool wasRestoring = restoring_;
    restoring_ = true;
    std::vector<int> sections(static_cast<std::size_t>(header()->count()));
    std::iota(sections.begin(), sections.end(), 0);
    // Header sections are ordered by their source column's stored visual index.
    std::stable_sort(sections.begin(), sections.end(), [this](int a, int b) {
        return states_[static_cast<std::size_t>(proxy_->sourceColumn(a))].visualIndex <
               states_[static_cast<std::size_t>(proxy_->sourceColumn(b))].visualIndex;
    });
    // Placing the sections left to right means each move leaves the positions already placed
    // untouched.
    for (int visual = 0; visual < static_cast<int>(sections.size()); ++visual)
        header()->moveSection(header()->visualIndex(sections[static_cast<std::size_t>(visual)]), visual);
    for (int section = 0; section < header()->count(); ++section) {
        const int source = proxy_->sourceColumn(section);
        const ColumnState& state = states_[static_cast<std::size_t>(source)];
        // Hidden sections keep their stored width. Only shown ones are resized, so a hidden column
        // comes back at its old width.
        header()->setSectionHidden(section, !state.shown);
        if (state.shown) header()->resizeSection(section, state.width);
        // A column whose alignment was never set gets nullopt, which leaves the proxy's own
        // alignment in place.
        proxy_->setColumnAlignment(
            source, state.alignmentSet ? std::optional(qtAlignment(state.alignment)) : std::nullopt);
    }
    restoring_ = wasRestoring;
}

void DataGrid::afterRebuild() {
    // A filter that waited for columns is applied on the first rebuild that has them, before the
    // header is arranged.
    if (filterPending_ && sourceColumnCount() > 0) applyFilter();
    restoreColumnState();
    // Grouped rows form a tree, so the expand arrows are shown and every group is opened.
    const bool grouped = !proxy_->grouping().empty();
    setRootIsDecorated(grouped);
    if (grouped) expandAll();
    updateSortIndicator();
    groupPanel_->update();
    footer_->update();
    // The column selector lists shown and hidden columns and is refreshed to match.
    if (selector_) selector_->refresh();
}

void DataGrid::setColumnShown(int sourceColumn, bool shown) {
    if (sourceColumn < 0 || sourceColumn >= sourceColumnCount()) return;
    // Remembering first keeps any header moves or resizes not yet in states_ from being undone by
    // the restore.
    rememberColumnState();
    states_[static_cast<std::size_t>(sourceColumn)].shown = shown;
    restoreColumnState();
    if (selector_) selector_->refresh();
    footer_->update();
}

bool DataGrid::isColumnShown(int sourceColumn) const {
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(states_.size())) return false;
    return states_[static_cast<std::size_t>(sourceColumn)].shown;
}

void DataGrid::setSourceColumnWidth(int sourceColumn, int width) {
    if (sourceColumn < 0 || sourceColumn >= sourceColumnCount()) return;
    rememberColumnState();
    states_[static_cast<std::size_t>(sourceColumn)].width = width;
    restoreColumnState();
}

int DataGrid::sourceColumnWidth(int sourceColumn) const {
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(states_.size())) return 0;
    // A shown section reports its live width. A hidden or absent one reports the stored width.
    const int section = proxy_->proxyColumn(sourceColumn);
    if (section >= 0 && !header()->isSectionHidden(section)) return header()->sectionSize(section);
    return states_[static_cast<std::size_t>(sourceColumn)].width;
}

void DataGrid::setColumnAlignment(int sourceColumn, ColumnAlignment alignment) {
    if (sourceColumn < 0 || sourceColumn >= sourceColumnCount()) return;
    ColumnState& state = states_[static_cast<std::size_t>(sourceColumn)];
    state.alignment = alignment;
    // alignmentSet lets restoreColumnState re-apply the alignment after every rebuild.
    state.alignmentSet = true;
    proxy_->setColumnAlignment(sourceColumn, qtAlignment(alignment));
}

ColumnAlignment DataGrid::columnAlignment(int sourceColumn) const {
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(states_.size())) return ColumnAlignment::Left;
    return states_[static_cast<std::size_t>(sourceColumn)].alignment;
}

void DataGrid::bestFit(int sourceColumn) {
    const int section = proxy_->proxyColumn(sourceColumn);
    if (section < 0) return;
    // The larger of the content width and the header's size hint is used, so the caption fits as
    // well as the cells.
    resizeColumnToContents(section);
    header()->resizeSection(section,
                            std::max(header()->sectionSize(section), header()->sectionSizeHint(section)));
}

void DataGrid::bestFitAll() {
    for (int column = 0; column < sourceColumnCount(); ++column) bestFit(column);
}

// ---- sorting and grouping -------------------------------------------------------------------

void DataGrid::headerClicked(int viewColumn) {
    // Sorting by clicking a header can be switched off through sortingAllowed_, and the click then
    // does nothing.
    if (!sortingAllowed_) return;
    const int source = proxy_->sourceColumn(viewColumn);
    if (source < 0) return;
    // Ascending turns to Descending. Descending and unsorted both turn to Ascending. A grouped
    // column without its own key reports Ascending, so its first click sorts it descending.
    sortBySourceColumn(
        source, columnSort(source) == ColumnSort::Ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DataGrid::sortBySourceColumn(int sourceColumn, Qt::SortOrder order) {
    rememberColumnState();
    // Only the keys of grouped columns survive, and a plain sort column replaces the previous one.
    // For example, grouping [2] with sorting [{2,Asc},{5,Asc}] and a click on 3 gives
    // [{2,Asc},{3,Asc}].
    const std::vector<int> grouped = proxy_->grouping();
    std::vector<GridProxyModel::SortKey> keys;
    bool placed = false;
    for (GridProxyModel::SortKey key : proxy_->sorting()) {
        if (std::find(grouped.begin(), grouped.end(), key.column) == grouped.end()) continue;
        if (key.column == sourceColumn) {
            key.order = order;
            placed = true;
        }
        keys.push_back(key);
    }
    // A column not yet among the kept keys is added after the group keys.
    if (!placed) keys.push_back({sourceColumn, order});
    proxy_->setSorting(std::move(keys));
    updateSortIndicator();
    groupPanel_->update();
}

ColumnSort DataGrid::columnSort(int sourceColumn) const {
    for (const GridProxyModel::SortKey& key : proxy_->sorting())
        if (key.column == sourceColumn)
            return key.order == Qt::AscendingOrder ? ColumnSort::Ascending : ColumnSort::Descending;
    const std::vector<int>& grouped = proxy_->grouping();
    // Grouped columns are ordered by their group even without a sort key of their own, and they
    // report Ascending.
    if (std::find(grouped.begin(), grouped.end(), sourceColumn) != grouped.end())
        return ColumnSort::Ascending;
    return ColumnSort::None;
}

void DataGrid::updateSortIndicator() {
    int indicated = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    const std::vector<int>& grouped = proxy_->grouping();
    // Group keys are skipped and the last plain key gets the arrow. A key whose column the proxy
    // lacks gives -1, which hides the indicator.
    for (const GridProxyModel::SortKey& key : proxy_->sorting()) {
        if (std::find(grouped.begin(), grouped.end(), key.column) != grouped.end()) continue;
        indicated = proxy_->proxyColumn(key.column);
        order = key.order;
    }
    header()->setSortIndicatorShown(indicated >= 0);
    if (indicated >= 0) header()->setSortIndicator(indicated, order);
}

void DataGrid::groupBySourceColumn(int sourceColumn) {
    // Columns marked as not groupable, and columns already grouped, are ignored. A new group
    // column becomes the innermost level.
    if (sourceColumn < 0 || !column(sourceColumn).groupable) return;
    std::vector<int> grouped = proxy_->grouping();
    if (std::find(grouped.begin(), grouped.end(), sourceColumn) != grouped.end()) return;
    grouped.push_back(sourceColumn);
    setGrouping(std::move(grouped));
}

void DataGrid::ungroupSourceColumn(int sourceColumn) {
    std::vector<int> grouped = proxy_->grouping();
    grouped.erase(std::remove(grouped.begin(), grouped.end(), sourceColumn), grouped.end());
    setGrouping(std::move(grouped));
}

void DataGrid::setGrouping(std::vector<int> sourceColumns) {
    // The current header state is recorded before the proxy rebuilds, because afterRebuild
    // restores from states_.
    rememberColumnState();
    proxy_->setGrouping(std::move(sourceColumns));
    groupPanel_->update();
}

std::vector<int> DataGrid::grouping() const {
    return proxy_->grouping();
}

// ---- panels and summaries -------------------------------------------------------------------

void DataGrid::setGroupPanelShown(bool shown) {
    groupPanelShown_ = shown;
    groupPanel_->setVisible(shown);
    // Recomputes the viewport margins so that the panel gets its strip above the header.
    updateGeometries();
}

void DataGrid::setSummaryFooterShown(bool shown) {
    summaryFooterShown_ = shown;
    footer_->setVisible(shown);
    updateGeometries();
}

void DataGrid::setFooterSummary(int sourceColumn, SummaryType type) {
    proxy_->setFooterSummary(sourceColumn, type);
    footer_->update();
}

SummaryType DataGrid::footerSummary(int sourceColumn) const {
    return proxy_->footerSummary(sourceColumn);
}

void DataGrid::setGroupSummary(int sourceColumn, SummaryType type) {
    proxy_->setGroupSummary(sourceColumn, type);
    // Group summaries are drawn in the group rows, so the viewport is repainted rather than the
    // footer.
    viewport()->update();
}

SummaryType DataGrid::groupSummary(int sourceColumn) const {
    return proxy_->groupSummary(sourceColumn);
}

QString DataGrid::footerText(int sourceColumn) const {
    // Empty when the column has no footer summary or the proxy has no value yet.
    if (proxy_->footerSummary(sourceColumn) == SummaryType::None) return {};
    const QVariant value = proxy_->footerValue(sourceColumn);
    if (!value.isValid()) return {};
    if (value.typeId() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime(), QLocale::ShortFormat);
    // Doubles show at most 12 significant digits, so 0.1+0.2 shows as 0.3.
    if (value.typeId() == QMetaType::Double) return QLocale().toString(value.toDouble(), 'g', 12);
    return value.toString();
}

// ---- filter ---------------------------------------------------------------------------------

void DataGrid::setFilterCriteria(FilterCriteria criteria) {
    criteria_ = std::move(criteria);
    applyFilter();
}

void DataGrid::applyFilter() {
    const GridFilterEvents events{
        [this](const std::string& text) { emit filterChanged(QString::fromStdString(text)); },
        [this](const std::string& display) { emit afterFilterChanged(QString::fromStdString(display)); }};
    // ApplyGridFilter gives the filter's text form and fires the change events. Its text is kept
    // in filterText_ even when the filter is deferred or cleared below.
    const std::string text = ApplyGridFilter(criteria_, filterTable_,
                                             GridFilterOptions{autoTableFilter_, true}, filterHooks_, events);
    filterText_ = QString::fromStdString(text);
    filterPending_ = false;
    if (criteria_.empty()) {
        proxy_->setRowFilter(nullptr);
        return;
    }
    if (sourceColumnCount() == 0) {
        // Kept until the table has fields; the first rebuild with columns applies it.
        filterPending_ = true;
        return;
    }
    ensureColumns();
    // Criteria field names are matched to column fields without regard to case. Each match carries
    // the column number and its type, as fieldType finds it.
    const auto resolve = [this](std::string_view name) -> std::optional<FilterField> {
        const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].field.compare(wanted, Qt::CaseInsensitive) == 0)
                return FilterField{c, fieldType(static_cast<int>(c))};
        return std::nullopt;
    };
    std::shared_ptr<FilterExpression> expression;
    try {
        expression = std::make_shared<FilterExpression>(text, resolve);
    } catch (const TableError&) {
        // A window's own date or function form may not read back; the grid then filters by the
        // text of its own form, which says the same.
        try {
            expression = std::make_shared<FilterExpression>(BuildFilterText(criteria_, true), resolve);
        } catch (const TableError&) {
            // Criteria naming a field the grid does not have show every row.
            proxy_->setRowFilter(nullptr);
            return;
        }
    }
    // The row filter holds a QPointer, so after the source is deleted every row passes instead of
    // the filter reading a dead model.
    QPointer<QAbstractItemModel> source = sourceModel();
    proxy_->setRowFilter([expression, source](int row) {
        if (!source) return true;
        return expression->matches(
            [&](std::size_t column) {
                return FromTypedVariant(
                    GridProxyModel::typedValue(*source, source->index(row, static_cast<int>(column))));
            },
            true);
    });
}

void DataGrid::editFilter() {
    std::vector<GridFilterField> fields;
    ensureColumns();
    // The dialog gets each column's field, its header caption and its type. The filter changes
    // only when the dialog is accepted.
    for (int c = 0; c < sourceColumnCount(); ++c)
        fields.push_back({columns_[static_cast<std::size_t>(c)].field,
                          sourceModel()->headerData(c, Qt::Horizontal).toString(), fieldType(c)});
    GridFilterDialog dialog(std::move(fields), criteria_, this);
    if (dialog.exec() == QDialog::Accepted) setFilterCriteria(dialog.criteria());
}

QMenu* DataGrid::quickFilterMenu(int sourceColumn) {
    if (sourceColumn < 0 || sourceColumn >= sourceColumnCount()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmQuickFilter"));
    // The menu deletes itself when closed, so each Alt+Down builds a fresh list of values.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString field = column(sourceColumn).field;
    // Gives the current criteria without any condition on this column. A criteria set joined by
    // anything other than And is dropped entirely, so picking a value starts over with only that
    // value.
    const auto withoutField = [this, field] {
        FilterCriteria criteria = criteria_;
        if (criteria.join != FilterJoin::And) criteria = FilterCriteria{};
        std::erase_if(criteria.entries, [&](const FilterEntry& entry) {
            const auto* condition = std::get_if<FilterCondition>(&entry.item);
            return condition &&
                   QString::fromStdString(condition->field).compare(field, Qt::CaseInsensitive) == 0;
        });
        return criteria;
    };
    connect(menu->addAction(QStringLiteral("(All)")), &QAction::triggered, this,
            [this, withoutField] { setFilterCriteria(withoutField()); });
    connect(menu->addAction(QStringLiteral("(Custom...)")), &QAction::triggered, this, &DataGrid::editFilter);
    menu->addSeparator();
    // The values as the column shows them, each once, in the grid's text order.
    const QAbstractItemModel& source = *sourceModel();
    // Keyed by display text. emplace keeps the first typed value seen for a text, and the loop
    // stops at 500 distinct texts.
    std::map<QString, QVariant> values;
    for (int row = 0; row < source.rowCount() && static_cast<int>(values.size()) < kQuickFilterValues;
         ++row) {
        const QModelIndex index = source.index(row, sourceColumn);
        values.emplace(index.data(Qt::DisplayRole).toString(), GridProxyModel::typedValue(source, index));
    }
    std::vector<std::pair<QString, QVariant>> sorted(values.begin(), values.end());
    QCollator collator;
    // Numeric mode orders embedded numbers by value, so "Row 2" comes before "Row 10".
    collator.setNumericMode(true);
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.first, b.first) < 0;
    });
    for (const auto& [text, value] : sorted) {
        // A cell with no typed value gives an IsNull condition. Any other cell gives Equal on its
        // typed value.
        const FilterCondition condition =
            value.isValid()
                ? FilterCondition{field.toStdString(), FilterOperator::Equal, filterValueOf(value), false}
                : FilterCondition{field.toStdString(), FilterOperator::IsNull, {}, false};
        // An empty display text is offered as "(Blanks)".
        connect(menu->addAction(text.isEmpty() ? QStringLiteral("(Blanks)") : text), &QAction::triggered,
                this, [this, withoutField, condition] {
                    FilterCriteria criteria = withoutField();
                    criteria.entries.push_back(FilterEntry{condition});
                    setFilterCriteria(std::move(criteria));
                });
    }
    return menu;
}

// ---- layout ---------------------------------------------------------------------------------

GridLayout DataGrid::currentLayout() const {
    // The header's live order is copied into states_ first, so the layout records what the user
    // currently sees.
    const_cast<DataGrid*>(this)->rememberColumnState();
    // Starts from the stored design, which keeps the grid lines, row height and bands that the
    // grid does not track itself.
    GridLayout layout = design_;
    layout.showGroupPanel = groupPanelShown_;
    layout.showSummaryFooter = summaryFooterShown_;
    layout.filter = criteria_.empty() ? std::vector<std::uint8_t>{} : SerializeFilter(criteria_);
    int bandWidth = 0;
    std::vector<int> order(states_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return states_[static_cast<std::size_t>(a)].visualIndex <
               states_[static_cast<std::size_t>(b)].visualIndex;
    });
    const std::vector<int>& grouped = proxy_->grouping();
    const std::vector<GridProxyModel::SortKey>& keys = proxy_->sorting();
    layout.columns.clear();
    int shownPosition = 0;
    // Columns are written in visual order. index counts all columns, and colIndex counts only the
    // shown ones, with -1 for hidden.
    for (int position = 0; position < static_cast<int>(order.size()); ++position) {
        const int source = order[static_cast<std::size_t>(position)];
        const ColumnState& state = states_[static_cast<std::size_t>(source)];
        GridColumnLayout column;
        column.name = columns_[static_cast<std::size_t>(source)].name.toStdString();
        column.visible = state.shown;
        column.index = position;
        column.colIndex = state.shown ? shownPosition++ : -1;
        column.width = state.width;
        if (state.shown) bandWidth += state.width;
        const auto key =
            std::find_if(keys.begin(), keys.end(), [source](const auto& k) { return k.column == source; });
        if (key != keys.end()) {
            column.sorted = key->order == Qt::AscendingOrder ? ColumnSort::Ascending : ColumnSort::Descending;
            // sortedOrder is the key's place in the proxy's sort list, and groupIndex is its place
            // in the grouping, so applyLayout can rebuild both orders.
            column.sortedOrder = static_cast<int>(key - keys.begin());
        }
        const auto group = std::find(grouped.begin(), grouped.end(), source);
        column.groupIndex = group == grouped.end() ? -1 : static_cast<int>(group - grouped.begin());
        layout.columns.push_back(std::move(column));
    }
    // The first band's width is the sum of the shown widths. For example, shown widths 140, 140
    // and 90 with a hidden column of 100 give 370.
    if (layout.bands.empty()) layout.bands.push_back(GridBandLayout{});
    layout.bands.front().width = bandWidth;
    return layout;
}

void DataGrid::applyLayout(const GridLayout& layout) {
    ensureColumns();
    // The header may stretch or shrink sections while the layout goes in; the stored widths win.
    restoring_ = true;
    std::vector<std::pair<int, int>> groups;  // group index, column
    std::vector<std::pair<int, GridProxyModel::SortKey>> sorts;
    // Stored columns are matched by name. Names the grid does not have are skipped, and columns
    // missing from the layout keep their current state.
    for (const GridColumnLayout& stored : layout.columns) {
        const int source = sourceColumnNamed(QString::fromStdString(stored.name));
        if (source < 0) continue;
        ColumnState& state = states_[static_cast<std::size_t>(source)];
        state.shown = stored.visible;
        state.width = stored.width;
        state.visualIndex = stored.index;
        if (stored.groupIndex >= 0) groups.push_back({stored.groupIndex, source});
        if (stored.sorted != ColumnSort::None)
            sorts.push_back({stored.sortedOrder,
                             {source, stored.sorted == ColumnSort::Ascending ? Qt::AscendingOrder
                                                                             : Qt::DescendingOrder}});
    }
    // Groups and sort keys are ordered by their stored positions. The stable sort keeps the column
    // order for equal positions.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(sorts.begin(), sorts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> grouping;
    for (const auto& [index, source] : groups) grouping.push_back(source);
    std::vector<GridProxyModel::SortKey> keys;
    for (const auto& [index, key] : sorts) keys.push_back(key);

    design_.showGrid = layout.showGrid;
    design_.defaultRowHeight = layout.defaultRowHeight;
    design_.bands = layout.bands;
    setGroupPanelShown(layout.showGroupPanel);
    setSummaryFooterShown(layout.showSummaryFooter);
    proxy_->setGrouping(std::move(grouping));
    proxy_->setSorting(std::move(keys));
    // An unreadable non-empty filter leaves the current criteria in force. An empty one clears the
    // filter.
    if (const auto criteria = DeserializeFilter(layout.filter))
        setFilterCriteria(*criteria);
    else if (layout.filter.empty())
        setFilterCriteria(FilterCriteria{});
    // Restoring comes last, after the grouping, sorting and filter have set the proxy's columns.
    restoreColumnState();
    restoring_ = false;
    updateSortIndicator();
    groupPanel_->update();
    emit layoutApplied();
}

void DataGrid::setLayoutStorage(platform::Registry& store, const std::string& registryPath) {
    // The grid's current layout is the design handed to the store, and the layout the store starts
    // with is applied at once.
    const GridLayout design = currentLayout();
    layoutStore_.emplace(store, registryPath);
    applyLayout(layoutStore_->start(design));
}

void DataGrid::revertToFactoryLayout() {
    // The store builds the factory layout from the current one, and it is applied like any stored
    // layout.
    if (layoutStore_) applyLayout(layoutStore_->factoryLayout(currentLayout()));
}

void DataGrid::saveLayout() {
    if (layoutStore_) layoutStore_->save(currentLayout());
}

// ---- geometry -------------------------------------------------------------------------------

void DataGrid::updateGeometries() {
    QTreeView::updateGeometries();
    // Calls made before the panels exist do only the base work. placing_ keeps a nested call from
    // placing the panels again while they are being placed.
    if (placing_ || !groupPanel_ || !footer_) return;
    placing_ = true;
    int headerHeight = 0;
    if (!header()->isHidden()) {
        headerHeight = std::max(header()->minimumHeight(), header()->sizeHint().height());
        headerHeight = std::min(headerHeight, header()->maximumHeight());
    }
    const int panel = groupPanelShown_ ? groupPanel_->sizeHint().height() : 0;
    const int foot = summaryFooterShown_ ? footer_->sizeHint().height() : 0;
    // The top margin holds the header plus the group panel, and the bottom margin holds the
    // footer.
    setViewportMargins(0, headerHeight + panel, 0, foot);
    const QRect area = viewport()->geometry();
    header()->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    // The header sits directly above the viewport, the group panel above the header, and the
    // footer just below the viewport's last pixel.
    groupPanel_->setGeometry(area.left(), area.top() - headerHeight - panel, area.width(), panel);
    footer_->setGeometry(area.left(), area.bottom() + 1, area.width(), foot);
    placing_ = false;
}

void DataGrid::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    // Footer cells follow the columns, so horizontal scrolling repaints the footer.
    if (dx != 0) footer_->update();
}

// ---- the right button and the menus ---------------------------------------------------------

DataGrid::Area DataGrid::areaAt(const QPoint& gridPoint) const {
    // Areas are tested in the order group panel, header, footer, rows, in grid coordinates. A
    // point over the viewport is a group row or an ordinary row, depending on the index under it.
    if (groupPanelShown_ && groupPanel_->geometry().contains(gridPoint)) return Area::GroupPanel;
    if (!header()->isHidden() && header()->geometry().contains(gridPoint)) return Area::Header;
    if (summaryFooterShown_ && footer_->geometry().contains(gridPoint)) return Area::SummaryFooter;
    if (viewport()->geometry().contains(gridPoint)) {
        const QModelIndex index = indexAt(viewport()->mapFrom(this, gridPoint));
        return proxy_->isGroupRow(index) ? Area::GroupRow : Area::Rows;
    }
    return Area::None;
}

int DataGrid::sourceColumnAt(const QPoint& gridPoint) const {
    // Header sections are measured from the viewport's left edge, so the viewport's offset inside
    // the grid is subtracted.
    const int x = gridPoint.x() - viewport()->x();
    return proxy_->sourceColumn(header()->logicalIndexAt(x));
}

bool DataGrid::handleRightPress(const QPoint& gridPoint, const QPoint& globalPoint) {
    const Area area = areaAt(gridPoint);
    // Only the rows and the group panel open a menu on the press. The header, footer and group
    // rows wait for the release.
    if (area != Area::Rows && area != Area::GroupPanel) return false;
    // The grid's own popup menu takes precedence over the widget's context-menu policy.
    if (popupMenu_) {
        popupMenu_->popup(globalPoint);
        return true;
    }
    if (contextMenuPolicy() == Qt::CustomContextMenu) {
        // Listeners get the point in viewport coordinates, as QAbstractScrollArea reports it.
        emit customContextMenuRequested(viewport()->mapFrom(this, gridPoint));
    } else if (contextMenuPolicy() == Qt::ActionsContextMenu && !actions().isEmpty()) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(actions());
        menu->popup(globalPoint);
    }
    // True for the rows and the group panel even when no menu was shown.
    return true;
}

bool DataGrid::handleRightRelease(const QPoint& gridPoint, const QPoint& globalPoint) {
    const Area area = areaAt(gridPoint);
    const int column = sourceColumnAt(gridPoint);
    // A point beyond the columns opens no menu.
    if (column < 0) return false;
    switch (area) {
        case Area::Header:
            // The header menu is for the column under the point. The footer and group-row menus
            // choose that column's summary, and the flag tells which of the two.
            GridPopupMenus::instance().popupHeader(*this, column, globalPoint);
            return true;
        case Area::SummaryFooter:
            GridPopupMenus::instance().popupFooter(*this, column, false, globalPoint);
            return true;
        case Area::GroupRow:
            GridPopupMenus::instance().popupFooter(*this, column, true, globalPoint);
            return true;
        default:
            return false;
    }
}

HeaderMenuContext DataGrid::headerMenuContext(int sourceColumn) const {
    HeaderMenuContext context;
    context.sortsAutomatically = sortingAllowed_;
    context.columnGroupable = column(sourceColumn).groupable;
    context.groupPanelShown = groupPanelShown_;
    context.headerShown = !header()->isHidden();
    context.layoutStored = layoutStored();
    context.columnSelectorOpen = columnSelectorOpen();
    context.sort = columnSort(sourceColumn);
    context.alignment = columnAlignment(sourceColumn);
    return context;
}

void DataGrid::showColumnSelector(bool shown) {
    if (!shown) {
        if (selector_) selector_->close();
        return;
    }
    if (!selector_) selector_ = new GridColumnSelector(*this);
    selector_->refresh();
    selector_->show();
    selector_->raise();
}

bool DataGrid::columnSelectorOpen() const {
    return selector_ && selector_->isVisible();
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        handleRightPress(mapFromGlobal(event->globalPosition().toPoint()), event->globalPosition().toPoint());
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton)
        handleRightRelease(mapFromGlobal(event->globalPosition().toPoint()),
                           event->globalPosition().toPoint());
}

// A mouse's context menu was opened at the press; the event that follows it must not open the
// grid's menu a second time. One from the keyboard opens it as usual.
bool DataGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// The same rule applies to mouse context-menu events sent to the grid itself rather than to its
// viewport.
bool DataGrid::event(QEvent* event) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event) {
    // Only keyboard requests reach here. The popup opens at the centre of the current cell, or at
    // the viewport's top-left without one.
    if (popupMenu_) {
        const QRect current = visualRect(currentIndex());
        popupMenu_->popup(viewport()->mapToGlobal(current.isValid() ? current.center() : QPoint(0, 0)));
        event->accept();
        return;
    }
    QTreeView::contextMenuEvent(event);
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    // Alt+Down opens the quick filter of the current cell's column, placed just under the header
    // at that section's left edge. The key is used up even when no menu could be built.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) && currentIndex().isValid()) {
        const int section = currentIndex().column();
        if (QMenu* menu = quickFilterMenu(proxy_->sourceColumn(section))) {
            const QPoint at(header()->sectionViewportPosition(section), header()->height());
            menu->popup(header()->mapToGlobal(at));
        }
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool DataGrid::handleHeaderDrop(const QPoint& gridPoint, int sourceColumn) {
    if (sourceColumn < 0 || sourceColumn >= sourceColumnCount()) return false;
    // Records the header first, so the shift below works on the current visual indices.
    rememberColumnState();
    const int target = header()->logicalIndexAt(gridPoint.x() - viewport()->x());
    ColumnState& state = states_[static_cast<std::size_t>(sourceColumn)];
    state.shown = true;
    // Dropped onto a column, the new column goes just before it: every column at that place or
    // later moves one step right. For example, A0 B1 C2 with D dropped on B gives A0 D1 B2 C3.
    // Dropped past the last column, it keeps its stored place.
    if (const int before = proxy_->sourceColumn(target); before >= 0) {
        // Placed where it was dropped: just before the column under the point.
        const int place = states_[static_cast<std::size_t>(before)].visualIndex;
        for (ColumnState& other : states_)
            if (other.visualIndex >= place) ++other.visualIndex;
        state.visualIndex = place;
    }
    restoreColumnState();
    if (selector_) selector_->refresh();
    return true;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    const bool onHeader = watched == header()->viewport();
    const bool onFooter = watched == footer_;
    if (!onHeader && !onFooter) return QTreeView::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Right presses on the header and footer are swallowed so the header starts no action.
            // Their menus open on the release.
            if (mouse->button() == Qt::RightButton) return true;
            if (onHeader && mouse->button() == Qt::LeftButton) {
                // The pressed section and point are remembered in case the drag ends over the
                // group panel or the column selector.
                pressedHeaderSection_ = header()->logicalIndexAt(mouse->position().toPoint());
                pressedHeaderAt_ = mouse->position().toPoint();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint global = mouse->globalPosition().toPoint();
            if (mouse->button() == Qt::RightButton) {
                handleRightRelease(mapFromGlobal(global), global);
                return true;
            }
            // Only a left release on the header that began on a section can end a drag onto the
            // panel or selector.
            if (!onHeader || mouse->button() != Qt::LeftButton || pressedHeaderSection_ < 0) break;
            const int source = proxy_->sourceColumn(pressedHeaderSection_);
            pressedHeaderSection_ = -1;
            const bool overPanel =
                groupPanelShown_ && groupPanel_->rect().contains(groupPanel_->mapFromGlobal(global));
            const bool overSelector =
                selector_ && selector_->isVisible() && selector_->frameGeometry().contains(global);
            // A release elsewhere is left to the header as an ordinary move or click.
            if (!overPanel && !overSelector) break;
            // The header ends its own drag where it began, so the columns keep their order.
            QMouseEvent back(QEvent::MouseButtonRelease, pressedHeaderAt_,
                             header()->viewport()->mapToGlobal(pressedHeaderAt_), Qt::LeftButton,
                             Qt::NoButton, mouse->modifiers());
            QApplication::sendEvent(header()->viewport(), &back);
            // Over the group panel the column is grouped. Over the selector it is hidden.
            if (overPanel)
                groupBySourceColumn(source);
            else
                setColumnShown(source, false);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Only drags carrying a grid column are accepted on the header.
            if (!onHeader || !drag->mimeData()->hasFormat(QString::fromUtf8(kGridColumnMimeType))) break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!onHeader || !drop->mimeData()->hasFormat(QString::fromUtf8(kGridColumnMimeType))) break;
            // The data carries the source column number as text.
            const int source = drop->mimeData()->data(QString::fromUtf8(kGridColumnMimeType)).toInt();
            handleHeaderDrop(mapFrom(header()->viewport(), drop->position().toPoint()), source);
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
    }
    return QTreeView::eventFilter(watched, event);
}

}  // namespace qs::zyn::ui
