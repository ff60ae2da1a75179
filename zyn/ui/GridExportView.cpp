/*
 * Turns what a tree or table view shows into a GridSnapshot and writes it to a file.
 * SnapshotOfView drives ViewReader, which walks the view's model from its root index, skips hidden
 * rows, turns a tree's parent rows into group rows and reads each data cell through cellValue and
 * typedValue. On the file side, the command's "Description|pattern" filter is parsed into FileType
 * pairs. These give the dialog's name filters, its default suffix and, in formatFor, the writer's
 * format. ExportViewWithDialog runs the chooser and then ExportViewToFile.
 */
#include "zyn/ui/GridExportView.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

#include "zyn/Dialogs.h"
#include "zyn/GridExport.h"
#include "zyn/ui/GridRoles.h"

namespace qs::zyn::ui {

namespace {

// The columns a view shows, as logical model columns in the order the header shows them.
std::vector<int> shownColumns(const QAbstractItemView& view) {
    const QAbstractItemModel* model = view.model();
    const QHeaderView* header = nullptr;
    if (const auto* tree = qobject_cast<const QTreeView*>(&view))
        header = tree->header();
    else if (const auto* table = qobject_cast<const QTableView*>(&view))
        header = table->horizontalHeader();
    std::vector<int> columns;
    // A view with neither kind of header, such as a list view, exports column 0 alone.
    if (!header) {
        columns.push_back(0);
        return columns;
    }
    // Walks visual positions so that moved columns keep the order the user sees; hidden and
    // out-of-range sections are left out.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < model->columnCount() && !header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

bool rowHidden(const QAbstractItemView& view, int row, const QModelIndex& parent) {
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) return tree->isRowHidden(row, parent);
    if (const auto* table = qobject_cast<const QTableView*>(&view)) return table->isRowHidden(row);
    return false;
}

// Only the calendar fields and milliseconds are kept; the moment's time zone is not carried over.
GridDateTime gridDateTime(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()};
}

GridValue typedValue(const QVariant& value) {
    // Every integer width becomes a 64-bit integer and both floating types become a double. A
    // QDate becomes the start of its day, and any other type is exported as its string form.
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return static_cast<std::int64_t>(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QDateTime:
            return gridDateTime(value.toDateTime());
        case QMetaType::QDate:
            return gridDateTime(value.toDate().startOfDay());
        default:
            return value.toString().toStdString();
    }
}

// The typed value where the model answers it; else a check box's state, else the text shown.
GridValue cellValue(const QModelIndex& index) {
    // A cell with no typed value and empty text but a checked or unchecked box yields a bool. A
    // partially checked box, or no data at all, yields an empty value.
    const QVariant typed = index.data(kTypedValueRole);
    if (typed.isValid()) return typedValue(typed);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) return text.toStdString();
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        const auto state = check.value<Qt::CheckState>();
        if (state != Qt::PartiallyChecked) return state == Qt::Checked;
    }
    return {};
}

class ViewReader {
public:
    ViewReader(const QAbstractItemView& view, GridSnapshot& snapshot)
        : view_(view), model_(*view.model()), columns_(shownColumns(view)), snapshot_(snapshot) {
        const auto* tree = qobject_cast<const QTreeView*>(&view);
        // The group caption starts from the column the tree draws its branches in, and a negative
        // tree position falls back to column 0. A table view is never grouped.
        groupColumn_ = tree && tree->treePosition() >= 0 ? tree->treePosition() : 0;
        grouped_ = tree != nullptr;
    }

    void readHeader() {
        for (const int column : columns_)
            snapshot_.columns.push_back(
                {model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
                 CellKind::Text});
    }

    // Walks the model rather than the expanded state, so the children of collapsed groups are
    // exported too. Each level of nesting raises the depth by one.
    void readRows(const QModelIndex& parent, int depth) {
        const int rows = model_.rowCount(parent);
        for (int row = 0; row < rows; ++row) {
            if (rowHidden(view_, row, parent)) continue;
            // Only the row's column-0 index is asked for children.
            if (grouped_ && model_.hasChildren(model_.index(row, 0, parent))) {
                snapshot_.rows.push_back(GridRow::Group(depth, groupCaption(row, parent)));
                readRows(model_.index(row, 0, parent), depth + 1);
                continue;
            }
            std::vector<GridValue> cells;
            cells.reserve(columns_.size());
            for (const int column : columns_) cells.push_back(cellValue(model_.index(row, column, parent)));
            snapshot_.rows.push_back(GridRow::Data(depth, std::move(cells)));
        }
    }

private:
    // The text of the tree's column, and what the row shows in the other columns after it.
    std::string groupCaption(int row, const QModelIndex& parent) const {
        QString caption = model_.index(row, groupColumn_, parent).data(Qt::DisplayRole).toString();
        for (const int column : columns_) {
            if (column == groupColumn_) continue;
            const QString text = model_.index(row, column, parent).data(Qt::DisplayRole).toString();
            // Empty texts add nothing. For example, "Inbox" in the tree column, "12" in one other
            // shown column and an empty third column give "Inbox - 12".
            if (!text.isEmpty()) caption += QStringLiteral(" - ") + text;
        }
        return caption.toStdString();
    }

