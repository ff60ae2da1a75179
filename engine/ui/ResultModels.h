#pragma once
// The item model of the run's report lists, live and multi-tasking; it follows the lists'
// change notices. (The detailed results and the failed computers are MemTableModels.)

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

}  // namespace qs::engine::ui
