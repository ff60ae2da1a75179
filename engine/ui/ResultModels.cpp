#include "engine/ui/ResultModels.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace qs::engine::ui {

namespace {

QString cellText(const zyn::MemTable& table, std::size_t row, std::string_view fieldName) {
    const int field = table.fieldIndex(fieldName);
    if (field < 0 || row >= table.recordCount()) return {};
    const auto f = static_cast<std::size_t>(field);
    return QString::fromStdString(zyn::FieldValueText(table.fields()[f], table.value(row, f)));
}

// Group rows carry no parent; a result row's internal id is its group's number plus one.
constexpr quintptr kTopLevel = 0;

}  // namespace

// ---- ResultListModel ----------------------------------------------------------------------

ResultListModel::ResultListModel(ListViewModel& list, QStringList columns, QObject* parent)
    : QAbstractTableModel(parent), list_(list), columns_(std::move(columns)) {
    images_[0] = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    images_[1] = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    shown_ = list_.lineCount();
    // The list tells after the fact; the model counts the lines it has announced, so views
    // never see a row before its insertion notice.
    subscription_ = list_.subscribe([this](const zyn::TableChange& change) {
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
    list_.unsubscribe(subscription_);
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= std::min(shown_, list_.lineCount()))
        return {};
    const ListViewLine& line = list_.lines()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (line.imageIndex == 0 || line.imageIndex == 1) return images_[line.imageIndex];
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (index.column() == 0) return QString::fromStdString(line.caption);
    const auto sub = static_cast<std::size_t>(index.column() - 1);
    return sub < line.subItems.size() ? QString::fromStdString(line.subItems[sub]) : QString();
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
        return {};
    return columns_[section];
}

// ---- DetailedResultsModel -----------------------------------------------------------------

DetailedResultsModel::DetailedResultsModel(zyn::MemTable& statusQueue, QObject* parent)
    : QAbstractItemModel(parent), table_(statusQueue) {
    groups_ = GroupResultsByStatus(table_);
    subscription_ = table_.subscribe([this](const zyn::TableChange& change) {
        // Rows that went away must not be shown by their old positions even for a moment.
        if (change.kind != zyn::TableChange::Kind::Inserted) {
            regroup();
            return;
        }
        // New rows are gathered for a moment: a run adds thousands, and regrouping the whole
        // table for each turn of the event loop would keep the window from answering.
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(kRegroupDelayMs, this, [this] { refresh(); });
    });
}

DetailedResultsModel::~DetailedResultsModel() {
    table_.unsubscribe(subscription_);
}

void DetailedResultsModel::refresh() {
    if (!pending_) return;
    regroup();
}

void DetailedResultsModel::regroup() {
    beginResetModel();
    groups_ = GroupResultsByStatus(table_);
    pending_ = false;
    endResetModel();
}

QModelIndex DetailedResultsModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= 2) return {};
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= groups_.size()) return {};
        return createIndex(row, column, kTopLevel);
    }
    if (parent.internalId() != kTopLevel) return {};
    const auto& group = groups_.at(static_cast<std::size_t>(parent.row()));
    if (static_cast<std::size_t>(row) >= group.rows.size()) return {};
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex DetailedResultsModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTopLevel) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kTopLevel);
}

int DetailedResultsModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(groups_.size());
    if (parent.internalId() != kTopLevel || parent.column() != 0) return 0;
    return static_cast<int>(groups_.at(static_cast<std::size_t>(parent.row())).rows.size());
}

int DetailedResultsModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant DetailedResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::FontRole && index.internalId() == kTopLevel) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (index.internalId() == kTopLevel) {
        if (index.column() != 0) return {};
        return QString::fromStdString(groups_.at(static_cast<std::size_t>(index.row())).status);
    }
    const auto& group = groups_.at(static_cast<std::size_t>(index.internalId() - 1));
    const std::size_t row = group.rows.at(static_cast<std::size_t>(index.row()));
    return cellText(table_, row, index.column() == 0 ? "MachineName" : "Descriptions");
}

QVariant DetailedResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return QStringLiteral("Machine");
    if (section == 1) return QStringLiteral("Descriptions");
    return {};
}

// ---- FailedComputersModel -----------------------------------------------------------------

namespace {

struct FailedColumn {
    const char* field;
    const char* title;
};
constexpr FailedColumn kFailedColumns[] = {
    {"ProviderName", "Provider"},
    {"DomainName", "Domain"},
    {"MachineName", "Machine"},
    {"FailReason", "Fail Reason"},
};
constexpr int kFailReasonColumn = 3;

}  // namespace

FailedComputersModel::FailedComputersModel(zyn::MemTable& failedComputers, QObject* parent)
    : QAbstractTableModel(parent), table_(failedComputers) {
    order_ = FailedComputersGridOrder(table_);
    // The list holds a few hundred rows at most; every change shows it anew in its order.
    subscription_ = table_.subscribe([this](const zyn::TableChange&) {
        beginResetModel();
        order_ = FailedComputersGridOrder(table_);
        endResetModel();
    });
}

FailedComputersModel::~FailedComputersModel() {
    table_.unsubscribe(subscription_);
}

int FailedComputersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int FailedComputersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::size(kFailedColumns));
}

QVariant FailedComputersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= order_.size()) return {};
    if (role == Qt::ForegroundRole && index.column() == kFailReasonColumn) return QBrush(Qt::blue);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return cellText(table_, order_[static_cast<std::size_t>(index.row())],
                    kFailedColumns[index.column()].field);
}

QVariant FailedComputersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(std::size(kFailedColumns)))
        return {};
    return QString::fromUtf8(kFailedColumns[section].title);
}

}  // namespace qs::engine::ui
