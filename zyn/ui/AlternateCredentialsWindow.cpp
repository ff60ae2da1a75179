/*
 * Shows the AlternateCredentials table in a DataGrid and runs the add, edit, delete and clear
 * actions on it. The window offers these through buttons, a context menu, a double-click and the
 * Del key. AltCredentialsModel maps table fields directly to its four columns, masks the password
 * and lets only the description be edited in place. Each action that can change the list
 * afterwards resets the model with reload, puts the cursor back on a sensible row and refreshes
 * which buttons are enabled. saveAndClose writes the file named at construction and closes with OK
 * even when the write fails, after telling the user.
 */
#include "zyn/ui/AlternateCredentialsWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

#include "ui_AlternateCredentialsWindow.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"
#include "zyn/ui/AlternateCredentialsAddDialog.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/GridProxyModel.h"

namespace qs::zyn::ui {

namespace {

// Column numbers equal table field numbers: data() and setData() pass the column straight through
// as the field index.
constexpr int kDomainColumn = 0, kUserNameColumn = 1, kPasswordColumn = 2, kDescriptionColumn = 3;

}  // namespace

AltCredentialsModel::AltCredentialsModel(AlternateCredentials& credentials, QObject* parent)
    : QAbstractTableModel(parent), credentials_(credentials) {}

int AltCredentialsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows, and each row is one record.
    return parent.isValid() ? 0 : static_cast<int>(credentials_.table().recordCount());
}

int AltCredentialsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant AltCredentialsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const MemTable& table = credentials_.table();
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= table.recordCount()) return {};
    // The mask is returned for display only. EditRole gets an empty variant, so the stored
    // password never leaves the table through the model.
    if (index.column() == kPasswordColumn)
        return role == Qt::DisplayRole ? QString(kPasswordMask) : QVariant();
    const auto field = static_cast<std::size_t>(index.column());
    return QString::fromStdString(FieldValueText(table.fields()[field], table.value(row, field)));
}

QVariant AltCredentialsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kDomainColumn:
            return QStringLiteral("Domain/Workgroup");
        case kUserNameColumn:
            return QStringLiteral("Username");
        case kPasswordColumn:
            return QStringLiteral("Password");
        case kDescriptionColumn:
            return QStringLiteral("Description");
        default:
            return {};
    }
}

Qt::ItemFlags AltCredentialsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only description cells get the editable flag, so a grid editor can open on no other column.
    if (index.isValid() && index.column() == kDescriptionColumn) flags |= Qt::ItemIsEditable;
    return flags;
}

bool AltCredentialsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Requests for other roles or columns are refused before the table is touched.
    if (role != Qt::EditRole || !index.isValid() || index.column() != kDescriptionColumn) return false;
    MemTable& table = credentials_.table();
    const auto row = static_cast<std::size_t>(index.row());
    const std::string text = value.toString().toStdString();
    // A longer text would be cut when stored; the cell keeps its old text instead.
    if (row >= table.recordCount() || text.size() > kAltDescriptionSize) return false;
    table.setValue(row, static_cast<std::size_t>(kDescriptionColumn), text);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

// A full reset makes views drop every cached row and read the table again. It is used because the
// list is changed outside the model by the dialogs and AlternateCredentials' own methods.
void AltCredentialsModel::reload() {
    beginResetModel();
    endResetModel();
}

