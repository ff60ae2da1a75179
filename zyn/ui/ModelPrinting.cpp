#include "zyn/ui/ModelPrinting.h"

#include <QAbstractItemModel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace qs::zyn::ui {

namespace {

void appendRows(const QAbstractItemModel& model, const QModelIndex& parent, int depth, QString& html) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        html += QStringLiteral("<tr>");
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QString text =
                model.index(row, column, parent).data(Qt::DisplayRole).toString().toHtmlEscaped();
            // Indentation of the first column shows the depth; the others stand in their columns.
            const int indent = column == 0 ? depth * 16 : 0;
            html += QStringLiteral("<td style=\"padding-left:%1px\">%2</td>").arg(indent).arg(text);
        }
        html += QStringLiteral("</tr>\n");
        const QModelIndex child = model.index(row, 0, parent);
        if (model.hasChildren(child)) appendRows(model, child, depth + 1, html);
    }
}

void layOut(const QAbstractItemModel& model, const QString& title, QPrinter& printer) {
    QTextDocument document;
    document.setHtml(modelToHtml(model, title));
    document.print(&printer);
}

}  // namespace

QString modelToHtml(const QAbstractItemModel& model, const QString& title) {
    QString html =
        QStringLiteral("<html><body><h3>%1</h3>\n<table cellspacing=\"0\" cellpadding=\"2\">\n<tr>")
            .arg(title.toHtmlEscaped());
    for (int column = 0; column < model.columnCount(); ++column)
        html += QStringLiteral("<th align=\"left\">%1</th>")
                    .arg(model.headerData(column, Qt::Horizontal).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    appendRows(model, {}, 0, html);
    html += QStringLiteral("</table></body></html>\n");
    return html;
}

void printModel(const QAbstractItemModel& model, const QString& title, QPrinter& printer) {
    layOut(model, title, printer);
}

void printModelWithDialog(const QAbstractItemModel& model, const QString& title, QWidget* parent) {
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return;
    layOut(model, title, printer);
}

void previewModel(const QAbstractItemModel& model, const QString& title, QWidget* parent) {
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreviewDialog"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                     [&model, &title](QPrinter* target) { layOut(model, title, *target); });
    preview.exec();
}

}  // namespace qs::zyn::ui
