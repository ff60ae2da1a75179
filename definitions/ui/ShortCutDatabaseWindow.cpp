/*
 * Builds the three-page database window with one Page record per kind, holding that kind's grid,
 * buttons, model and dialog. The record's index is the kind's numeric value, which is also its
 * page index. The page commands act on the current page, call the shared editing functions, then
 * refresh the buttons and re-select the table's current row. Moving the current grid row moves the
 * table's cursor, which Current and AskAndDeleteCurrent read. Every close goes through done, which
 * saves the tables and emits definitionsSaved.
 */
#include "definitions/ui/ShortCutDatabaseWindow.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include "definitions/ui/AddDirectoryCopyDialog.h"
#include "definitions/ui/AddFileCopyDialog.h"
#include "definitions/ui/AddNormalDialog.h"
#include "definitions/ui/DefinitionTableModel.h"
#include "ui_ShortCutDatabaseWindow.h"
#include "zyn/ui/DataGrid.h"

namespace qs::definitions::ui {

namespace {

// The kind's value serves as both the pages_ index and the stacked page index, and currentKind
// casts back the same way. The enum order, the array order and the page order in the form must
// therefore agree.
std::size_t slot(DefinitionKind kind) {
    return static_cast<std::size_t>(kind);
}

}  // namespace

ShortCutDatabaseWindow::ShortCutDatabaseWindow(ShortCutDefinitionStore& store, QWidget* parent)
    : QDialog(parent), store_(store), ui_(std::make_unique<Ui::ShortCutDatabaseWindow>()) {
    ui_->setupUi(this);
    // The dialogs are parented to the window, so Qt deletes them with it. Each is made once and
    // reused for every add and edit.
    normalDialog_ = new AddNormalDialog(store_, this);
    fileCopyDialog_ = new AddFileCopyDialog(store_, this);
    directoryCopyDialog_ = new AddDirectoryCopyDialog(store_, this);

    // The model stays null until setUpPage creates it.
    pages_[slot(DefinitionKind::Normal)] = {
        DefinitionKind::Normal,   ui_->grdNormal, ui_->btnAddNewNormal, ui_->btnEditItemNormal,
        ui_->btnDeleteItemNormal, nullptr,        normalDialog_};
    pages_[slot(DefinitionKind::FileCopy)] = {
        DefinitionKind::FileCopy,   ui_->grdFileCopy, ui_->btnAddNewFileCopy, ui_->btnEditItemFileCopy,
        ui_->btnDeleteItemFileCopy, nullptr,          fileCopyDialog_};
    pages_[slot(DefinitionKind::DirectoryCopy)] = {
        DefinitionKind::DirectoryCopy, ui_->grdDirectoryCopy,           ui_->btnAddNewDirectoryCopy,
        ui_->btnEditItemDirectoryCopy, ui_->btnDeleteItemDirectoryCopy, nullptr,
        directoryCopyDialog_};

    // One menu serves all three grids; showGridMenu enables its items for the page that asked.
    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("pmGrid"));
    mniAddItem_ = gridMenu_->addAction(QStringLiteral("&Add Item"), this, &ShortCutDatabaseWindow::addNew);
    mniAddItem_->setObjectName(QStringLiteral("mniAddItem"));
    mniEditItem_ =
        gridMenu_->addAction(QStringLiteral("&Edit Item"), this, &ShortCutDatabaseWindow::editItem);
    mniEditItem_->setObjectName(QStringLiteral("mniEditItem"));
    mniDeleteItem_ =
        gridMenu_->addAction(QStringLiteral("&Delete Item"), this, &ShortCutDatabaseWindow::deleteItem);
    mniDeleteItem_->setObjectName(QStringLiteral("mniDeleteItem"));

    // The pages_ records must be filled first, because setUpPage reads their widgets.
    for (Page& p : pages_) setUpPage(p);
    preparePage(DefinitionKind::Normal);
}

ShortCutDatabaseWindow::~ShortCutDatabaseWindow() = default;

void ShortCutDatabaseWindow::setUpPage(Page& p) {
    // The grid maps its own rows to table rows through sourceRow and indexOfSourceRow, so grid
    // order need not be table order.
    p.model = new DefinitionTableModel(store_.table(p.kind), p.kind, this);
    p.grid->setSourceModel(p.model);
    p.grid->setRootIsDecorated(false);
    // The filter routes Return, Enter and Delete on the grid to edit and delete.
    p.grid->installEventFilter(this);
    p.grid->header()->setSectionResizeMode(QHeaderView::Interactive);
    const DefinitionKind kind = p.kind;
    connect(p.addNew, &QPushButton::clicked, this, &ShortCutDatabaseWindow::addNew);
    connect(p.editItem, &QPushButton::clicked, this, &ShortCutDatabaseWindow::editItem);
    connect(p.deleteItem, &QPushButton::clicked, this, &ShortCutDatabaseWindow::deleteItem);
    connect(p.grid, &QAbstractItemView::doubleClicked, this, [this] { editItem(); });
    connect(p.grid, &QWidget::customContextMenuRequested, this,
            [this, kind](const QPoint& at) { showGridMenu(page(kind), at); });
    // The grid moves the table's current row, which edit and delete act on.
    connect(p.grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, kind](const QModelIndex& current) {
                zyn::MemTable& table = store_.table(kind);
                // A negative or out-of-range row leaves the table cursor where it was.
                const int row = page(kind).grid->sourceRow(current);
                if (row >= 0 && static_cast<std::size_t>(row) < table.recordCount())
                    table.moveTo(static_cast<std::size_t>(row));
            });
    // Every change of the table, from here or from a reload, decides what can be edited.
    connect(p.model, &QAbstractItemModel::modelReset, this, [this, kind] { updateButtons(page(kind)); });
}

