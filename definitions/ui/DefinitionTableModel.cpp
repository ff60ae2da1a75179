/*
 * Presents one MemTable as a flat Qt table whose columns come from DatabaseGridColumns for the
 * kind. Each cell looks up its column's field by name in the table and formats the value with
 * FieldValueText. The table subscription resets the whole model on every change, and the
 * destructor removes that subscription.
 */
#include "definitions/ui/DefinitionTableModel.h"

#include "definitions/DefinitionEditing.h"

namespace qs::definitions::ui {

DefinitionTableModel::DefinitionTableModel(zyn::MemTable& table, DefinitionKind kind, QObject* parent)
    : QAbstractTableModel(parent), table_(table), kind_(kind) {
    // The tables are a few dozen rows at most; showing them anew on every change keeps the
    // grid right whatever the change was (a reload replaces even the fields).
    subscription_ = table_.subscribe([this](const zyn::TableChange&) {
        // With nothing between begin and end, attached views drop and re-read every row, column
        // and header.
        beginResetModel();
        endResetModel();
    });
}

DefinitionTableModel::~DefinitionTableModel() {
    // Unsubscribing stops the table from calling a lambda that captures this after the model is
    // gone.
    table_.unsubscribe(subscription_);
}

int DefinitionTableModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: a valid parent would mean child rows, and there are none.
    return parent.isValid() ? 0 : static_cast<int>(table_.recordCount());
}

int DefinitionTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(DatabaseGridColumns(kind_).size());
}

QVariant DefinitionTableModel::data(const QModelIndex& index, int role) const {
    // Display and tooltip roles return the same text, so a cut-off cell can be read in full from
    // its tooltip.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const auto& columns = DatabaseGridColumns(kind_);
    if (row >= table_.recordCount() || index.column() >= static_cast<int>(columns.size())) return {};
    const int field = table_.fieldIndex(columns[static_cast<std::size_t>(index.column())].field);
    // A column whose field the table lacks, for example after a reload changed the fields, shows
    // an empty cell.
    if (field < 0) return {};
    const auto f = static_cast<std::size_t>(field);
    return QString::fromStdString(zyn::FieldValueText(table_.fields()[f], table_.value(row, f)));
}

QVariant DefinitionTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const auto& columns = DatabaseGridColumns(kind_);
    if (section < 0 || section >= static_cast<int>(columns.size())) return {};
    return QString::fromUtf8(columns[static_cast<std::size_t>(section)].title);
}

}  // namespace qs::definitions::ui
