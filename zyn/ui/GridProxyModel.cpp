/*
 * Presents a flat source table as a filtered, sorted and optionally grouped tree, with per-column
 * summaries. rows_ lists the accepted source rows in display order, and each Group node covers a
 * contiguous range of rows_. Every QModelIndex carries as its internal pointer the Group that owns
 * it: the index is a group row when that owner has children, and a data row otherwise. Grouped
 * source columns are left out of columns_. Sort values are cached per key and source row in
 * keyValues_, so a regroup reads only the rows not yet known. When nothing is grouped, inserts,
 * removals and edits of the source are applied in place; otherwise the tree is rebuilt, either at
 * once or after a single-shot timer. Summaries follow each change through their own timer.
 */
#include "zyn/ui/GridProxyModel.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QMimeData>
#include <algorithm>
#include <numeric>
#include <optional>

#include "zyn/ui/GridRoles.h"

namespace qs::zyn::ui {

namespace {

// Date and time values travel as doubles counting days from this epoch, the OLE Automation
// convention: 1.5 is noon of the day after it.
const QDateTime& oleEpoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

constexpr double kMsPerDay = 86400000.0;

}  // namespace

// The date conversion truncates to whole milliseconds; a value holding none of these four
// alternatives comes back as an invalid QVariant.
QVariant ToTypedVariant(const FieldValue& value, FieldType type) {
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<qlonglong>(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        if (IsDateTimeType(type)) return oleEpoch().addMSecs(static_cast<qint64>(*d * kMsPerDay));
        return *d;
    }
    if (const auto* s = std::get_if<std::string>(&value)) return QString::fromStdString(*s);
    return {};
}

// The inverse of ToTypedVariant. Every integer type widens to int64, a date and time becomes
// fractional days since the epoch, and a date becomes whole days (the third day after the epoch
// gives 3.0). Any other type is kept as its text.
FieldValue FromTypedVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.metaType().id()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            return static_cast<std::int64_t>(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QDateTime:
            return static_cast<double>(oleEpoch().msecsTo(value.toDateTime())) / kMsPerDay;
        case QMetaType::QDate:
            return static_cast<double>(oleEpoch().date().daysTo(value.toDate()));
        default:
            return value.toString().toStdString();
    }
}

// ---- the group tree ---------------------------------------------------------------------

struct GridProxyModel::Group {
    // The group holding this one; null only for the root.
    Group* parent = nullptr;
    int row = 0;     // among the parent's groups
    int level = -1;  // the root is -1
    // Indexes into rows_, not source rows: a group covering rows_[4, 7) has first 4 and count 3.
    int first = 0;   // the group's data rows: rows_[first, first + count)
    int count = 0;
    QString text;
    // Empty for the innermost groups, whose rows are data rows.
    std::vector<std::unique_ptr<Group>> children;
    std::vector<QVariant> summaries;  // by source column
};

// Nulls first, then numbers (dates and booleans among them), then texts by the collation.
struct GridProxyModel::SortValue {
    // Cleared by sourceDataChanged; computeKeyValues reads only the slots that are not known.
    bool known = false;  // read from the source since it last changed
    int kind = 0;        // 0 null, 1 number, 2 text
    double number = 0;
    // Set whenever kind is 2, which compareValues relies on when it dereferences it.
    std::optional<QCollatorSortKey> text;
};

namespace {

// Three-way comparison: values order by kind first (null, then number, then text), two nulls are
// equal, and texts compare by collator sort key.
int compareValues(const auto& a, const auto& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.kind == 2) return a.text->compare(*b.text);
    return 0;
}

}  // namespace

