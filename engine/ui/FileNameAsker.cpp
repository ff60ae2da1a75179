#include "engine/ui/FileNameAsker.h"

#include <QFileDialog>
#include <QFileInfo>

#include "zyn/ui/GridExportView.h"

namespace qs::engine::ui {

QString DialogFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) return filter;
    QString description = filter.left(bar);
    // "HTML (*.html)|*.HTML": the description already shows a pattern; the dialog shows its own.
    if (const qsizetype open = description.indexOf(QLatin1Char('(')); open >= 0)
        description = description.left(open).trimmed();
    QStringList patterns = filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // File names on this desktop keep their case; an upper-case pattern also finds lower-case names.
    for (const QString& pattern : QStringList(patterns))
        if (!patterns.contains(pattern.toLower())) patterns << pattern.toLower();
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString AskFileNameWithDialog(QWidget* parent, FileNameUse use, const QString& filter) {
    const QString dialogFilter = DialogFilter(filter);
    if (use == FileNameUse::Open) return QFileDialog::getOpenFileName(parent, {}, {}, dialogFilter);
    // A save of several types (the export dialog) lets the chosen type decide the extension.
    if (filter.count(QLatin1Char('|')) > 1) return zyn::ui::AskExportFileName(parent, filter);
    QFileDialog dialog(parent, {}, {}, dialogFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const qsizetype dot = filter.lastIndexOf(QStringLiteral("*."));
    if (dot >= 0) dialog.setDefaultSuffix(filter.mid(dot + 2).toLower());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace qs::engine::ui
