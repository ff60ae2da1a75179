#pragma once
// The "Available Machines" page of the main window: the machine tree and its model, the tree's
// context menu and the scan button's menu, the scans that fill the tree, the commands that edit
// it, and its enumerate files (open, merge, save, print; loaded after the first show, saved at
// exit). It answers what the tree's command rule looks at, and lists which of its controls each
// command state enables; the frame applies the states.

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "app/ui/ActionStateTable.h"
#include "app/ui/FrameParts.h"
#include "app/ui/MachineTreeMenus.h"
#include "discovery/EnumTreeList.h"

namespace qs::discovery::ui {
class MachineTreeModel;
}

namespace qs::app::ui {

inline constexpr const char* kTreeNotSavedCaption = "Machine Tree Not Saved";
inline constexpr const char* kTreeNotSavedText = "The machine tree could not be saved:";

class MachineTreePage : public QObject {
    Q_OBJECT
public:
    // The page's dialogs and its context-menu commands are children of the frame's window (so
    // the commands are found by their object names under it).
    explicit MachineTreePage(FrameParts frame);
    ~MachineTreePage() override;

    discovery::EnumTreeList& machineTree() { return *tree_; }

    // What the tree's command rule looks at now. A running scan owns the tree: the rule then
    // sees only that it runs.
    discovery::CommandInputs commandInputs() const;
    // The page's controls and the command state that enables each.
    ActionStates actionStates() const { return menus_.actionStates(); }

    // After the window is on screen, so a big tree file loads under a visible progress bar.
    void loadTreeFileAtStart();
    // At close: with no enumerate-file setting, a tree that is not empty goes to the data
    // folder's Machines.nml. A failed save is logged and told; the window still closes.
    void saveTreeAtExit();

    // What every scan, update and refresh of the tree collects: the inventory options chosen
    // beside the tree.
    std::uint32_t scanOptions() const;

public slots:
    void scanNetwork();
    void fetchNewFromSelection();
    // The other scans the tree offers: a domain ("Enumerate Domain"), a fetch or an update of
    // the selection by scan age, a refresh of the selection.
    void scanDomain();
    void fetchFromSelection(discovery::ScanAgeMode mode);
    void updateSelection(discovery::ScanAgeMode mode);
    void refreshSelection();
    // "Scan IP-Range for Available Computers" and "Add Computer(s) via &IP Range".
    void scanIpRange();
    void addMachinesViaIpRange();
    // "Add Computer(s)" and "&Edit Data".
    void addMachinesManually();
    void editMachineData();
    // Normal: the scan stops after the machine in hand; hard: at once.
    void cancelScan(bool hard);

signals:
    // The selection, the tree or the scan changed: the command states may have too.
    void commandStatesChanged();
    // "Add Active Machines To Queue" added rows: the queue page comes to the front.
    void machinesQueued();

private:
    class ScanViewAdapter;
    friend class ScanViewAdapter;

    void setUpTreeView();
    void setUpInventoryOptions();
    void connectTreeCommands();
    void connectFormCommands();
    bool idle() const { return frame_.commandStates().idleControls; }

    void deleteSelectedMachines();
    void clearMachines();
    void renameFocusedNode();
    void describeSelectedMachines();
    void removeRedMark();
    void addActiveMachinesToQueue();
    void machineNamesToText(bool includeUnreachable);
    void openEnumFile(bool merge);
    void saveEnumFile(bool askName);
    std::unique_ptr<zyn::ProgressReported> progressOnStatusBar();
    void showError(const QString& caption, const QString& text);
    // The counter after the tree changed outside a scan.
    void treeChangedByCommand();
    // The counter, and the progress and status text cleared once no scan runs.
    void showScanState();

    FrameParts frame_;
    QString machineCounterText_;
    MachineTreeMenus menus_;
    // The tree reports into the adapter, so the adapter is declared first and goes last.
    std::unique_ptr<ScanViewAdapter> scanView_;
    // Abandons and joins a scan still running before the adapter and the port go.
    std::unique_ptr<discovery::EnumTreeList> tree_;
    // Over the tree's nodes, so it goes before the tree.
    std::unique_ptr<discovery::ui::MachineTreeModel> treeModel_;
};

}  // namespace qs::app::ui