    const QAbstractItemView& view_;
    const QAbstractItemModel& model_;
    std::vector<int> columns_;
    GridSnapshot& snapshot_;
    int groupColumn_ = 0;
    bool grouped_ = false;
};

struct FileType {
    QString description;
    QString extension;  // lower case, without the dot
};

std::vector<FileType> fileTypes(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    std::vector<FileType> types;
    // Parts come in description-pattern pairs, and a last unpaired part is ignored. In
    // "Text|*.TXT;*.csv" only the first pattern counts, giving {"Text", "txt"}; a pattern with no
    // dot gives an empty extension.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1].split(QLatin1Char(';')).constFirst().trimmed();
        const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
        types.push_back({parts[i], dot >= 0 ? pattern.mid(dot + 1).toLower() : QString()});
    }
    return types;
}

// The format the file is written in: its extension's, when the command offers that type.
GridExportFormat formatFor(const QString& fileName, const QString& filter) {
    const std::vector<FileType> types = fileTypes(filter);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The file's own suffix is used only when the filter offers it and GridExportFormatOfFile
    // knows it. Otherwise a name built from the first type's extension picks the format, and Text
    // is the last resort. For example, "out.csv" under a filter offering only html and txt is
    // written as html.
    for (const FileType& type : types)
        if (type.extension == suffix)
            if (const auto format = GridExportFormatOfFile(fileName.toStdString())) return *format;
    if (!types.empty())
        if (const auto format = GridExportFormatOfFile("x." + types.front().extension.toStdString()))
            return *format;
    return GridExportFormat::Text;
}

// The name gets the chosen type's extension: in place of another type's of the dialog (the
// type was changed after the name was typed), else after the name.
QString withExtension(const QString& fileName, const QString& extension, const std::vector<FileType>& types) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Example with types txt and html and html chosen: "a.txt" becomes "a.html", "a.v2" becomes
    // "a.v2.html", and "a" becomes "a.html".
    if (suffix == extension) return fileName;
    const bool anotherType = std::any_of(
        types.begin(), types.end(), [&suffix](const FileType& type) { return type.extension == suffix; });
    if (!suffix.isEmpty() && anotherType) return fileName.left(fileName.size() - suffix.size()) + extension;
    return fileName + QLatin1Char('.') + extension;
}

}  // namespace

GridSnapshot SnapshotOfView(const QAbstractItemView& view, const QString& title) {
    GridSnapshot snapshot;
    snapshot.title = title.toStdString();
    // Without a model, the snapshot has its title and no columns or rows.
    if (!view.model()) return snapshot;
    ViewReader reader(view, snapshot);
    reader.readHeader();
    reader.readRows(view.rootIndex(), 0);
    // Every column was read as Text, and SettleColumnKinds runs only once all rows are in.
    SettleColumnKinds(snapshot);
    return snapshot;
}

QStringList DialogNameFilters(const QString& filter) {
    QStringList filters;
    for (const FileType& type : fileTypes(filter)) {
        QString description = type.description;
        // "HTML (*.html)": the description already shows a pattern; the dialog shows its own.
        if (const qsizetype open = description.indexOf(QLatin1Char('(')); open >= 0)
            description = description.left(open).trimmed();
        filters << description + QStringLiteral(" (*.") + type.extension + QLatin1Char(')');
    }
    return filters;
}

QString AskExportFileName(QWidget* parent, const QString& filter) {
    const std::vector<FileType> types = fileTypes(filter);
    const QStringList nameFilters = DialogNameFilters(filter);
    // With no type to offer, no dialog is shown and the answer is empty.
    if (types.empty()) return {};
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgExport"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(nameFilters);
    dialog.setDefaultSuffix(types.front().extension);
    // types and nameFilters come from the same parse in the same order, so a name filter's index
    // is also its type's index. The lambda holds both by reference, which works because exec runs
    // inside this function.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &types, &nameFilters](const QString& chosen) {
                         const qsizetype at = nameFilters.indexOf(chosen);
                         if (at >= 0) dialog.setDefaultSuffix(types[static_cast<std::size_t>(at)].extension);
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // A selected filter that is not found in the list falls back to the first type.
    const qsizetype chosen = std::max<qsizetype>(nameFilters.indexOf(dialog.selectedNameFilter()), 0);
    return withExtension(dialog.selectedFiles().constFirst(),
                         types[static_cast<std::size_t>(chosen)].extension, types);
}

bool ExportViewToFile(const QAbstractItemView& view, const QString& title, const QString& filter,
                      const QString& fileName) {
    try {
        ExportGridToFile(SnapshotOfView(view, title), formatFor(fileName, filter), fileName.toStdString());
        return true;
    } catch (const GridExportError& e) {
        // Only GridExportError is turned into this message box; any other exception leaves the
        // function.
        ShowMessageDialog(e.what(), title.toStdString(), false, 2, static_cast<int>(DialogIcon::Error));
        return false;
    }
}

bool ExportViewWithDialog(const QAbstractItemView& view, const QString& title, const QString& filter,
                          QWidget* parent, const ExportFileChooser& chooser) {
    const QString fileName = chooser(parent, filter);
    // An empty name, such as a cancelled dialog's, writes nothing and answers false.
    if (fileName.isEmpty()) return false;
    return ExportViewToFile(view, title, filter, fileName);
}

}  // namespace qs::zyn::ui
