/*
 * Builds the add/edit dialog for one alternate credential and hands what was typed to
 * AlternateCredentials. In edit mode it fills the fields from the table row and the stored
 * password, and locks the domain. In add mode the fields start empty. Each edit's length is capped
 * by the list's size constants, and OK is enabled only while the domain, user name and password
 * hold text. tryAccept submits through SubmitEditDialog or SubmitAddDialog. When the answer says
 * not to close, the dialog stays open and focus moves to the field the answer names.
 */
#include "zyn/ui/AlternateCredentialsAddDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui_AlternateCredentialsAddDialog.h"
#include "zyn/ui/UpperCaseInput.h"

namespace qs::zyn::ui {

AlternateCredentialsAddDialog::AlternateCredentialsAddDialog(AlternateCredentials& credentials,
                                                             std::optional<std::size_t> row, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AlternateCredentialsAddDialog>()), credentials_(credentials) {
    ui_->setupUi(this);
    ui_->edDomain->setMaxLength(static_cast<int>(kAltDomainSize));
    ui_->edUserName->setMaxLength(static_cast<int>(kAltUserNameSize));
    ui_->edPassword->setMaxLength(static_cast<int>(kMaxAltPasswordBytes));
    ui_->edDescription->setMaxLength(static_cast<int>(kAltDescriptionSize));

    MemTable& table = credentials_.table();
    // A row past the end of the table falls back to add mode, so row_ stays empty and tryAccept
    // later calls SubmitAddDialog.
    if (row && *row < table.recordCount()) {
        row_ = row;
        // Reads a table cell as display text. Table fields 0, 1 and 3 fill the domain, user name
        // and description, and field 2 is left out because the password comes only through
        // OpenPassword.
        const auto text = [&](std::size_t field) {
            return QString::fromStdString(FieldValueText(table.fields()[field], table.value(*row, field)));
        };
        ui_->edDomain->setText(text(0));
        ui_->edUserName->setText(text(1));
        ui_->edDescription->setText(text(3));
        platform::host::SecretText password;
        // OpenPassword answers with an error code. When it fails, the edit stays empty and shows
        // the error as placeholder text, so OK stays disabled until a new password is typed.
        if (const std::error_code error = credentials_.OpenPassword(*row, password)) {
            // The user types a new password; the old one is never guessed at or shown.
            ui_->edPassword->setPlaceholderText(QString::fromStdString(error.message()));
        } else {
            ui_->edPassword->setText(
                QString::fromUtf8(password.reveal().data(), static_cast<qsizetype>(password.size())));
        }
        ui_->btnOK->setText(QStringLiteral("&Edit"));
        // The domain cannot be changed in edit mode, so focus starts on the user name instead.
        ui_->edDomain->setEnabled(false);
        ui_->lblDomain->setEnabled(false);
        ui_->edUserName->setFocus(Qt::OtherFocusReason);
    } else {
        ui_->btnOK->setText(QStringLiteral("&Add"));
        ui_->edDomain->setFocus(Qt::OtherFocusReason);
    }

    zyn::ui::keepUpperCase(ui_->edDomain);
    // The description is not watched because it is optional and never affects whether OK is
    // enabled.
    for (QLineEdit* edit : {ui_->edDomain, ui_->edUserName, ui_->edPassword})
        connect(edit, &QLineEdit::textChanged, this, &AlternateCredentialsAddDialog::updateOk);
    connect(ui_->btnOK, &QPushButton::clicked, this, &AlternateCredentialsAddDialog::tryAccept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets OK's first state from the prefilled text: enabled in edit mode when the password
    // opened, disabled in add mode.
    updateOk();
}

AlternateCredentialsAddDialog::~AlternateCredentialsAddDialog() {
    // The typed password leaves no copy behind in the edit's buffer.
    ui_->edPassword->clear();
}

void AlternateCredentialsAddDialog::updateOk() {
    ui_->btnOK->setEnabled(!ui_->edDomain->text().isEmpty() && !ui_->edUserName->text().isEmpty() &&
                           !ui_->edPassword->text().isEmpty());
}

// The None case moves focus nowhere, so the dialog stays as the user left it.
void AlternateCredentialsAddDialog::focusField(AltCredentialField field) {
    switch (field) {
        case AltCredentialField::Domain:
            ui_->edDomain->setFocus(Qt::OtherFocusReason);
            break;
        case AltCredentialField::UserName:
            ui_->edUserName->setFocus(Qt::OtherFocusReason);
            break;
        case AltCredentialField::Password:
            ui_->edPassword->setFocus(Qt::OtherFocusReason);
            break;
        case AltCredentialField::Description:
            ui_->edDescription->setFocus(Qt::OtherFocusReason);
            break;
        case AltCredentialField::None:
            break;
    }
}

void AlternateCredentialsAddDialog::tryAccept() {
    const std::string userName = ui_->edUserName->text().toStdString();
    const std::string description = ui_->edDescription->text().toStdString();
    // The password is passed on as UTF-8 bytes. The view points into `password`, which lives until
    // the end of this method and so outlasts the submit call.
    const QByteArray password = ui_->edPassword->text().toUtf8();
    const std::string_view passwordView(password.constData(), static_cast<std::size_t>(password.size()));
    // Edit mode passes the row and no domain, because the row's domain is fixed. Add mode passes
    // the typed domain.
    const AlternateCredentials::DialogResult result =
        row_ ? credentials_.SubmitEditDialog(*row_, userName, passwordView, description)
             : credentials_.SubmitAddDialog(ui_->edDomain->text().toStdString(), userName, passwordView,
                                            description);
    // A refused submission keeps everything typed and only moves the cursor to the field the rules
    // complain about.
    if (!result.close) {
        focusField(result.focus);
        return;
    }
    accept();
}

}  // namespace qs::zyn::ui
