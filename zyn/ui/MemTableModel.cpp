/*
 * Presents a MemTable as a flat Qt table. Each column is bound by name to a table field, and each
 * cell answers with the field's formatted text for display and tooltip, and with its typed value
 * in kTypedValueRole. The model keeps its own row count, shown_, which changes only between begin
 * and end notices. A subscription callback turns each table change into the smallest matching
 * notice, and falls back to a full reset that also binds the fields again.
 */
#include "zyn/ui/MemTableModel.h"

#include <QBrush>

#include "zyn/ui/GridProxyModel.h"
#include "zyn/ui/GridRoles.h"

namespace qs::zyn::ui {

MemTableModel::MemTableModel(MemTable& table, std::vector<MemTableColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
    resolveFields();
    shown_ = table_.recordCount();
    // Subscribing after shown_ is set means the first notice is compared against the table's real
    // size.
    subscription_ = table_.subscribe([this](const TableChange& change) { tableChanged(change); });
}

MemTableModel::~MemTableModel() {
    // Dropped here so the table never calls back into a destroyed model.
    table_.unsubscribe(subscription_);
}

void MemTableModel::resolveFields() {
    fields_.clear();
    for (const MemTableColumn& column : columns_) fields_.push_back(table_.fieldIndex(column.field));
}

// The table tells after the fact; the model counts the rows it has announced, so views never
// see a row before its notice.
void MemTableModel::tableChanged(const TableChange& change) {
    const int row = static_cast<int>(change.row);
    switch (change.kind) {
        case TableChange::Kind::Inserted:
            // Only a single append at the very end counts: with shown_ 10, a notice for row 10
            // with 11 records inserts row 10, while 12 records (two appends, one notice) falls
            // through to a reset.
            if (change.row == shown_ && table_.recordCount() == shown_ + 1) {
                beginInsertRows({}, row, row);
                shown_ = table_.recordCount();
                endInsertRows();
                return;
            }
            break;
        case TableChange::Kind::Updated:
            // An update is announced alone only if the count did not move meanwhile; otherwise the
            // row numbers may no longer match.
            if (change.row < shown_ && table_.recordCount() == shown_) {
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
                return;
            }
            break;
        case TableChange::Kind::Deleted:
            // A delete inside the shown rows that left exactly one record fewer; anything else
            // resets.
            if (change.row < shown_ && table_.recordCount() + 1 == shown_) {
                beginRemoveRows({}, row, row);
                shown_ = table_.recordCount();
                endRemoveRows();
                return;
            }
            break;
        case TableChange::Kind::Reset:
            break;
    }
    // Every notice not handled above ends here, and fields are bound again so a changed field list
    // is followed.
    beginResetModel();
    resolveFields();
    shown_ = table_.recordCount();
    endResetModel();
}

const FieldDef& MemTableModel::fieldOf(int column) const {
    static const FieldDef kNone;
    // at() throws for a column outside the list rather than reading past it.
    const int field = fields_.at(static_cast<std::size_t>(column));
    // An unbound column (-1) gets a shared empty definition, so callers always receive a
    // reference.
    return field < 0 ? kNone : table_.fields()[static_cast<std::size_t>(field)];
}

int MemTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int MemTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant MemTableModel::data(const QModelIndex& index, int role) const {
    // Bounded by both counts, because the table may have shrunk before its notice arrives, and
    // rows beyond it must not be read.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= std::min(shown_, table_.recordCount()))
        return {};
    const auto column = static_cast<std::size_t>(index.column());
    // Colour needs no field, so it is answered even for an unbound column.
    if (role == Qt::ForegroundRole) {
        if (columns_[column].foreground.isValid()) return QBrush(columns_[column].foreground);
        return {};
    }
    const int field = fields_[column];
    if (field < 0) return {};
    const FieldValue& value =
        table_.value(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(field));
    const FieldDef& def = table_.fields()[static_cast<std::size_t>(field)];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(FieldValueText(def, value));
    if (role == kTypedValueRole) return ToTypedVariant(value, def.type);
    return {};
}

QVariant MemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal titles are given; rows have no header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return {};
    return columns_[static_cast<std::size_t>(section)].title;
}

}  // namespace qs::zyn::ui