GridProxyModel::GridProxyModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Group>()) {
    // The C locale collates by code point, which puts every accented letter after "z"; a grid
    // is read by people, so it then takes the language-neutral order of English.
    if (QLocale().language() == QLocale::C) collator_ = QCollator(QLocale(QLocale::English));
    // Numeric mode compares runs of digits as numbers, so "row 9" sorts before "row 10".
    collator_.setNumericMode(true);
    // Both timers are single-shot, so a burst of changes costs one rebuild and one summary pass.
    rebuildTimer_.setSingleShot(true);
    rebuildTimer_.setInterval(kRegroupDelayMs);
    connect(&rebuildTimer_, &QTimer::timeout, this, [this] { rebuild(); });
    summaryTimer_.setSingleShot(true);
    summaryTimer_.setInterval(kRegroupDelayMs);
    connect(&summaryTimer_, &QTimer::timeout, this, &GridProxyModel::recalculateSummaries);
}

GridProxyModel::~GridProxyModel() = default;

// An empty display string counts as null, so blank cells sort first together with missing values.
QVariant GridProxyModel::typedValue(const QAbstractItemModel& model, const QModelIndex& index) {
    QVariant value = model.data(index, kTypedValueRole);
    if (value.isValid()) return value;
    value = model.data(index, Qt::DisplayRole);
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()) return {};
    return value;
}

void GridProxyModel::setSourceModel(QAbstractItemModel* source) {
    // The old source's signals are cut first, so they can no longer reach this model after the
    // switch.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    connections_.clear();
    source_ = source;
    if (source_) connectSource();
    // Treated as a whole change, so every cached sort value is discarded.
    sourceChangedAsAWhole();
}

void GridProxyModel::connectSource() {
    QAbstractItemModel* s = source_;
    // Only inserts, removals and edits have incremental handlers; every other structural change
    // forces a full rebuild.
    connections_ = {
        connect(s, &QAbstractItemModel::rowsInserted, this, &GridProxyModel::sourceRowsInserted),
        connect(s, &QAbstractItemModel::rowsRemoved, this, &GridProxyModel::sourceRowsRemoved),
        connect(s, &QAbstractItemModel::dataChanged, this, &GridProxyModel::sourceDataChanged),
        connect(s, &QAbstractItemModel::modelReset, this, &GridProxyModel::sourceChangedAsAWhole),
        connect(s, &QAbstractItemModel::layoutChanged, this, &GridProxyModel::sourceChangedAsAWhole),
        connect(s, &QAbstractItemModel::rowsMoved, this, &GridProxyModel::sourceChangedAsAWhole),
        connect(s, &QAbstractItemModel::columnsInserted, this, &GridProxyModel::sourceChangedAsAWhole),
        connect(s, &QAbstractItemModel::columnsRemoved, this, &GridProxyModel::sourceChangedAsAWhole),
        connect(s, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation, int, int) {
                    // The source's header section numbers do not match proxy columns, so any
                    // horizontal change is re-announced for all of them.
                    if (orientation == Qt::Horizontal && !columns_.empty())
                        emit headerDataChanged(orientation, 0, static_cast<int>(columns_.size()) - 1);
                }),
        connect(s, &QObject::destroyed, this, [this] { setSourceModel(nullptr); }),
    };
}

// An equal grouping is ignored; any other one rebuilds at once rather than through the timer.
void GridProxyModel::setGrouping(std::vector<int> sourceColumns) {
    if (sourceColumns == grouping_) return;
    grouping_ = std::move(sourceColumns);
    rebuild();
}

// As with setGrouping, only a different key list rebuilds.
void GridProxyModel::setSorting(std::vector<SortKey> keys) {
    if (keys == sorting_) return;
    sorting_ = std::move(keys);
    rebuild();
}

// A function cannot be compared with the previous one, so every call rebuilds.
void GridProxyModel::setRowFilter(std::function<bool(int)> accepts) {
    filter_ = std::move(accepts);
    rebuild();
}

// Runs whatever deferred work is pending right now; with no timer running it does nothing.
void GridProxyModel::refresh() {
    if (rebuildTimer_.isActive()) rebuild();
    if (summaryTimer_.isActive()) recalculateSummaries();
}