AlternateCredentialsWindow::AlternateCredentialsWindow(AlternateCredentials& credentials,
                                                       std::string fileName, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::AlternateCredentialsWindow>()),
      credentials_(credentials),
      fileName_(std::move(fileName)),
      model_(new AltCredentialsModel(credentials, this)),
      menu_(new QMenu(this)) {
    ui_->setupUi(this);
    DataGrid* grid = ui_->grdAltCredentials;
    grid->setSourceModel(model_);
    grid->setRootIsDecorated(false);
    grid->header()->setStretchLastSection(true);
    // Fixed widths for the first three columns. The description is the last section and stretches
    // to fill the rest.
    grid->setSourceColumnWidth(kDomainColumn, 140);
    grid->setSourceColumnWidth(kUserNameColumn, 140);
    grid->setSourceColumnWidth(kPasswordColumn, 90);
    // The window filters the grid's key presses so that Del reaches eventFilter before the grid
    // handles it.
    grid->installEventFilter(this);

    menu_->setObjectName(QStringLiteral("mnuAltCredentials"));
    // Each menu action gets an object name so that updateButtons can find it again with findChild.
    const auto addAction = [this](const char* name, const char* text,
                                  void (AlternateCredentialsWindow::*slot)()) {
        QAction* action = menu_->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addAction("mniAddNew", "&Add New", &AlternateCredentialsWindow::addNew);
    addAction("mniEditItem", "&Edit Item", &AlternateCredentialsWindow::editItem);
    addAction("mniDeleteItem", "&Delete Item", &AlternateCredentialsWindow::deleteItem);
    addAction("mniClearAll", "&Clear All", &AlternateCredentialsWindow::clearAll);
    // The grid reports the point in viewport coordinates, so the point is mapped from the viewport
    // to place the menu.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { menu_->popup(grid->viewport()->mapToGlobal(at)); });

    connect(ui_->btnAddNew, &QPushButton::clicked, this, &AlternateCredentialsWindow::addNew);
    connect(ui_->btnEditItem, &QPushButton::clicked, this, &AlternateCredentialsWindow::editItem);
    connect(ui_->btnDeleteItem, &QPushButton::clicked, this, &AlternateCredentialsWindow::deleteItem);
    connect(ui_->btnClearAll, &QPushButton::clicked, this, &AlternateCredentialsWindow::clearAll);
    connect(ui_->btnOK, &QPushButton::clicked, this, &AlternateCredentialsWindow::saveAndClose);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked index is ignored: the double-click has already moved the current row, and
    // editItem reads currentRow.
    connect(grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { editItem(); });
    updateButtons();
}

AlternateCredentialsWindow::~AlternateCredentialsWindow() = default;

bool AlternateCredentialsWindow::open(QWidget* parent, AlternateCredentials& credentials,
                                      const std::string& fileName) {
    AlternateCredentialsWindow window(credentials, fileName, parent);
    // The first row is selected before exec, so the window opens on the first row when the list is
    // not empty.
    if (credentials.count() > 0) window.selectRow(0);
    return window.exec() == QDialog::Accepted;
}

std::optional<std::size_t> AlternateCredentialsWindow::currentRow() const {
    // sourceRow gives -1 when there is no current index or it maps to no source row. The bound
    // check also rejects a row left over from before a delete.
    const int row = ui_->grdAltCredentials->sourceRow(ui_->grdAltCredentials->currentIndex());
    if (row < 0 || static_cast<std::size_t>(row) >= credentials_.count()) return std::nullopt;
    return static_cast<std::size_t>(row);
}

void AlternateCredentialsWindow::selectRow(std::size_t row) {
    if (row >= credentials_.count()) return;
    DataGrid* grid = ui_->grdAltCredentials;
    // The cursor is placed on the domain column's section in that row, wherever the user has moved
    // that column.
    const QModelIndex shown = grid->indexOfSourceRow(static_cast<int>(row));
    grid->setCurrentIndex(shown.siblingAtColumn(grid->proxy()->proxyColumn(kDomainColumn)));
}

void AlternateCredentialsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    updateButtons();
    // A cursor left on a valid row is kept. Otherwise it goes to the first row, which selectRow
    // ignores when the list is empty.
    if (!currentRow()) selectRow(0);
    ui_->grdAltCredentials->setFocus(Qt::OtherFocusReason);
}

bool AlternateCredentialsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->grdAltCredentials && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // An open cell editor has the keys itself, so Del here always means the row.
        deleteItem();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AlternateCredentialsWindow::updateButtons() {
    // Whether AlternateCredentials allows editing decides the edit, delete and clear controls in
    // both the buttons and the menu. Add is always enabled.
    const bool rows = credentials_.EditEnabled();
    ui_->btnAddNew->setEnabled(true);
    for (QPushButton* button : {ui_->btnEditItem, ui_->btnDeleteItem, ui_->btnClearAll})
        button->setEnabled(rows);
    for (const char* name : {"mniEditItem", "mniDeleteItem", "mniClearAll"})
        if (auto* action = menu_->findChild<QAction*>(QString::fromUtf8(name))) action->setEnabled(rows);
}

void AlternateCredentialsWindow::addNew() {
    // The count taken before the dialog opens shows afterwards whether the dialog added a row.
    const std::size_t before = credentials_.count();
    AlternateCredentialsAddDialog dialog(credentials_, std::nullopt, this);
    dialog.exec();
    model_->reload();
    // The new row is the last one; otherwise the cursor goes back where the user left it.
    if (credentials_.count() > before)
        selectRow(credentials_.count() - 1);
    else
        selectRow(0);
    updateButtons();
}

void AlternateCredentialsWindow::editItem() {
    const std::optional<std::size_t> row = currentRow();
    if (!row) return;
    AlternateCredentialsAddDialog dialog(credentials_, row, this);
    dialog.exec();
    model_->reload();
    // The same row number is selected again after the edit, since editing neither adds nor removes
    // rows.
    selectRow(*row);
    updateButtons();
}

void AlternateCredentialsWindow::deleteItem() {
    const std::optional<std::size_t> row = currentRow();
    if (!row) return;
    // DeleteWithQuestion asks the user first. When it answers false, the model and the cursor are
    // left untouched.
    if (credentials_.DeleteWithQuestion(*row)) {
        model_->reload();
        // The cursor goes to the row that moved into the deleted row's place, or to the new last
        // row. When the list became empty, the index is out of range and selectRow ignores it.
        selectRow(*row < credentials_.count() ? *row : credentials_.count() - 1);
    }
    updateButtons();
}

void AlternateCredentialsWindow::clearAll() {
    // Does nothing on an empty list, so no question is asked.
    if (credentials_.count() == 0) return;
    // The model is reset only when the user confirmed the clearing.
    if (credentials_.ClearWithQuestion()) model_->reload();
    updateButtons();
}

void AlternateCredentialsWindow::saveAndClose() {
    // A failed save is told, not swallowed: the user would otherwise lose the list at exit
    // believing it stored. The list in memory stays in force either way.
    if (!credentials_.Save(fileName_))
        ShowMessageDialog(
            "Failed to save the alternate credentials to \"" + fileName_ + "\":\r" + LastErrorText() + "\r",
            "Failed Save Alt-Credential Data", false, 2, static_cast<int>(DialogIcon::Error));
    // The dialog closes with OK after a failed save as well, so open() reports an accepted window
    // in both cases.
    accept();
}

}  // namespace qs::zyn::ui
