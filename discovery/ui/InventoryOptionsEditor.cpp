/*
 * Keeps the collection options in a MemTable and mirrors it in a checkable QListWidget, one item
 * per kCollectionOptions entry, each tagged with its entry index. showOptions copies the table
 * into the check marks under the showing_ guard. itemChanged and setAll copy user changes back,
 * store them and emit optionsChanged with the new value. useStore loads a stored value into the
 * table. store writes only when the value differs from storedValue_, and the event filter also
 * runs it when the list loses focus.
 */
#include "discovery/ui/InventoryOptionsEditor.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "discovery/CollectionOptions.h"
#include "discovery/MachineData.h"

namespace qs::discovery::ui {

namespace {

// Each item keeps its index into kCollectionOptions under this role, so finding an item's option
// does not depend on its row.
constexpr int kOptionIndexRole = Qt::UserRole;

}  // namespace

InventoryOptionsEditor::InventoryOptionsEditor(QWidget* parent)
    : QWidget(parent), options_(NewOptionsTable()) {
    setObjectName(QStringLiteral("pnlInventoryOptions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QString::fromLatin1(kInventoryOptionsTitle), this);
    title->setObjectName(QStringLiteral("lblInventoryOptions"));
    layout->addWidget(title);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstInventoryOptions"));
    list_->setToolTip(QStringLiteral("What every scan, update and refresh of the machine tree collects"));
    for (std::size_t i = 0; i < kCollectionOptions.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromLatin1(kCollectionOptions[i].caption), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Items are tagged before itemChanged is connected, so building the list raises no option
        // change.
        item->setData(kOptionIndexRole, static_cast<int>(i));
    }
    // Eighteen short captions read best side by side, so the panel stays low under the tree.
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* checkAllAction = new QAction(QString::fromLatin1(kCheckAllCaption), list_);
    checkAllAction->setObjectName(QStringLiteral("mniCheckAll"));
    auto* uncheckAllAction = new QAction(QString::fromLatin1(kUncheckAllCaption), list_);
    uncheckAllAction->setObjectName(QStringLiteral("mniUncheckAll"));
    list_->addActions({checkAllAction, uncheckAllAction});
    connect(checkAllAction, &QAction::triggered, this, &InventoryOptionsEditor::checkAll);
    connect(uncheckAllAction, &QAction::triggered, this, &InventoryOptionsEditor::uncheckAll);
    connect(list_, &QListWidget::itemChanged, this, &InventoryOptionsEditor::itemChanged);
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);

    wmiNote_ = new QLabel(this);
    wmiNote_->setObjectName(QStringLiteral("lblWmiNote"));
    wmiNote_->setWordWrap(true);
    wmiNote_->hide();
    layout->addWidget(wmiNote_);
    // The check marks start from the table NewOptionsTable made; a stored value replaces them only
    // once useStore is called.
    showOptions();
}

InventoryOptionsEditor::~InventoryOptionsEditor() = default;

void InventoryOptionsEditor::useStore(platform::Registry* store) {
    store_ = store;
    if (!store_) return;
    storedValue_ = LoadStoredOptions(*store_);
    // With nothing stored, the table keeps its defaults and storedValue_ stays empty, so the first
    // store writes the value even if it matches those defaults.
    if (storedValue_) {
        ApplyOptionsValue(options_, *storedValue_);
        showOptions();
    }
}

void InventoryOptionsEditor::showWmiUnavailable(const QString& reason) {
    // Only items whose option uses WMI change; an empty reason puts their plain caption back and
    // clears the tool tip.
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const auto& option =
            kCollectionOptions[static_cast<std::size_t>(item->data(kOptionIndexRole).toInt())];
        if (!OptionUsesWmi(option.flag)) continue;
        const QString caption = QString::fromLatin1(option.caption);
        // The caption stays the item's own; the note rides in a separate text beside it.
        item->setText(reason.isEmpty() ? caption : caption + QStringLiteral("  (no WMI here)"));
        item->setToolTip(reason);
    }
    wmiNote_->setText(reason.isEmpty()
                          ? QString()
                          : QStringLiteral("Items marked \"no WMI here\" stay empty on this network: ") +
                                reason);
    wmiNote_->setVisible(!reason.isEmpty());
}

std::uint32_t InventoryOptionsEditor::optionsValue() const {
    return OptionsValue(options_);
}

void InventoryOptionsEditor::checkAll() {
    setAll(true);
}

void InventoryOptionsEditor::uncheckAll() {
    setAll(false);
}

void InventoryOptionsEditor::store() {
    // Every change stores already, so leaving the list writes only what is not stored yet.
    if (!store_ || storedValue_ == optionsValue()) return;
    StoreOptions(*store_, optionsValue());
    // storedValue_ is updated only after the write, so a later call with the same value writes
    // nothing.
    storedValue_ = optionsValue();
}

bool InventoryOptionsEditor::eventFilter(QObject* watched, QEvent* event) {
    // The event still goes on to the base filter, so the list gets its focus-out as usual.
    if (watched == list_ && event->type() == QEvent::FocusOut) store();
    return QWidget::eventFilter(watched, event);
}

void InventoryOptionsEditor::setAll(bool on) {
    SetAllOptions(options_, on);
    // The table changes first; showOptions runs under showing_, so the check marks it sets do not
    // come back through itemChanged as user edits.
    showOptions();
    store();
    emit optionsChanged(optionsValue());
}

void InventoryOptionsEditor::showOptions() {
    showing_ = true;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const auto index = static_cast<std::size_t>(item->data(kOptionIndexRole).toInt());
        item->setCheckState(OptionChecked(options_, index) ? Qt::Checked : Qt::Unchecked);
    }
    showing_ = false;
}

void InventoryOptionsEditor::itemChanged(QListWidgetItem* item) {
    if (showing_) return;
    const auto index = static_cast<std::size_t>(item->data(kOptionIndexRole).toInt());
    const bool on = item->checkState() == Qt::Checked;
    // itemChanged also fires for text and tool tip changes, such as those showWmiUnavailable
    // makes; when the check state already matches the table, nothing is stored or emitted.
    if (OptionChecked(options_, index) == on) return;
    SetOption(options_, index, on);
    store();
    emit optionsChanged(optionsValue());
}

}  // namespace qs::discovery::ui
