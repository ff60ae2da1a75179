#pragma once
// Item models over the run's result stores: the live and multi-tasking lists, the detailed
// results grouped by step, and the failed computers. They follow the stores' change notices.

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <vector>

#include "engine/ResultViews.h"
#include "engine/Results.h"

namespace qs::engine::ui {

// A report list: the caption, then the sub-items, one column each; the image as the first
// column's icon (0 progress or success, 1 failure).
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ResultListModel(ListViewModel& list, QStringList columns, QObject* parent = nullptr);
    ~ResultListModel() override;

    ListViewModel& list() { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ListViewModel& list_;
    QStringList columns_;
    QIcon images_[2];
    std::size_t shown_ = 0;
    int subscription_ = 0;
};

// tbStatusQueue as the grid shows it: one top row per Status (its text in the first column),
// under it the group's rows with the columns "Machine" and "Descriptions". Changes are gathered
// and shown once the event loop runs, so a run's stream of rows regroups once per turn.
class DetailedResultsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // How long new rows wait to be grouped in; a refresh() groups them at once.
    static constexpr int kRegroupDelayMs = 200;

    explicit DetailedResultsModel(zyn::MemTable& statusQueue, QObject* parent = nullptr);
    ~DetailedResultsModel() override;

    // Regroups now if a change is waiting.
    void refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void regroup();

    zyn::MemTable& table_;
    std::vector<ResultGroup> groups_;
    bool pending_ = false;
    int subscription_ = 0;
};

// tbFailedComputers with the columns "Provider", "Domain", "Machine", "Fail Reason" (blue), in
// the grid's order (domain descending).
class FailedComputersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FailedComputersModel(zyn::MemTable& failedComputers, QObject* parent = nullptr);
    ~FailedComputersModel() override;

    // The table position of a grid row.
    std::size_t tableRow(int gridRow) const { return order_.at(static_cast<std::size_t>(gridRow)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    zyn::MemTable& table_;
    std::vector<std::size_t> order_;
    int subscription_ = 0;
};

}  // namespace qs::engine::ui