// Grouped columns come first, in grouping order, so the depth-th key is the depth-th grouped
// column, as rebuildRows expects; the other sort keys follow. With grouping {2} and sorting {(5,
// Descending), (2, Descending)}, the keys are {(2, Descending), (5, Descending)}.
std::vector<GridProxyModel::SortKey> GridProxyModel::effectiveKeys() const {
    std::vector<SortKey> keys;
    for (const int column : grouping_) {
        // A grouped column sorted descending keeps its groups in that order.
        Qt::SortOrder order = Qt::AscendingOrder;
        for (const SortKey& key : sorting_)
            if (key.column == column) order = key.order;
        keys.push_back({column, order});
    }
    for (const SortKey& key : sorting_)
        if (std::find(grouping_.begin(), grouping_.end(), key.column) == grouping_.end()) keys.push_back(key);
    return keys;
}

GridProxyModel::SortValue GridProxyModel::sortValueOf(int row, int column) const {
    const QVariant value = typedValue(*source_, source_->index(row, column));
    SortValue sortValue;
    sortValue.known = true;
    if (!value.isValid() || value.isNull()) return sortValue;
    switch (value.metaType().id()) {
        case QMetaType::QString:
            sortValue.kind = 2;
            sortValue.text = collator_.sortKey(value.toString());
            return sortValue;
        case QMetaType::QDateTime:
            sortValue.kind = 1;
            sortValue.number = static_cast<double>(value.toDateTime().toMSecsSinceEpoch());
            return sortValue;
        case QMetaType::QDate:
            sortValue.kind = 1;
            sortValue.number = static_cast<double>(value.toDate().toJulianDay());
            return sortValue;
        default:
            bool isNumber = false;
            sortValue.number = value.toDouble(&isNumber);
            if (isNumber) {
                sortValue.kind = 1;
            } else {
                sortValue.kind = 2;
                sortValue.text = collator_.sortKey(value.toString());
            }
            return sortValue;
    }
}

// The sort values are read once per row and kept: a regroup while a run adds rows reads only
// the new and changed rows, not the whole table again.
void GridProxyModel::computeKeyValues() {
    // A change of keys or a stale cache discards every cached value; otherwise the known values
    // stay.
    std::vector<SortKey> keys = effectiveKeys();
    if (keysStale_ || keys != keys_) {
        keys_ = std::move(keys);
        keyValues_.assign(keys_.size(), {});
        keysStale_ = false;
    }
    const int sourceRows = source_ ? source_->rowCount() : 0;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        std::vector<SortValue>& values = keyValues_[k];
        // Resizing to the source row count gives new rows unknown slots. Only rows accepted by the
        // filter are read, so rejected rows stay unknown until they are shown.
        values.resize(static_cast<std::size_t>(sourceRows));
        for (const int row : rows_)
            if (!values[static_cast<std::size_t>(row)].known)
                values[static_cast<std::size_t>(row)] = sortValueOf(row, keys_[k].column);
    }
}

// After a reset, a layout change or a column change, any cached value may belong to a different
// cell.
void GridProxyModel::sourceChangedAsAWhole() {
    keysStale_ = true;
    rebuild();
}

// The first key that differs decides, negated for descending. It reads the cache, so
// computeKeyValues must have run for both rows.
int GridProxyModel::compareRows(int a, int b) const {
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        const int order = compareValues(keyValues_[k][static_cast<std::size_t>(a)],
                                        keyValues_[k][static_cast<std::size_t>(b)]);
        if (order != 0) return keys_[k].order == Qt::AscendingOrder ? order : -order;
    }
    return 0;
}

// The proxy columns are the source columns minus the grouped ones, in source order. With 5 columns
// and grouping {1, 3}, columns_ is {0, 2, 4} and proxy column 1 is source column 2. The settings
// vectors grow or shrink to the source column count and keep their existing entries.
void GridProxyModel::updateColumns() {
    columns_.clear();
    const int count = source_ ? source_->columnCount() : 0;
    for (int column = 0; column < count; ++column)
        if (std::find(grouping_.begin(), grouping_.end(), column) == grouping_.end())
            columns_.push_back(column);
    footerTypes_.resize(static_cast<std::size_t>(count), SummaryType::None);
    alignments_.resize(static_cast<std::size_t>(count));
    groupTypes_.resize(static_cast<std::size_t>(count), SummaryType::None);
}

