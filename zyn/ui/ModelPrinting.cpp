/*
 * The print, preview and HTML entry points share one path: the view goes through SnapshotOfView
 * and GridToHtml to HTML, which a QTextDocument lays out on a QPrinter. printViewWithDialog prints
 * only once the print dialog is accepted. previewView lays the view out again each time the
 * preview asks for its pages.
 */
#include "zyn/ui/ModelPrinting.h"

#include <QAbstractItemView>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

#include "zyn/GridExport.h"
#include "zyn/ui/GridExportView.h"

namespace qs::zyn::ui {

namespace {

// The document is built anew on each call, so the pages show the view as it is at that moment.
void layOut(const QAbstractItemView& view, const QString& title, QPrinter& printer) {
    QTextDocument document;
    document.setHtml(viewToHtml(view, title));
    document.print(&printer);
}

}  // namespace

QString viewToHtml(const QAbstractItemView& view, const QString& title) {
    // The printout is the HTML export: one layout of a grid on paper and in a file.
    return QString::fromStdString(GridToHtml(SnapshotOfView(view, title)));
}

void printView(const QAbstractItemView& view, const QString& title, QPrinter& printer) {
    layOut(view, title, printer);
}

void printViewWithDialog(const QAbstractItemView& view, const QString& title, QWidget* parent) {
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    // A rejected dialog returns before any layout, so nothing reaches the printer.
    if (dialog.exec() != QDialog::Accepted) return;
    layOut(view, title, printer);
}

void previewView(const QAbstractItemView& view, const QString& title, QWidget* parent) {
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreviewDialog"));
    // The lambda holds view and title by reference; it runs only while exec() below blocks, while
    // both are still alive.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                     [&view, &title](QPrinter* target) { layOut(view, title, *target); });
    preview.exec();
}

}  // namespace qs::zyn::ui
