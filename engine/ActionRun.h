#pragma once
// The main thread's side of an action run: the create, remove and Fetch Variables commands with
// their preconditions and questions, the launching of workers over the machine queue in queue
// order up to the worker limit, their completions, progress, the run's end and its two ways of
// being cancelled. A window and the command line drive the same object; what either shows goes
// through RunView, and the workers' reports land in RunResults on the main thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "definitions/ShortCutDefinition.h"
#include "engine/Results.h"
#include "engine/RunSettings.h"
#include "engine/ShortCutThread.h"
#include "zyn/MemTable.h"
#include "zyn/UiPort.h"

namespace qs::engine {

// The texts a run shows for its action.
struct RunTexts {
    const char* statusPane;
    const char* liveTop;
    const char* liveBottom;
    const char* multiTaskingTop;
    const char* multiTaskingBottom;
    const char* firstBatchCaption;
};
const RunTexts& RunTextsOf(RunAction action);

// "Creating Shortcut", "Removing ShortCut", "Fetching Variables": the caption of the workers
// started after the first batch.
const char* ActionCaption(RunAction action);

// "Successfull Processing: <machine> - <finished> of <queue rows>".
std::string CountLabelText(const std::string& machine, int finished, std::size_t queueRows);

inline constexpr const char* kEmptyQueueMessage =
    "Machine queue is empty!\r\rBefore you can execute your action\ryou need to scan your network for "
    "available\rmachines, then drag/drop machines from the\rmachine list to left over to machine "
    "queue.\r\rOperation aborted.";
inline constexpr const char* kEmptyQueueCaption = "Machine Queue";
inline constexpr const char* kHyperThreadMessage =
    "Currently the program is set to one thread.\rTo speed up processing on multiple computers\rwe "
    "recommend to enable multi tasking in settings.\r\rDo you want to enable this feature now?\r";
inline constexpr const char* kHyperThreadCaption = "Hyper Thread";
inline constexpr const char* kCloseRefusedMessage =
    "Please wait fo the thread to finish before closing the application";  // sic

// The "Execute Action" drop-down, set each time it opens: the create and remove commands when
// the queue has rows and a definition of any kind is stored; the no-shortcuts entry with the
// three add items when the queue has rows and nothing is stored; only the no-computers entry
// when the queue is empty.
inline constexpr const char* kNoComputersInQueueText =
    "NO COMPUTERS IN MACHINE QUEUE, PLEASE DRAG/DROP ONE OR MORE FROM MACHINE TREE";
inline constexpr const char* kNoShortcutsAvailableText = "NO SHORTCUTS AVAILABLE (SELECT BELOW TO ADD)";
struct ExecuteActionMenu {
    bool noComputersEntry = false;
    bool createAndRemove = false;
    bool noShortcutsEntryAndAddItems = false;
};
ExecuteActionMenu ExecuteActionMenuFor(bool queueHasRows, bool definitionStored);

// Which result tabs a run shows and the labels of the list it uses.
struct ResultPages {
    bool liveTabVisible = false;
    bool multiTaskingTabVisible = false;
    std::string labelTop;  // of the list in use (live or multi-tasking)
    std::string labelBottom;
    bool multiTaskingCurrent = false;  // the results page shows "Multi Tasking Results", else "Live Results"
};

// What a run changes in the window. Every call comes on the main thread; the defaults do nothing.
class RunView {
public:
    virtual ~RunView() = default;
    // The main status pane; an empty text clears it. Worker texts may hold <RED>...</RED>.
    virtual void statusPaneText(const std::string& text) { (void)text; }
    virtual void progress(int percent, bool percentageShown) {
        (void)percent;
        (void)percentageShown;
    }
    // Entering (true) and leaving the busy state; on leaving, "Re-Apply" is enabled only when
    // the failed-computers list has rows.
    virtual void busyState(bool busy, bool reApplyEnabled) {
        (void)busy;
        (void)reApplyEnabled;
    }
    virtual void resultPages(const ResultPages& pages) { (void)pages; }
    virtual void showFetchVariablesWindow() {}
    // The multi-tasking page's count label; empty at the run's end.
    virtual void countLabel(const std::string& text) { (void)text; }
    // RefreshCommandStates: the cancel button shows while workers run.
    virtual void commandStates(bool running, std::size_t workers) {
        (void)running;
        (void)workers;
    }
    // The run has ended: the "Results" tab with its "Detailed Results" page comes to the front.
    virtual void showDetailedResults() {}
    // "Hyper Thread" answered Yes: the settings dialog, modally, on its second page.
    virtual void openSettingsDialog() {}
};

// The definition chooser of the create and remove commands. Answers the definition picked with
// the Execute button (captioned "&Create" or "&Remove"), nothing when it was closed.
class DefinitionChooser {
public:
    virtual ~DefinitionChooser() = default;
    virtual std::optional<definitions::ShortCutDefinition> choose(const std::string& executeCaption) = 0;
};

// The settings in force at the moment of asking, and the alternate credential of a domain.
using SettingsSource = std::function<RunSettings()>;
using CredentialSource = std::function<std::optional<WorkerCredential>(const std::string& domain)>;

class ActionRun final : private WorkerTarget {
public:
    // queue is tbServiceInstall (fields MachineName and DomainName are read); the port, the
    // queue, the results and the view must outlive the run object.
    ActionRun(UiPort& port, zyn::MemTable& queue, RunResults& results, RunView& view);
    // Waits for every worker, abandoned ones included; nothing they report arrives any more.
    ~ActionRun() override;
    ActionRun(const ActionRun&) = delete;
    ActionRun& operator=(const ActionRun&) = delete;

