/*
 * Maps the file-copy dialog's controls to a FileCopy definition and back, and the base class
 * submits form() on Add / Update. Every change to the source field passes through stripQuotes,
 * whether the text was typed, pasted, browsed or set by setForm. stripQuotes rewrites the field
 * whenever UnquotedSourceFileName changes the text. Browse asks chooseFile for a .lnk file and
 * writes only a non-empty answer.
 */
#include "definitions/ui/AddFileCopyDialog.h"

#include <QFileDialog>

#include "ui_AddFileCopyDialog.h"

namespace qs::definitions::ui {

AddFileCopyDialog::AddFileCopyDialog(ShortCutDefinitionStore& store, QWidget* parent)
    : DefinitionDialog(DefinitionKind::FileCopy, store, parent),
      ui_(std::make_unique<Ui::AddFileCopyDialog>()) {
    ui_->setupUi(this);
    // This fills the location list before the closing setForm, so that selectText can match the
    // initial location.
    fillLocations(ui_->cbLocation);
    chooseFile = [](QWidget* owner, const QString& current) {
        // Unlike the directory chooser, the chosen path is returned without separator conversion.
        // The filter offers only .lnk files.
        return QFileDialog::getOpenFileName(owner, QString(), current,
                                            QStringLiteral("Shortcut Link File (*.lnk)"));
    };
    // This is connected before the closing setForm, so the initial text is cleaned as well.
    connect(ui_->edSourceLinkFileName, &QLineEdit::textChanged, this, &AddFileCopyDialog::stripQuotes);
    connect(ui_->btnBrowseSourceLink, &QToolButton::clicked, this, &AddFileCopyDialog::browse);
    connect(ui_->btnAddUpdate, &QPushButton::clicked, this, &AddFileCopyDialog::addOrUpdate);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setForm(InitialDefinitionForm(DefinitionKind::FileCopy));
}

AddFileCopyDialog::~AddFileCopyDialog() = default;

ShortCutDefinition AddFileCopyDialog::form() const {
    ShortCutDefinition d;
    d.kind = DefinitionKind::FileCopy;
    d.shortCutName = ui_->edName->text().toStdString();
    d.sourceLinkFileName = ui_->edSourceLinkFileName->text().toStdString();
    d.shellSpecialFolder = text(ui_->cbLocation);
    return d;
}

void AddFileCopyDialog::setForm(const ShortCutDefinition& form) {
    ui_->edName->setText(QString::fromStdString(form.shortCutName));
    ui_->edSourceLinkFileName->setText(QString::fromStdString(form.sourceLinkFileName));
    selectText(ui_->cbLocation, form.shellSpecialFolder);
}

void AddFileCopyDialog::browse() {
    const QString chosen = chooseFile ? chooseFile(this, ui_->edSourceLinkFileName->text()) : QString();
    // The text change strips the quotes a chooser may deliver.
    if (!chosen.isEmpty()) ui_->edSourceLinkFileName->setText(chosen);
}

void AddFileCopyDialog::stripQuotes(const QString& text) {
    const std::string kept = UnquotedSourceFileName(text.toStdString());
    // The text is written back only when it differs. The setText call fires textChanged again, and
    // that second call stops only once UnquotedSourceFileName returns its input unchanged.
    if (kept != text.toStdString()) ui_->edSourceLinkFileName->setText(QString::fromStdString(kept));
}

}  // namespace qs::definitions::ui
