/*
 * ResultListModel shows a ListViewModel as a table and keeps shown_, the line count the views have
 * been told, in step with the list through a subscription. A single append at the end becomes a
 * row insertion, and every other notice resets the model. data reads lines straight from the list,
 * bounded by the smaller of shown_ and the list's count.
 */
#include "engine/ui/ResultModels.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

namespace qs::engine::ui {

// ---- ResultListModel ----------------------------------------------------------------------

ResultListModel::ResultListModel(ListViewModel& list, QStringList columns, QObject* parent)
    : QAbstractTableModel(parent), list_(list), columns_(std::move(columns)) {
    // Both icons are built once; data maps image index 0 and 1 to them and any other index to no
    // icon.
    images_[0] = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    images_[1] = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    shown_ = list_.lineCount();
    // The list tells after the fact; the model counts the lines it has announced, so views
    // never see a row before its insertion notice.
    subscription_ = list_.subscribe([this](const zyn::TableChange& change) {
        // Worked case: shown_ 7, list now 8, change.row 7 inserts row 7. A notice for another row,
        // or a list that grew by more than one line, takes the reset below.
        if (change.kind == zyn::TableChange::Kind::Inserted && change.row == shown_ &&
            list_.lineCount() == shown_ + 1) {
            const int row = static_cast<int>(change.row);
            beginInsertRows({}, row, row);
            shown_ = list_.lineCount();
            endInsertRows();
            return;
        }
        beginResetModel();
        shown_ = list_.lineCount();
        endResetModel();
    });
}

ResultListModel::~ResultListModel() {
    // The subscribed lambda holds this, so it must stop being called before the model is
    // destroyed.
    list_.unsubscribe(subscription_);
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    // The smaller count guards both against a list that shrank before its notice arrived and
    // against lines the views have not yet been told about.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= std::min(shown_, list_.lineCount()))
        return {};
    const ListViewLine& line = list_.lines()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (line.imageIndex == 0 || line.imageIndex == 1) return images_[line.imageIndex];
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (index.column() == 0) return QString::fromStdString(line.caption);
    // Column 1 reads subItems[0]; a line with fewer sub-items shows empty text in the extra
    // columns.
    const auto sub = static_cast<std::size_t>(index.column() - 1);
    return sub < line.subItems.size() ? QString::fromStdString(line.subItems[sub]) : QString();
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
        return {};
    return columns_[section];
}

}  // namespace qs::engine::ui
