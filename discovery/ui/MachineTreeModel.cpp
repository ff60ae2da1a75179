/*
 * Presents a MachineTree as a two-column Qt item model in which each index carries its NodeId as
 * its internal id, and keeps the view's selection and the tree's selection in step. The model
 * registers as the tree's observer and turns its notices into Qt model signals for resets,
 * inserts, removals and data changes. While frozen_ is set, which freeze does and the next
 * treeReset undoes, the model answers as empty. pendingParent_ and pendingRow_ hide a node the
 * tree has already inserted until endInsertRows. The syncing_ flag stops the two selection paths
 * from feeding each other.
 */
#include "discovery/ui/MachineTreeModel.h"

#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <utility>

#include "queue/ui/MachineIdsDrag.h"

namespace qs::discovery::ui {

using queue::ui::encodeMachineIds;
using queue::ui::kMachineIdsMimeType;

namespace {

// The view is passed with its length, so the text need not end in a null.
QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QPixmap canvas() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon providerIcon() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 70, 140), 2));
    p.setBrush(QColor(90, 150, 220));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(10, 3, 12, 26));
    p.drawLine(QPointF(3, 16), QPointF(29, 16));
    return QIcon(pixmap);
}

QIcon domainIcon() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 20), 2));
    p.setBrush(QColor(240, 200, 80));
    QPainterPath folder;
    folder.moveTo(3, 8);
    folder.lineTo(12, 8);
    folder.lineTo(15, 11);
    folder.lineTo(29, 11);
    folder.lineTo(29, 27);
    folder.lineTo(3, 27);
    folder.closeSubpath();
    p.drawPath(folder);
    return QIcon(pixmap);
}

QIcon machineIcon(QColor screen) {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(220, 220, 220));
    p.drawRoundedRect(QRectF(3, 4, 26, 19), 2, 2);
    p.setBrush(screen);
    p.drawRect(QRectF(7, 8, 18, 11));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(13, 23, 6, 3));
    p.drawRect(QRectF(8, 26, 16, 3));
    return QIcon(pixmap);
}

QIcon applicationsIcon() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 100, 40), 2));
    p.setBrush(QColor(110, 190, 110));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) p.drawRect(QRectF(4 + 13 * i, 4 + 13 * j, 11, 11));
    return QIcon(pixmap);
}

}  // namespace

QIcon machineTreeIcon(int image) {
    // Built once, on the first call, and shared by every later call.
    static const QIcon icons[] = {providerIcon(), machineIcon(QColor(70, 130, 200)), domainIcon(),
                                  machineIcon(QColor(210, 40, 40)), applicationsIcon()};
    switch (image) {
        case kImageProvider:
            return icons[0];
        case kImageMachine:
            return icons[1];
        case kImageDomain:
            return icons[2];
        case kImageRedMachine:
            return icons[3];
        case kImageInstalledApps:
            return icons[4];
        // An unknown image number gives a null icon, so such a node shows no decoration.
        default:
            return {};
    }
}

MachineTreeModel::MachineTreeModel(MachineTree& tree, std::function<std::vector<std::int64_t>()> dragIds,
                                   QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), dragIds_(std::move(dragIds)) {
    // The tree now reports its changes to this model; the destructor unregisters it, so the tree
    // is never left calling a destroyed model.
    tree_.setObserver(this);
}

MachineTreeModel::~MachineTreeModel() {
    tree_.setObserver(nullptr);
}

NodeId MachineTreeModel::nodeOf(const QModelIndex& index) const {
    // Invalid indexes and indexes from other models map to kNoNode, which index and rowCount read
    // as the root.
    if (!index.isValid() || index.model() != this) return kNoNode;
    return static_cast<NodeId>(index.internalId());
}

QModelIndex MachineTreeModel::indexOf(NodeId node, int column) const {
    if (frozen_ || !tree_.valid(node)) return {};
    int row = static_cast<int>(tree_.row(node));
    // While an insert is pending, the siblings after the hidden row move up one: with B inserted
    // at row 1 among A, B and C, C answers row 1.
    if (pendingRow_ >= 0 && tree_.parent(node) == pendingParent_ && row > pendingRow_) --row;
    return createIndex(row, column, static_cast<quintptr>(node));
}

