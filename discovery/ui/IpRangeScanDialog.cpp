/*
 * Builds the IP-range scan dialog from three IpAddressFields groups (from, to and one address to
 * ignore), two combo boxes and an ignore list. Every field edit, combo text change and list
 * selection change re-runs updateStates, which enables the range groups, Add, Remove and OK
 * through the RangeFieldsEnabled, AddToIgnoreEnabled, RemoveFromIgnoreEnabled and
 * RangeStartEnabled rules. The IgnoreList ignored_ is the source for the list widget, which
 * showIgnoreList rebuilds after each add or remove. ask runs the dialog modally and returns
 * request only after an accept.
 */
#include "discovery/ui/IpRangeScanDialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "discovery/ui/ComboChoices.h"
#include "ui_IpRangeScanDialog.h"
#include "zyn/Dialogs.h"

namespace qs::discovery::ui {

namespace {

// Title of the message shown when an address is added to the ignore list a second time.
constexpr const char* kCaption = "Enumerate network from IP-Range";

// The next widget the Tab key would reach from `from`.
QWidget* nextTabStop(QWidget* from) {
    // The walk stops when it comes back to from, so a focus chain with no other stop answers null
    // instead of looping forever.
    for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(from->window()) &&
            next->window() == from->window())
            return next;
    }
    return nullptr;
}

}  // namespace

IpAddressFields::IpAddressFields(QLineEdit* first, QLineEdit* second, QLineEdit* third, QLineEdit* fourth,
                                 QObject* parent)
    : QObject(parent), fields_{first, second, third, fourth} {
    for (QLineEdit* field : fields_) {
        // The maximum length and the validator together keep each field to at most three digits;
        // the filter below handles "." and full fields.
        field->setMaxLength(3);
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), field));
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &IpAddressFields::changed);
    }
}

IpSegments IpAddressFields::segments() const {
    IpSegments segments{};
    for (std::size_t i = 0; i < fields_.size(); ++i) segments[i] = fields_[i]->text().toInt();
    return segments;
}

void IpAddressFields::setSegments(const IpSegments& segments) {
    for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(QString::number(segments[i]));
}

bool IpAddressFields::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!field || text.size() != 1) return false;
    const QChar key = text.front();
    // The "." is always swallowed, even when there is no next stop, so it never lands in a field;
    // the next field's text is selected so that typing replaces it.
    if (key == QLatin1Char('.')) {
        if (QWidget* next = nextTabStop(field)) {
            next->setFocus(Qt::TabFocusReason);
            if (auto* edit = qobject_cast<QLineEdit*>(next)) edit->selectAll();
        }
        return true;
    }
    // A full field takes no more digits unless they replace a selection.
    if (key.isDigit() && field->text().size() >= 3 && !field->hasSelectedText()) return true;
    return false;
}

IpRangeScanDialog::IpRangeScanDialog(const ProviderDomainChoice& choice, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::IpRangeScanDialog>()) {
    ui_->setupUi(this);
    from_ = new IpAddressFields(ui_->edFrom1, ui_->edFrom2, ui_->edFrom3, ui_->edFrom4, this);
    to_ = new IpAddressFields(ui_->edTo1, ui_->edTo2, ui_->edTo3, ui_->edTo4, this);
    ignoreField_ = new IpAddressFields(ui_->edIgnore1, ui_->edIgnore2, ui_->edIgnore3, ui_->edIgnore4, this);
    fillChoices(ui_->cbProvider, choice.providers, choice.provider);
    fillChoices(ui_->cbDomain, choice.domains, choice.domain);
    // Delete acts as a click on Remove, and the enabled check in removeFromIgnore still applies.
    ui_->btnRemoveIgnore->setShortcut(QKeySequence(Qt::Key_Delete));

    connect(ui_->cbProvider, &QComboBox::editTextChanged, this, &IpRangeScanDialog::updateStates);
    connect(ui_->cbDomain, &QComboBox::editTextChanged, this, &IpRangeScanDialog::updateStates);
    for (IpAddressFields* fields : {from_, to_, ignoreField_})
        connect(fields, &IpAddressFields::changed, this, &IpRangeScanDialog::updateStates);
    connect(ui_->lbIgnore, &QListWidget::itemSelectionChanged, this, &IpRangeScanDialog::updateStates);
    connect(ui_->btnAddIgnore, &QPushButton::clicked, this, &IpRangeScanDialog::addToIgnore);
    connect(ui_->btnRemoveIgnore, &QPushButton::clicked, this, &IpRangeScanDialog::removeFromIgnore);
    connect(ui_->btnOK, &QPushButton::clicked, this, [this] {
        if (ui_->btnOK->isEnabled()) accept();
    });
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Run once so the groups and buttons match the preset combo texts before any edit.
    updateStates();
    ui_->cbDomain->setFocus(Qt::OtherFocusReason);
}

