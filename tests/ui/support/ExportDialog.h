#pragma once
// Answers the export dialog a window's command opens: chooses a type and a file name and
// accepts, the way a user would; and reads an XML export back with Qt's own XML reader.

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <QXmlStreamReader>

#include "ui/support/WidgetTestSupport.h"

namespace qs::test {

// Triggers `command`, answers its save dialog with `file` (typed as is) in the type at `type`,
// and answers the types the dialog offered (empty when no dialog came).
inline QStringList exportThroughDialog(QAction& command, const QString& file, int type) {
    QStringList offered;
    bool done = false;
    whenShown<QFileDialog>(
        [&](QFileDialog& dialog) {
            offered = dialog.nameFilters();
            dialog.selectNameFilter(offered.value(type));
            dialog.selectFile(file);
            static_cast<QDialog&>(dialog).accept();
        },
        &done);
    command.trigger();
    return done ? offered : QStringList();
}

// The types of the processed-machines windows' "Save &As...", as the dialog shows them.
inline QStringList saveAsTypes() {
    return {QStringLiteral("Text Document (*.txt)"), QStringLiteral("HTML Document (*.html)"),
            QStringLiteral("XML Document (*.xml)"), QStringLiteral("Microsoft Excel Worksheet (*.xls)")};
}

// The texts of the elements named `element` (the cells of an export), in document order, or
// the reader's error.
inline QStringList xmlElementTexts(const QString& file, const QString& element) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot open ") + file};
    QXmlStreamReader xml(&in);
    QStringList texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == element) texts << xml.readElementText();
    }
    if (xml.hasError()) return {QStringLiteral("XML error: ") + xml.errorString()};
    return texts;
}

}  // namespace qs::test
