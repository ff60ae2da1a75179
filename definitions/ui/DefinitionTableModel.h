#pragma once
// A grid's view of one definition table: the columns of the database window's page for the
// kind, one row per definition in table order. It follows the table's change notifications, so
// an add, edit, delete or reload shows at once.

#include <QAbstractTableModel>

#include "definitions/ShortCutDefinition.h"
#include "zyn/MemTable.h"

namespace qs::definitions::ui {

class DefinitionTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DefinitionTableModel(zyn::MemTable& table, DefinitionKind kind, QObject* parent = nullptr);
    ~DefinitionTableModel() override;

    DefinitionKind kind() const { return kind_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    zyn::MemTable& table_;
    DefinitionKind kind_;
    int subscription_ = 0;
};

}  // namespace qs::definitions::ui
