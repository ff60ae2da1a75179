#pragma once
// The connection analysis of the machine queue: for every queued computer, in table order, an
// answer to ping, a connection to its HKEY_LOCAL_MACHINE and access to its ADMIN$ share, with
// the alternate credential of its domain and a start of its remote registry service on the way.
// Each row gets a status (0 Online, 1 Offline), an operating-system label and a status text.
//
// RemoteConnectionAnalysis is the main thread's side (the start rules, the options, the busy
// state, the finishing step); RemoteConnectionCheckThread is the one worker that checks the
// computers. The worker never touches the queue table: it takes the rows' identities, machine
// and domain names when it starts and posts each result through the UI port; the main thread
// writes it into the row with that ID. So a grid may show and scroll the table while the run
// goes on, and a row deleted under the run only loses its result (a failed write is ignored).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ActionRun.h"
#include "zyn/MemTable.h"
#include "zyn/UiPort.h"
#include "zyn/WorkerThread.h"

namespace qs::engine {

inline constexpr const char* kAnalysisQueueEmptyMessage =
    "Machine Queue is Empty!\r\rBefore you can process this action you\rneed to add one or more computers "
    "to queue.\r";
inline constexpr const char* kAnalysisQueueEmptyCaption = "Machine Queue is Empty";
inline constexpr const char* kDisableQueueMessage =
    "Enable/Disable Machine Queue\r\rBy unchecking and enable machine queue grid to be active\rwhile "
    "executing the connection status check, please avoid to\rclick any line while the scan is in "
    "progress. You are only\rallowed to scroll up/down with the computer mouse.\r\rThank you.\r";
inline constexpr const char* kDisableQueueCaption = "Disable Machine Queue";
inline constexpr const char* kAnalysisStartedText = "Analyzing Remote Connection Status - Started!";
inline constexpr const char* kAnalysisFinishedText = "Analyzing Remote Connection Status - Finished!";

// Connection status texts written into Descriptions.
inline constexpr const char* kConnectionOk = "OK";
inline constexpr const char* kConnectionFailedPing = "Failed to Ping";
inline constexpr const char* kConnectionFailedRegistry = "Failed to Connect to HKLM Registry Key";
inline constexpr const char* kConnectionFailedAdminShare = "Failed to Connect to ADMIN$ Share";
inline constexpr const char* kConnectionException = "Exception Occurs";

// Operating-system labels written into OperatingSystem.
inline constexpr const char* kOsLabelUnknown = "Unknown";
inline constexpr const char* kOsLabelXP = "Windows XP";
inline constexpr const char* kOsLabelW2K = "Windows 2000";
inline constexpr const char* kOsLabelVista = "Windows Vista";
inline constexpr const char* kOsLabelW2K3 = "Windows 2003";
inline constexpr const char* kOsLabelNT4 = "Windows NT4";

inline constexpr int kDefaultPingSeconds = 3;

// The options dialog "Remote Host - Connection Status". Its values stay as last set until the
// program ends and are not stored.
struct ConnectionCheckOptions {
    int pingSeconds = kDefaultPingSeconds;
    bool disableQueue = true;  // the queue grid is disabled while the analysis runs
};

// The ping time-out in milliseconds for the dialog's seconds. The spin edit has no limits; a
// negative count waits nothing rather than wrapping round to weeks, and a huge one is capped.
std::uint32_t PingTimeoutMs(int pingSeconds);

// The dialog's check box changed: unchecking shows the "Disable Machine Queue" warning (message
// dialog with the do-not-show-again box); checking shows nothing.
void DisableQueueOptionChanged(bool checked);

// Who shows the options dialog. Answers true when the user pressed "Check" (the options then
// hold what the dialog showed), false for "Cancel" or Esc.
class ConnectionCheckDialog {
public:
    virtual ~ConnectionCheckDialog() = default;
    virtual bool execute(ConnectionCheckOptions& options) = 0;
};

// What the analysis changes in the windows. Every call comes on the main thread.
class ConnectionAnalysisView {
public:
    virtual ~ConnectionAnalysisView() = default;
    virtual void statusPaneText(const std::string& text) { (void)text; }
    // The main window's busy state, shared with the action run. On entering (and again before
    // every row) queueGridDisabled tells whether the queue grid goes with it; on leaving every
    // control comes back, and "Re-Apply" only when the failed-computers list has rows.
    virtual void busyState(bool busy, bool queueGridDisabled, bool reApplyEnabled) {
        (void)busy;
        (void)queueGridDisabled;
        (void)reApplyEnabled;
    }
    virtual void queueGridEnabled(bool enabled) { (void)enabled; }
    virtual void clearQueueSelection() {}
    // "Check Connection Status" is disabled and "Stop" enabled exactly while running.
    virtual void checkCommands(bool running) { (void)running; }
    // A result has been stored in the queue row at this position (the queue counter refresh
    // and the grid's repaint hang here).
    virtual void rowWritten(std::size_t position) { (void)position; }
};

// The result of one row as the worker found it.
struct ConnectionCheckResult {
    int status = 1;  // ImageIndex
    std::string operatingSystem;
    std::string descriptions;
    bool operator==(const ConnectionCheckResult&) const = default;
};

// One queued computer as the worker receives it.
struct ConnectionCheckRow {
    std::int64_t id = 0;
    std::size_t position = 0;  // where the row stood when the run began
    std::string machine;
    std::string domain;
};

// What the worker reads before each row: the options dialog's ping time and the three check
// boxes of the settings, so a change made while it runs applies from the next row.
struct ConnectionCheckSettings {
    int pingSeconds = kDefaultPingSeconds;
    bool useAltCredentials = true;
    bool skipAdminAssureRights = true;
    bool startRegistryService = true;
};

// The checks of one computer, in order, on the calling thread. Never throws: an error raised by
// a step (a settings or credential source included) gives "Exception Occurs" with the label
// reached so far. A connection made with an alternate credential is cancelled before it answers.
// The credential goes only where CredentialScope allows (with `announced`, the browse list's
// domains, when given); a withheld one is written to the log, and the checks run without it.
ConnectionCheckResult CheckRemoteConnection(const std::string& machine, const std::string& domain,
                                            const std::function<ConnectionCheckSettings()>& settings,
                                            const CredentialSource& credentials,
                                            AnnouncedDomains* announced = nullptr);

// The worker. Its results and its end reach the main thread only through the port, in order.
class RemoteConnectionCheckThread {
public:
    struct Target {
        virtual ~Target() = default;
        virtual void beforeRow() = 0;  // re-asserts the busy state
        virtual void rowResult(const ConnectionCheckRow& row, const ConnectionCheckResult& result) = 0;
        virtual void finished() = 0;
    };

