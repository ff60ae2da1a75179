/*
 * Only textEdited is handled, which user edits raise and setText does not, so rewriting the text
 * cannot loop; the cursor is put back after setText moves it.
 */
#include "zyn/ui/UpperCaseInput.h"

#include <QLineEdit>

namespace qs::zyn::ui {

void keepUpperCase(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int position = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(position);
    });
}

}  // namespace qs::zyn::ui