IpRangeScanDialog::~IpRangeScanDialog() = default;

std::optional<IpRangeScanRequest> IpRangeScanDialog::ask(QWidget* parent, const EnumTreeListData& data) {
    IpRangeScanDialog dialog(ScanDialogChoice(data.machineTable()), parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.request();
}

IpRangeScanRequest IpRangeScanDialog::request() const {
    // The request gets the ignore list as it stands when the dialog was accepted.
    return {ui_->cbProvider->currentText().toStdString(), ui_->cbDomain->currentText().toStdString(),
            from_->address(), to_->address(), ignored_};
}

void IpRangeScanDialog::updateStates() {
    const bool groups = RangeFieldsEnabled(ui_->cbProvider->currentText().toStdString(),
                                           ui_->cbDomain->currentText().toStdString());
    ui_->gbRange->setEnabled(groups);
    ui_->gbIgnore->setEnabled(groups);
    ui_->btnAddIgnore->setEnabled(AddToIgnoreEnabled(groups, ignoreField_->segments()));
    ui_->btnRemoveIgnore->setEnabled(
        RemoveFromIgnoreEnabled(groups, !ui_->lbIgnore->selectedItems().isEmpty()));
    // OK depends only on the from and to segments; the provider and domain decide only whether the
    // range and ignore groups are enabled.
    ui_->btnOK->setEnabled(RangeStartEnabled(from_->segments(), to_->segments()));
}

void IpRangeScanDialog::addToIgnore() {
    if (!ui_->btnAddIgnore->isEnabled()) return;
    try {
        // When Add throws DuplicateAddressError, the handler below shows its message and returns
        // before the list or the field is touched.
        ignored_.Add(ignoreField_->address());
    } catch (const DuplicateAddressError& e) {
        // The list stays as it was; the address stays in the field to be corrected.
        zyn::ShowMessageDialog(std::string(e.what()) + "\r", kCaption, false, 1,
                               static_cast<int>(zyn::DialogIcon::Error));
        return;
    }
    showIgnoreList();
    ignoreField_->setSegments({0, 0, 0, 0});
    ignoreField_->field(0)->setFocus(Qt::OtherFocusReason);
    ignoreField_->field(0)->selectAll();
}

void IpRangeScanDialog::removeFromIgnore() {
    if (!ui_->btnRemoveIgnore->isEnabled()) return;
    const QList<QListWidgetItem*> selected = ui_->lbIgnore->selectedItems();
    if (selected.isEmpty()) return;
    // Only the first selected item is removed, matched by its text.
    ignored_.Remove(selected.front()->text().toStdString());
    showIgnoreList();
}

void IpRangeScanDialog::showIgnoreList() {
    // The widget is rebuilt from ignored_, so it follows the IgnoreList's order and any selection
    // is lost; updateStates then disables Remove until something is selected again.
    ui_->lbIgnore->clear();
    for (const std::string& address : ignored_.Items())
        ui_->lbIgnore->addItem(QString::fromStdString(address));
    updateStates();
}

}  // namespace qs::discovery::ui
