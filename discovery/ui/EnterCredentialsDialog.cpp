/*
 * Prompts for a user name and a masked password. OK is enabled only while CredentialsOkEnabled
 * accepts the current text, and accepting returns both values as TypedCredentials. Cancel or Esc
 * returns nothing.
 */
#include "discovery/ui/EnterCredentialsDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "ui_EnterCredentialsDialog.h"

namespace qs::discovery::ui {

EnterCredentialsDialog::EnterCredentialsDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::EnterCredentialsDialog>()) {
    ui_->setupUi(this);
    ui_->edtPassword->setEchoMode(QLineEdit::Password);
    connect(ui_->edtUserName, &QLineEdit::textChanged, this, &EnterCredentialsDialog::updateOk);
    connect(ui_->edtPassword, &QLineEdit::textChanged, this, &EnterCredentialsDialog::updateOk);
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    updateOk();
}

EnterCredentialsDialog::~EnterCredentialsDialog() {
    // The typed password leaves no copy in the widget once the prompt is gone.
    ui_->edtPassword->clear();
}

std::optional<TypedCredentials> EnterCredentialsDialog::ask(QWidget* parent) {
    EnterCredentialsDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.typed();
}

TypedCredentials EnterCredentialsDialog::typed() const {
    // The password passes through UTF-8 bytes only long enough to build the SecretText.
    QByteArray password = ui_->edtPassword->text().toUtf8();
    TypedCredentials typed{ui_->edtUserName->text().toStdString(),
                           platform::host::SecretText(std::string_view(
                               password.constData(), static_cast<std::size_t>(password.size())))};
    // Zeroes the temporary byte copy before it is released.
    password.fill('\0');
    return typed;
}

void EnterCredentialsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The prompt comes in the middle of a refresh the user started: the beep draws the eye.
    QApplication::beep();
}

void EnterCredentialsDialog::updateOk() {
    // Runs on every keystroke in either field and builds full credentials each time to judge them.
    const TypedCredentials now = typed();
    ui_->btnOK->setEnabled(CredentialsOkEnabled(now.userName, now.password.reveal()));
}

}  // namespace qs::discovery::ui
