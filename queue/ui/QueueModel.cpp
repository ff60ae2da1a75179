/*
 * Shows the machine queue's table as a six-column grid and keeps the views in step with it. The
 * model subscribes to the table when constructed and turns each table change into the matching Qt
 * row signals. The table reports a change only after making it, so pendingInsert_ and
 * pendingDelete_ let rowCount and tableRow show the old rows while a begin call runs. Cell edits
 * go straight to the table, and the table's own notice refreshes the row. Drops of machine IDs are
 * checked and carried out through the canDropMachines and dropMachines callbacks that the owner
 * sets.
 */
#include "queue/ui/QueueModel.h"

#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include "queue/ui/MachineIdsDrag.h"
#include "zyn/ui/GridRoles.h"

namespace qs::queue::ui {

namespace {

// Table fields behind the grid's columns.
constexpr std::size_t kFieldOfColumn[] = {1, 2, 3, 4, 5, 6};
// Maximum text length of each column, indexed by column; setData cuts an edit to it. The status
// column's 0 is never used, because that column is not editable.
constexpr int kSizeOfColumn[] = {0,
                                 kQueueProviderNameSize,
                                 kQueueDomainNameSize,
                                 kQueueMachineNameSize,
                                 kQueueOperatingSystemSize,
                                 kQueueDescriptionsSize};

// Draws a filled circle with a darker rim and a white mark centred on it, 32 by 32 pixels.
QIcon drawStatusIcon(QColor fill, QChar mark) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(150), 2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QString(mark));
    return QIcon(pixmap);
}

}  // namespace

QIcon queueStatusIcon(int status) {
    // Drawn once, on the first call, and shared by every later call.
    static const QIcon icons[] = {drawStatusIcon(QColor(40, 160, 60), QChar(0x2713)),
                                  drawStatusIcon(QColor(200, 40, 40), QChar(0x2715)),
                                  drawStatusIcon(QColor(130, 130, 130), QChar('?'))};
    // Codes outside the three known statuses get no icon.
    if (status < kStatusOnline || status > kStatusUnknown) return {};
    return icons[status];
}

QString queueStatusDescription(int status) {
    switch (status) {
        case kStatusOnline:
            return QStringLiteral("Online");
        case kStatusOffline:
            return QStringLiteral("Offline");
        case kStatusUnknown:
            return QStringLiteral("Unknown");
        default:
            return {};
    }
}

QueueModel::QueueModel(MachineQueue& queue, QObject* parent) : QAbstractTableModel(parent), queue_(queue) {
    // The lambda captures this; only the unsubscribe in the destructor keeps it from running on a
    // destroyed model.
    subscription_ =
        queue_.table().subscribe([this](const zyn::TableChange& change) { onTableChange(change); });
}

QueueModel::~QueueModel() {
    queue_.table().unsubscribe(subscription_);
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // During an insert the table already has the new row, so one is taken off; during a delete it
    // has already lost one, so one is added back. With a table of 2 rows while a delete runs, this
    // answers 3.
    return static_cast<int>(queue_.rowCount()) + (pendingDelete_ >= 0 ? 1 : 0) -
           (pendingInsert_ >= 0 ? 1 : 0);
}