void MachineTreeModel::freeze() {
    if (frozen_) return;
    beginResetModel();
    frozen_ = true;
    // Between beginResetModel and endResetModel the model turns empty, and it stays empty until
    // treeReset.
    endResetModel();
}

QModelIndex MachineTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (frozen_ || row < 0 || column < 0 || column > ValueColumn) return {};
    const NodeId parentNode = nodeOf(parent);
    if (parent.isValid() && !tree_.valid(parentNode)) return {};
    const auto& children = tree_.children(parentNode);
    std::size_t at = static_cast<std::size_t>(row);
    if (pendingRow_ >= 0 && parentNode == pendingParent_) {
        // With a node pending, the parent shows one row fewer: with three children and row 1
        // pending, rows 0 and 1 map to children 0 and 2, and row 2 is refused by this test.
        if (at + 1 >= children.size()) return {};
        if (row >= pendingRow_) ++at;
    }
    if (at >= children.size()) return {};
    return createIndex(row, column, static_cast<quintptr>(children[at]));
}

QModelIndex MachineTreeModel::parent(const QModelIndex& child) const {
    const NodeId node = nodeOf(child);
    if (frozen_ || !tree_.valid(node)) return {};
    return indexOf(tree_.parent(node));
}

int MachineTreeModel::rowCount(const QModelIndex& parent) const {
    // Cells in columns after the Caption column have no children.
    if (frozen_ || parent.column() > CaptionColumn) return 0;
    const NodeId node = nodeOf(parent);
    if (parent.isValid() && !tree_.valid(node)) return 0;
    const int count = static_cast<int>(tree_.childCount(node));
    // One fewer child for the parent that is being inserted into, matching the hidden pending row.
    return pendingRow_ >= 0 && node == pendingParent_ ? count - 1 : count;
}

int MachineTreeModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant MachineTreeModel::data(const QModelIndex& index, int role) const {
    const NodeId node = nodeOf(index);
    if (frozen_ || !tree_.valid(node)) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // The tool tip repeats the cell's text.
            return index.column() == CaptionColumn ? text(tree_.caption(node)) : text(tree_.value(node));
        case Qt::DecorationRole:
            if (index.column() == CaptionColumn) return machineTreeIcon(tree_.image(node));
            return {};
        case IdRole:
            return QVariant::fromValue<qlonglong>(tree_.data(node));
        case ImageRole:
            return tree_.image(node);
        default:
            return {};
    }
}

QVariant MachineTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == CaptionColumn) return tr("Caption");
    if (section == ValueColumn) return tr("Value");
    return {};
}

Qt::ItemFlags MachineTreeModel::flags(const QModelIndex& index) const {
    const NodeId node = nodeOf(index);
    if (frozen_ || !tree_.valid(node)) return Qt::NoItemFlags;
    // Every live node can be dragged; CanSelect decides whether it can also be selected.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (tree_.CanSelect(node)) flags |= Qt::ItemIsSelectable;
    return flags;
}

void MachineTreeModel::sort(int column, Qt::SortOrder order) {
    // The Caption column is the only sort column.
    if (column != CaptionColumn) return;
    // The column and order are kept even when sorting is put off, so the next treeReset sorts by
    // them through applySort.
    sortColumn_ = column;
    sortOrder_ = order;
    if (frozen_ || tree_.updating()) return;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    sorting_ = true;  // the tree tells its sort as a reset; here it is a layout change
    tree_.sortChildren(kNoNode, order == Qt::DescendingOrder, true);
    sorting_ = false;
    QModelIndexList after;
    after.reserve(before.size());
    // Persistent indexes follow their node, not their old row: each one is rebuilt from its node
    // id after the sort.
    for (const QModelIndex& index : before) after.push_back(indexOf(nodeOf(index), index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void MachineTreeModel::applySort() {
    // Sorts from the root with the last chosen order; treeReset calls this inside its own reset.
    tree_.sortChildren(kNoNode, sortOrder_ == Qt::DescendingOrder, true);
}

QStringList MachineTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kMachineIdsMimeType)};
}

