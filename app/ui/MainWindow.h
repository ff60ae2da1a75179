#pragma once
// The main window: a frame over its pages. The machine tree page ("Available Machines"), the
// queue page ("Machine Queue") and the run controller (the action run and its "Results") each
// own their commands; the status bar shows what they report. The frame keeps the busy state
// of the action run, asks the tree's command rule for the states and enables every control
// from the pages' tables, and owns the settings dialog, the window placement and the close.

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "app/ui/ActionStateTable.h"
#include "app/ui/HelpWindow.h"
#include "discovery/EnumTreeList.h"
#include "engine/ActionRun.h"
#include "engine/Results.h"
#include "queue/MachineQueue.h"

namespace Ui {
class MainWindow;
}

namespace qs::app {
class Session;
}
namespace qs::definitions {
class ShortCutDefinitionStore;
}

namespace qs::app::ui {

class LiveUpdateController;
class MachineTreePage;
class HelpKey;
class MainStatusBar;
class QtUiPort;
class QueuePage;
class RunController;
class SettingsDialog;

inline constexpr const char* kCloseRefusedText =
    "Please wait fo the thread to finish before closing the application";  // sic
inline constexpr const char* kProductName = "Quillsend";

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The session's network is opened by the caller; the window keeps the session's data
    // directory for the machine tree file and the window placement.
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    MachineTreePage& machineTreePage() { return *treePage_; }
    QueuePage& queuePage() { return *queuePage_; }
    RunController& runController() { return *runController_; }
    LiveUpdateController& liveUpdate() { return *liveUpdate_; }
    MainStatusBar& mainStatusBar();

    // What the pages hold that callers use most.
    discovery::EnumTreeList& machineTree();
    queue::MachineQueue& machineQueue() { return queue_; }
    engine::RunResults& runResults();
    engine::ActionRun& actionRun();
    definitions::ShortCutDefinitionStore& definitionStore();
    // The raw status text with its <RED> markup, as the status pane was given it.
    QString statusText() const;
    // Whether the first show's loading has run.
    bool startupDone() const { return startupDone_; }

    // The tree's command rule over the tree, the scan and the action run: what every command
    // and page asks before it starts work.
    discovery::CommandStates commandStates() const;

    // The manual's window, made on first use ("&Help Online", F1); null before.
    HelpWindow* helpWindow() const { return helpWindow_; }

public slots:
    void refreshCommandStates();
    // Opens the manual at `topic` ("page.md#section"; see HelpTopics.h).
    void openHelp(const QString& topic);
    // The scan's pane: stops the scan, and a shortcut run's workers too, the same way.
    void cancelScan(bool hard);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectPages();
    void connectFrameCommands();
    // Entering and leaving the busy state of a run or an analysis.
    void setActionBusy(bool busy);
    void loadAfterFirstShow();
    void openSettingsOn(int page);
    QString settingsIniFile() const;

    std::unique_ptr<Ui::MainWindow> ui_;
    Session& session_;
    std::string dataDir_;
    SettingsInForce settings_;
    std::unique_ptr<QtUiPort> port_;
    queue::MachineQueue queue_;
    // The pages go before the queue and the port (in reverse order of declaration): the queue
    // page first, whose analysis uses the run's credentials, then the run, then the tree.
    std::unique_ptr<MachineTreePage> treePage_;
    std::unique_ptr<RunController> runController_;
    std::unique_ptr<QueuePage> queuePage_;
    // The "Live Update" menu: its settings, its dialog and a check that may be running.
    std::unique_ptr<LiveUpdateController> liveUpdate_;
    // Made once and kept, so it opens as the user left it. It holds no subscription to the
    // settings it edits, so going with the window's children after them is harmless.
    QPointer<SettingsDialog> settingsDialog_;
    QPointer<HelpWindow> helpWindow_;
    // F1 in any window of the program, for as long as the main window lives.
    HelpKey* helpKey_ = nullptr;
    ActionStates actionStates_;
    bool actionRunning_ = false;
    bool startupDone_ = false;
    bool firstShow_ = true;
    // Set while the window goes: a page's last signal must not refresh pages already gone.
    bool closingDown_ = false;
};

}  // namespace qs::app::ui
