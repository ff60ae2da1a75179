/*
 * Builds the machine tree page's menus and commands once, in the constructor. First comes the Scan
 * Network drop-down made of the form's actions, then the commands created here, then the tree's
 * context menu that mixes both. buildScanMenu must run before buildCommands, which finds the
 * drop-down's fetch submenu by object name to add its fetch variants. actionStates lists each
 * control with the CommandStates member that enables it and, for most of them, what running work
 * it waits for.
 */
#include "app/ui/MachineTreeMenus.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include "ui_MainWindow.h"

namespace qs::app::ui {

MachineTreeMenus::MachineTreeMenus(Ui::MainWindow& ui, QWidget& window) : ui_(ui), window_(window) {
    buildScanMenu();
    buildCommands();
    buildContextMenu();
}

void MachineTreeMenus::buildScanMenu() {
    // The menu is a child of the button, so it is destroyed with the button.
    auto* scanMenu = new QMenu(ui_.btnScanNetwork);
    scanMenu->setObjectName(QStringLiteral("mnuScanNetwork"));
    scanMenu->addAction(ui_.aiActionRefreshAll);
    scanMenu->addAction(ui_.aiActionRefreshviaDomain);
    scanMenu->addAction(ui_.aiActionRefreshviaIPRange);
    scanMenu->addSeparator();
    // buildCommands searches for this object name to add the aged and custom fetch actions here.
    QMenu* fetch = scanMenu->addMenu(QStringLiteral("Fetch new Computers"));
    fetch->setObjectName(QStringLiteral("mnuFetchNewComputers"));
    fetch->addAction(ui_.aiActionFetchNew);
    scanMenu->addSeparator();
    scanMenu->addAction(ui_.aiActionAddMachines);
    scanMenu->addAction(ui_.aiActionAddMachinesviaIPRange);
    ui_.btnScanNetwork->setMenu(scanMenu);
}

// Each command is parented to the window, which owns it; its object name lets it be found under
// the window.
QAction* MachineTreeMenus::command(const char* name, const QString& text) {
    auto* action = new QAction(text, &window_);
    action->setObjectName(QLatin1String(name));
    return action;
}

void MachineTreeMenus::buildCommands() {
    // c is *this, so c.x assigns this object's public fields.
    MachineTreeMenus& c = *this;
    c.addDescription = command("aiAdddescription", QStringLiteral("Add &Description"));
    c.editData = command("aiEditData", QStringLiteral("&Edit Data"));
    c.expandAll = command("aiExpandAll", QStringLiteral("Expand All"));
    c.collapseAll = command("aiCollapse", QStringLiteral("Collapse All"));
    c.removeRedMark = command("aiIgnoreDeadMachine", QStringLiteral("&Remove Red Mark"));
    c.addActiveMachines =
        command("aiAddActiveMachinesToQueue", QStringLiteral("Add Active Machines To Queue"));
    c.rename = command("aiActionRename", QStringLiteral("R&ename"));
    c.deleteMachines = command("aiActionDelete", QStringLiteral("Delete"));
    // With WidgetWithChildrenShortcut, the Delete key triggers the action only while focus is in a
    // widget it was added to, or in a child of that widget. buildContextMenu adds it to the tree
    // view.
    c.deleteMachines->setShortcut(QKeySequence::Delete);
    c.deleteMachines->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    c.currentUser = command("aiToolsCurrentloggedonUser", QStringLiteral("Current logged on &User"));
    c.haveAdminRights = command("aiToolsHaveIAdminRights", QStringLiteral("Am I Member Of Administrators"));
    c.allToText = command("aiToolsAllMachinesToText", QStringLiteral("&All Selected"));
    c.connectedToText = command("aiToolsConnectedMachinesToText", QStringLiteral("&Connected Selected"));
    c.displayRedMachines = command("aiToolsDisplayRedMachines", QStringLiteral("Displa&y Red Machines"));
    c.clear = command("aiClear", QStringLiteral("&Clear"));
    c.fetchAged = command("aiActionFetchAged30Days", QStringLiteral("&Scan Age > 30 days"));
    c.fetchCustom = command("aiActionFetchCustom", QStringLiteral("&Custom"));
    c.updateAll = command("aiActionUpdateAllSelected", QStringLiteral("&All Selected"));
    c.updateAged = command("aiActionUpdateExistingScanDate30", QStringLiteral("&Scan Age > 30 days"));
    c.updateCustom = command("aiActionUpdateExistingCustom", QStringLiteral("&Custom"));
    c.refreshSelected = command("aiActionRefreshSelected", QStringLiteral("Refresh Selected"));
    // The fetch variants sit beside "New" in both fetch menus.
    for (QMenu* fetchMenu :
         ui_.btnScanNetwork->menu()->findChildren<QMenu*>(QStringLiteral("mnuFetchNewComputers")))
        fetchMenu->addActions({c.fetchAged, c.fetchCustom});
}

void MachineTreeMenus::buildContextMenu() {
    MachineTreeMenus& c = *this;
    auto* menu = new QMenu(ui_.tlMachineList);
    menu->setObjectName(QStringLiteral("mnuMachineTree"));
    menu->addAction(ui_.aiActionRefreshAll);
    menu->addAction(ui_.aiActionRefreshviaDomain);
    menu->addAction(ui_.aiActionRefreshviaIPRange);
    menu->addSeparator();
    // The same QAction objects appear in several menus. Triggering any copy fires the one action,
    // and enabling it changes every place it appears.
    menu->addMenu(QStringLiteral("&Fetch new Computers"))
        ->addActions({ui_.aiActionFetchNew, c.fetchAged, c.fetchCustom});
    QMenu* update = menu->addMenu(QStringLiteral("&Update Selected"));
    update->setObjectName(QStringLiteral("mnuUpdateSelected"));
    update->addActions({c.updateAll, c.updateAged, c.updateCustom});
    menu->addAction(c.refreshSelected);
    menu->addSeparator();
    menu->addAction(ui_.aiActionAddMachines);
    menu->addAction(ui_.aiActionAddMachinesviaIPRange);
    menu->addSeparator();
    menu->addAction(c.addDescription);
    menu->addAction(c.editData);
    menu->addSeparator();
    menu->addAction(c.expandAll);
    menu->addAction(c.collapseAll);
    menu->addSeparator();
    menu->addAction(c.removeRedMark);
    menu->addAction(c.addActiveMachines);
    menu->addAction(c.rename);
    menu->addAction(c.deleteMachines);
    menu->addSeparator();
    QMenu* tools = menu->addMenu(QStringLiteral("&Tools"));
    tools->addAction(c.currentUser);
    tools->addAction(c.haveAdminRights);
    // namesToText and print are kept as members so that actionStates can enable their submenus
    // through menuAction().
    c.namesToText = tools->addMenu(QStringLiteral("&Machine Names to Text"));
    c.namesToText->addAction(c.allToText);
    c.namesToText->addAction(c.connectedToText);
    tools->addAction(c.displayRedMachines);
    c.print = menu->addMenu(QStringLiteral("&Print"));
    c.print->addAction(ui_.aiPrintMachineList);
    c.print->addAction(ui_.aiPrintPreviewMachineList);
    menu->addSeparator();
    menu->addAction(c.clear);
    // Adding deleteMachines to the tree view itself keeps its Delete shortcut live while the tree
    // has focus, with no menu open. CustomContextMenu makes the view emit
    // customContextMenuRequested instead of showing a menu; MachineTreePage pops contextMenu up on
    // that signal.
    ui_.tlMachineList->addAction(c.deleteMachines);
    ui_.tlMachineList->setContextMenuPolicy(Qt::CustomContextMenu);
    contextMenu = menu;
}

// Four entries name no WaitsFor: the scan button, the tree view and the two submenus' actions.
// AnyWork entries start new work, and Scan entries act on the tree. btnAddComputers shares the
// addMachines state with the menu action.
ActionStates MachineTreeMenus::actionStates() const {
    using S = discovery::CommandStates;
    const MachineTreeMenus& c = *this;
    return {
        // Scans and additions start work: they wait while anything runs.
        {ui_.btnScanNetwork, &S::idleControls},
        {ui_.aiActionRefreshAll, &S::refreshAll, WaitsFor::AnyWork},
        {ui_.aiActionRefreshviaDomain, &S::refreshViaDomain, WaitsFor::AnyWork},
        {ui_.aiActionRefreshviaIPRange, &S::refreshViaIpRange, WaitsFor::AnyWork},
        {ui_.aiActionFetchNew, &S::contextFetchNew, WaitsFor::AnyWork},
        {c.fetchAged, &S::fetchAged30Days, WaitsFor::AnyWork},
        {c.fetchCustom, &S::fetchCustom, WaitsFor::AnyWork},
        {c.updateAll, &S::updateAllSelected, WaitsFor::AnyWork},
        {c.updateAged, &S::updateAged30Days, WaitsFor::AnyWork},
        {c.updateCustom, &S::updateCustom, WaitsFor::AnyWork},
        {c.refreshSelected, &S::refreshSelected, WaitsFor::AnyWork},
        {ui_.aiActionAddMachines, &S::addMachines, WaitsFor::AnyWork},
        {ui_.btnAddComputers, &S::addMachines, WaitsFor::AnyWork},
        {ui_.aiActionAddMachinesviaIPRange, &S::addMachinesViaIpRange, WaitsFor::AnyWork},
        {c.addActiveMachines, &S::addActiveMachinesToQueue, WaitsFor::AnyWork},
        {ui_.tlMachineList, &S::idleControls},
        // The tree's own commands wait only for a scan, which owns the tree.
        {c.addDescription, &S::addDescription, WaitsFor::Scan},
        {c.editData, &S::editData, WaitsFor::Scan},
        {c.expandAll, &S::expandAll, WaitsFor::Scan},
        {c.collapseAll, &S::collapseAll, WaitsFor::Scan},
        {ui_.aiPrintMachineList, &S::printMachineList, WaitsFor::Scan},
        {ui_.aiPrintPreviewMachineList, &S::previewMachineList, WaitsFor::Scan},
        {c.removeRedMark, &S::removeRedMark, WaitsFor::Scan},
        {c.rename, &S::renameMachine, WaitsFor::Scan},
        {c.deleteMachines, &S::deleteMachines, WaitsFor::Scan},
        {c.currentUser, &S::currentLoggedOnUser, WaitsFor::Scan},
        {c.haveAdminRights, &S::haveAdminRights, WaitsFor::Scan},
        {c.allToText, &S::allMachinesToText, WaitsFor::Scan},
        {c.connectedToText, &S::connectedMachinesToText, WaitsFor::Scan},
        {c.displayRedMachines, &S::displayRedMachines, WaitsFor::Scan},
        {c.clear, &S::clearTree, WaitsFor::Scan},
        {c.namesToText->menuAction(), &S::contextMachineNamesToText},
        {c.print->menuAction(), &S::contextPrint},
    };
}

}  // namespace qs::app::ui
