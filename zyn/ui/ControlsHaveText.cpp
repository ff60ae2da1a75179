/*
 * Tests whether every listed control holds input. holdsInput tries the supported widget kinds in
 * turn, and the first kind that matches decides. Any other kind of widget throws, which also ends
 * the check.
 */
#include "zyn/ui/ControlsHaveText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "zyn/Log.h"

namespace qs::zyn::ui {

namespace {

bool holdsInput(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return !edit->text().isEmpty();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) return !memo->document()->isEmpty();
    if (const auto* rich = qobject_cast<const QTextEdit*>(control)) return !rich->document()->isEmpty();
    if (const auto* list = qobject_cast<const QListWidget*>(control)) return list->count() > 0;
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return !combo->currentText().isEmpty();
    // A control of none of these kinds, including a null pointer, raises the error and stops
    // ControlsHaveText.
    throw EErrorMessageException(kUnsupportedControl);
}

}  // namespace

bool ControlsHaveText(std::initializer_list<const QWidget*> controls) {
    for (const QWidget* control : controls)
        if (!holdsInput(control)) return false;
    return true;
}

}  // namespace qs::zyn::ui
