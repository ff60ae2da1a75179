/*
 * Shows the Enumerate Domain dialog and turns its two combo texts into a DomainToScan. Both boxes
 * are filled from an EnumerateDomainChoice, and every text edit re-runs updateOk. ask runs the
 * dialog modally and reads chosen only after an accept.
 */
#include "discovery/ui/EnumerateDomainDialog.h"

#include <QPushButton>

#include "discovery/ui/ComboChoices.h"
#include "ui_EnumerateDomainDialog.h"
#include "zyn/ui/ControlsHaveText.h"

namespace qs::discovery::ui {

EnumerateDomainDialog::EnumerateDomainDialog(const EnumerateDomainChoice& choice, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::EnumerateDomainDialog>()) {
    ui_->setupUi(this);
    fillChoices(ui_->cbProvider, choice.providers, choice.provider);
    fillChoices(ui_->cbDomain, choice.domains, choice.domain);
    connect(ui_->cbProvider, &QComboBox::editTextChanged, this, &EnumerateDomainDialog::updateOk);
    connect(ui_->cbDomain, &QComboBox::editTextChanged, this, &EnumerateDomainDialog::updateOk);
    connect(ui_->btnOK, &QPushButton::clicked, this, [this] {
        // A click reaches accept only while updateOk has left OK enabled, so chosen never answers
        // from texts that OK refused.
        if (ui_->btnOK->isEnabled()) accept();
    });
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Run once here because editTextChanged fires only on later edits; without it, OK would keep
    // the form's initial state for the preset texts.
    updateOk();
    // The provider is preset; the domain is what the user came to type.
    ui_->cbDomain->setFocus(Qt::OtherFocusReason);
}

EnumerateDomainDialog::~EnumerateDomainDialog() = default;

std::optional<DomainToScan> EnumerateDomainDialog::ask(QWidget* parent, const EnumTreeListData& data) {
    EnumerateDomainDialog dialog(EnumerateDomainDialogChoice(data), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

DomainToScan EnumerateDomainDialog::chosen() const {
    // The texts are taken as the boxes show them, whether typed or picked from the list.
    return {ui_->cbProvider->currentText().toStdString(), ui_->cbDomain->currentText().toStdString()};
}

void EnumerateDomainDialog::updateOk() {
    ui_->btnOK->setEnabled(zyn::ui::ControlsHaveText({ui_->cbProvider, ui_->cbDomain}));
}

}  // namespace qs::discovery::ui
