/*
 * Maps the directory-copy dialog's name field, source-directory field and location list to a
 * DirectoryCopy definition and back. The base class's addOrUpdate reads form() and submits it to
 * the store. Browse asks chooseDirectory for a folder and copies any non-empty answer into the
 * source field.
 */
#include "definitions/ui/AddDirectoryCopyDialog.h"

#include <QDir>
#include <QFileDialog>

#include "ui_AddDirectoryCopyDialog.h"

namespace qs::definitions::ui {

AddDirectoryCopyDialog::AddDirectoryCopyDialog(ShortCutDefinitionStore& store, QWidget* parent)
    : DefinitionDialog(DefinitionKind::DirectoryCopy, store, parent),
      ui_(std::make_unique<Ui::AddDirectoryCopyDialog>()) {
    ui_->setupUi(this);
    // The locations must be in the list before setForm runs at the end of the constructor, or
    // selectText finds no entry and leaves nothing selected.
    fillLocations(ui_->cbLocation);
    chooseDirectory = [](QWidget* owner, const QString& current) {
        // Native separators make a browsed path look like a typed one; on Windows "C:/Temp"
        // becomes "C:\Temp". A cancelled dialog still yields an empty string.
        return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(owner, QString(), current));
    };
    connect(ui_->btnBrowseSourceDirectory, &QToolButton::clicked, this, &AddDirectoryCopyDialog::browse);
    connect(ui_->btnAddUpdate, &QPushButton::clicked, this, &AddDirectoryCopyDialog::addOrUpdate);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setForm(InitialDefinitionForm(DefinitionKind::DirectoryCopy));
}

AddDirectoryCopyDialog::~AddDirectoryCopyDialog() = default;

ShortCutDefinition AddDirectoryCopyDialog::form() const {
    ShortCutDefinition d;
    d.kind = DefinitionKind::DirectoryCopy;
    d.shortCutName = ui_->edName->text().toStdString();
    d.sourceDirectory = ui_->edSourceDirectory->text().toStdString();
    // text() gives an empty string when no location is selected.
    d.shellSpecialFolder = text(ui_->cbLocation);
    return d;
}

void AddDirectoryCopyDialog::setForm(const ShortCutDefinition& form) {
    ui_->edName->setText(QString::fromStdString(form.shortCutName));
    ui_->edSourceDirectory->setText(QString::fromStdString(form.sourceDirectory));
    selectText(ui_->cbLocation, form.shellSpecialFolder);
}

void AddDirectoryCopyDialog::browse() {
    // A cleared chooser is treated like a cancelled dialog, so the field keeps its text.
    const QString chosen =
        chooseDirectory ? chooseDirectory(this, ui_->edSourceDirectory->text()) : QString();
    if (!chosen.isEmpty()) ui_->edSourceDirectory->setText(chosen);
}

}  // namespace qs::definitions::ui
