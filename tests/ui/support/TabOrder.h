#pragma once
// The object names the Tab key visits in a dialog, from one widget once round, and where the
// keyboard focus is.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "ui/support/WidgetTestSupport.h"

namespace qs::test {

// Whether the keyboard focus is on the box (an editable one may hand it to its line edit).
inline bool hasFocus(QComboBox* box) {
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == box || focused == box->lineEdit());
}

inline QStringList tabOrder(QDialog& dialog, const char* first) {
    dialog.show();
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) return {QStringLiteral("<window not active>")};
    QWidget* start = child<QWidget>(dialog, first);
    start->setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i < 30; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) break;
        if (i > 0 && focused == start) break;
        // An editable combo box hands the focus to its line edit; the box is what the user sees.
        QWidget* shown = focused;
        if (auto* box = qobject_cast<QComboBox*>(focused->parentWidget()); box && box->lineEdit() == focused)
            shown = box;
        // So does a page control with its tab bar.
        if (auto* pages = qobject_cast<QTabWidget*>(focused->parentWidget());
            pages && qobject_cast<QTabBar*>(focused))
            shown = pages;
        visited << shown->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    dialog.hide();
    return visited;
}

}  // namespace qs::test