// The filter picks the rows, a stable sort keeps equal rows in source order, and the sorted rows
// are then cut into groups.
void GridProxyModel::rebuildRows() {
    positionsValid_ = false;
    rows_.clear();
    root_ = std::make_unique<Group>();
    if (!source_) return;
    const int sourceRows = source_->rowCount();
    rows_.reserve(static_cast<std::size_t>(sourceRows));
    for (int row = 0; row < sourceRows; ++row)
        if (!filter_ || filter_(row)) rows_.push_back(row);
    computeKeyValues();
    if (!keys_.empty())
        std::stable_sort(rows_.begin(), rows_.end(), [this](int a, int b) { return compareRows(a, b) < 0; });

    // The rows are in group order now: each group is a run of equal keys, split level by level.
    root_->count = static_cast<int>(rows_.size());
    // Each pass cuts every group of the previous depth into runs of equal values in the depth-th
    // key: sorted values A, A, B give groups rows_[0, 2) and rows_[2, 3). A group takes the
    // display text of its first row, and a parent with no rows gets no children.
    std::vector<Group*> level{root_.get()};
    for (std::size_t depth = 0; depth < grouping_.size(); ++depth) {
        const int column = grouping_[depth];
        std::vector<Group*> next;
        for (Group* parent : level) {
            int start = parent->first;
            const int end = parent->first + parent->count;
            while (start < end) {
                int stop = start + 1;
                while (
                    stop < end &&
                    compareValues(
                        keyValues_[depth][static_cast<std::size_t>(rows_[static_cast<std::size_t>(start)])],
                        keyValues_[depth][static_cast<std::size_t>(rows_[static_cast<std::size_t>(stop)])]) ==
                        0)
                    ++stop;
                auto group = std::make_unique<Group>();
                group->parent = parent;
                group->row = static_cast<int>(parent->children.size());
                group->level = static_cast<int>(depth);
                group->first = start;
                group->count = stop - start;
                group->text = source_->index(rows_[static_cast<std::size_t>(start)], column)
                                  .data(Qt::DisplayRole)
                                  .toString();
                next.push_back(group.get());
                parent->children.push_back(std::move(group));
                start = stop;
            }
        }
        level = std::move(next);
    }
}

void GridProxyModel::rebuild() {
    // The timer is stopped because this call does the pending work; one model reset covers both
    // the column and the row changes.
    rebuildTimer_.stop();
    beginResetModel();
    updateColumns();
    rebuildRows();
    endResetModel();
    // Summaries come after the reset, so the new groups receive theirs before rebuilt is emitted.
    recalculateSummaries();
    emit rebuilt();
}

void GridProxyModel::scheduleRebuild() {
    // A running timer is not restarted, so during a stream of changes the rebuild comes one delay
    // after the first change, not after the last.
    if (!rebuildTimer_.isActive()) rebuildTimer_.start();
}

// ---- changes of the source ----------------------------------------------------------------

void GridProxyModel::sourceRowsInserted(const QModelIndex& parent, int first, int last) {
    // Rows under a source parent are ignored. Existing entries shift up by the count added, and
    // the cache gains unknown slots at the same place: rows_ {0, 3, 5} with two rows inserted at 3
    // becomes {0, 5, 7} before the new rows 3 and 4 are placed.
    if (parent.isValid()) return;
    const int added = last - first + 1;
    positionsValid_ = false;
    for (int& row : rows_)
        if (row >= first) row += added;
    for (auto& values : keyValues_)
        values.insert(values.begin() + first, static_cast<std::size_t>(added), SortValue{});
    if (!grouping_.empty()) {
        // Shown once regrouped; until then the tree shows what it had.
        scheduleRebuild();
        return;
    }
    // Each accepted new row is read, placed and announced on its own. Without keys, rows_ stays in
    // ascending source order, so lower_bound on the row number finds its place.
    for (int row = first; row <= last; ++row) {
        if (filter_ && !filter_(row)) continue;
        for (std::size_t k = 0; k < keys_.size(); ++k)
            keyValues_[k][static_cast<std::size_t>(row)] = sortValueOf(row, keys_[k].column);
        // After its equals (a stable order); unsorted rows keep the source's order.
        const auto at = keys_.empty()
                            ? std::lower_bound(rows_.begin(), rows_.end(), row)
                            : std::upper_bound(rows_.begin(), rows_.end(), row,
                                               [this](int a, int b) { return compareRows(a, b) < 0; });
        const int position = static_cast<int>(at - rows_.begin());
        beginInsertRows({}, position, position);
        rows_.insert(rows_.begin() + position, row);
        positionsValid_ = false;
        root_->count = static_cast<int>(rows_.size());
        endInsertRows();
    }
    // Summaries wait for the timer, so a burst of inserts is summed once.
    summaryTimer_.start();
}

