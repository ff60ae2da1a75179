#include "discovery/ui/EditBasicDataDialog.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "ui_EditBasicDataDialog.h"
#include "zyn/Dialogs.h"

namespace qs::discovery::ui {

namespace {

constexpr const char* kCaption = "Edit Basic Data";
// How the machine list writes a date; a date-time adds its time after a blank.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

bool isDateItem(MachineColumn column) {
    return column == colInstallDate || column == colScanDate;
}

// The time part of a date-time text (" 10:30:00"), kept when only the date is picked anew.
QString timeSuffix(const std::string& text) {
    const QString all = QString::fromStdString(text);
    const qsizetype blank = all.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : all.mid(blank);
}

}  // namespace

EditBasicDataDialog::EditBasicDataDialog(EnumTreeListData& data, NodeId machineNode, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::EditBasicDataDialog>()), data_(data), node_(machineNode) {
    ui_->setupUi(this);
    auto* form = new QFormLayout(ui_->tabBasic);
    form->setLabelAlignment(Qt::AlignLeft);
    // Made after the page's other widgets, the editors follow them in the focus chain; the
    // applications editor and the buttons are moved behind the last of them.
    QWidget* previous = ui_->pcPages;
    const auto& fields = data_.machineTable().fields();
    for (const EditDataEditor& item : EditDataEditors(data_, machineNode)) {
        const QString name = QStringLiteral("ed") + QString::fromStdString(fields.at(item.column).name);
        QWidget* widget = nullptr;
        if (item.column == colInstalledApps) {
            widget = ui_->edInstalledApps;
            ui_->edInstalledApps->setPlainText(QString::fromStdString(item.text));
            connect(ui_->edInstalledApps, &QPlainTextEdit::textChanged, this, &EditBasicDataDialog::updateOk);
        } else {
            widget = makeEditor(item, name);
            auto* label = new QLabel(QString::fromUtf8(item.caption), ui_->tabBasic);
            label->setObjectName(QStringLiteral("lbl") + name.mid(2));
            label->setBuddy(widget);
            form->addRow(label, widget);
            previous = widget;
        }
        widget->setEnabled(item.enabled);
        editors_.push_back({item, widget});
    }
    setTabOrder(previous, ui_->edInstalledApps);
    setTabOrder(ui_->edInstalledApps, ui_->btnOK);
    setTabOrder(ui_->btnOK, ui_->btnCancel);
    ui_->pcPages->setCurrentWidget(ui_->tabBasic);
    connect(ui_->btnOK, &QPushButton::clicked, this, &EditBasicDataDialog::tryAccept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    updateOk();
}

EditBasicDataDialog::~EditBasicDataDialog() = default;

QWidget* EditBasicDataDialog::makeEditor(const EditDataEditor& item, const QString& objectName) {
    QWidget* widget = nullptr;
    const QDate date =
        QDate::fromString(QString::fromStdString(item.text).section(QLatin1Char(' '), 0, 0), kDateFormat);
    // A date that does not read as one is shown as the text it is, so it can still be corrected.
    if (isDateItem(item.column) && (item.text.empty() || date.isValid())) {
        auto* edit = new QDateEdit(ui_->tabBasic);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(kDateFormat);
        edit->setMinimumDate(QDate(100, 1, 1));
        if (date.isValid()) {
            edit->setDate(date);
        } else {
            // No date to show: the editor stays blank (and, being empty, disabled).
            edit->setSpecialValueText(QStringLiteral(" "));
            edit->setDate(edit->minimumDate());
        }
        connect(edit, &QDateEdit::dateChanged, this, &EditBasicDataDialog::updateOk);
        widget = edit;
    } else {
        auto* edit = new QLineEdit(QString::fromStdString(item.text), ui_->tabBasic);
        edit->setMinimumWidth(260);
        connect(edit, &QLineEdit::textChanged, this, &EditBasicDataDialog::updateOk);
        widget = edit;
    }
    widget->setObjectName(objectName);
    return widget;
}

std::optional<NodeId> EditBasicDataDialog::ask(QWidget* parent, EnumTreeListData& data, NodeId machineNode) {
    if (EditDataEditors(data, machineNode).empty()) return std::nullopt;
    EditBasicDataDialog dialog(data, machineNode, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.rebuiltNode();
}

std::string EditBasicDataDialog::textOf(const Editor& editor) const {
    if (auto* date = qobject_cast<QDateEdit*>(editor.widget)) {
        if (!editor.item.enabled) return editor.item.text;
        const QString original = QString::fromStdString(editor.item.text);
        const QString shown = date->date().toString(kDateFormat);
        // An untouched date gives back its text exactly, time of day included.
        if (original.section(QLatin1Char(' '), 0, 0) == shown) return editor.item.text;
        return (shown + timeSuffix(editor.item.text)).toStdString();
    }
    if (auto* lines = qobject_cast<QPlainTextEdit*>(editor.widget)) {
        // The editor shows CR LF breaks as plain line feeds; the record keeps its own breaks.
        QString text = lines->toPlainText();
        if (QString::fromStdString(editor.item.text).contains(QStringLiteral("\r\n")))
            text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return text.toStdString();
    }
    return static_cast<QLineEdit*>(editor.widget)->text().toStdString();
}

std::map<MachineColumn, std::string> EditBasicDataDialog::texts() const {
    std::map<MachineColumn, std::string> out;
    for (const Editor& editor : editors_)
        if (editor.item.enabled) out.emplace(editor.item.column, textOf(editor));
    return out;
}

void EditBasicDataDialog::updateOk() {
    bool edited = false;
    for (const Editor& editor : editors_)
        if (editor.item.enabled && textOf(editor) != editor.item.text) edited = true;
    ui_->btnOK->setEnabled(edited);
}

void EditBasicDataDialog::tryAccept() {
    if (!ui_->btnOK->isEnabled()) return;
    try {
        rebuilt_ = ApplyEditData(data_, node_, texts());
    } catch (const std::invalid_argument& e) {
        // Nothing was stored; the user corrects the text and tries again.
        zyn::ShowMessageDialog(std::string(e.what()) + "\r", kCaption, false, 1,
                               static_cast<int>(zyn::DialogIcon::Error));
        return;
    }
    accept();
}

}  // namespace qs::discovery::ui
