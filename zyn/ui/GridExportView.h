#pragma once
// Export of what an item view shows, whatever grid it is: the visible columns in the order the
// header shows them, the rows in the order the view's model (its sorting and filtering proxy)
// gives them, a tree's parent rows as group rows. Cells are read through kTypedValueRole where
// the model answers it, so numbers and dates stay typed, and through Qt::DisplayRole otherwise.
// The save dialog and the writers' formats follow the file types of the command.

#include <QString>
#include <functional>

#include "zyn/GridSnapshot.h"

class QAbstractItemView;
class QWidget;

namespace qs::zyn::ui {

// What `view` shows now, every row (collapsed groups included), titled `title`.
GridSnapshot SnapshotOfView(const QAbstractItemView& view, const QString& title);

// The save dialog's filters as Qt writes them, from "Description|*.ext|Description|*.ext".
QStringList DialogNameFilters(const QString& filter);

// Asks for the file to export to: the save dialog (object name "dlgExport") with the filter's
// types, the first chosen; the default extension follows the chosen type, and the answer
// carries the chosen type's extension. Empty when cancelled.
QString AskExportFileName(QWidget* parent, const QString& filter);
// Tests answer in its place.
using ExportFileChooser = std::function<QString(QWidget* parent, const QString& filter)>;

// Writes what `view` shows to `fileName`, in the format its extension names when that is one
// of the filter's types, else in the filter's first type. A file that cannot be written is
// told in a message box captioned with the title. Answers success.
bool ExportViewToFile(const QAbstractItemView& view, const QString& title, const QString& filter,
                      const QString& fileName);

// A whole export command: the file name from `chooser`, then the export. Answers whether a
// file was written.
bool ExportViewWithDialog(const QAbstractItemView& view, const QString& title, const QString& filter,
                          QWidget* parent, const ExportFileChooser& chooser = AskExportFileName);

}  // namespace qs::zyn::ui