void GridProxyModel::sourceRowsRemoved(const QModelIndex& parent, int first, int last) {
    // With grouping, the removed rows' cache slots are dropped and the tree is rebuilt at once,
    // since its ranges still name rows that are gone.
    if (parent.isValid()) return;
    const int removed = last - first + 1;
    if (!grouping_.empty()) {
        for (auto& values : keyValues_)
            if (static_cast<int>(values.size()) > last)
                values.erase(values.begin() + first, values.begin() + last + 1);
        rebuild();
        return;
    }
    positionsValid_ = false;
    // Walking from the end keeps the positions not yet visited valid while entries are erased;
    // each removal is announced separately.
    for (int position = static_cast<int>(rows_.size()) - 1; position >= 0; --position) {
        const int row = rows_[static_cast<std::size_t>(position)];
        if (row < first || row > last) continue;
        beginRemoveRows({}, position, position);
        rows_.erase(rows_.begin() + position);
        positionsValid_ = false;
        root_->count = static_cast<int>(rows_.size());
        endRemoveRows();
    }
    // Rows after the removed range move down by its size: rows_ {1, 4, 6} with rows 3 to 4 removed
    // becomes {1, 4}, the old 6 now being 4.
    for (int& row : rows_)
        if (row > last) row -= removed;
    positionsValid_ = false;
    // The size check skips a cache that never reached these rows.
    for (auto& values : keyValues_)
        if (static_cast<int>(values.size()) > last)
            values.erase(values.begin() + first, values.begin() + last + 1);
    summaryTimer_.start();
}

void GridProxyModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    // The changed rows' cached values are marked unknown in every key. A changed key column can
    // move rows, and with a filter set a row may enter or leave; either case defers a rebuild.
    if (topLeft.parent().isValid()) return;
    bool ordering = static_cast<bool>(filter_);
    for (auto& values : keyValues_)
        for (int row = topLeft.row(); row <= bottomRight.row() && row < static_cast<int>(values.size());
             ++row)
            values[static_cast<std::size_t>(row)].known = false;
    for (const SortKey& key : keys_)
        if (key.column >= topLeft.column() && key.column <= bottomRight.column()) ordering = true;
    if (ordering) scheduleRebuild();
    summaryTimer_.start();
    // When ungrouped, a change of at most 64 rows is announced one whole row at a time, skipping
    // rows that are not shown. A larger or grouped change becomes one notice over every top-level
    // row.
    if (grouping_.empty() && bottomRight.row() - topLeft.row() < 64) {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const QModelIndex left = mapFromSource(source_->index(row, topLeft.column()));
            if (!left.isValid()) continue;
            emit dataChanged(left.siblingAtColumn(0), left.siblingAtColumn(columnCount() - 1));
        }
        return;
    }
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---- summaries ------------------------------------------------------------------------------

void GridProxyModel::setFooterSummary(int sourceColumn, SummaryType type) {
    // A column outside the range updateColumns sized is ignored; a valid one is summed again at
    // once.
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(footerTypes_.size())) return;
    footerTypes_[static_cast<std::size_t>(sourceColumn)] = type;
    recalculateSummaries();
}

SummaryType GridProxyModel::footerSummary(int sourceColumn) const {
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(footerTypes_.size())) return SummaryType::None;
    return footerTypes_[static_cast<std::size_t>(sourceColumn)];
}

