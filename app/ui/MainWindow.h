#pragma once
// The main window: the machine tree on "Available Machines", the queue on "Machine Queue", the
// scan and queue commands, and the status bar with the scan's progress and the counters. It
// holds no rules: the frame, the queue and the command rules answer, the window shows.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "discovery/EnumTreeList.h"
#include "engine/ActionRun.h"
#include "engine/RemoteConnectionCheck.h"
#include "engine/Results.h"
#include "queue/MachineQueue.h"

class QLabel;
class QMenu;
class QProgressBar;
class QSortFilterProxyModel;
class QToolButton;

namespace Ui {
class MainWindow;
}

namespace qs::app {
class RunCredentials;
class Session;
}  // namespace qs::app
namespace qs::definitions {
class ShortCutDefinitionStore;
enum class DefinitionKind;
}  // namespace qs::definitions
namespace qs::definitions::ui {
class ShortCutDatabaseWindow;
}
namespace qs::discovery::ui {
class MachineTreeModel;
}
namespace qs::engine::ui {
class FailedComputersPanel;
class FetchVariablesWindow;
class ResultsPages;
class ShortCutChooserDialog;
}  // namespace qs::engine::ui
namespace qs::queue::ui {
class QueueModel;
}
namespace qs::zyn {
class AlternateCredentials;
}
namespace qs::platform::host {
class UserSecrets;
}
namespace qs::zyn::ui {
class CustomDrawStatusPane;
class ThreadMenuCancelStatusPane;
}  // namespace qs::zyn::ui

namespace qs::app::ui {

class QtUiPort;
class SettingsDialog;

inline constexpr const char* kCloseRefusedText =
    "Please wait fo the thread to finish before closing the application";
inline constexpr const char* kProductName = "Quillsend";

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The session's network is opened by the caller; the window keeps the session's data
    // directory for the machine tree file and the window placement.
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    discovery::EnumTreeList& machineTree() { return *frame_; }
    queue::MachineQueue& machineQueue() { return queue_; }
    discovery::ui::MachineTreeModel& machineTreeModel() { return *treeModel_; }
    queue::ui::QueueModel& queueModel() { return *queueModel_; }
    // The results of action runs: the "Results" page, the failed-computers panel and the
    // Fetch Variables window show them.
    engine::RunResults& runResults() { return results_; }
    // The action run the "Execute Action" commands, Re-Apply and "&Fetch Variables" start.
    engine::ActionRun& actionRun() { return *run_; }
    // "Available ShortCuts", made when first needed and kept.
    engine::ui::ShortCutChooserDialog& chooser();

    // The raw status text with its <RED> markup, as the status pane was given it.
    QString statusText() const { return statusText_; }
    // Whether the first show's loading has run.
    bool startupDone() const { return startupDone_; }
    // The shortcut definitions, read from the data folder when first needed.
    definitions::ShortCutDefinitionStore& definitionStore();

public slots:
    void scanNetwork();
    void fetchNewFromSelection();
    // The other scans the tree offers: a domain ("Enumerate Domain"), a fetch or an update of
    // the selection by scan age, a refresh of the selection.
    void scanDomain();
    void fetchFromSelection(int mode);
    void updateSelection(int mode);
    void refreshSelection();
    // "Scan IP-Range for Available Computers" and "Add Computer(s) via &IP Range".
    void scanIpRange();
    void addMachinesViaIpRange();
    // "Analyze Remote Connection (Machine Queue)": the options dialog, then the check of every
    // queued computer; "Stop" asks it to end early.
    void analyzeRemoteConnection();
    // Settings menu "&Alternate Credentials".
    void editAlternateCredentials();
    // "Add Computer(s)" and "&Edit Data".
    void addMachinesManually();
    void editMachineData();
    // Normal: the scan stops after the machine in hand; hard: at once.
    void cancelScan(bool hard);
    // The drop of the machine tree's selection on the queue; answers whether rows were added.
    bool dropSelectionOnQueue();
    void refreshCommandStates();
    void refreshQueueCounter();
    // The "Execute Action" commands and the File menu's "&Fetch Variables".
    void createShortCuts();
    void removeShortCuts();
    void fetchVariables();
    // The processing pane's "Terminate - Normal" / "Terminate - Hard".
    void cancelRun(bool hard);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ScanViewAdapter;
    friend class ScanViewAdapter;
    class RunViewAdapter;
    friend class RunViewAdapter;
    class AnalysisViewAdapter;
    friend class AnalysisViewAdapter;

