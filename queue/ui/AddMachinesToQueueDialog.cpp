/*
 * Dialog that gathers a provider, a domain and a list of names, and hands them to
 * AddMachinesByName. The provider list holds the default provider, which is also its starting
 * text. The domain field is capped at the queue's domain size, and focus starts there. OK runs
 * tryAccept and Cancel rejects.
 */
#include "queue/ui/AddMachinesToQueueDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "queue/QueueInput.h"
#include "ui_AddMachinesToQueueDialog.h"
#include "zyn/Dialogs.h"
#include "zyn/ui/UpperCaseInput.h"

namespace qs::queue::ui {

AddMachinesToQueueDialog::AddMachinesToQueueDialog(MachineQueue& queue, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AddMachinesToQueueDialog>()), queue_(queue) {
    ui_->setupUi(this);
    ui_->cbProvider->addItem(QString::fromLatin1(kDefaultProvider));
    ui_->cbProvider->setEditText(QString::fromLatin1(kDefaultProvider));
    ui_->edDomain->setMaxLength(kQueueDomainNameSize);
    ui_->edNames->clear();

    zyn::ui::keepUpperCase(ui_->edDomain);
    connect(ui_->btnOK, &QPushButton::clicked, this, &AddMachinesToQueueDialog::tryAccept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui_->edDomain->setFocus(Qt::OtherFocusReason);
}

AddMachinesToQueueDialog::~AddMachinesToQueueDialog() = default;

bool AddMachinesToQueueDialog::ask(QWidget* parent, MachineQueue& queue) {
    AddMachinesToQueueDialog dialog(queue, parent);
    return dialog.exec() == QDialog::Accepted;
}

// On a refusal this shows the caption and text and returns without accept, so the dialog stays
// open with everything typed; added_ changes only when rows went in.
void AddMachinesToQueueDialog::tryAccept() {
    try {
        added_ = AddMachinesByName(
            queue_, ui_->cbProvider->currentText().toStdString(), ui_->edDomain->text().toStdString(),
            ui_->edNames->toPlainText().toStdString(), ui_->chkEmptyQueue->isChecked());
    } catch (const QueueInputError& e) {
        zyn::ShowMessageDialog(e.text(), e.caption(), false, 1, static_cast<int>(zyn::DialogIcon::Error));
        return;
    }
    accept();
}

}  // namespace qs::queue::ui
