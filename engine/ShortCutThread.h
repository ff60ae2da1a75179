#pragma once
// One worker of an action run: everything done for one queued computer, from the ping to the
// shortcut written or removed (or the variables shown), with every step reported to the
// results table, the status pane, the live and multi-tasking lists and the failed computers.
//
// MachinePipeline holds the steps as separate operations over the worker's own state, so each
// can be run and checked alone; ShortCutThread runs a pipeline on a thread of its own and
// carries its reports to the main thread through a UiPort.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "definitions/ShortCutDefinition.h"
#include "engine/CredentialScope.h"
#include "engine/PathVariables.h"
#include "engine/RunSettings.h"
#include "platform/host/SecretStore.h"
#include "zyn/UiPort.h"
#include "zyn/UserProfile.h"
#include "zyn/WorkerThread.h"

namespace qs::engine {

using zyn::UiPort;

class ShortCutThread;

enum class RunAction { CreateShortcut, RemoveShortcut, FetchVariables };

// "CREATESHORTCUT", "REMOVESHORTCUT", "FETCHVARIABLES": the keyword a run stores with its
// failed computers.
const char* ActionKeyword(RunAction action);
std::optional<RunAction> ActionFromKeyword(std::string_view keyword);

inline constexpr const char* kWindowsNetworkProvider = "Microsoft Windows Network";
inline constexpr const char* kNoError = "No Error";
// Results rows whose Descriptions the steps do not name otherwise.
inline constexpr const char* kOperationAborted = "Operation Aborted";
inline constexpr const char* kCredentialWithheld = "Alternate Credential Withheld";
inline constexpr unsigned kPingTimeoutMs = 3000;
inline constexpr unsigned kStartDelayMinMs = 2000;
inline constexpr unsigned kStartDelayMaxMs = 9999;

// Image indexes of the live and multi-tasking lines.
inline constexpr int kImageOk = 0;
inline constexpr int kImageFailed = 1;

// Everything a worker reports, one call per row or line. Which channels a step writes to
// under which settings is decided by the pipeline, not by the receiver.
class WorkerReports {
public:
    virtual ~WorkerReports() = default;

    virtual void resultRow(const std::string& machine, const std::string& status,
                           const std::string& descriptions) = 0;
    // The main status pane; the text may hold <RED>...</RED>.
    virtual void paneText(const std::string& text) = 0;
    virtual void liveLine(const std::string& domain, const std::string& computer, const std::string& text,
                          int image) = 0;
    virtual void multiTaskingLine(const std::string& domain, const std::string& computer,
                                  const std::string& text, int image) = 0;
    virtual void failedComputer(const std::string& provider, const std::string& domain,
                                const std::string& machine, const std::string& reason,
                                const std::string& action) = 0;
    virtual void variableLine(const std::string& domain, const std::string& computer,
                              const std::string& variable, const std::string& data) = 0;
    // Percentage 0-100 of the run's computers that are done.
    virtual void progress(int percent) = 0;
};

// The alternate credential of the computer's domain, copied for the worker when it is launched.
// The password is the usable one (already unsealed); the copy is wiped when the worker ends.
struct WorkerCredential {
    std::string userName;
    platform::host::SecretText password;

    WorkerCredential() = default;
    // From views, so no temporary copy of the password is left behind unwiped.
    WorkerCredential(std::string_view user, std::string_view secret) : userName(user), password(secret) {}
};

// What a worker receives at launch. It reads nothing else of the main thread's while it runs.
struct WorkerJob {
    std::string machine;  // FMachineName
    std::string domain;   // FDomainName
    RunAction action = RunAction::CreateShortcut;
    std::string actionCaption;       // FActionCaption
    std::string definitionName;      // FDefinitionName
    std::string shellSpecialFolder;  // FShellSpecialFolder
    definitions::ShortCutDefinition definition;
    RunSettings settings;
    // Set when alternate credentials are on and a row exists for the computer's domain.
    std::optional<WorkerCredential> credential;
    // Whether the credential may go to this computer (CredentialScope): who chose its domain,
    // and the run's browse list (none: not consulted).
    DomainSource domainSource = DomainSource::Operator;
    std::shared_ptr<AnnouncedDomains> announcedDomains;
    bool startDelay = true;  // the random 2000-9999 ms wait before the first step
    // The progress count shared by the run's workers, and the queue size it is measured against.
    std::shared_ptr<std::atomic<int>> finishedCount;
    std::size_t queueRows = 1;
};

// The worker's own state while it processes its computer.
struct PipelineState {
    bool proceed = true;
    std::string failText = kNoError;
    std::string localComputerName;
    bool interactiveLogon = false;
    std::string userName;
    std::string userDomain;
    std::string userSid;
    bool hiveLoaded = false;  // this worker holds the last user's hive (it loaded it and has not unloaded it)
    std::string osLabel;
    std::string instUserData;
    std::string instUserDataRemote;
    bool usedFallbackRules = false;
    PathVariables variables;  // FVariables
    std::string destinationFolder;
};

// The per-computer steps in their order. run() does them all; each is public so it can be run
// alone over a prepared state. A step that ends the computer clears `proceed`; the steps that run
// only while the computer is being processed return at once after that.
class MachinePipeline {
public:
    MachinePipeline(const WorkerJob& job, WorkerReports& reports);
    ~MachinePipeline();
    MachinePipeline(const MachinePipeline&) = delete;
    MachinePipeline& operator=(const MachinePipeline&) = delete;

