#pragma once
// Printing and print preview of what a view shows: its visible columns in the header's order
// and every row in the view's order (sorted and filtered as shown, a tree with every node
// expanded, groups as group rows), as a document with the header's titles. The print dialog
// and the preview window are Qt's own.

#include <QString>

class QAbstractItemView;
class QPrinter;
class QWidget;

namespace qs::zyn::ui {

// The printout's document: the view as an HTML table, texts escaped.
QString viewToHtml(const QAbstractItemView& view, const QString& title);

// Lays the view out for `printer` and prints it.
void printView(const QAbstractItemView& view, const QString& title, QPrinter& printer);

// "&Print...": the print dialog, then the printout; nothing when the dialog is cancelled.
void printViewWithDialog(const QAbstractItemView& view, const QString& title, QWidget* parent);
// "P&rint Preview" / "Pre&view...": the preview window, modal, from which the user may print.
void previewView(const QAbstractItemView& view, const QString& title, QWidget* parent);

}  // namespace qs::zyn::ui
