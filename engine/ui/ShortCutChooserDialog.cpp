/*
 * Runs the "Available ShortCuts" dialog: each kind's page lists the store's definition names, the
 * list rows follow the store's selection, and Execute hands the store's current definition back
 * through choose(). The action row, the page index and a kind are tied together by slot() and
 * kKinds. The filling_ flag tells the row-change handlers that the code is moving rows itself, so
 * those changes don't reload files or change the store's selection. A database edit refills the
 * lists without reading the files again.
 */
#include "engine/ui/ShortCutChooserDialog.h"

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include "definitions/ui/ShortCutDatabaseWindow.h"
#include "ui_ShortCutChooserDialog.h"

namespace qs::engine::ui {

using definitions::DefinitionKind;

namespace {

// Position i is action row i and page i; slot() casts the kind to int for the other direction, so
// the two agree only while each kind's enum value equals its position here.
constexpr std::array<DefinitionKind, 3> kKinds = {DefinitionKind::Normal, DefinitionKind::FileCopy,
                                                  DefinitionKind::DirectoryCopy};

int slot(DefinitionKind kind) {
    return static_cast<int>(kind);
}

}  // namespace

ShortCutChooserDialog::ShortCutChooserDialog(definitions::ShortCutDefinitionStore& store,
                                             definitions::ui::ShortCutDatabaseWindow* database,
                                             QWidget* parent)
    : QDialog(parent),
      store_(store),
      database_(database),
      ui_(std::make_unique<Ui::ShortCutChooserDialog>()) {
    ui_->setupUi(this);

    databaseMenu_ = new QMenu(this);
    databaseMenu_->setObjectName(QStringLiteral("pmShortcutDatabase"));
    const std::array<std::pair<const char*, const char*>, 3> items = {{
        {"&Add/Edit ShortCut Information [Normal]", "mniDatabaseNormal"},
        {"&Add/Edit ShortCut Information [File Copy]", "mniDatabaseFileCopy"},
        {"&Add/Edit ShortCut Information [Directory Copy]", "mniDatabaseDirectoryCopy"},
    }};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DefinitionKind kind = kKinds[i];
        QAction* item = databaseMenu_->addAction(QString::fromUtf8(items[i].first), this,
                                                 [this, kind] { openDatabase(kind); });
        item->setObjectName(QString::fromUtf8(items[i].second));
        // Without a database window the items stay visible but do nothing.
        item->setEnabled(database_ != nullptr);
    }
    ui_->btnShortcutDatabase->setMenu(databaseMenu_);

    connect(ui_->lstActions, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 comes when the list loses its current row; rows the code sets itself are skipped
        // so selectAction doesn't re-enter itself.
        if (filling_ || row < 0 || row >= static_cast<int>(kKinds.size())) return;
        selectAction(kKinds[static_cast<std::size_t>(row)]);
    });
    for (DefinitionKind kind : kKinds) {
        QListWidget* list = nameList(kind);
        connect(list, &QListWidget::currentRowChanged, this, [this, kind] {
            // While fillNames clears and refills the lists, every row change would select a name
            // in the store; filling_ skips those.
            if (!filling_) nameChosen(kind);
        });
        // A double-click on a name is the same as picking it and pressing Execute.
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { execute(); });
    }
    connect(ui_->btnExecute, &QPushButton::clicked, this, &ShortCutChooserDialog::execute);
    connect(ui_->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

ShortCutChooserDialog::~ShortCutChooserDialog() = default;

std::optional<definitions::ShortCutDefinition> ShortCutChooserDialog::choose(
    const std::string& executeCaption) {
    // Every call starts on the Normal page, and the files are read again through reload().
    selectAction(DefinitionKind::Normal);
    ui_->btnExecute->setText(QString::fromStdString(executeCaption));
    // Only execute() sets chosen_, so Close or Esc leaves choose() answering nothing.
    chosen_.reset();
    exec();
    return chosen_;
}

QListWidget* ShortCutChooserDialog::nameList(DefinitionKind kind) const {
    switch (kind) {
        case DefinitionKind::Normal:
            return ui_->lstNormal;
        case DefinitionKind::FileCopy:
            return ui_->lstFileCopy;
        case DefinitionKind::DirectoryCopy:
            // DirectoryCopy, and any value the switch doesn't name, falls through to the
            // directory-copy list.
            break;
    }
    return ui_->lstDirectoryCopy;
}

DefinitionKind ShortCutChooserDialog::currentKind() const {
    // The page in front, not the action row, decides the kind that Execute uses.
    return kKinds[static_cast<std::size_t>(ui_->pages->currentIndex())];
}

void ShortCutChooserDialog::selectAction(DefinitionKind kind) {
    // The guard keeps the action list's handler from calling back into selectAction.
    filling_ = true;
    ui_->lstActions->setCurrentRow(slot(kind));
    filling_ = false;
    ui_->pages->setCurrentIndex(slot(kind));
    reload();
}

QString ShortCutChooserDialog::reloadProblem() const {
    QStringList problems;
    for (DefinitionKind kind : kKinds) {
        const std::string& reason = store_.unreadableReason(kind);
        if (!reason.empty()) problems << QString::fromStdString(reason);
    }
    return problems.join(QLatin1Char('\n'));
}

void ShortCutChooserDialog::reload() {
    store_.RefreshShortCutDefinitions(true);
    fillNames();
}

void ShortCutChooserDialog::fillNames() {
    filling_ = true;
    for (DefinitionKind kind : kKinds) {
        QListWidget* list = nameList(kind);
        list->clear();
        for (const std::string& name : store_.names(kind)) list->addItem(QString::fromStdString(name));
        // The store has moved every table to its first row; the lists show the same.
        if (list->count() > 0) list->setCurrentRow(0);
    }
    filling_ = false;
    // A file the store could not read keeps its old rows; the user sees why on the page.
    const QString problem = reloadProblem();
    // Empty text clears the tooltip once every file reads again.
    ui_->pages->setToolTip(problem);
    updateExecute();
}

void ShortCutChooserDialog::nameChosen(DefinitionKind kind) {
    const QListWidgetItem* item = nameList(kind)->currentItem();
    // Without a current item the store's selection stays as it was, but Execute is still updated.
    if (item) store_.SelectByName(kind, item->text().toStdString());
    updateExecute();
}

void ShortCutChooserDialog::updateExecute() {
    // Without a name there is nothing a run could write; Execute waits for one.
    ui_->btnExecute->setEnabled(nameList(currentKind())->currentItem() != nullptr);
}

void ShortCutChooserDialog::execute() {
    const DefinitionKind kind = currentKind();
    const QListWidgetItem* item = nameList(kind)->currentItem();
    if (!item) return;
    const std::string name = item->text().toStdString();
    // If the store no longer knows the name, the dialog stays open and nothing is chosen.
    if (!store_.SelectByName(kind, name)) return;
    chosen_ = store_.Current(kind);
    // accept() ends the exec() in choose(), which then returns chosen_.
    accept();
}

void ShortCutChooserDialog::openDatabase(DefinitionKind kind) {
    if (!database_) return;
    database_->openOnPage(kind);
    // The database window has saved the tables and refilled the store's name lists; the
    // chooser shows the kind that was edited.
    filling_ = true;
    // Same guard as in selectAction, but without reload(): the files are not read again here.
    ui_->lstActions->setCurrentRow(slot(kind));
    filling_ = false;
    ui_->pages->setCurrentIndex(slot(kind));
    fillNames();
}

}  // namespace qs::engine::ui