    // The sources are called on the worker's thread and must be safe there.
    RemoteConnectionCheckThread(std::vector<ConnectionCheckRow> rows,
                                std::function<ConnectionCheckSettings()> settings,
                                CredentialSource credentials, zyn::UiPort& port, Target& target);
    // Joins the thread; nothing it still posts reaches the target.
    ~RemoteConnectionCheckThread() = default;
    RemoteConnectionCheckThread(const RemoteConnectionCheckThread&) = delete;
    RemoteConnectionCheckThread& operator=(const RemoteConnectionCheckThread&) = delete;

    void start();
    // Tested before each row: the row in progress is finished and written.
    void requestStop();
    // The row in progress gives up its waits; its result, its end and everything else it still
    // posts are dropped (the owner finishes at once). Main thread only.
    void abandon();

private:
    void checkRows(zyn::WorkerThread& self);

    const std::vector<ConnectionCheckRow> rows_;
    const std::function<ConnectionCheckSettings()> settings_;
    const CredentialSource credentials_;
    AnnouncedDomains announced_;  // the browse list, walked once per analysis when a credential is due
    Target& target_;
    zyn::WorkerThread worker_;  // last: joined before what its body reads goes
};

// The main thread's side of the analysis over the queue table tbServiceInstall.
class RemoteConnectionAnalysis final : private RemoteConnectionCheckThread::Target {
public:
    // The port, the queue table and the view must outlive the analysis.
    RemoteConnectionAnalysis(zyn::UiPort& port, zyn::MemTable& queue, ConnectionAnalysisView& view);
    ~RemoteConnectionAnalysis() override;
    RemoteConnectionAnalysis(const RemoteConnectionAnalysis&) = delete;
    RemoteConnectionAnalysis& operator=(const RemoteConnectionAnalysis&) = delete;

    void setSettingsSource(SettingsSource source) { settingsSource_ = std::move(source); }
    void setCredentialSource(CredentialSource source) { credentialSource_ = std::move(source); }
    // Whether the failed-computers list has rows, for "Re-Apply" when the busy state ends.
    void setFailedComputersPresent(std::function<bool()> present) { failedPresent_ = std::move(present); }

    // The dialog's values as last set; the worker reads the ping time before each row.
    ConnectionCheckOptions options() const;
    void setOptions(const ConnectionCheckOptions& options);

    // "Analyze Remote Connection (Machine Queue)": the empty-queue warning, the options dialog,
    // then the run. Answers whether a run began; nothing starts while one runs.
    bool AnalyzeCommand(ConnectionCheckDialog& dialog);
    // The run with the options in force, without the dialog (for the command line and tests).
    bool Start();
    // "Stop": normal asks the worker to end before its next row; hard abandons it.
    void Cancel(bool hard);

    bool running() const { return thread_ != nullptr; }

private:
    bool queueEmptyWarning();
    void finish();
    void writeResult(const ConnectionCheckRow& row, const ConnectionCheckResult& result);

    void beforeRow() override;
    void rowResult(const ConnectionCheckRow& row, const ConnectionCheckResult& result) override;
    void finished() override;

    zyn::UiPort& port_;
    zyn::MemTable& queue_;
    ConnectionAnalysisView& view_;
    SettingsSource settingsSource_;
    CredentialSource credentialSource_;
    std::function<bool()> failedPresent_;
    std::shared_ptr<std::atomic<int>> pingSeconds_ = std::make_shared<std::atomic<int>>(kDefaultPingSeconds);
    bool disableQueue_ = true;
    bool runDisablesQueue_ = true;  // the option as it was when the run began
    std::unique_ptr<RemoteConnectionCheckThread> thread_;
};

}  // namespace qs::engine
