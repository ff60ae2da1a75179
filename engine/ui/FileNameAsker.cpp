#include "engine/ui/FileNameAsker.h"

#include <QFileDialog>
#include <QFileInfo>

namespace qs::engine::ui {

QString DialogFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) return filter;
    return filter.left(bar) + QStringLiteral(" (") +
           filter.mid(bar + 1).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
}

QString AskFileNameWithDialog(QWidget* parent, FileNameUse use, const QString& filter) {
    const QString dialogFilter = DialogFilter(filter);
    if (use == FileNameUse::Open) return QFileDialog::getOpenFileName(parent, {}, {}, dialogFilter);
    QFileDialog dialog(parent, {}, {}, dialogFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const qsizetype dot = filter.lastIndexOf(QStringLiteral("*."));
    if (dot >= 0) dialog.setDefaultSuffix(filter.mid(dot + 2));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace qs::engine::ui