// Invalid until the first recalculation and for columns with no summary.
QVariant GridProxyModel::footerValue(int sourceColumn) const {
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(footerValues_.size())) return {};
    return footerValues_[static_cast<std::size_t>(sourceColumn)];
}

void GridProxyModel::setGroupSummary(int sourceColumn, SummaryType type) {
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(groupTypes_.size())) return;
    groupTypes_[static_cast<std::size_t>(sourceColumn)] = type;
    recalculateSummaries();
}

SummaryType GridProxyModel::groupSummary(int sourceColumn) const {
    if (sourceColumn < 0 || sourceColumn >= static_cast<int>(groupTypes_.size())) return SummaryType::None;
    return groupTypes_[static_cast<std::size_t>(sourceColumn)];
}

QVariant GridProxyModel::groupValue(const QModelIndex& groupRow, int sourceColumn) const {
    // A data row or an invalid index has no group and gives an invalid value.
    const Group* group = groupOf(groupRow);
    if (!group || sourceColumn < 0 || sourceColumn >= static_cast<int>(group->summaries.size())) return {};
    return group->summaries[static_cast<std::size_t>(sourceColumn)];
}

namespace {

// The column's values over rows_[first, first + count), summed up as `type` asks; dates come
// back as dates.
QVariant summarise(const QAbstractItemModel& model, const std::vector<int>& rows, int first, int count,
                   int column, SummaryType type) {
    // None skips reading the column. If any value is a date and time, a minimum or maximum comes
    // back as a date; every other result comes back as a number. So the minimum of two dates stays
    // a date, while their count is a plain number.
    if (type == SummaryType::None) return {};
    SummaryAccumulator accumulator(type);
    bool dates = false;
    for (int i = first; i < first + count; ++i) {
        const QVariant value =
            GridProxyModel::typedValue(model, model.index(rows[static_cast<std::size_t>(i)], column));
        dates = dates || value.typeId() == QMetaType::QDateTime;
        accumulator.add(FromTypedVariant(value));
    }
    const bool keepsDate = dates && (type == SummaryType::Minimum || type == SummaryType::Maximum);
    return ToTypedVariant(accumulator.result(), keepsDate ? FieldType::DateTime : FieldType::Float);
}

}  // namespace

// The footer covers every shown row; an explicit stack then walks the group tree. The root, at
// level -1, only gets cleared summaries, and when no group summary is set every group's summaries
// stay empty.
void GridProxyModel::recalculateSummaries() {
    summaryTimer_.stop();
    footerValues_.assign(footerTypes_.size(), {});
    if (!source_) return;
    for (std::size_t column = 0; column < footerTypes_.size(); ++column)
        footerValues_[column] = summarise(*source_, rows_, 0, static_cast<int>(rows_.size()),
                                          static_cast<int>(column), footerTypes_[column]);
    const bool anyGroupSummary = std::any_of(groupTypes_.begin(), groupTypes_.end(),
                                             [](SummaryType t) { return t != SummaryType::None; });
    std::vector<Group*> pending{root_.get()};
    while (!pending.empty()) {
        Group* group = pending.back();
        pending.pop_back();
        group->summaries.assign(groupTypes_.size(), {});
        if (anyGroupSummary && group->level >= 0)
            for (std::size_t column = 0; column < groupTypes_.size(); ++column)
                group->summaries[column] = summarise(*source_, rows_, group->first, group->count,
                                                     static_cast<int>(column), groupTypes_[column]);
        for (auto& child : group->children) pending.push_back(child.get());
    }
    if (anyGroupSummary && !root_->children.empty()) {
        // Only the group rows' cells changed; one notice covers the top level, the grid
        // repaints the rest when the view updates.
        emit dataChanged(index(0, 0), index(static_cast<int>(root_->children.size()) - 1, columnCount() - 1));
    }
    emit summariesChanged();
}

// ---- the model ---------------------------------------------------------------------------

