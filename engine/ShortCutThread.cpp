#include "engine/ShortCutThread.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/MachineVariables.h"
#include "engine/ProfilePaths.h"
#include "engine/ShortcutFiles.h"
#include "platform/Platform.h"
#include "platform/host/ThreadPriority.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/Ping.h"
#include "zyn/Registry.h"
#include "zyn/Security.h"
#include "zyn/Service.h"
#include "zyn/UserProfile.h"

namespace qs::engine {

namespace {

constexpr const char* kRemoteRegistryService = "RemoteRegistry";
constexpr const char* kAllActionsAborted = "All actions aborted for this computer";

// A pane text naming the computer: the text, a blank and \\m.
std::string onMachine(const std::string& text, const std::string& machine) {
    return text + " \\\\" + machine;
}

// The words of the create and remove steps, per definition kind.
struct ActionTexts {
    const char* successStatus;
    const char* successPane;  // followed by " \\m"
    const char* successLive;  // followed by " - N"
    const char* failStatus;
    const char* failPane;
    const char* failLive;
    const char* failText;
};

const ActionTexts& actionTexts(bool create, definitions::DefinitionKind kind) {
    static const ActionTexts kCreate[] = {
        {"Creating Shortcut", "Create ShortCut Successfully", "Creating Shortcut Successfully",
         "Failed to Create Shortcut", "Failed to Create Shortcut", "Failed to Create Shortcut",
         "Failed to Create ShortCut"},
        {"Creating File Shortcut", "Creating File Shortcut Successfully",
         "Creating File Shortcut Successfully", "Failed to Create File Shortcut",
         "Failed to Create File Shortcut", "Failed to Create File Shortcut",
         "Failed to Create File Shortcut"},
        {"Creating Directory Shortcut", "Creating Directory Shortcut Successfully",
         "Creating Directory Shortcut Successfully", "Failed to Create Directory Shortcut",
         "Failed to Create Directory Shortcut", "Failed to Create Directory Shortcut",
         "Failed to Create Directory Shortcut"},
    };
    static const ActionTexts kRemove[] = {
        {"Removing Shortcut", "Removing Shortcut Successfully", "Removing Shortcut Successfully",
         "Failed to Remove Shortcut", "Failed to Remove Shortcut", "Failed to Remove Shortcut",
         "Failed to Remove Shortcut"},
        {"Removing File Shortcut", "Removing File Shortcut Successfully",
         "Removing File Shortcut Successfully", "Failed to Remove File Shortcut",
         "Failed to Remove File Shortcut", "Failed to Remove File Shortcut",
         "Failed to Remove File Shortcut"},
        {"Removing Directory Shortcut", "Removing Directory Shortcut Successfully",
         "Removing Directory Shortcut Successfully", "Failed to Remove Directory Shortcut",
         "Failed to Remove Directory Shortcut", "Failed to Remove Directory Shortcut",
         "Failed to Remove Directory Shortcut"},
    };
    const auto index = static_cast<std::size_t>(kind);
    return create ? kCreate[index < 3 ? index : 0] : kRemove[index < 3 ? index : 0];
}

// The clean-up steps must reach the computer also for a worker that was terminated hard: a hive
// left loaded or a connection left open with someone else's credentials would outlive the run.
// They run under a token of their own, which nobody abandons.
class CleanupScope {
public:
    CleanupScope() : scope_(token_) {}

private:
    platform::AbandonToken token_;
    platform::AbandonScope scope_;
};

// One call of a step into the library or the file work, with the errors it may raise kept
// inside the step: the call's answer, or nothing when it raised one (its text in `error` when
// asked for). A call without an answer gives whether it went through. Each step records its own
// failure for "nothing", so an error never leaves a step.
template <typename Call>
auto attempt(Call&& call, std::string* error = nullptr) {
    using Answer = std::invoke_result_t<Call&>;
    using Outcome = std::conditional_t<std::is_void_v<Answer>, bool, std::optional<Answer>>;
    try {
        if constexpr (std::is_void_v<Answer>) {
            call();
            return Outcome(true);
        } else {
            return Outcome(call());
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return Outcome();
    }
}

}  // namespace

const char* ActionKeyword(RunAction action) {
    switch (action) {
        case RunAction::CreateShortcut:
            return "CREATESHORTCUT";
        case RunAction::RemoveShortcut:
            return "REMOVESHORTCUT";
        case RunAction::FetchVariables:
            return "FETCHVARIABLES";
    }
    return "CREATESHORTCUT";
}

std::optional<RunAction> ActionFromKeyword(std::string_view keyword) {
    for (auto action : {RunAction::CreateShortcut, RunAction::RemoveShortcut, RunAction::FetchVariables})
        if (keyword == ActionKeyword(action)) return action;
    return std::nullopt;
}

// ---- the pipeline ------------------------------------------------------------------------

MachinePipeline::MachinePipeline(const WorkerJob& job, WorkerReports& reports)
    : job_(job), reports_(reports) {}

// A pipeline left before its closing steps (an error of no standard type, or steps run alone)
// still unloads the hive it loaded.
MachinePipeline::~MachinePipeline() {
    if (hive_.Loaded()) unloadHive();
}

// One worker at a time can be followed step by step; with more, each computer gives one line.
// A thread count below 1 is read as 1, as the worker limit is.
bool MachinePipeline::paneOn() const {
    return job_.settings.multiThreads <= 1;
}
bool MachinePipeline::liveOn() const {
    return job_.settings.liveResults && job_.settings.multiThreads <= 1;
}

void MachinePipeline::pane(const std::string& text) {
    if (paneOn()) reports_.paneText(text);
}

void MachinePipeline::live(const std::string& text, int image) {
    if (liveOn()) reports_.liveLine(job_.domain, job_.machine, text, image);
}

void MachinePipeline::result(const std::string& status, const std::string& descriptions) {
    reports_.resultRow(job_.machine, status, descriptions);
}

void MachinePipeline::failedRow() {
    reports_.failedComputer(kWindowsNetworkProvider, job_.domain, job_.machine, state_.failText,
                            ActionKeyword(job_.action));
}

void MachinePipeline::failCheck(const std::string& status, const std::string& text,
                                const std::string& failText, bool abortedLine) {
    result(status);
    pane(onMachine(text, job_.machine));
    live(text, kImageFailed);
    if (abortedLine) live(kAllActionsAborted, kImageFailed);
    state_.failText = failText;
    failedRow();
    endComputer();
}

void MachinePipeline::failQuietly(const std::string& text) {
    result(text);
    state_.failText = text;
    failedRow();
    endComputer();
}

bool MachinePipeline::going() {
    if (state_.proceed && platform::currentThreadAbandoned()) endComputer();
    return state_.proceed;
}

void MachinePipeline::run() {
    using Step = void (MachinePipeline::*)();
    static constexpr Step kSteps[] = {
        &MachinePipeline::waitStartDelay,
        &MachinePipeline::begin,
        &MachinePipeline::announce,
        &MachinePipeline::ping,
        &MachinePipeline::initAlternateCredential,
        &MachinePipeline::startRegistryService,
        &MachinePipeline::checkRegistryService,
        &MachinePipeline::checkRegistryConnection,
        &MachinePipeline::checkDomain,
        &MachinePipeline::queryInteractiveLogon,
        &MachinePipeline::fetchUser,
        &MachinePipeline::queryOs,
        &MachinePipeline::readInstallerUserData,
        &MachinePipeline::resolveVariables,
        &MachinePipeline::showVariables,
        &MachinePipeline::chooseDestination,
        &MachinePipeline::createShortcut,
        &MachinePipeline::removeShortcut,
    };
    for (Step step : kSteps) {
        std::string error;
        if (attempt([&] { (this->*step)(); }, &error)) continue;
        // Every step keeps the errors it expects. Anything else still ends this computer as a
        // failure, never as a success, and the closing steps below still run.
        const std::string text = "Unexpected error: " + error;
        result(text);
        state_.failText = text;
        failedRow();
        endComputer();
        break;
    }
    releaseHive();
    cancelConnection();
    reportProgress();
    writeMultiTaskingLine();
}

// 0. Many workers starting at once would all knock at the network in the same second.
void MachinePipeline::waitStartDelay() {
    if (!job_.startDelay) return;
    auto& local = platform::current().local;
    local.sleep(std::chrono::milliseconds(local.randomBetween(kStartDelayMinMs, kStartDelayMaxMs)));
}

// 1.
void MachinePipeline::begin() {
    state_.failText = kNoError;
    state_.localComputerName = zyn::ExcludeUncPrefix(zyn::LocalMachineName());
}

// 2, 3. The ping texts appear whether or not pinging is on.
void MachinePipeline::announce() {
    reports_.paneText("Processing: <RED>" + job_.machine + "</RED>");
    pane("Pinging \\\\" + job_.machine);
    live("Pinging for 3000ms response time", kImageOk);
}

// 4.
void MachinePipeline::ping() {
    if (!going() || !job_.settings.alwaysPing) return;
    std::uint32_t roundTrip = 0;
    if (attempt([&] { return zyn::PingHost(job_.machine, kPingTimeoutMs, roundTrip); }).value_or(false))
        return;
    failCheck("Failed to Ping Machine under 3000ms", "Failed to ping machine under 3000ms",
              "Failed to Ping Machine under 3000ms", true);
}

// 5. Without a credential for the computer's domain, or when the computer is not one the
// credential may go to, the worker goes on with the operator's own rights.
void MachinePipeline::initAlternateCredential() {
    if (!going() || !job_.settings.useAltCredentials || !job_.credential) return;
    if (!credentialInScope()) return;
    const WorkerCredential& credential = *job_.credential;
    const auto connectRegistry = [&] {
        platform::HKey root = platform::kHkeyLocalMachine;
        bool used = false;
        const bool connected =
            zyn::ConnectWithCredential(job_.machine, root, true, job_.settings.skipAdminAssureRights,
                                       credential.password, credential.userName, used);
        if (connected) zyn::CloseRegistryRoot(root);
        return connected;
    };
    const auto connectShare = [&] {
        return zyn::AddConnection(job_.machine, credential.userName, credential.password, 0);
    };
    if (attempt(connectRegistry).value_or(false) || attempt(connectShare).value_or(false)) {
        pane(onMachine("Initialize Alternate Credential", job_.machine));
        live("Initialize Alternate Credential", kImageOk);
        return;
    }
    failCheck("Initialize Alternate Credential Failed", "Initialize Alternate Credential Failed",
              "Initialize Alternate Credential Failed", true);
}

bool MachinePipeline::credentialInScope() {
    const CredentialScopeDecision decision = ScopeAlternateCredentialFor(
        job_.machine, job_.domain, job_.domainSource, job_.announcedDomains.get());
    if (decision.offer) return true;
    result(kCredentialWithheld, decision.reason);
    pane(onMachine(kCredentialWithheld, job_.machine));
    live(std::string(kCredentialWithheld) + ": " + decision.reason, kImageFailed);
    return false;
}

// 6. Whether the start worked is seen by the checks that follow; only an error is recorded here,
// and the computer goes on.
void MachinePipeline::startRegistryService() {
    if (!going() || !job_.settings.startRegistryService) return;
    const bool asked = attempt([&] {
        if (!zyn::IsServiceRunning(job_.machine, kRemoteRegistryService))
            zyn::StartServiceOnMachine(job_.machine, kRemoteRegistryService);
    });
    if (asked) return;
    state_.failText = "Failed to start Remote Registry service";
    failedRow();
    pane(onMachine("Failed to start Remote Registry service", job_.machine));
    live("Failed to start Remote Registry service", kImageFailed);
}

// 7.
void MachinePipeline::checkRegistryService() {
    if (!going() || !job_.settings.checkForRRSRunning) return;
    static const std::string kNotStarted = "Remote Registry Service not Started";
    const std::optional<bool> running = attempt([&] { return zyn::IsRemoteRegistryRunning(job_.machine); });
    if (!running)
        failCheck("Failed to Query Remote Registry Service is Started", kNotStarted, kNotStarted);
    else if (!*running)
        failCheck(kNotStarted, kNotStarted, kNotStarted);
}

// 8.
void MachinePipeline::checkRegistryConnection() {
    if (!going() || !job_.settings.checkForAdminPrivilege) return;
    static const std::string kConnectFailed = "Failed to Connect to Remote Registry Service";
    static const std::string kQueryFailed = "Failed to Query Administrator Rights Check to Remote Registry";
    const std::optional<platform::Status> status = attempt([&] {
        platform::HKey root = 0;
        const platform::Status connected =
            zyn::ConnectRegistryRoot(job_.machine, platform::kHkeyLocalMachine, root);
        if (connected == platform::kErrorSuccess) zyn::CloseRegistryRoot(root);
        return connected;
    });
    if (!status) {
        failCheck(kQueryFailed, kQueryFailed, kConnectFailed);
    } else if (*status == platform::kErrorSuccess) {
        pane(onMachine("Connect to Registry Successfull", job_.machine));  // sic
        live("Connect to Registry Successfull", kImageOk);
    } else {
        failCheck(kConnectFailed, kConnectFailed, kConnectFailed);
    }
}

// 9. An operator outside any domain cannot administer a domain member.
void MachinePipeline::checkDomain() {
    if (!going() || !job_.settings.enableWorkDomainCheck) return;
    static const std::string kOutsideDomain =
        "Failed to assign privileges to a machine that is part of a domain and you not!, please log in as a "
        "domain administrator";
    static const std::string kQueryFailed = "Failed to Query Machine is Part of a Domain";
    const std::optional<bool> refused =
        attempt([&] { return !zyn::IsDomainMember("") && zyn::IsDomainMember(job_.machine); });
    if (!refused)
        failCheck(kQueryFailed, kQueryFailed, kQueryFailed);
    else if (*refused)
        failCheck(kOutsideDomain, kOutsideDomain, kOutsideDomain);
}

// 10. A first "no" is asked once more. An error in that second question used to end the computer
// without a word, so it counted as done; it is recorded as the user could not be fetched.
void MachinePipeline::queryInteractiveLogon() {
    if (!going()) return;
    pane("Query for interactive logon: " + job_.machine);
    live("Query for interactive logon", kImageOk);
    const auto ask = [this] {
        std::string user;
        std::string domain;
        std::string sid;
        return zyn::IsInteractiveLogon(job_.machine, user, domain, sid);
    };
    state_.interactiveLogon = attempt(ask).value_or(false);
    if (state_.interactiveLogon) return;
    const std::optional<bool> again = attempt(ask);
    if (again) {
        state_.interactiveLogon = *again;
        return;
    }
    failQuietly("Failed to Fetch Current User Info");
}

// 11. Nobody logged on: the last user's hive is loaded for the time of the work.
void MachinePipeline::fetchUser() {
    if (!going()) return;
    pane("Fetch current user informations: " + job_.machine);
    live("Fetch current user informations", kImageOk);
    if (!state_.interactiveLogon) {
        const auto noHive = attempt([this] { return loadLastUsersHive(); });
        if (!noHive) {
            failQuietly("Failed to Load Profile Image to Registry Hive");
            return;
        }
        if (*noHive) note("Hive not loaded", **noHive);
        state_.hiveLoaded = hive_.Loaded();
        result("No Interactive Logon - Loading last logged in user registry hive before processing");
        return;
    }
    const bool found =
        attempt([this] {
            return zyn::IsInteractiveLogon(job_.machine, state_.userName, state_.userDomain, state_.userSid);
        }).value_or(false);
    if (found) return;
    state_.userName.clear();
    state_.userDomain.clear();
    failQuietly("Failed to Fetch Current User Info");
}

// Only a hive this worker loads is unloaded by it: a hive that was already there belongs to a
// logged-on user or to another worker on the same computer. Where there is no hive to load the
// computer goes on without one, as it does when the load itself fails: the rules for a computer
// nobody uses take the operator's own folders, not the last user's. Answers why no hive was
// loaded, or nothing when it was.
std::optional<std::string> MachinePipeline::loadLastUsersHive() {
    if (zyn::GetLoggedOnUserSid(job_.machine, state_.userSid)) return "the last user has logged on since";
    if (state_.userSid.empty()) return "no last user: " + zyn::LastErrorText();
    std::string hiveFile;
    if (!zyn::GetUserHiveFile(job_.machine, state_.userSid, hiveFile))
        return "no profile of the last user: " + zyn::LastErrorText();
    if (!hive_.Load(job_.machine, hiveFile, state_.userSid)) return zyn::LastErrorText();
    return std::nullopt;
}

// A line in the log for whoever looks into a computer later; a log that cannot be written loses
// the line, never the computer.
void MachinePipeline::note(const std::string& text, const std::string& detail) {
    static_cast<void>(attempt([&] { zyn::LogMessage(text, job_.machine, detail); }));
}

// 12. A system that cannot be queried ends the computer; it is recorded as a failure so that
// the computer can be applied again (it used to count as done).
void MachinePipeline::queryOs() {
    if (!going()) return;
    if (auto label = attempt([this] { return OsLabelOf(job_.machine); })) {
        state_.osLabel = std::move(*label);
        return;
    }
    failCheck("Failed to Query Installed OS", "Failed to Query Installed OS", "Failed to Query Installed OS");
}

// 13.
void MachinePipeline::readInstallerUserData() {
    if (!going()) return;
    state_.instUserData = InstallerUserDataKey(state_.localComputerName);
    state_.instUserDataRemote = InstallerUserDataKey(job_.machine);
}

// 14.
void MachinePipeline::resolveVariables() {
    if (!going()) return;
    pane("Fetch user variables: " + job_.machine);
    live("Fetch user variables", kImageOk);
    const VariableContext ctx{job_.machine, state_.localComputerName, state_.osLabel,
                              job_.settings.followServerFolders};
    state_.usedFallbackRules = ResolveWorkerVariables(ctx, state_.interactiveLogon, state_.variables);
    if (state_.usedFallbackRules) result("Deployment Variables used from Local Computer", "OK");
}

// 15.
void MachinePipeline::showVariables() {
    if (!going() || job_.action != RunAction::FetchVariables) return;
    const VariableContext ctx{job_.machine, state_.localComputerName, state_.osLabel};
    for (const auto& line :
         FetchVariablesLines(ctx, job_.domain, state_.variables, state_.userName, state_.userDomain))
        reports_.variableLine(line.domain, line.computer, line.variable, line.value);
}

// 16. The folders come from the computer's registry, the user's ones from its user: a folder
// that would send the work elsewhere than the place it stands for ends the computer, with why.
void MachinePipeline::chooseDestination() {
    if (!going()) return;
    const DestinationChoice choice =
        ChooseDestination(job_.shellSpecialFolder, state_.variables, job_.machine);
    state_.destinationFolder = choice.folder;
    if (choice.refusal.empty()) return;
    static const std::string kRefused = "Destination Folder Refused";
    zyn::RecordErrorMessage(choice.refusal, true);
    result(kRefused, choice.refusal);
    pane(onMachine(kRefused, job_.machine));
    live(kRefused + " - " + choice.refusal, kImageFailed);
    live(kAllActionsAborted, kImageFailed);
    state_.failText = kRefused + " - " + choice.refusal;
    failedRow();
    endComputer();
}

// 17.
void MachinePipeline::createShortcut() {
    if (!going() || job_.action != RunAction::CreateShortcut) return;
    runAction(true);
}

// 18.
void MachinePipeline::removeShortcut() {
    if (!going() || job_.action != RunAction::RemoveShortcut) return;
    runAction(false);
}

void MachinePipeline::runAction(bool create) {
    using definitions::DefinitionKind;
    const auto& d = job_.definition;
    const std::string& folder = state_.destinationFolder;
    const auto work = [&] {
        switch (d.kind) {
            case DefinitionKind::Normal:
                return create ? CreateShellLink(d.targetFileName, d.linkName, folder, d.workingDir,
                                                d.description, ShowCmdValue(d.showCmd), 0, d.iconFileName, 0,
                                                d.arguments)
                              : RemoveShellLink(d.linkName, folder, false);
            case DefinitionKind::FileCopy:
                return create
                           ? CopyLinkFile(d.sourceLinkFileName, folder)
                           : RemoveLinkFile(definitions::FileNamePart(d.sourceLinkFileName), folder, false);
            case DefinitionKind::DirectoryCopy:
                return create ? CopyDirectoryTree(d.sourceDirectory, folder)
                              : RemoveDirectoryTree(d.sourceDirectory, folder);
        }
        return false;
    };
    bool success = false;
    // A definitions file may come from someone else: names that would leave the folder are
    // refused here too, not only when the definition is stored.
    if (const auto unsafe = definitions::DefinitionNameProblem(d))
        zyn::RecordErrorMessage(*unsafe, true);
    else
        success = attempt(work).value_or(false);
    const ActionTexts& t = actionTexts(create, d.kind);
    const std::string& name = job_.definitionName;
    if (success) {
        result(t.successStatus, name);
        pane(onMachine(t.successPane, job_.machine));
        live(std::string(t.successLive) + " - " + name, kImageOk);
        if (!create) {
            pane(onMachine("Remove ShortCut Successfully", job_.machine));
            live("Remove ShortCut Successfully", kImageOk);
        }
        return;
    }
    result(t.failStatus, name);
    pane(onMachine(t.failPane, job_.machine));
    live(std::string(t.failLive) + " - " + name, kImageFailed);
    state_.failText = std::string(t.failText) + " - " + name;
    failedRow();
}

// 19. Runs after the action and after any step that ended the computer once the hive was loaded.
void MachinePipeline::releaseHive() {
    if (!hive_.Loaded()) return;
    unloadHive();
    state_.hiveLoaded = hive_.Loaded();
    result("No Interactive Logon", "Unloading current user registry hive after processing");
}

// The clean-up must reach the computer also for a worker that was terminated hard. A hive that
// will not go stays this worker's: the pipeline tries once more when it goes.
void MachinePipeline::unloadHive() {
    CleanupScope cleanup;
    if (!attempt([this] { return hive_.Unload(); }).value_or(false))
        note("Hive not unloaded", zyn::LastErrorText());
}

// 20. Also when no credential row was found: the connection goes whatever made it. There may be
// none to cancel, so the answer tells nothing.
void MachinePipeline::cancelConnection() {
    if (!job_.settings.useAltCredentials) return;
    CleanupScope cleanup;
    static_cast<void>(attempt([this] { return zyn::CancelConnection(job_.machine, true); }));
}

// 21. Every computer of the run counts, this one included.
void MachinePipeline::reportProgress() {
    int finished = 1;
    if (job_.finishedCount) finished = ++*job_.finishedCount;
    const double rows = job_.queueRows == 0 ? 1.0 : static_cast<double>(job_.queueRows);
    const int percent = finished < 1 ? 0 : static_cast<int>(std::trunc(finished * 100.0 / rows));
    reports_.progress(percent);
}

// 22.
void MachinePipeline::writeMultiTaskingLine() {
    if (job_.settings.multiThreads <= 1) return;
    if (state_.failText != kNoError)
        reports_.multiTaskingLine(job_.domain, job_.machine, state_.failText, kImageFailed);
    else
        reports_.multiTaskingLine(job_.domain, job_.machine, job_.actionCaption + " - Finished", kImageOk);
}

// ---- the worker thread ------------------------------------------------------------------

namespace {

// Runs on the worker's thread: every report becomes a task for the main thread, delivered unless
// the worker has been abandoned (or its run has gone) by then.
class PortReports final : public WorkerReports {
public:
    PortReports(zyn::WorkerThread& worker, WorkerTarget& target) : worker_(worker), target_(target) {}

