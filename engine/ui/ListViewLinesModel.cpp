/*
 * Adapts a ListViewModel to a Qt table by subscribing to the list's change notices and turning
 * them into Qt's row signals. rows_ holds what the views were last told, and comparing it with the
 * list's count sorts each notice into a plain append at the end, an in-place update or anything
 * else. Anything else resets the model.
 */
#include "engine/ui/ListViewLinesModel.h"

#include <QApplication>
#include <QStyle>

namespace qs::engine::ui {

ListViewLinesModel::ListViewLinesModel(ListViewModel& list, QStringList titles, QObject* parent)
    : QAbstractTableModel(parent),
      list_(list),
      titles_(std::move(titles)),
      rows_(static_cast<int>(list.lineCount())) {
    // The lambda captures this, so the subscription must end before the model does; the destructor
    // unsubscribes with this id.
    listenerId_ = list_.subscribe([this](const zyn::TableChange& change) { listChanged(change); });
}

ListViewLinesModel::~ListViewLinesModel() {
    list_.unsubscribe(listenerId_);
}

void ListViewLinesModel::listChanged(const zyn::TableChange& change) {
    const int now = static_cast<int>(list_.lineCount());
    switch (change.kind) {
        case zyn::TableChange::Kind::Inserted:
            // Only a single append at the end becomes a row insert: rows_ 4, list now 5,
            // change.row 4 inserts row 4. An insert in the middle, or a count that moved by more
            // than one, falls through to the reset.
            if (now == rows_ + 1 && static_cast<int>(change.row) == rows_) {
                beginInsertRows({}, rows_, rows_);
                rows_ = now;
                endInsertRows();
                return;
            }
            break;
        case zyn::TableChange::Kind::Updated:
            if (now == rows_ && static_cast<int>(change.row) < rows_) {
                const int row = static_cast<int>(change.row);
                // The count is unchanged, so only that row is repainted, across every column.
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
                return;
            }
            break;
        default:
            break;
    }
    // Removals, clears and unmatched inserts or updates land here; rows_ catches up with the list
    // inside the reset.
    beginResetModel();
    rows_ = now;
    endResetModel();
}

int ListViewLinesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ListViewLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ListViewLinesModel::data(const QModelIndex& index, int role) const {
    // Both bounds are checked because the list may already hold more or fewer lines than the views
    // were told.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= static_cast<int>(list_.lineCount()))
        return {};
    const ListViewLine& line = list_.lines()[static_cast<std::size_t>(index.row())];
    const std::size_t column = static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            if (column == 0) return QString::fromStdString(line.caption);
            // Column 1 reads subItems[0]; column 0 is answered first, so the unsigned column - 1
            // never wraps here. Missing sub-items show as empty text.
            if (column - 1 < line.subItems.size()) return QString::fromStdString(line.subItems[column - 1]);
            return QString();
        }
        case Qt::DecorationRole:
            if (column == 0) return imageIcon(line.imageIndex);
            return {};
        default:
            return {};
    }
}

QVariant ListViewLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

QIcon ListViewLinesModel::imageIcon(int imageIndex) {
    QStyle* style = QApplication::style();
    // Any index other than 1 gets the info icon.
    return style->standardIcon(imageIndex == 1 ? QStyle::SP_MessageBoxCritical
                                               : QStyle::SP_FileDialogInfoView);
}

}  // namespace qs::engine::ui
