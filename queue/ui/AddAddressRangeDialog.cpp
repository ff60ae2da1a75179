/*
 * Dialog that collects a first and a last IPv4 address and a domain, and passes them to
 * AddAddressRange. The address fields accept only dotted digits as typed. The domain field is
 * capped at the queue's domain size and starts with the default domain. "Add Range" runs
 * tryAccept, which closes the dialog only when the queue takes the range. A refused range shows an
 * error and a large one asks first; in both cases the dialog stays open.
 */
#include "queue/ui/AddAddressRangeDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "queue/QueueInput.h"
#include "ui_AddAddressRangeDialog.h"
#include "zyn/Dialogs.h"

namespace qs::queue::ui {

namespace {

// One to three digits per octet. Only what the user types is held to it; a text left unfinished
// is still taken and judged by the queue.
QValidator* addressValidator(QObject* parent) {
    static const QRegularExpression pattern(QStringLiteral(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"));
    return new QRegularExpressionValidator(pattern, parent);
}

}  // namespace

AddAddressRangeDialog::AddAddressRangeDialog(MachineQueue& queue, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AddAddressRangeDialog>()), queue_(queue) {
    ui_->setupUi(this);
    ui_->edFrom->setValidator(addressValidator(ui_->edFrom));
    ui_->edTo->setValidator(addressValidator(ui_->edTo));
    ui_->edDomain->setMaxLength(kQueueDomainNameSize);
    ui_->edDomain->setText(QString::fromLatin1(kDefaultRangeDomain));

    connect(ui_->btnAddRange, &QPushButton::clicked, this, &AddAddressRangeDialog::tryAccept);
    ui_->edFrom->setFocus(Qt::OtherFocusReason);
}

AddAddressRangeDialog::~AddAddressRangeDialog() = default;

bool AddAddressRangeDialog::ask(QWidget* parent, MachineQueue& queue) {
    AddAddressRangeDialog dialog(queue, parent);
    return dialog.exec() == QDialog::Accepted;
}

void AddAddressRangeDialog::tryAccept() {
    // Read once, so the confirmed retry uses exactly the values that were checked.
    const std::string from = ui_->edFrom->text().toStdString();
    const std::string to = ui_->edTo->text().toStdString();
    const std::string domain = ui_->edDomain->text().toStdString();
    const bool emptyFirst = ui_->chkEmptyQueue->isChecked();
    try {
        // Nested so that LargeRangeError, itself a QueueInputError, reaches the question first,
        // while a refusal from the retry still reaches the outer handler.
        try {
            added_ = AddAddressRange(queue_, from, to, domain, emptyFirst, false);
        } catch (const LargeRangeError& e) {
            if (zyn::AskYesNoDialog(e.text(), e.caption(), false, 4,
                                    static_cast<int>(zyn::DialogIcon::Confirmation)) != zyn::kDialogYes)
                return;
            added_ = AddAddressRange(queue_, from, to, domain, emptyFirst, true);
        }
    } catch (const QueueInputError& e) {
        zyn::ShowMessageDialog(e.text(), e.caption(), false, 1, static_cast<int>(zyn::DialogIcon::Error));
        return;
    }
    accept();
}

}  // namespace qs::queue::ui