int GridProxyModel::sourceColumn(int proxyColumn) const {
    // -1 for a column outside columns_.
    if (proxyColumn < 0 || proxyColumn >= static_cast<int>(columns_.size())) return -1;
    return columns_[static_cast<std::size_t>(proxyColumn)];
}

// -1 for a grouped or unknown source column.
int GridProxyModel::proxyColumn(int sourceColumn) const {
    const auto at = std::find(columns_.begin(), columns_.end(), sourceColumn);
    return at == columns_.end() ? -1 : static_cast<int>(at - columns_.begin());
}

// The inverse map of rows_ is rebuilt lazily after any change clears positionsValid_. Filtered-out
// source rows stay -1, and an entry beyond the current source row count is skipped.
int GridProxyModel::positionOf(int sourceRow) const {
    if (!positionsValid_) {
        positions_.assign(source_ ? static_cast<std::size_t>(source_->rowCount()) : 0, -1);
        for (std::size_t position = 0; position < rows_.size(); ++position)
            if (rows_[position] < static_cast<int>(positions_.size()))
                positions_[static_cast<std::size_t>(rows_[position])] = static_cast<int>(position);
        positionsValid_ = true;
    }
    if (sourceRow < 0 || sourceRow >= static_cast<int>(positions_.size())) return -1;
    return positions_[static_cast<std::size_t>(sourceRow)];
}

// The internal pointer is the row's owner, not a group of its own. The row is a group row exactly
// when that owner has children, and it is then the child at index.row(). In a flat grid the root
// has no children, so every index is a data row.
GridProxyModel::Group* GridProxyModel::groupOf(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    auto* parent = static_cast<Group*>(index.internalPointer());
    if (parent->children.empty()) return nullptr;
    return parent->children[static_cast<std::size_t>(index.row())].get();
}

bool GridProxyModel::isGroupRow(const QModelIndex& index) const {
    return index.model() == this && groupOf(index) != nullptr;
}

QModelIndex GridProxyModel::index(int row, int column, const QModelIndex& parent) const {
    // Rows are checked against rowCount(parent), so an index is made only for a row that exists.
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    Group* owner = root_.get();
    if (parent.isValid()) {
        owner = groupOf(parent);
        if (!owner) return {};
    }
    if (row >= rowCount(parent)) return {};
    return createIndex(row, column, owner);
}

QModelIndex GridProxyModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    auto* owner = static_cast<Group*>(child.internalPointer());
    // A row owned by a group gets that group's own place as its parent, always in column 0.
    if (owner == root_.get() || !owner) return {};
    return createIndex(owner->row, 0, owner->parent);
}

int GridProxyModel::rowCount(const QModelIndex& parent) const {
    // A data row has no group, and so no children.
    const Group* group = parent.isValid() ? groupOf(parent) : root_.get();
    if (!group) return 0;
    if (!group->children.empty()) return static_cast<int>(group->children.size());
    // The innermost groups (or a flat grid's root) hold data rows; a group level without
    // groups (no rows at all) holds nothing.
    if (group->level + 1 < static_cast<int>(grouping_.size())) return 0;
    return group->count;
}

int GridProxyModel::columnCount(const QModelIndex&) const {
    return static_cast<int>(columns_.size());
}

bool GridProxyModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

// A data row's place in rows_ is its owner's first plus its row; group rows have no source index.
QModelIndex GridProxyModel::mapToSource(const QModelIndex& index) const {
    if (!index.isValid() || !source_ || groupOf(index)) return {};
    const auto* owner = static_cast<Group*>(index.internalPointer());
    const int position = owner->first + index.row();
    if (position >= static_cast<int>(rows_.size())) return {};
    return source_->index(rows_[static_cast<std::size_t>(position)], sourceColumn(index.column()));
}

QModelIndex GridProxyModel::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid() || source.model() != source_) return {};
    const int column = proxyColumn(source.column());
    if (column < 0) return {};
    const int position = positionOf(source.row());
    if (position < 0) return {};
    const Group* owner = root_.get();
    // Each level is searched linearly for the group holding the position: position 7 among groups
    // rows_[0, 5) and rows_[5, 9) lands in the second group, as row 2.
    while (!owner->children.empty()) {
        const auto& children = owner->children;
        const auto inside = std::find_if(children.begin(), children.end(), [position](const auto& g) {
            return position >= g->first && position < g->first + g->count;
        });
        if (inside == children.end()) return {};
        owner = inside->get();
    }
    return createIndex(position - owner->first, column, const_cast<Group*>(owner));
}