ShortCutDatabaseWindow::Page& ShortCutDatabaseWindow::page(DefinitionKind kind) {
    return pages_[slot(kind)];
}

ShortCutDatabaseWindow::Page& ShortCutDatabaseWindow::currentPage() {
    return page(currentKind());
}

DefinitionKind ShortCutDatabaseWindow::currentKind() const {
    return static_cast<DefinitionKind>(ui_->pages->currentIndex());
}

bool ShortCutDatabaseWindow::pageHasRows(const Page& p) const {
    return store_.table(p.kind).recordCount() > 0;
}

void ShortCutDatabaseWindow::preparePage(DefinitionKind kind) {
    Page& p = page(kind);
    // The cursor is reset before selectCurrentRow, so the first row is the one selected.
    store_.table(kind).first();
    ui_->pages->setCurrentIndex(static_cast<int>(slot(kind)));
    updateButtons(p);
    selectCurrentRow(p);
    p.grid->setFocus();
}

int ShortCutDatabaseWindow::openOnPage(DefinitionKind kind) {
    preparePage(kind);
    return exec();
}

void ShortCutDatabaseWindow::updateButtons(Page& p) {
    const bool rows = pageHasRows(p);
    p.editItem->setEnabled(rows);
    p.deleteItem->setEnabled(rows);
}

void ShortCutDatabaseWindow::selectCurrentRow(Page& p) {
    const zyn::MemTable& table = store_.table(p.kind);
    if (table.recordCount() == 0) return;
    // The cursor is clamped to the last row; recNo 5 with 3 records selects row 2.
    const std::size_t row = std::min(table.recNo(), table.recordCount() - 1);
    const QModelIndex shown = p.grid->indexOfSourceRow(static_cast<int>(row));
    p.grid->setCurrentIndex(shown);
    p.grid->selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ShortCutDatabaseWindow::addNew() {
    Page& p = currentPage();
    p.dialog->setMode(DefinitionEditMode::Add);
    // A fresh blank form each time stops the previous entry from reappearing.
    p.dialog->setForm(BlankDefinitionForm(p.kind));
    p.dialog->exec();
    updateButtons(p);
    selectCurrentRow(p);
}

void ShortCutDatabaseWindow::editItem() {
    Page& p = currentPage();
    const auto current = store_.Current(p.kind);
    // An empty table has no current definition, so no dialog opens.
    if (!current) return;
    p.dialog->setForm(DefinitionFormForEdit(*current));
    p.dialog->setMode(DefinitionEditMode::Edit);
    p.dialog->exec();
    // An edit does not change the row count, so the buttons are not refreshed here.
    selectCurrentRow(p);
}

void ShortCutDatabaseWindow::deleteItem() {
    Page& p = currentPage();
    // Buttons are refreshed afterwards, since the last row may be gone; for example, one row
    // deleted leaves Edit and Delete disabled.
    AskAndDeleteCurrent(store_, p.kind);
    updateButtons(p);
    selectCurrentRow(p);
}

void ShortCutDatabaseWindow::showGridMenu(Page& p, const QPoint& position) {
    const bool rows = pageHasRows(p);
    mniEditItem_->setEnabled(rows);
    mniDeleteItem_->setEnabled(rows);
    // customContextMenuRequested on a view reports viewport coordinates, which are mapped to
    // screen coordinates here.
    gridMenu_->popup(p.grid->viewport()->mapToGlobal(position));
}

bool ShortCutDatabaseWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only keys on the visible page's grid are handled.
    if (event->type() == QEvent::KeyPress && watched == currentPage().grid) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier besides the keypad one keeps default handling, so Ctrl+Delete is not taken
        // while keypad Enter still edits.
        if (key->modifiers() & ~Qt::KeypadModifier) return QDialog::eventFilter(watched, event);
        // A failing command from the keyboard leaves the window as it was.
        try {
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    editItem();
                    return true;
                case Qt::Key_Delete:
                    deleteItem();
                    return true;
                default:
                    break;
            }
        } catch (const std::exception&) {
            // The key is consumed even when the command threw.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShortCutDatabaseWindow::done(int result) {
    // done is reached by accept, reject, Escape and the close button alike, so saving here covers
    // every way of closing.
    SaveOnDatabaseClose(store_);
    emit definitionsSaved();
    QDialog::done(result);
}

}  // namespace qs::definitions::ui