    // The MultiThreads value read at program start; a limit below 1 counts as 1, so a run
    // always ends.
    void setWorkerLimit(int limit);
    int workerLimit() const { return workerLimit_; }
    void setSettingsSource(SettingsSource source) { settingsSource_ = std::move(source); }
    void setCredentialSource(CredentialSource source) { credentialSource_ = std::move(source); }
    // The random wait before each worker's first step (off for the command line's --no-delay).
    void setStartDelay(bool on) { startDelay_ = on; }
    // The queued computers (names in upper case) whose domain the browse list chose rather than
    // the operator: no alternate credential goes to them on that domain's word (CredentialScope).
    void setDomainsFromBrowseList(std::set<std::string> machines) {
        browseListDomains_ = std::move(machines);
    }

    // ---- commands ----
    // The create and remove commands: the empty-queue message, the "Hyper Thread" question, the
    // chooser, then the run. Answers whether a run began.
    bool CreateShortCutCommand(DefinitionChooser& chooser);
    bool RemoveShortCutCommand(DefinitionChooser& chooser);
    // Fetch Variables: no chooser; the definition chosen earlier, if any, stays.
    bool FetchVariablesCommand();
    // The command of a failed-computers list's action keyword; false for any other keyword.
    bool CommandForKeyword(const std::string& keyword, DefinitionChooser& chooser);

    // ---- the steps, for the commands above and for tests ----
    bool OfferMultiThreading();
    void setChosenDefinition(const definitions::ShortCutDefinition& definition);
    // Refuses (UnsafeDefinitionError) a definition that would write outside its folder before
    // anything changes; throws std::logic_error while a run is active.
    void BeginActionRun(RunAction action);
    void LaunchWorkers(const std::string& caption);
    void WorkerFinished(ShortCutThread& worker);
    // Normal: no further computer starts, the running ones finish. Hard: the running workers
    // are abandoned; each one's completion is reported once and nothing else of theirs arrives.
    void CancelRun(bool hard);

    // ---- state ----
    bool actionRunning() const { return running_; }
    std::optional<RunAction> actionKeyword() const { return action_; }
    const std::string& chosenDefinitionName() const { return chosen_.shortCutName; }
    const std::string& chosenShellSpecialFolder() const { return chosen_.shellSpecialFolder; }
    std::size_t workerCount() const { return workers_.size(); }
    int finishedCount() const { return finishedCount_; }
    const std::string& lastProcessedMachine() const { return lastProcessedMachine_; }
    // Closing the main window is refused while workers remain (kCloseRefusedMessage).
    bool canClose() const { return workers_.empty(); }
    // Abandoned workers whose threads have not ended yet.
    std::size_t abandonedWorkerCount() const { return abandoned_.size(); }

private:
    bool shortcutCommand(RunAction action, DefinitionChooser& chooser);
    bool queueEmptyMessage();
    RunSettings settingsInForce() const;
    void runEnd();
    void reapAbandonedWorkers();

    // WorkerTarget: the workers' reports, on the main thread.
    void resultRow(const std::string& machine, const std::string& status,
                   const std::string& descriptions) override;
    void paneText(const std::string& text) override;
    void liveLine(const std::string& domain, const std::string& computer, const std::string& text,
                  int image) override;
    void multiTaskingLine(const std::string& domain, const std::string& computer, const std::string& text,
                          int image) override;
    void failedComputer(const std::string& provider, const std::string& domain, const std::string& machine,
                        const std::string& reason, const std::string& action) override;
    void variableLine(const std::string& domain, const std::string& computer, const std::string& variable,
                      const std::string& data) override;
    void progress(int percent) override;
    void workerDone(ShortCutThread& worker) override;

    UiPort& port_;
    zyn::MemTable& queue_;
    RunResults& results_;
    RunView& view_;

    int workerLimit_ = 1;
    SettingsSource settingsSource_;
    CredentialSource credentialSource_;
    bool startDelay_ = true;
    std::set<std::string> browseListDomains_;
    std::shared_ptr<AnnouncedDomains> announcedDomains_;  // the current run's browse list

    definitions::ShortCutDefinition chosen_;
    std::optional<RunAction> action_;
    bool running_ = false;
    RunSettings runSettings_;  // the copy the current run's workers receive
    std::vector<std::unique_ptr<ShortCutThread>> workers_;
    std::vector<std::unique_ptr<ShortCutThread>> abandoned_;
    std::shared_ptr<std::atomic<int>> progressCount_;
    int finishedCount_ = 0;
    std::string lastProcessedMachine_;
};

}  // namespace qs::engine