std::optional<std::size_t> QueueModel::tableRow(int row) const {
    if (row < 0) return std::nullopt;
    if (pendingDelete_ >= 0) {
        if (row == pendingDelete_) return std::nullopt;  // gone from the table already
        // Table A, C after deleting B at 1: grid row 1 is B and has no table row, and grid row 2
        // maps to table row 1.
        if (row > pendingDelete_) --row;
    }
    // Table A, B, X, C after inserting X at 2: grid row 2 skips X and maps to table row 3, which
    // is C.
    if (pendingInsert_ >= 0 && row >= pendingInsert_) ++row;
    // A row past the table's end gives nothing rather than a read out of range.
    if (static_cast<std::size_t>(row) >= queue_.rowCount()) return std::nullopt;
    return static_cast<std::size_t>(row);
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto found = tableRow(index.row());
    if (!found) return {};
    const std::size_t row = *found;
    const zyn::MemTable& table = queue_.table();
    const auto& value = table.value(row, kFieldOfColumn[index.column()]);
    if (index.column() == StatusColumn) {
        const auto* status = std::get_if<std::int64_t>(&value);
        if (!status) return {};  // rows added from active machines carry no icon
        const int code = static_cast<int>(*status);
        if (role == Qt::DecorationRole) return queueStatusIcon(code);
        if (role == Qt::ToolTipRole) return queueStatusDescription(code);
        // The grid sorts, groups and sums the status by its number.
        if (role == Qt::UserRole || role == zyn::ui::kTypedValueRole) return code;
        return {};
    }
    // Text columns answer display, edit and tooltip alike, so hovering over a cut-off cell shows
    // its whole text.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
    QString text =
        QString::fromStdString(zyn::FieldValueText(table.fields()[kFieldOfColumn[index.column()]], value));
    // Only the displayed domain is upper-cased; edit and tooltip give the text as stored.
    if (index.column() == DomainColumn && role == Qt::DisplayRole) text = text.toUpper();
    return text;
}

bool QueueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Asking flags keeps every column except the two editable ones read-only here too.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const auto found = tableRow(index.row());
    if (!found) return false;
    const std::size_t row = *found;
    // Cut to the column's size before writing: an edit longer than kQueueOperatingSystemSize keeps
    // only that many leading characters.
    const QString text = value.toString().left(kSizeOfColumn[index.column()]);
    // The table tells the change to every listener, this model included.
    queue_.table().setValue(row, kFieldOfColumn[index.column()], text.toStdString());
    return true;
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case ProviderColumn:
            return QStringLiteral("Provider");
        case DomainColumn:
            return QStringLiteral("Domain");
        case MachineColumn:
            return QStringLiteral("Machine");
        case OperatingSystemColumn:
            return QStringLiteral("Operating System");
        case ConnectionStatusColumn:
            return QStringLiteral("Connection Status");
        default:
            return {};
    }
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
    // An invalid index means the empty space of the grid, which still takes drops, so machines can
    // be dropped below the last row.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (index.column() == OperatingSystemColumn || index.column() == ConnectionStatusColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList QueueModel::mimeTypes() const {
    return {QString::fromLatin1(kMachineIdsMimeType)};
}

Qt::DropActions QueueModel::supportedDropActions() const {
    // Both actions are accepted, so the drop works whether the source offers copy or move.
    return Qt::CopyAction | Qt::MoveAction;
}

bool QueueModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
    // A drop is refused while no canDropMachines callback is set, and otherwise whenever that
    // callback answers false.
    return data && data->hasFormat(QString::fromLatin1(kMachineIdsMimeType)) && canDropMachines &&
           canDropMachines();
}

bool QueueModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                              const QModelIndex& parent) {
    // Repeats the check so a drop is taken only under the same rules, then answers whatever
    // dropMachines reports.
    if (!canDropMimeData(data, action, row, column, parent) || !dropMachines) return false;
    return dropMachines();
}

void QueueModel::onTableChange(const zyn::TableChange& change) {
    const int row = static_cast<int>(change.row);
    switch (change.kind) {
        case zyn::TableChange::Kind::Inserted:
            // The table tells after the fact: until the end call the model shows the rows as
            // they were before.
            pendingInsert_ = row;
            beginInsertRows({}, row, row);
            // Cleared between begin and end, because after endInsertRows the views expect the new
            // count, which the table already has.
            pendingInsert_ = -1;
            endInsertRows();
            break;
        case zyn::TableChange::Kind::Deleted:
            // Same pattern for a delete: the removed row is still reported until endRemoveRows.
            pendingDelete_ = row;
            beginRemoveRows({}, row, row);
            pendingDelete_ = -1;
            endRemoveRows();
            break;
        case zyn::TableChange::Kind::Updated:
            // One signal covers the whole row, since a single update may change any of its fields.
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
            break;
        case zyn::TableChange::Kind::Reset:
            // Nothing needs doing between the two calls: the table has already changed, and the
            // views simply read it again.
            beginResetModel();
            endResetModel();
            break;
    }
}

}  // namespace qs::queue::ui
