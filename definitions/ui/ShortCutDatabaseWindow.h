#pragma once
// "ShortCut's Database": one page per definition kind, each a row of buttons over a grid of the
// kind's table, and the three definition dialogs it opens. Closing it by any means saves the
// three tables; the chooser then refills its name lists from the store.

#include <QDialog>
#include <array>
#include <memory>

#include "definitions/DefinitionEditing.h"

class QMenu;
class QAction;
class QPushButton;

namespace Ui {
class ShortCutDatabaseWindow;
}

namespace qs::zyn::ui {
class DataGrid;
}

namespace qs::definitions::ui {

class AddDirectoryCopyDialog;
class AddFileCopyDialog;
class AddNormalDialog;
class DefinitionDialog;
class DefinitionTableModel;

class ShortCutDatabaseWindow : public QDialog {
    Q_OBJECT
public:
    // The store outlives the window; the window and its dialogs are made once and kept.
    explicit ShortCutDatabaseWindow(ShortCutDefinitionStore& store, QWidget* parent = nullptr);
    ~ShortCutDatabaseWindow() override;

    // Moves the kind's table to its first row and shows the kind's page; show(), open() or
    // exec() follows.
    void preparePage(DefinitionKind kind);
    // The Database menu's "&Add/Edit ShortCut Information [...]": preparePage, then modally.
    int openOnPage(DefinitionKind kind);
    DefinitionKind currentKind() const;

    AddNormalDialog& normalDialog() { return *normalDialog_; }
    AddFileCopyDialog& fileCopyDialog() { return *fileCopyDialog_; }
    AddDirectoryCopyDialog& directoryCopyDialog() { return *directoryCopyDialog_; }
    // The grids' context menu, its items enabled for the page when it opens.
    QMenu* gridMenu() const { return gridMenu_; }

public slots:
    // The commands of the current page.
    void addNew();
    void editItem();
    void deleteItem();

signals:
    // After every close, once the tables have been written (or the failure told).
    void definitionsSaved();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page {
        DefinitionKind kind;
        zyn::ui::DataGrid* grid = nullptr;
        QPushButton* addNew = nullptr;
        QPushButton* editItem = nullptr;
        QPushButton* deleteItem = nullptr;
        DefinitionTableModel* model = nullptr;
        DefinitionDialog* dialog = nullptr;
    };

    void setUpPage(Page& page);
    Page& page(DefinitionKind kind);
    Page& currentPage();
    bool pageHasRows(const Page& page) const;
    void updateButtons(Page& page);
    void selectCurrentRow(Page& page);
    void showGridMenu(Page& page, const QPoint& position);

    ShortCutDefinitionStore& store_;
    std::unique_ptr<Ui::ShortCutDatabaseWindow> ui_;
    AddNormalDialog* normalDialog_ = nullptr;
    AddFileCopyDialog* fileCopyDialog_ = nullptr;
    AddDirectoryCopyDialog* directoryCopyDialog_ = nullptr;
    std::array<Page, 3> pages_;
    QMenu* gridMenu_ = nullptr;
    QAction* mniAddItem_ = nullptr;
    QAction* mniEditItem_ = nullptr;
    QAction* mniDeleteItem_ = nullptr;
};

}  // namespace qs::definitions::ui