// Group rows are bold. Column 0 shows the group text in both the display and typed roles, so a
// summary of the first proxy column never shows there; other columns show the group summary in the
// display role only.
QVariant GridProxyModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !source_) return {};
    if (const Group* group = groupOf(index)) {
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        if (index.column() == 0 && (role == Qt::DisplayRole || role == kTypedValueRole)) return group->text;
        const int column = sourceColumn(index.column());
        if (role == Qt::DisplayRole && column >= 0 && column < static_cast<int>(group->summaries.size()))
            return group->summaries[static_cast<std::size_t>(column)];
        return {};
    }
    // An alignment set here overrides the source's and is always vertically centred; with none
    // set, the source answers.
    if (role == Qt::TextAlignmentRole) {
        const int column = sourceColumn(index.column());
        if (column >= 0 && column < static_cast<int>(alignments_.size()) &&
            alignments_[static_cast<std::size_t>(column)])
            return QVariant::fromValue(*alignments_[static_cast<std::size_t>(column)] | Qt::AlignVCenter);
    }
    return mapToSource(index).data(role);
}

// nullopt removes the override so the source's alignment shows again. A column beyond the vector
// grows it, and only the alignment role is announced.
void GridProxyModel::setColumnAlignment(int sourceColumn, std::optional<Qt::Alignment> alignment) {
    if (sourceColumn < 0) return;
    if (sourceColumn >= static_cast<int>(alignments_.size()))
        alignments_.resize(static_cast<std::size_t>(sourceColumn) + 1);
    if (alignments_[static_cast<std::size_t>(sourceColumn)] == alignment) return;
    alignments_[static_cast<std::size_t>(sourceColumn)] = alignment;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::TextAlignmentRole});
}

bool GridProxyModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const QModelIndex source = mapToSource(index);
    // Group rows map to no source index, so they refuse edits.
    return source.isValid() && source_->setData(source, value, role);
}

Qt::ItemFlags GridProxyModel::flags(const QModelIndex& index) const {
    // Group rows are only enabled, so they cannot be selected or edited.
    if (groupOf(index)) return Qt::ItemIsEnabled;
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source_->flags(source) : Qt::ItemFlags{};
}

QVariant GridProxyModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!source_) return {};
    // A section outside columns_ asks the source for column -1; vertical headers are empty.
    if (orientation == Qt::Horizontal) return source_->headerData(sourceColumn(section), orientation, role);
    return {};
}

// Drags and drops belong to the source (the queue takes the tree's machines).
QMimeData* GridProxyModel::mimeData(const QModelIndexList& indexes) const {
    // Group rows have no source index, so they drop out of the drag.
    QModelIndexList sources;
    for (const QModelIndex& index : indexes)
        if (const QModelIndex source = mapToSource(index); source.isValid()) sources << source;
    return source_ ? source_->mimeData(sources) : nullptr;
}

QStringList GridProxyModel::mimeTypes() const {
    return source_ ? source_->mimeTypes() : QStringList{};
}

Qt::DropActions GridProxyModel::supportedDropActions() const {
    return source_ ? source_->supportedDropActions() : Qt::DropActions{};
}

Qt::DropActions GridProxyModel::supportedDragActions() const {
    return source_ ? source_->supportedDragActions() : Qt::DropActions{};
}

bool GridProxyModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex&) const {
    // The drop row, column and parent are discarded, so the source receives every drop as one onto
    // itself as a whole.
    return source_ && source_->canDropMimeData(data, action, -1, -1, {});
}

bool GridProxyModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                  const QModelIndex&) {
    return source_ && source_->dropMimeData(data, action, -1, -1, {});
}

}  // namespace qs::zyn::ui
