/*
 * Collects a domain, a user name and a password, and keeps OK disabled until all three are
 * non-empty. The domain and user name are prefilled from the current account. On OK the three
 * values go to SaveLiveLogon under the data folder. A failed save shows the reason and returns
 * without closing the dialog.
 */
#include "app/ui/OwnLogonDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <string_view>

#include "app/LiveLogon.h"
#include "ui_OwnLogonDialog.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/Dialogs.h"
#include "zyn/ui/UpperCaseInput.h"

namespace qs::app::ui {

namespace {

// Caption of the message box shown when storing fails.
const char* const kCaption = "Own Logon";

}  // namespace

OwnLogonDialog::OwnLogonDialog(std::string dataDir, const std::string& currentAccount, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::OwnLogonDialog>()), dataDir_(std::move(dataDir)) {
    ui_->setupUi(this);
    // The logon is kept in the alternate credentials' file format, with its field sizes.
    ui_->edtDomain->setMaxLength(static_cast<int>(zyn::kAltDomainSize));
    ui_->edtUserName->setMaxLength(static_cast<int>(zyn::kAltUserNameSize));
    ui_->edtPassword->setMaxLength(static_cast<int>(zyn::kMaxAltPasswordBytes));

    // Splits at the first backslash. "LAB\op1" gives domain "LAB" and user "op1", and puts the
    // cursor in the password field. An account without a backslash, the empty one included, fills
    // nothing and starts at the domain.
    if (const std::size_t slash = currentAccount.find('\\'); slash != std::string::npos) {
        ui_->edtDomain->setText(QString::fromStdString(currentAccount.substr(0, slash)));
        ui_->edtUserName->setText(QString::fromStdString(currentAccount.substr(slash + 1)));
        ui_->edtPassword->setFocus(Qt::OtherFocusReason);
    } else {
        ui_->edtDomain->setFocus(Qt::OtherFocusReason);
    }

    zyn::ui::keepUpperCase(ui_->edtDomain);
    for (QLineEdit* edit : {ui_->edtDomain, ui_->edtUserName, ui_->edtPassword})
        connect(edit, &QLineEdit::textChanged, this, &OwnLogonDialog::updateOk);
    connect(ui_->btnOK, &QPushButton::clicked, this, &OwnLogonDialog::tryAccept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets OK's first state. The password is never prefilled, so OK starts disabled.
    updateOk();
}

OwnLogonDialog::~OwnLogonDialog() {
    // The typed password leaves no copy behind in the edit's buffer.
    ui_->edtPassword->clear();
}

void OwnLogonDialog::updateOk() {
    ui_->btnOK->setEnabled(!ui_->edtDomain->text().isEmpty() && !ui_->edtUserName->text().isEmpty() &&
                           !ui_->edtPassword->text().isEmpty());
}

void OwnLogonDialog::tryAccept() {
    // The password reaches SaveLiveLogon as UTF-8 bytes through a view. That byte copy is zeroed
    // right after the call, on success and on failure alike.
    QByteArray password = ui_->edtPassword->text().toUtf8();
    std::string problem;
    const bool saved = SaveLiveLogon(
        dataDir_, ui_->edtDomain->text().toStdString(), ui_->edtUserName->text().toStdString(),
        std::string_view(password.constData(), static_cast<std::size_t>(password.size())), problem);
    password.fill('\0');
    // Returning without accept keeps the dialog open with what was typed. The "\r" marks split the
    // message into lines.
    if (!saved) {
        zyn::ShowMessageDialog("Failed to store the own logon:\r" + problem + "\r", kCaption, false, 2,
                               static_cast<int>(zyn::DialogIcon::Error));
        return;
    }
    ui_->edtPassword->clear();
    accept();
}

}  // namespace qs::app::ui
