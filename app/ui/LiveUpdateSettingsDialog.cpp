/*
 * Binds the dialog's widgets to LiveUpdateSettingsInForce in both directions. showFields copies
 * the settings into the widgets, and takeFields copies every widget back on each edit. The
 * showing_ flag stops showFields' own setText calls from triggering takeFields partway and writing
 * half-updated fields back. prepare opens the settings before each showing. OK, Cancel and Default
 * call the settings first, then show the fields again or close.
 */
#include "app/ui/LiveUpdateSettingsDialog.h"

#include <QRegularExpressionValidator>

#include "ui_LiveUpdateSettingsDialog.h"

namespace qs::app::ui {

LiveUpdateSettingsDialog::LiveUpdateSettingsDialog(LiveUpdateSettingsInForce& settings, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::LiveUpdateSettingsDialog>()), settings_(settings) {
    ui_->setupUi(this);
    // The access type list is filled before any fields are shown, so that showFields'
    // setCurrentIndex has items to select.
    for (const char* accessType : kProxyAccessTypes)
        ui_->cbxProxyAccessType->addItem(QLatin1String(accessType));
    // Only digits can be typed; a stored port that is not a number is told when it is applied.
    ui_->edtProxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), ui_->edtProxyPort));
    for (QLineEdit* edit : {ui_->edtHttpUsername, ui_->edtHttpPassword, ui_->edtProxyByPass,
                            ui_->edtProxyPort, ui_->edtProxyServer, ui_->edtUpdateAddress})
        connect(edit, &QLineEdit::textChanged, this, &LiveUpdateSettingsDialog::takeFields);
    connect(ui_->cbxProxyAccessType, &QComboBox::currentIndexChanged, this,
            &LiveUpdateSettingsDialog::takeFields);
    connect(ui_->btnOk, &QPushButton::clicked, this, &LiveUpdateSettingsDialog::okAndClose);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &LiveUpdateSettingsDialog::cancelAndClose);
    connect(ui_->btnDefault, &QPushButton::clicked, this, &LiveUpdateSettingsDialog::setDefaults);
    // The widgets hold the settings' values from construction on, even before the first prepare.
    showFields();
}

LiveUpdateSettingsDialog::~LiveUpdateSettingsDialog() = default;

void LiveUpdateSettingsDialog::prepare() {
    settings_.open();
    showFields();
}

int LiveUpdateSettingsDialog::openModally() {
    prepare();
    return exec();
}

void LiveUpdateSettingsDialog::showFields() {
    const LiveUpdateFields& fields = settings_.fields();
    // Each setText emits textChanged and setCurrentIndex emits currentIndexChanged. While showing_
    // is set, takeFields returns at once for each of them.
    showing_ = true;
    ui_->edtHttpUsername->setText(QString::fromStdString(fields.httpUsername));
    ui_->edtHttpPassword->setText(QString::fromUtf8(fields.httpPassword.reveal().data(),
                                                    static_cast<qsizetype>(fields.httpPassword.size())));
    ui_->cbxProxyAccessType->setCurrentIndex(proxyAccessTypeIndex(fields.proxyAccessType));
    ui_->edtProxyByPass->setText(QString::fromStdString(fields.proxyByPass));
    ui_->edtProxyPort->setText(QString::fromStdString(fields.proxyPort));
    ui_->edtProxyServer->setText(QString::fromStdString(fields.proxyServer));
    ui_->edtUpdateAddress->setText(QString::fromStdString(fields.updateAddress));
    showing_ = false;
}

void LiveUpdateSettingsDialog::takeFields() {
    if (showing_) return;
    // A fresh LiveUpdateFields is built from all the widgets, not only the one edited, so every
    // edit hands the whole set to the settings. Only the update address is trimmed.
    LiveUpdateFields fields;
    fields.httpUsername = ui_->edtHttpUsername->text().toStdString();
    fields.httpPassword.assign(ui_->edtHttpPassword->text().toStdString());
    fields.proxyAccessType = ui_->cbxProxyAccessType->currentText().toStdString();
    fields.proxyByPass = ui_->edtProxyByPass->text().toStdString();
    fields.proxyPort = ui_->edtProxyPort->text().toStdString();
    fields.proxyServer = ui_->edtProxyServer->text().toStdString();
    fields.updateAddress = ui_->edtUpdateAddress->text().trimmed().toStdString();
    settings_.setFields(std::move(fields));
}

void LiveUpdateSettingsDialog::okAndClose() {
    // A failure to write is told by the settings; the fields are applied and the dialog closes either way.
    settings_.ok();
    accept();
}

// The settings restore their values first, and those values are then shown, so the next showing
// starts from them.
void LiveUpdateSettingsDialog::cancelAndClose() {
    settings_.cancel();
    showFields();
    reject();
}

void LiveUpdateSettingsDialog::setDefaults() {
    settings_.setDefaults();
    showFields();
}

}  // namespace qs::app::ui
