#pragma once
// How the result pages and the failed-computers panel ask for a file name. The program asks
// with the desktop's file dialog; tests answer without one.

#include <QString>
#include <functional>

class QWidget;

namespace qs::engine::ui {

enum class FileNameUse { Open, Save };

// Answers the chosen file name, or an empty text when the user cancelled. `filter` is written
// as "Description|*.ext".
using FileNameAsker = std::function<QString(QWidget* parent, FileNameUse use, const QString& filter)>;

// The file dialog: an open dialog with an empty file name, or a save dialog that adds the
// filter's extension to a name typed without one; a save of several types is the export
// dialog (zyn/ui/GridExportView.h), whose chosen type gives the extension.
QString AskFileNameWithDialog(QWidget* parent, FileNameUse use, const QString& filter);

// "Result Data|*.dat" as the file dialog writes filters: "Result Data (*.dat)".
QString DialogFilter(const QString& filter);

}  // namespace qs::engine::ui