QMimeData* MachineTreeModel::mimeData(const QModelIndexList&) const {
    // What a drop takes is settled by the tree's selection (red machines left out), not by the
    // rows under the mouse.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMachineIdsMimeType),
                  encodeMachineIds(dragIds_ ? dragIds_() : std::vector<std::int64_t>{}));
    return mime;
}

Qt::DropActions MachineTreeModel::supportedDragActions() const {
    return Qt::CopyAction;
}

void MachineTreeModel::treeReset() {
    // A reset the tree reports while sort or applySort is running is the sort itself, which those
    // methods already handle.
    if (sorting_) return;
    beginResetModel();
    frozen_ = false;
    // sorting_ is raised so that the reset the tree reports for applySort's sort does not re-enter
    // this method.
    sorting_ = true;
    applySort();
    sorting_ = false;
    endResetModel();
    // The rebuilt rows have fresh indexes, so the view's selection is rebuilt from the tree's.
    selectionChanged();
}

void MachineTreeModel::nodeInserted(NodeId parent, std::size_t row) {
    if (frozen_) return;
    // The tree tells after the fact: until endInsertRows the model hides the new node, so the
    // views see the rows as they were before.
    pendingParent_ = parent;
    pendingRow_ = static_cast<int>(row);
    beginInsertRows(indexOf(parent), pendingRow_, pendingRow_);
    // Cleared before endInsertRows so the new row is already visible when views react to the
    // inserted rows.
    pendingRow_ = -1;
    endInsertRows();
}

void MachineTreeModel::nodeAboutToBeRemoved(NodeId parent, std::size_t row) {
    if (frozen_) return;
    // Opens the row removal that nodeRemoved closes with endRemoveRows; both do nothing while the
    // model is frozen.
    beginRemoveRows(indexOf(parent), static_cast<int>(row), static_cast<int>(row));
}

void MachineTreeModel::nodeRemoved(NodeId, std::size_t) {
    if (frozen_) return;
    endRemoveRows();
}

void MachineTreeModel::nodeChanged(NodeId node) {
    if (frozen_) return;
    const QModelIndex first = indexOf(node, CaptionColumn);
    // Both columns of the node's row are reported as changed; a node with no valid index sends
    // nothing.
    if (first.isValid()) emit dataChanged(first, indexOf(node, ValueColumn));
}

void MachineTreeModel::followSelection(QItemSelectionModel* selection) {
    selection_ = selection;
    // From here on, view selection changes are copied into the tree, and selectionChanged copies
    // the tree's own changes back.
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &MachineTreeModel::onViewSelectionChanged);
}

void MachineTreeModel::onViewSelectionChanged(const QItemSelection& selected,
                                              const QItemSelection& deselected) {
    if (syncing_ || frozen_) return;
    syncing_ = true;
    // Only Caption-column indexes count, so a row selected across both columns is handled once.
    for (const QModelIndex& index : deselected.indexes())
        if (index.column() == CaptionColumn && tree_.valid(nodeOf(index))) tree_.deselect(nodeOf(index));
    QItemSelection refused;
    for (const QModelIndex& index : selected.indexes()) {
        if (index.column() != CaptionColumn || !tree_.valid(nodeOf(index))) continue;
        // Nodes the tree will not add are deselected again in the view, as whole rows, so the view
        // does not keep a selection the tree refused.
        if (!tree_.addToSelection(nodeOf(index))) refused.select(index, index);
    }
    // syncing_ is still set here, so the selection change this deselect causes does not come back
    // into this method.
    if (!refused.isEmpty())
        selection_->select(refused, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    syncing_ = false;
}

void MachineTreeModel::selectionChanged() {
    // The tree changed its selection itself (a node went, a rebuild): the view follows it.
    if (syncing_ || frozen_ || !selection_) return;
    syncing_ = true;
    QItemSelection wanted;
    for (const NodeId node : tree_.selection()) {
        const QModelIndex index = indexOf(node);
        // Each selected node is selected across both of its columns.
        if (index.isValid()) wanted.select(index, indexOf(node, ValueColumn));
    }
    // ClearAndSelect drops any view selection that the tree no longer holds.
    selection_->select(wanted, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

}  // namespace qs::discovery::ui