    // Steps 0-22; the closing steps (hive release, connection, progress, multi-tasking line) run
    // whatever happened before them.
    void run();

    void waitStartDelay();           // 0
    void begin();                    // 1
    void announce();                 // 2, 3
    void ping();                     // 4
    void initAlternateCredential();  // 5
    void startRegistryService();     // 6
    void checkRegistryService();     // 7
    void checkRegistryConnection();  // 8
    void checkDomain();              // 9
    void queryInteractiveLogon();    // 10
    void fetchUser();                // 11
    void queryOs();                  // 12
    void readInstallerUserData();    // 13
    void resolveVariables();         // 14
    void showVariables();            // 15
    void chooseDestination();        // 16
    void createShortcut();           // 17
    void removeShortcut();           // 18
    void releaseHive();              // 19
    void cancelConnection();         // 20
    void reportProgress();           // 21
    void writeMultiTaskingLine();    // 22

    PipelineState& state() { return state_; }
    const PipelineState& state() const { return state_; }
    const WorkerJob& job() const { return job_; }

private:
    bool paneOn() const;
    bool liveOn() const;
    void pane(const std::string& text);
    void live(const std::string& text, int image);
    void result(const std::string& status, const std::string& descriptions = kOperationAborted);
    void failedRow();
    // The usual failure of a check: results row, pane and live texts, fail text and failed row.
    void failCheck(const std::string& status, const std::string& text, const std::string& failText,
                   bool abortedLine = false);
    // A failure told by its results row alone (no pane or live text).
    void failQuietly(const std::string& text);
    void endComputer() { state_.proceed = false; }
    // A worker that was terminated hard stops before its next step; nobody reads its reports.
    bool going();
    void runAction(bool create);
    // Reports a withheld credential; the computer goes on with the operator's own rights.
    bool credentialInScope();
    std::optional<std::string> loadLastUsersHive();
    void unloadHive();
    void note(const std::string& text, const std::string& detail);

    const WorkerJob& job_;
    WorkerReports& reports_;
    PipelineState state_;
    zyn::UserHiveLoad hive_;  // the last user's hive, when this worker loaded it
};

// The main thread's side of a run's workers: receives their reports and completions.
class WorkerTarget : public WorkerReports {
public:
    virtual void workerDone(ShortCutThread& worker) = 0;
};

// One worker thread. Created and owned by the main thread; its reports and its completion reach
// the target only on the main thread (through the port), in the order the worker made them.
// The port must outlive the thread, also a thread that was abandoned.
class ShortCutThread {
public:
    ShortCutThread(WorkerJob job, UiPort& port, WorkerTarget& target);
    // Joins the thread: at once for a worker that has ended, soon for an abandoned one, whose
    // backend calls give up. Nothing it still reports arrives.
    ~ShortCutThread() = default;
    ShortCutThread(const ShortCutThread&) = delete;
    ShortCutThread& operator=(const ShortCutThread&) = delete;

    void start();

    const std::string& machineName() const { return job_.machine; }

    // "Terminate - Normal": the request is noted; the pipeline finishes its computer anyway.
    void requestStop();
    // "Terminate - Hard": from now on the worker's reports are dropped and its backend calls give
    // up; the completion is posted at once, and the worker's own completion will be dropped.
    // Main thread only.
    void abandon();
    bool abandoned() const;
    // True once the thread function has returned; destroying the object then joins at once.
    bool ended() const;

    // Severs the worker from its target: nothing more it reports arrives (the run is going away).
    void detachTarget();

private:
    WorkerJob job_;  // read by the worker's thread only, once started
    WorkerTarget& target_;
    zyn::WorkerThread worker_;  // last: joined before the job goes
};

}  // namespace qs::engine
