#pragma once
// The machine queue as a grid model: a status icon, "Provider", "Domain" (shown upper case),
// "Machine", "Operating System" and "Connection Status", the last two editable in place. The
// grid is the drop target of the machine tree; what a drop adds is the caller's rule.

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <optional>

#include "queue/MachineQueue.h"

namespace qs::queue::ui {

// The status icons with their descriptions ("Online", "Offline", "Unknown").
QIcon queueStatusIcon(int status);
QString queueStatusDescription(int status);

class QueueModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        StatusColumn = 0,
        ProviderColumn,
        DomainColumn,
        MachineColumn,
        OperatingSystemColumn,
        ConnectionStatusColumn,
        ColumnCount
    };
    // The queue must outlive the model.
    explicit QueueModel(MachineQueue& queue, QObject* parent = nullptr);
    ~QueueModel() override;

    // Whether a drag of machines may be dropped now, and what the drop does; answers whether
    // it took the drop.
    std::function<bool()> canDropMachines;
    std::function<bool()> dropMachines;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    void onTableChange(const zyn::TableChange& change);
    // The table row behind a grid row, allowing for a change the views are not told of yet.
    std::optional<std::size_t> tableRow(int row) const;

    MachineQueue& queue_;
    int subscription_ = 0;
    int pendingInsert_ = -1;
    int pendingDelete_ = -1;
};

}  // namespace qs::queue::ui
