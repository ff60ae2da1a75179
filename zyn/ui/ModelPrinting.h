#pragma once
// Printing and print preview of what a view shows: every row of an item model, a tree with
// every node expanded, as a document of its columns with the header's titles. The print
// dialog and the preview window are Qt's own.

#include <QString>

class QAbstractItemModel;
class QPrinter;
class QTextDocument;
class QWidget;

namespace qs::zyn::ui {

// The whole model as an HTML table: one line per row in model order, children under their
// parent, indented by their depth; texts are escaped.
QString modelToHtml(const QAbstractItemModel& model, const QString& title);

// Lays the model out for `printer` and prints it.
void printModel(const QAbstractItemModel& model, const QString& title, QPrinter& printer);

// "&Print...": the print dialog, then the printout; nothing when the dialog is cancelled.
void printModelWithDialog(const QAbstractItemModel& model, const QString& title, QWidget* parent);
// "Pre&view...": the preview window, modal, from which the user may print.
void previewModel(const QAbstractItemModel& model, const QString& title, QWidget* parent);

}  // namespace qs::zyn::ui
