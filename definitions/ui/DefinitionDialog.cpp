/*
 * Holds the kind, the store and the edit mode shared by the definition dialogs. It submits the
 * form on Add / Update and offers helpers that fill, select and read combo boxes by their shown
 * text.
 */
#include "definitions/ui/DefinitionDialog.h"

#include <QComboBox>

namespace qs::definitions::ui {

DefinitionDialog::DefinitionDialog(DefinitionKind kind, ShortCutDefinitionStore& store, QWidget* parent)
    : QDialog(parent), kind_(kind), store_(store) {}

void DefinitionDialog::addOrUpdate() {
    // A rejected submission leaves the dialog open with the user's input intact.
    if (SubmitDefinitionForm(store_, mode_, form())) accept();
}

void DefinitionDialog::fillLocations(QComboBox* box) {
    box->clear();
    for (std::string_view id : LocationIdentifiers())
        box->addItem(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())));
}

void DefinitionDialog::selectText(QComboBox* box, const std::string& text) {
    box->setCurrentIndex(
        box->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

std::string DefinitionDialog::text(const QComboBox* box) {
    // When nothing is selected (index -1) the result is empty rather than a stale text.
    return box->currentIndex() < 0 ? std::string() : box->currentText().toStdString();
}

}  // namespace qs::definitions::ui
