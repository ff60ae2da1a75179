/*
 * Maps the Normal dialog's ten fields to a Normal definition and back. The location list and the
 * show-window list are both filled before the initial setForm, so selectText can match their
 * texts. Demo loads the demo definition through DefinitionFormForEdit, the same conversion used
 * when a stored row is edited. Submission on Add / Update comes from the base class.
 */
#include "definitions/ui/AddNormalDialog.h"

#include "ui_AddNormalDialog.h"

namespace qs::definitions::ui {

namespace {

// Converts from UTF-8, which keeps form and setForm to one line per field.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Returns the line edit's text as a UTF-8 std::string.
std::string std8(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

AddNormalDialog::AddNormalDialog(ShortCutDefinitionStore& store, QWidget* parent)
    : DefinitionDialog(DefinitionKind::Normal, store, parent), ui_(std::make_unique<Ui::AddNormalDialog>()) {
    ui_->setupUi(this);
    fillLocations(ui_->cbLocation);
    for (std::string_view choice : ShowWindowChoices())
        ui_->cbShowWindow->addItem(QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size())));
    connect(ui_->btnAddUpdate, &QPushButton::clicked, this, &AddNormalDialog::addOrUpdate);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->btnDemo, &QPushButton::clicked, this, &AddNormalDialog::fillDemo);
    setForm(InitialDefinitionForm(DefinitionKind::Normal));
}

AddNormalDialog::~AddNormalDialog() = default;

ShortCutDefinition AddNormalDialog::form() const {
    ShortCutDefinition d;
    d.kind = DefinitionKind::Normal;
    d.shortCutName = std8(ui_->edName);
    d.targetFileName = std8(ui_->edTargetFileName);
    d.linkName = std8(ui_->edLinkName);
    d.shellSpecialFolder = text(ui_->cbLocation);
    d.workingDir = std8(ui_->edWorkingDir);
    d.description = std8(ui_->edDescription);
    d.showCmd = text(ui_->cbShowWindow);
    d.iconFileName = std8(ui_->edIconFileName);
    // The icon index is stored as the entered text; no number is parsed here.
    d.iconIndex = std8(ui_->edIconIndex);
    d.arguments = std8(ui_->edArguments);
    return d;
}

void AddNormalDialog::setForm(const ShortCutDefinition& form) {
    ui_->edName->setText(qs(form.shortCutName));
    ui_->edTargetFileName->setText(qs(form.targetFileName));
    ui_->edLinkName->setText(qs(form.linkName));
    selectText(ui_->cbLocation, form.shellSpecialFolder);
    ui_->edWorkingDir->setText(qs(form.workingDir));
    ui_->edDescription->setText(qs(form.description));
    selectText(ui_->cbShowWindow, form.showCmd);
    ui_->edIconFileName->setText(qs(form.iconFileName));
    ui_->edIconIndex->setText(qs(form.iconIndex));
    ui_->edArguments->setText(qs(form.arguments));
}

void AddNormalDialog::fillDemo() {
    // This only fills the controls. The mode and the store are untouched until Add / Update.
    setForm(DefinitionFormForEdit(DemoDefinition()));
}

}  // namespace qs::definitions::ui
