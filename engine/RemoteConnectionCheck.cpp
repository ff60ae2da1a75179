/*
 * Checks each queued computer on a worker thread and writes each answer back into the queue table
 * on the main thread. Start copies every row's ID, position, machine and domain into
 * ConnectionCheckRow values. It hands them, with a settings closure and the credential source, to
 * RemoteConnectionCheckThread. The worker calls CheckRemoteConnection per row and reports
 * beforeRow, rowResult and finished to its Target, which is the analysis itself.
 * CheckRemoteConnection tries ping, an optional credential, an optional registry service start,
 * the HKLM connection and the ADMIN$ test in that order, stopping at the first failure. The ping
 * time is shared with the worker through a shared atomic, and a run is in progress exactly while
 * thread_ is set.
 */
#include "engine/RemoteConnectionCheck.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/Platform.h"
#include "zyn/Dialogs.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/Ping.h"
#include "zyn/Registry.h"
#include "zyn/Security.h"
#include "zyn/Service.h"

namespace qs::engine {

namespace {

// Both the running test and the start request use this service name, and both happen before the
// HKLM connection.
constexpr const char* kRemoteRegistry = "RemoteRegistry";
constexpr int kQueueEmptyLines = 4;
constexpr int kDisableQueueLines = 8;

bool adminShareExists(const std::string& machine) {
    // The name comes from a queue file: one that could point the path elsewhere reaches nothing.
    const std::string bare = zyn::ExcludeUncPrefix(machine);
    // A name that fails CheckMachineName answers false before any network access.
    if (!zyn::CheckMachineName(bare)) return false;
    std::uint32_t attributes = 0;
    const auto status = platform::current().files.getFileAttributes("\\\\" + bare + "\\ADMIN$", attributes);
    // Any error from reading the attributes counts as no share, and so does a share that exists
    // but is not marked as a directory.
    return status == platform::kErrorSuccess && (attributes & platform::kFileAttributeDirectory) != 0;
}

// Every test that answers yes replaces the label, so the last one wins.
std::string operatingSystemLabel(const std::string& machine, std::string& label) {
    // When several tests answer yes, the lowest test in this list decides: XP and 2003 both true
    // gives Windows 2003. When none answers yes, the label keeps the value the caller passed in.
    if (zyn::IsRemoteOsXP(machine)) label = kOsLabelXP;
    if (zyn::IsRemoteOsW2K(machine)) label = kOsLabelW2K;
    if (zyn::IsRemoteOsVista(machine)) label = kOsLabelVista;
    if (zyn::IsRemoteOsW2K3(machine)) label = kOsLabelW2K3;
    if (zyn::IsRemoteOsNT4(machine)) label = kOsLabelNT4;
    return label;
}

}  // namespace

std::uint32_t PingTimeoutMs(int pingSeconds) {
    // The product is taken in long long so that int seconds times 1000 cannot overflow before the
    // clamp: -5 gives 0, 3 gives 3000, and 5,000,000 seconds (5e9 ms) gives 4294967295.
    const long long ms = static_cast<long long>(pingSeconds) * 1000;
    return static_cast<std::uint32_t>(
        std::clamp<long long>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
}

void DisableQueueOptionChanged(bool checked) {
    if (checked) return;
    zyn::ShowMessageDialog(kDisableQueueMessage, kDisableQueueCaption, true, kDisableQueueLines,
                           static_cast<int>(zyn::DialogIcon::Warning));
}

ConnectionCheckResult CheckRemoteConnection(const std::string& machine, const std::string& domain,
                                            const std::function<ConnectionCheckSettings()>& settings,
                                            const CredentialSource& credentials,
                                            AnnouncedDomains* announced) {
    // The catch reports this label, so a test that throws after an earlier one matched still
    // reports the earlier match, e.g. Windows XP.
    std::string label = kOsLabelUnknown;
    bool credentialApplied = false;
    ConnectionCheckResult result{1, kOsLabelUnknown, kConnectionException};
    try {
        // Without a settings function the defaults apply: 3 seconds, with all three switches on.
        const ConnectionCheckSettings s = settings ? settings() : ConnectionCheckSettings{};
        std::uint32_t roundTrip = 0;
        // A failed ping skips every later step, so credentialApplied stays false and no connection
        // is cancelled.
        if (!zyn::PingHost(machine, PingTimeoutMs(s.pingSeconds), roundTrip)) {
            result = {1, kOsLabelUnknown, kConnectionFailedPing};
        } else {
            if (s.useAltCredentials && credentials) {
                auto credential = credentials(domain);
                if (credential) {
                    const auto scope =
                        ScopeAlternateCredentialFor(machine, domain, DomainSource::Operator, announced);
                    // A withheld credential is logged and dropped, and the checks go on under the
                    // current identity.
                    if (!scope.offer) {
                        zyn::LogMessage(std::string(kCredentialWithheld) + ": " + scope.reason);
                        credential.reset();
                    }
                }
                if (credential) {
                    // The flag is set before the attempt, so the cancel below also runs when the
                    // attempt throws.
                    credentialApplied = true;
                    platform::HKey root = 0;
                    bool used = false;
                    // The answers do not decide anything: the checks below tell whether it worked.
                    if (zyn::ConnectWithCredential(machine, root, true, s.skipAdminAssureRights,
                                                   credential->password, credential->userName, used))
                        zyn::CloseRegistryRoot(root);
                    else
                        zyn::AddConnection(machine, credential->userName, credential->password, 0);
                }
            }
            // Whether the service start succeeds is not checked here; the HKLM connection below
            // decides the result.
            if (s.startRegistryService && !zyn::IsServiceRunning(machine, kRemoteRegistry))
                zyn::StartServiceOnMachine(machine, kRemoteRegistry);

            platform::HKey connection = 0;
            if (zyn::ConnectRegistryRoot(machine, platform::kHkeyLocalMachine, connection) !=
                platform::kErrorSuccess) {
                result = {1, kOsLabelUnknown, kConnectionFailedRegistry};
            } else {
                // The registry connection is only a probe and is closed at once.
                zyn::CloseRegistryRoot(connection);
                if (!adminShareExists(machine)) {
                    result = {1, kOsLabelUnknown, kConnectionFailedAdminShare};
                } else {
                    // The label is filled in through the reference; the return value is not used.
                    operatingSystemLabel(machine, label);
                    result = {0, label, kConnectionOk};
                }
            }
        }
    } catch (const std::exception&) {
        result = {1, label, kConnectionException};
    }
    // A connection made with the credential is this row's own; the next row or an action run
    // makes its own.
    if (credentialApplied) {
        try {
            // The cancel has its own try block, so its failure cannot replace a result that has
            // already been decided.
            zyn::CancelConnection(machine, true);
        } catch (const std::exception&) {
            // Nothing to undo: the row's result is already decided.
        }
    }
    return result;
}

// ---- the worker ---------------------------------------------------------------------------------

RemoteConnectionCheckThread::RemoteConnectionCheckThread(std::vector<ConnectionCheckRow> rows,
                                                         std::function<ConnectionCheckSettings()> settings,
                                                         CredentialSource credentials, zyn::UiPort& port,
                                                         Target& target)
    : rows_(std::move(rows)),
      settings_(std::move(settings)),
      credentials_(std::move(credentials)),
      target_(target),
      worker_(port) {}

void RemoteConnectionCheckThread::start() {
    // The second function captures the target reference, not this, to report the end.
    worker_.start([this](zyn::WorkerThread& self) { checkRows(self); },
                  [&target = target_] { target.finished(); });
}

void RemoteConnectionCheckThread::checkRows(zyn::WorkerThread& self) {
    for (const ConnectionCheckRow& row : rows_) {
        // A stop is seen only between rows, so the row in progress is still checked and its result
        // posted.
        if (self.stopRequested()) break;
        self.report([&target = target_] { target.beforeRow(); });
        const ConnectionCheckResult result =
            CheckRemoteConnection(row.machine, row.domain, settings_, credentials_, &announced_);
        // This is tested after the possibly long check, so an abandoned run posts no result for
        // that row.
        if (self.abandoned()) break;
        // The row and result are captured by value because the report runs later on the main
        // thread.
        self.report([&target = target_, row, result] { target.rowResult(row, result); });
    }
}

void RemoteConnectionCheckThread::requestStop() {
    worker_.requestStop();
}

void RemoteConnectionCheckThread::abandon() {
    worker_.abandon();
    worker_.detach();  // the owner finishes at once: nothing the worker still posts arrives
}

// ---- the main thread's side ---------------------------------------------------------------------

RemoteConnectionAnalysis::RemoteConnectionAnalysis(zyn::UiPort& port, zyn::MemTable& queue,
                                                   ConnectionAnalysisView& view)
    : port_(port), queue_(queue), view_(view) {}

RemoteConnectionAnalysis::~RemoteConnectionAnalysis() {
    // A running worker is abandoned first, so it cannot call back into this object after it is
    // destroyed; reset then destroys the worker object.
    if (thread_) thread_->abandon();
    thread_.reset();
}

ConnectionCheckOptions RemoteConnectionAnalysis::options() const {
    return {pingSeconds_->load(), disableQueue_};
}

void RemoteConnectionAnalysis::setOptions(const ConnectionCheckOptions& options) {
    // A running worker sees the new ping time from its next row on; disableQueue_ takes effect
    // only at the next Start.
    pingSeconds_->store(options.pingSeconds);
    disableQueue_ = options.disableQueue;
}

bool RemoteConnectionAnalysis::queueEmptyWarning() {
    // A non-empty queue answers false without a dialog; true means the warning was shown and the
    // command stops there.
    if (queue_.recordCount() != 0) return false;
    zyn::ShowMessageDialog(kAnalysisQueueEmptyMessage, kAnalysisQueueEmptyCaption, true, kQueueEmptyLines,
                           static_cast<int>(zyn::DialogIcon::Warning));
    return true;
}

bool RemoteConnectionAnalysis::AnalyzeCommand(ConnectionCheckDialog& dialog) {
    if (running() || queueEmptyWarning()) return false;
    ConnectionCheckOptions chosen = options();
    // The dialog edits a copy, so Cancel leaves the stored options unchanged.
    if (!dialog.execute(chosen)) return false;
    setOptions(chosen);
    return Start();
}

bool RemoteConnectionAnalysis::Start() {
    // Unlike AnalyzeCommand, an empty queue is refused here without any warning.
    if (running() || queue_.recordCount() == 0) return false;
    // The option is frozen for the whole run so that finished re-enables the grid exactly when
    // this run disabled it.
    runDisablesQueue_ = disableQueue_;
    view_.clearQueueSelection();
    if (runDisablesQueue_) view_.queueGridEnabled(false);
    view_.checkCommands(true);
    view_.statusPaneText(kAnalysisStartedText);
    view_.busyState(true, runDisablesQueue_, false);

    std::vector<ConnectionCheckRow> rows;
    rows.reserve(queue_.recordCount());
    const auto id = queue_.requireField("ID");
    const auto machine = queue_.requireField("MachineName");
    const auto domain = queue_.requireField("DomainName");
    const auto text = [&](std::size_t row, std::size_t field) {
        const auto* value = std::get_if<std::string>(&queue_.value(row, field));
        return value ? *value : std::string();
    };
    for (std::size_t row = 0; row < queue_.recordCount(); ++row) {
        const auto* number = std::get_if<std::int64_t>(&queue_.value(row, id));
        // A row without an integer ID gets 0, and a machine or domain that is not text becomes
        // empty.
        rows.push_back({number ? *number : 0, row, text(row, machine), text(row, domain)});
    }

    // The worker reads the ping time and the settings in force before each row.
    auto pingSeconds = pingSeconds_;
    // The closure holds copies of the shared ping value and the settings function, not a reference
    // to this object.
    SettingsSource settings = settingsSource_;
    auto source = [pingSeconds, settings] {
        ConnectionCheckSettings s;
        s.pingSeconds = pingSeconds->load();
        if (settings) {
            const RunSettings run = settings();
            s.useAltCredentials = run.useAltCredentials;
            s.skipAdminAssureRights = run.skipAdminAssureRights;
            s.startRegistryService = run.startRegistryService;
        }
        return s;
    };
    RemoteConnectionCheckThread::Target& target = *this;
    thread_ = std::make_unique<RemoteConnectionCheckThread>(std::move(rows), source, credentialSource_, port_,
                                                            target);
    thread_->start();
    return true;
}

void RemoteConnectionAnalysis::Cancel(bool hard) {
    if (!thread_) return;
    if (!hard) {
        thread_->requestStop();
        return;
    }
    thread_->abandon();
    // The abandoned worker's end never arrives, so the finishing step is run here at once.
    finished();
}

void RemoteConnectionAnalysis::beforeRow() {
    view_.busyState(true, runDisablesQueue_, false);
}

void RemoteConnectionAnalysis::rowResult(const ConnectionCheckRow& row, const ConnectionCheckResult& result) {
    writeResult(row, result);
}

// Written into the row with the worker's ID: where it stood, else wherever it went. A row that
// is gone, or a write the table refuses, keeps the row's previous values.
void RemoteConnectionAnalysis::writeResult(const ConnectionCheckRow& row,
                                           const ConnectionCheckResult& result) {
    try {
        const auto id = queue_.requireField("ID");
        std::optional<std::size_t> position;
        if (row.position < queue_.recordCount()) {
            const auto* number = std::get_if<std::int64_t>(&queue_.value(row.position, id));
            // A row counts as found in place only if its ID still matches. For example, if
            // position 4 now holds ID 9 while the row has ID 7, findRow looks up ID 7 wherever it
            // moved.
            if (number && *number == row.id) position = row.position;
        }
        if (!position) position = queue_.findRow("ID", row.id);
        if (!position) return;
        queue_.moveTo(*position);
        queue_.edit();
        try {
            queue_.setField("ImageIndex", std::int64_t{result.status});
            queue_.setField("OperatingSystem", result.operatingSystem);
            queue_.setField("Descriptions", result.descriptions);
            queue_.post();
        } catch (...) {
            // The edit is cancelled before rethrowing, so the row is not left in edit mode when
            // the outer catch swallows the error.
            queue_.cancel();
            throw;
        }
        // The view is told only after post succeeded.
        view_.rowWritten(*position);
    } catch (const std::exception&) {
        // The row keeps what it had; the analysis goes on with the next one.
    }
}

void RemoteConnectionAnalysis::finished() {
    // The worker object goes once its thread is done; an abandoned one is joined here too,
    // which is quick because its waits have given up.
    auto ended = std::move(thread_);
    if (runDisablesQueue_) view_.queueGridEnabled(true);
    view_.clearQueueSelection();
    view_.checkCommands(false);
    view_.statusPaneText(kAnalysisFinishedText);
    // Without a failed-computers function, Re-Apply stays disabled.
    view_.busyState(false, false, failedPresent_ ? failedPresent_() : false);
    // The worker object is destroyed only after the view has left the busy state.
    ended.reset();
}

}  // namespace qs::engine
