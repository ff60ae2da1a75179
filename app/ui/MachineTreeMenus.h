#pragma once
// The machine tree's menus: the "Scan Network" button's drop-down, the tree's context menu with
// the commands on it that no form action carries, and which command state enables each control
// of the tree page. The page connects the commands; the frame applies the states.

#include <QString>

#include "app/ui/ActionStateTable.h"

class QAction;
class QMenu;
class QWidget;

namespace Ui {
class MainWindow;
}

namespace qs::app::ui {

class MachineTreeMenus {
public:
    // The commands are children of `window`, so they are found by their object names under it.
    MachineTreeMenus(Ui::MainWindow& ui, QWidget& window);

    // The page's controls (the form's and these) and the command state that enables each.
    ActionStates actionStates() const;

    QMenu* contextMenu = nullptr;
    QAction* addDescription = nullptr;
    QAction* editData = nullptr;
    QAction* expandAll = nullptr;
    QAction* collapseAll = nullptr;
    QAction* removeRedMark = nullptr;
    QAction* addActiveMachines = nullptr;
    QAction* rename = nullptr;
    QAction* deleteMachines = nullptr;
    QAction* currentUser = nullptr;
    QAction* haveAdminRights = nullptr;
    QAction* allToText = nullptr;
    QAction* connectedToText = nullptr;
    QAction* displayRedMachines = nullptr;
    QAction* clear = nullptr;
    QAction* fetchAged = nullptr;
    QAction* fetchCustom = nullptr;
    QAction* updateAll = nullptr;
    QAction* updateAged = nullptr;
    QAction* updateCustom = nullptr;
    QAction* refreshSelected = nullptr;
    QMenu* namesToText = nullptr;
    QMenu* print = nullptr;

private:
    void buildScanMenu();
    void buildCommands();
    void buildContextMenu();
    QAction* command(const char* name, const QString& text);

    Ui::MainWindow& ui_;
    QWidget& window_;
};

}  // namespace qs::app::ui
