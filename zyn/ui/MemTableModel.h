#pragma once
// A MemTable shown as a flat table model, for a DataGrid to sort, group and filter: chosen
// fields as columns, each cell's text as the table writes it and its typed value in
// kTypedValueRole. It follows the table's change notices; a row appended at the end is
// announced as one row, so a run filling the table never resets the views.

#include <QAbstractTableModel>
#include <QColor>
#include <string>
#include <vector>

#include "zyn/MemTable.h"

namespace qs::zyn::ui {

struct MemTableColumn {
    std::string field;
    QString title;
    QColor foreground = {};  // invalid: the view's own
};

class MemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    MemTableModel(MemTable& table, std::vector<MemTableColumn> columns, QObject* parent = nullptr);
    ~MemTableModel() override;

    MemTable& table() const { return table_; }
    // The field a column shows.
    const FieldDef& fieldOf(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void tableChanged(const TableChange& change);
    void resolveFields();

    MemTable& table_;
    std::vector<MemTableColumn> columns_;
    std::vector<int> fields_;  // table field of each column, -1 when the table has none
    std::size_t shown_ = 0;
    int subscription_ = 0;
};

}  // namespace qs::zyn::ui