    void resultRow(const std::string& machine, const std::string& status,
                   const std::string& descriptions) override {
        send([=](WorkerTarget& t) { t.resultRow(machine, status, descriptions); });
    }
    void paneText(const std::string& text) override {
        send([=](WorkerTarget& t) { t.paneText(text); });
    }
    void liveLine(const std::string& domain, const std::string& computer, const std::string& text,
                  int image) override {
        send([=](WorkerTarget& t) { t.liveLine(domain, computer, text, image); });
    }
    void multiTaskingLine(const std::string& domain, const std::string& computer, const std::string& text,
                          int image) override {
        send([=](WorkerTarget& t) { t.multiTaskingLine(domain, computer, text, image); });
    }
    void failedComputer(const std::string& provider, const std::string& domain, const std::string& machine,
                        const std::string& reason, const std::string& action) override {
        send([=](WorkerTarget& t) { t.failedComputer(provider, domain, machine, reason, action); });
    }
    void variableLine(const std::string& domain, const std::string& computer, const std::string& variable,
                      const std::string& data) override {
        send([=](WorkerTarget& t) { t.variableLine(domain, computer, variable, data); });
    }
    void progress(int percent) override {
        send([=](WorkerTarget& t) { t.progress(percent); });
    }

private:
    template <typename Deliver>
    void send(Deliver deliver) {
        worker_.report([&target = target_, deliver = std::move(deliver)] { deliver(target); });
    }

    zyn::WorkerThread& worker_;
    WorkerTarget& target_;
};

}  // namespace

// An abandoned worker is done for the run at once; its thread still finishes its clean-up steps.
ShortCutThread::ShortCutThread(WorkerJob job, UiPort& port, WorkerTarget& target)
    : job_(std::move(job)), target_(target), worker_(port, zyn::WorkerThread::OnAbandon::EndAtOnce) {}

void ShortCutThread::start() {
    worker_.start(
        [this](zyn::WorkerThread& self) {
            platform::host::LowerCurrentThreadPriority();
            {
                PortReports reports(self, target_);
                MachinePipeline pipeline(job_, reports);
                pipeline.run();
            }
            job_.credential.reset();
        },
        [this] { target_.workerDone(*this); });
}

void ShortCutThread::requestStop() {
    worker_.requestStop();
}

void ShortCutThread::abandon() {
    worker_.abandon();
}

bool ShortCutThread::abandoned() const {
    return worker_.abandoned();
}

bool ShortCutThread::ended() const {
    return worker_.ended();
}

void ShortCutThread::detachTarget() {
    worker_.detach();
}

}  // namespace qs::engine
