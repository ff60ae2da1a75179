/*
 * The Qt side of the active-machines ping. The ActiveMachinesDialog logic holds the table and runs
 * the pings, and this window follows what it reports. The constructor opens the logic on the
 * machines, builds one grid row per machine in the same order, and wires the timeout spin and the
 * buttons to the logic. The logic reaches the window through pingingState and rowChanged to switch
 * the buttons and mark a row. The first show queues the first run. accept and reject check with
 * the logic first, so OK takes its answer and Cancel waits while a run is going.
 */
#include "discovery/ui/AddActiveMachinesDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>

#include "discovery/CollectionOptions.h"
#include "platform/UserStore.h"
#include "ui_AddActiveMachinesDialog.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/DataGrid.h"

namespace qs::discovery::ui {

namespace {

// Column 0 holds only the answer's icon and column 1 the name; showActive and the width fit both
// address column 0 through kActiveColumn.
constexpr int kActiveColumn = 0;
constexpr int kMachineColumn = 1;

}  // namespace

PingTimeoutPreference AddActiveMachinesDialog::userPreference() {
    // Without a user store, an empty preference is handed to the logic. Otherwise both functions
    // capture the store by reference and open a fresh RegistryAnswerStore on each call, so nothing
    // is held between a read and a write.
    if (!platform::hasUserStore()) return {};
    platform::Registry& store = platform::userStore();
    return {[&store]() -> std::optional<int> {
                // Any number outside the spin's range can never be a stored answer of ours, so
                // it tells "missing or unreadable" apart from a real value.
                constexpr int kMissing = -1;
                zyn::RegistryAnswerStore prefs(store, kPreferencesPath);
                const int value = prefs.readInteger(kPreferencesSection, kPingTimeoutPreference, kMissing);
                if (value == kMissing) return std::nullopt;
                return value;
            },
            [&store](int milliseconds) {
                zyn::RegistryAnswerStore prefs(store, kPreferencesPath);
                prefs.writeInteger(kPreferencesSection, kPingTimeoutPreference, milliseconds);
            }};
}

AddActiveMachinesDialog::AddActiveMachinesDialog(zyn::UiPort& port, const std::vector<ToolMachine>& machines,
                                                 PingTimeoutPreference preference, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::AddActiveMachinesDialog>()),
      logic_(port, *this, std::move(preference)) {
    ui_->setupUi(this);

    // The grid rows below follow `machines` in order, because rowChanged uses the logic's row
    // number directly as the grid row.
    logic_.Open(machines);
    model_ = new QStandardItemModel(0, 2, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Active"), QStringLiteral("Machine Name")});
    for (const ToolMachine& machine : machines) {
        auto* active = new QStandardItem;
        active->setEditable(false);
        auto* name = new QStandardItem(QString::fromStdString(machine.machine));
        name->setEditable(false);
        model_->appendRow({active, name});
        // Every row starts as not answered: no icon, false under UserRole, and the "No answer yet"
        // tooltip.
        showActive(model_->rowCount() - 1, false);
    }
    ui_->grdMachines->setModel(model_);
    ui_->grdMachines->header()->setStretchLastSection(true);
    // Only the icon column is fitted; the name column takes the rest as the stretching last
    // section.
    ui_->grdMachines->resizeColumnToContents(kActiveColumn);

    ui_->seTimeout->setRange(kMinPingTimeoutMs, kMaxPingTimeoutMs);
    // The spin starts at the logic's timeout, which may come from the stored preference.
    ui_->seTimeout->setValue(logic_.timeout());
    connect(ui_->seTimeout, &QSpinBox::editingFinished, this, [this] {
        logic_.TimeoutFieldLeft(ui_->seTimeout->value());
        // The spin is reset from the logic after each edit, so it always shows the timeout
        // actually in force, even if the logic did not take the typed value.
        ui_->seTimeout->setValue(logic_.timeout());
    });
    // Pressing the button takes the focus from the field first, so a changed timeout is stored
    // and in force before the next run starts.
    connect(ui_->btnPing, &QPushButton::clicked, this, [this] { logic_.PingButton(); });
    // OK goes through the overridden accept, which does nothing unless the logic says OK is
    // enabled.
    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // OK stays disabled until a pingingState call enables it at the end of a run.
    ui_->btnOK->setEnabled(false);
}

AddActiveMachinesDialog::~AddActiveMachinesDialog() = default;

std::vector<ToolMachine> AddActiveMachinesDialog::ask(QWidget* parent, zyn::UiPort& port,
                                                      const std::vector<ToolMachine>& machines) {
    AddActiveMachinesDialog dialog(port, machines, userPreference(), parent);
    // Cancel, Esc and the close box all end here with an empty list.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.chosen();
}

void AddActiveMachinesDialog::accept() {
    // This guard also covers Enter and direct calls while the button is disabled.
    if (!logic_.okEnabled()) return;
    chosen_ = logic_.Ok();
    QDialog::accept();
}

void AddActiveMachinesDialog::reject() {
    // While a run is going, the request is dropped, so the dialog stays open.
    if (logic_.pinging()) return;
    chosen_.clear();
    QDialog::reject();
}

void AddActiveMachinesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event coming from the window system (a restore, say) or any later show starts no new
    // run.
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    // Queued so the window is painted before the first run makes it busy.
    QTimer::singleShot(0, this, [this] {
        // The same button stops a run, so pressing it when a run has already started would end
        // that run.
        if (!logic_.pinging()) logic_.PingButton();
    });
}

void AddActiveMachinesDialog::pingingState(bool pinging, bool okEnabled) {
    if (pinging)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // OK needs both an idle logic and its consent.
    ui_->btnOK->setEnabled(!pinging && okEnabled);
    ui_->btnCancel->setEnabled(!pinging);
    ui_->btnPing->setText(QString::fromUtf8(pinging ? kStopPingingCaption : kPingAgainCaption));
    // The palette comes from the button's parent, so after a run the text goes back to the
    // inherited colour; it is red only while pinging.
    QPalette palette = ui_->btnPing->parentWidget()->palette();
    if (pinging) palette.setColor(QPalette::ButtonText, Qt::red);
    ui_->btnPing->setPalette(palette);
}

void AddActiveMachinesDialog::rowChanged(std::size_t row) {
    const zyn::MemTable& table = logic_.table();
    // A row missing from either the table or the grid is ignored.
    if (row >= table.recordCount() || row >= static_cast<std::size_t>(model_->rowCount())) return;
    // An Active value that holds no bool counts as no answer.
    const auto* active = std::get_if<bool>(&table.value(row, table.requireField("Active")));
    showActive(static_cast<int>(row), active && *active);
}

void AddActiveMachinesDialog::showActive(int row, bool active) {
    QStandardItem* item = model_->item(row, kActiveColumn);
    // The answer is kept as a bool under UserRole next to the icon, for readers of rows().
    item->setData(active, Qt::UserRole);
    item->setData(active ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon(), Qt::DecorationRole);
    item->setToolTip(active ? QStringLiteral("Answered") : QStringLiteral("No answer yet"));
}

}  // namespace qs::discovery::ui