    void placeQueueHint();
    void buildTreeCommands();
    QAction* treeCommand(const char* name, const QString& text);
    void deleteSelectedMachines();
    void clearMachines();
    void renameFocusedNode();
    void describeSelectedMachines();
    void machineNamesToText(bool includeUnreachable);
    void treeChangedByCommand();
    void buildStatusBar();
    void buildMenus();
    void connectCommands();
    void loadAfterFirstShow();
    void setStatusText(const QString& text);
    void setScanRunning(bool running);
    void openEnumFile(bool merge);
    void saveEnumFile(bool askName);
    void removeQueueRows(int status);
    void clearQueue();
    void deleteSelectedQueueRows();
    // A queue add dialog ("Add Computer(s) Manually ...", "Add IP's Address Range ..."); after OK
    // the queue page comes to the front.
    void addToQueue(bool (*ask)(QWidget*, queue::MachineQueue&));
    void addActiveMachinesToQueue();
    void loadQueueFile(bool merge);
    void saveQueueFile();
    QString settingsIniFile() const;
    void showError(const QString& caption, const QString& text);
    void openSettings();
    // Modally on a page of SettingsDialog::Page.
    void openSettingsOn(int page);
    void openDefinitions(definitions::DefinitionKind kind);
    void placeResults();
    // Which of the live and multi-tasking result pages show; the page in front and the
    // labels stay as the last run left them.
    void showResultPages(const ResultPages& pages);
    void openFetchVariables();
    void buildExecuteMenu();
    void setExecuteMenuState();
    definitions::ui::ShortCutDatabaseWindow& databaseWindow();
    // Starts a run command with the credentials the settings ask for; a refused definition
    // or a failure to start is shown, never left unsaid.
    void runCommand(const std::function<bool()>& command);
    void loadRunCredentials();
    // Entering and leaving a run's busy state.
    void setActionBusy(bool busy);
    void refreshResultsCounter();

    std::unique_ptr<Ui::MainWindow> ui_;
    Session& session_;
    std::string dataDir_;
    SettingsInForce settings_;
    std::unique_ptr<QtUiPort> port_;
    std::unique_ptr<ScanViewAdapter> scanView_;
    std::unique_ptr<RunViewAdapter> runView_;
    std::unique_ptr<AnalysisViewAdapter> analysisView_;
    queue::MachineQueue queue_;
    engine::RunResults results_;
    std::unique_ptr<discovery::EnumTreeList> frame_;
    discovery::ui::MachineTreeModel* treeModel_ = nullptr;
    queue::ui::QueueModel* queueModel_ = nullptr;
    QSortFilterProxyModel* queueSort_ = nullptr;
    std::unique_ptr<definitions::ShortCutDefinitionStore> definitions_;
    // Made once and kept, so each opens as the user left it.
    SettingsDialog* settingsDialog_ = nullptr;
    definitions::ui::ShortCutDatabaseWindow* databaseWindow_ = nullptr;
    engine::ui::FetchVariablesWindow* fetchVariablesWindow_ = nullptr;
    engine::ui::ResultsPages* resultsPages_ = nullptr;
    engine::ui::FailedComputersPanel* failedPanel_ = nullptr;
    engine::ui::ShortCutChooserDialog* chooser_ = nullptr;
    // Declared after everything a run reports into, so it goes (joining its workers) first.
    std::unique_ptr<RunCredentials> runCredentials_;
    // The credentials window's list, opened when the window is first asked for (so a start never
    // wakes the desktop keyring).
    std::unique_ptr<platform::host::UserSecrets> secrets_;
    std::unique_ptr<zyn::AlternateCredentials> alternateCredentials_;
    std::unique_ptr<engine::ActionRun> run_;
    std::unique_ptr<engine::RemoteConnectionAnalysis> analysis_;
    int resultsSubscription_ = 0;

    struct TreeCommands {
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
        QMenu* tools = nullptr;
        QMenu* namesToText = nullptr;
        QMenu* print = nullptr;
    } treeCommands_;

    zyn::ui::CustomDrawStatusPane* statusPane_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    zyn::ui::ThreadMenuCancelStatusPane* enumCancelPane_ = nullptr;
    QLabel* queueCounterPane_ = nullptr;
    QLabel* resultsCounterPane_ = nullptr;
    zyn::ui::ThreadMenuCancelStatusPane* processingPane_ = nullptr;
    QLabel* queueHint_ = nullptr;
    QString statusText_;
    QString machineCounterText_;
    bool startupDone_ = false;
    bool firstShow_ = true;
    bool actionRunning_ = false;
    // An analysis may leave the queue grid usable while it runs (its options say).
    bool queueGridKept_ = false;
};

}  // namespace qs::app::ui
