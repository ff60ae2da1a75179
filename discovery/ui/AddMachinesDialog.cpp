/*
 * Adds machine names typed by hand. PrepareAddMachines supplies the choices and defaults for
 * provider and domain, and AddMachinesManually does the adding into `data`. Each text change is
 * upper-cased in place through UpperCaseNames and then re-checks OK. OK runs tryAccept, which
 * closes the dialog only when the logic accepts the names and keeps the result for ask.
 */
#include "discovery/ui/AddMachinesDialog.h"

#include <QPushButton>
#include <QTextCursor>

#include "discovery/ui/ComboChoices.h"
#include "ui_AddMachinesDialog.h"
#include "zyn/NetApi.h"
#include "zyn/ui/ControlsHaveText.h"

namespace qs::discovery::ui {

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

AddMachinesDialog::AddMachinesDialog(EnumTreeListData& data, const std::string& lanmanProviderName,
                                     QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AddMachinesDialog>()), data_(data) {
    ui_->setupUi(this);
    // The LAN provider's name is passed in, so the defaults can fall back to it.
    const AddMachinesDefaults defaults = PrepareAddMachines(data_, lanmanProviderName);
    fillChoices(ui_->cbProvider, defaults.providers, defaults.provider);
    fillChoices(ui_->cbDomain, defaults.domains, defaults.domain);

    connect(ui_->edNames, &QPlainTextEdit::textChanged, this, &AddMachinesDialog::upperCaseNames);
    connect(ui_->cbProvider, &QComboBox::editTextChanged, this, &AddMachinesDialog::updateOk);
    connect(ui_->cbDomain, &QComboBox::editTextChanged, this, &AddMachinesDialog::updateOk);
    connect(ui_->btnOK, &QPushButton::clicked, this, &AddMachinesDialog::tryAccept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    updateOk();

    // OK needs a domain, so an empty domain gets the focus first; otherwise the user starts typing
    // names at once.
    if (ui_->cbDomain->currentText().isEmpty())
        ui_->cbDomain->setFocus(Qt::OtherFocusReason);
    else
        ui_->edNames->setFocus(Qt::OtherFocusReason);
}

AddMachinesDialog::~AddMachinesDialog() = default;

std::optional<AddMachinesResult> AddMachinesDialog::ask(QWidget* parent, EnumTreeListData& data) {
    AddMachinesDialog dialog(data, zyn::GetLanmanProviderName(), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.added();
}

void AddMachinesDialog::upperCaseNames() {
    // insertText below raises textChanged again; the flag makes that nested call return at once.
    if (converting_) return;
    const QString text = ui_->edNames->toPlainText();
    const QString upper = fromStd(UpperCaseNames(text.toStdString()));
    if (upper != text) {
        // Replaced in place so the caret and the undo history stay where the user left them.
        converting_ = true;
        QTextCursor cursor = ui_->edNames->textCursor();
        const int position = cursor.position();
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(upper);
        cursor.endEditBlock();
        // The caret is clamped to the new text length: a caret at 10 in a text that is now 8 long
        // lands at 8.
        cursor.setPosition(std::min(position, static_cast<int>(upper.size())));
        ui_->edNames->setTextCursor(cursor);
        converting_ = false;
    }
    // This runs even when the case did not change, since clearing the names must disable OK.
    updateOk();
}

void AddMachinesDialog::updateOk() {
    // "OK" only while names, provider and domain all hold text.
    ui_->btnOK->setEnabled(zyn::ui::ControlsHaveText({ui_->edNames, ui_->cbProvider, ui_->cbDomain}));
}

void AddMachinesDialog::tryAccept() {
    // tryAccept is a public slot, so a direct call with OK disabled must do nothing.
    if (!ui_->btnOK->isEnabled()) return;
    AddMachinesResult result = AddMachinesManually(data_, ui_->edNames->toPlainText().toStdString(),
                                                   ui_->cbProvider->currentText().toStdString(),
                                                   ui_->cbDomain->currentText().toStdString());
    // Refused names leave the dialog open with the text intact and `added_` unchanged.
    if (!result.accepted) return;
    added_ = std::move(result);
    accept();
}

}  // namespace qs::discovery::ui
