#pragma once
// The machine tree as a Qt item model: two columns, Caption and Value, an image per node kind,
// the tree's own selection rules and Caption sort, and machine IDs as drag data (in the queue's
// format, queue/ui/MachineIdsDrag.h).
//
// While a scan runs its worker owns the tree, so the model shows nothing from the moment the
// scan starts (freeze) until the tree sends its reset at the end.

#include <QAbstractItemModel>
#include <QIcon>
#include <QItemSelectionModel>
#include <cstdint>
#include <vector>

#include "discovery/MachineTree.h"

namespace qs::discovery::ui {

// Icons drawn for the node kinds (provider, domain, machine, red machine, installed apps);
// a null icon for data rows.
QIcon machineTreeIcon(int image);

class MachineTreeModel final : public QAbstractItemModel, private MachineTreeObserver {
    Q_OBJECT
public:
    enum Column { CaptionColumn = 0, ValueColumn = 1 };
    // The record ID a node carries.
    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr int ImageRole = Qt::UserRole + 2;

    // `ids` answers the machine IDs a drag carries (the tree's collection rule); the tree must
    // outlive the model.
    MachineTreeModel(MachineTree& tree, std::function<std::vector<std::int64_t>()> dragIds,
                     QObject* parent = nullptr);
    ~MachineTreeModel() override;

    MachineTree& tree() { return tree_; }
    NodeId nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(NodeId node, int column = CaptionColumn) const;

    // Hides the tree while someone else owns it; the tree's next reset shows it again.
    void freeze();
    bool frozen() const { return frozen_; }

    // Keeps the tree's ordered selection in step with a view's selection, refusing the nodes
    // the tree's rules refuse.
    void followSelection(QItemSelectionModel* selection);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    void treeReset() override;
    void nodeInserted(NodeId parent, std::size_t row) override;
    void nodeAboutToBeRemoved(NodeId parent, std::size_t row) override;
    void nodeRemoved(NodeId parent, std::size_t row) override;
    void nodeChanged(NodeId node) override;
    void selectionChanged() override;

    void onViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void applySort();

    MachineTree& tree_;
    std::function<std::vector<std::int64_t>()> dragIds_;
    bool frozen_ = false;
    int sortColumn_ = CaptionColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QItemSelectionModel* selection_ = nullptr;
    bool syncing_ = false;
    bool sorting_ = false;
    // A node the tree has inserted that the views are not told of yet.
    NodeId pendingParent_ = kNoNode;
    int pendingRow_ = -1;
};

}  // namespace qs::discovery::ui
