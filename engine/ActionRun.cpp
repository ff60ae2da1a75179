/*
 * Runs an action over the machine queue from the main thread. A command checks the queue and asks
 * the chooser; BeginActionRun then resets the result tables and the view and snapshots the
 * settings. LaunchWorkers starts one ShortCutThread per queue row, up to the worker limit. Workers
 * report through the WorkerTarget overrides, which forward to RunResults and RunView. A completion
 * reaches WorkerFinished, which retires the worker, starts further rows and calls runEnd once none
 * remain. CancelRun moves the cursor past the queue's end and then stops or abandons the running
 * workers.
 */
#include "engine/ActionRun.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/formats/AsciiCase.h"
#include "zyn/Dialogs.h"

namespace qs::engine {

namespace {

// Fields follow RunTexts order. The last field captions only the workers BeginActionRun starts;
// later workers take ActionCaption, whose text differs in case here ("Creating Shortcut").
constexpr RunTexts kCreateTexts{
    "Creating Shortcut Action, please be patient!",
    "Live Results of Shortcut actions",
    "Shows live results of all Shortcut actions, please be patient!",
    "Multi Tasking Results of all Shortcut actions",
    "Shows live results of all Shortcut actions in multi tasking, please be patient!",
    "Creating ShortCut",
};
// Removing shares the live and multi-tasking labels with creating; only the status pane text and
// the first caption differ.
constexpr RunTexts kRemoveTexts{
    "Removing Shortcuts Action, please be patient!",
    kCreateTexts.liveTop,
    kCreateTexts.liveBottom,
    kCreateTexts.multiTaskingTop,
    kCreateTexts.multiTaskingBottom,
    "Removing ShortCut",
};
constexpr RunTexts kFetchTexts{
    "Fetch Variables, please be patient!",
    "Live Results of Fetching Variables",
    "Shows live results of all Fetching Variables, please be patient!",
    "Multi Tasking Results of all Fetching Variables",
    "Shows live results of all Fetching Variables in multi tasking, please be patient!",
    "Fetching Variables",
};

constexpr int kEmptyQueueLines = 8;
constexpr int kHyperThreadLines = 6;

}  // namespace

// Exactly one flag is true for any input; for example, a queue with rows and nothing stored sets
// only noShortcutsEntryAndAddItems.
ExecuteActionMenu ExecuteActionMenuFor(bool queueHasRows, bool definitionStored) {
    ExecuteActionMenu menu;
    menu.noComputersEntry = !queueHasRows;
    menu.createAndRemove = queueHasRows && definitionStored;
    menu.noShortcutsEntryAndAddItems = queueHasRows && !definitionStored;
    return menu;
}

const RunTexts& RunTextsOf(RunAction action) {
    switch (action) {
        case RunAction::CreateShortcut:
            return kCreateTexts;
        case RunAction::RemoveShortcut:
            return kRemoveTexts;
        case RunAction::FetchVariables:
            return kFetchTexts;
    }
    // Reached only for a value outside the three enumerators, which falls back to the create
    // texts.
    return kCreateTexts;
}

const char* ActionCaption(RunAction action) {
    switch (action) {
        case RunAction::CreateShortcut:
            return "Creating Shortcut";
        case RunAction::RemoveShortcut:
            return "Removing ShortCut";
        case RunAction::FetchVariables:
            return "Fetching Variables";
    }
    return "Creating Shortcut";
}

std::string CountLabelText(const std::string& machine, int finished, std::size_t queueRows) {
    // sic: "Successfull" is the program's own text.
    return "Successfull Processing: " + machine + " - " + std::to_string(finished) + " of " +
           std::to_string(queueRows);
}

ActionRun::ActionRun(UiPort& port, zyn::MemTable& queue, RunResults& results, RunView& view)
    : port_(port), queue_(queue), results_(results), view_(view) {}

// The abandoned workers are detached too, since their threads may still be posting reports when
// this object goes.
ActionRun::~ActionRun() {
    for (auto& worker : workers_) worker->detachTarget();
    for (auto& worker : abandoned_) worker->detachTarget();
    // Destroying the workers joins their threads; every posted report now finds no target.
    workers_.clear();
    abandoned_.clear();
}

void ActionRun::setWorkerLimit(int limit) {
    // A limit of 0 or -3 becomes 1, so LaunchWorkers always starts at least one worker while rows
    // remain.
    workerLimit_ = std::max(limit, 1);
}

RunSettings ActionRun::settingsInForce() const {
    // The source is asked anew each time, so a settings change takes effect at the next run's
    // start; with no source, default settings apply.
    return settingsSource_ ? settingsSource_() : RunSettings{};
}

void ActionRun::setChosenDefinition(const definitions::ShortCutDefinition& definition) {
    chosen_ = definition;
}

// ---- commands -------------------------------------------------------------------------------

bool ActionRun::queueEmptyMessage() {
    // Answers true only when it showed the message, so callers stop; a queue with rows shows
    // nothing.
    if (queue_.recordCount() != 0) return false;
    zyn::ShowMessageDialog(kEmptyQueueMessage, kEmptyQueueCaption, false, kEmptyQueueLines,
                           static_cast<int>(zyn::DialogIcon::Warning));
    return true;
}

bool ActionRun::OfferMultiThreading() {
    // Asks only when at least two rows are queued and exactly one thread is set. True means the
    // question was asked, and both callers go on to the run either way.
    if (queue_.recordCount() < 2 || settingsInForce().multiThreads != 1) return false;
    const int answer = zyn::AskYesNoDialog(kHyperThreadMessage, kHyperThreadCaption, false, kHyperThreadLines,
                                           static_cast<int>(zyn::DialogIcon::Confirmation));
    // Yes opens the settings dialog before BeginActionRun reads the settings, so a new thread
    // count decides the results page; the worker limit stays as setWorkerLimit left it.
    if (answer == zyn::kDialogYes) view_.openSettingsDialog();
    return true;
}

bool ActionRun::shortcutCommand(RunAction action, DefinitionChooser& chooser) {
    // running_ is checked first, so a command during a run returns false without any message.
    if (running_ || queueEmptyMessage()) return false;
    OfferMultiThreading();
    const auto chosen = chooser.choose(action == RunAction::CreateShortcut ? "&Create" : "&Remove");
    // A closed chooser leaves chosen_ and action_ unchanged.
    if (!chosen) return false;
    // Checked before the chosen definition is taken, so a refused one leaves the earlier choice.
    definitions::CheckDefinitionNames(*chosen);
    chosen_ = *chosen;
    BeginActionRun(action);
    return true;
}

bool ActionRun::CreateShortCutCommand(DefinitionChooser& chooser) {
    return shortcutCommand(RunAction::CreateShortcut, chooser);
}

bool ActionRun::RemoveShortCutCommand(DefinitionChooser& chooser) {
    return shortcutCommand(RunAction::RemoveShortcut, chooser);
}

// Fetch Variables never checks or replaces chosen_, yet its jobs still carry whatever definition
// chosen_ holds.
bool ActionRun::FetchVariablesCommand() {
    if (running_ || queueEmptyMessage()) return false;
    OfferMultiThreading();
    BeginActionRun(RunAction::FetchVariables);
    return true;
}

bool ActionRun::CommandForKeyword(const std::string& keyword, DefinitionChooser& chooser) {
    // An unknown keyword answers false without any message.
    const auto action = ActionFromKeyword(keyword);
    if (!action) return false;
    switch (*action) {
        case RunAction::CreateShortcut:
            return CreateShortCutCommand(chooser);
        case RunAction::RemoveShortcut:
            return RemoveShortCutCommand(chooser);
        case RunAction::FetchVariables:
            return FetchVariablesCommand();
    }
    return false;
}

// ---- the run ----------------------------------------------------------------------------------

void ActionRun::BeginActionRun(RunAction action) {
    // workers_ can still hold workers after a cancel until their completions arrive, so either
    // condition refuses a new run.
    if (running_ || !workers_.empty()) throw std::logic_error("An action run is already active");
    // The name check comes before any state or view change, so a throw leaves the previous results
    // shown.
    if (action != RunAction::FetchVariables) definitions::CheckDefinitionNames(chosen_);
    const RunTexts& texts = RunTextsOf(action);
    // This is a snapshot: every worker of the run gets this copy, and later settings changes wait
    // for the next run.
    runSettings_ = settingsInForce();

    view_.statusPaneText(texts.statusPane);
    view_.progress(0, true);
    running_ = true;
    view_.busyState(true, false);
    view_.commandStates(true, workers_.size());

    results_.statusQueue().emptyTable();
    results_.failedComputers().emptyTable();
    // Rewinds the cursor; LaunchWorkers then advances it one row per started worker.
    queue_.first();
    // Set before LaunchWorkers, because each job reads its action from action_.
    action_ = action;

    if (action == RunAction::FetchVariables) {
        results_.variablesList().clear();
        view_.showFetchVariablesWindow();
    }

    ResultPages pages;
    if (runSettings_.liveResults) {
        results_.liveList().clear();
        pages.liveTabVisible = true;
        pages.labelTop = texts.liveTop;
        pages.labelBottom = texts.liveBottom;
    } else {
        results_.multiTaskingList().clear();
        pages.multiTaskingTabVisible = true;
        pages.labelTop = texts.multiTaskingTop;
        pages.labelBottom = texts.multiTaskingBottom;
    }
    finishedCount_ = 0;
    // The thread count in force decides the page; the number of workers is the limit taken at start.
    if (runSettings_.multiThreads > 1) {
        pages.multiTaskingCurrent = true;
        results_.multiTaskingList().clear();
    }
    view_.resultPages(pages);

    // A fresh counter and domain set for each run; jobs share these pointers, so workers abandoned
    // in an earlier run keep the old ones and never count into this run.
    progressCount_ = std::make_shared<std::atomic<int>>(0);
    announcedDomains_ = std::make_shared<AnnouncedDomains>();
    LaunchWorkers(texts.firstBatchCaption);
}

void ActionRun::LaunchWorkers(const std::string& caption) {
    // With a limit of 3 and 5 rows, rows 1 to 3 start here; each completion then starts one more
    // row until the queue reaches eof.
    while (!queue_.eof() && workers_.size() < static_cast<std::size_t>(workerLimit_)) {
        WorkerJob job;
        job.machine = queue_.asString("MachineName");
        job.domain = queue_.asString("DomainName");
        job.action = action_.value_or(RunAction::CreateShortcut);
        job.actionCaption = caption;
        job.definitionName = chosen_.shortCutName;
        job.shellSpecialFolder = chosen_.shellSpecialFolder;
        job.definition = chosen_;
        job.settings = runSettings_;
        if (runSettings_.useAltCredentials && credentialSource_)
            job.credential = credentialSource_(job.domain);
        // The set holds upper-case names, so the machine name is upper-cased before the lookup and
        // the queue's letter case does not matter.
        if (browseListDomains_.count(platform::toUpper(job.machine)))
            job.domainSource = DomainSource::BrowseList;
        job.announcedDomains = announcedDomains_;
        job.startDelay = startDelay_;
        job.finishedCount = progressCount_;
        // This is the total number of rows, not the number still waiting.
        job.queueRows = queue_.recordCount();

        // The worker is in the list, and its completion routed, before it starts.
        WorkerTarget& target = *this;
        workers_.push_back(std::make_unique<ShortCutThread>(std::move(job), port_, target));
        workers_.back()->start();
        view_.commandStates(running_, workers_.size());
        queue_.next();
    }
}

void ActionRun::WorkerFinished(ShortCutThread& worker) {
    // Matches by address; a completion for a worker no longer in workers_ is ignored, so each
    // worker counts once.
    const auto it =
        std::find_if(workers_.begin(), workers_.end(), [&](const auto& w) { return w.get() == &worker; });
    if (it == workers_.end()) return;
    lastProcessedMachine_ = worker.machineName();
    std::unique_ptr<ShortCutThread> finished = std::move(*it);
    workers_.erase(it);
    // An abandoned worker whose thread still runs is parked rather than destroyed, since
    // destruction joins the thread and would block the main thread.
    if (finished->abandoned() && !finished->ended())
        abandoned_.push_back(std::move(finished));
    else
        finished.reset();  // joins a thread that is about to return
    reapAbandonedWorkers();

    // After a cancel, the cursor sits at the queue's end, so this starts nothing.
    if (action_) LaunchWorkers(ActionCaption(*action_));
    ++finishedCount_;
    // For example, the third completion in a 10-row queue, on PC7, gives "Successfull Processing:
    // PC7 - 3 of 10".
    view_.countLabel(CountLabelText(lastProcessedMachine_, finishedCount_, queue_.recordCount()));
    if (!workers_.empty()) {
        view_.commandStates(running_, workers_.size());
        return;
    }
    runEnd();
}

void ActionRun::runEnd() {
    // Rewinds the queue for the next run. Re-Apply becomes enabled only when failed computers were
    // recorded, and the progress bar is reset with its text hidden.
    queue_.first();
    view_.statusPaneText("");
    running_ = false;
    view_.progress(0, true);
    view_.commandStates(false, 0);
    view_.busyState(false, results_.failedComputers().recordCount() != 0);
    view_.showDetailedResults();
    finishedCount_ = 0;
    view_.progress(0, false);
    view_.countLabel("");
}

void ActionRun::CancelRun(bool hard) {
    // Moving to recordCount puts the cursor past the last row, so the eof test in LaunchWorkers
    // stops any new start. The running workers are visited newest first.
    queue_.moveTo(queue_.recordCount());
    for (auto it = workers_.rbegin(); it != workers_.rend(); ++it) {
        if (hard)
            (*it)->abandon();
        else
            (*it)->requestStop();
    }
}

void ActionRun::reapAbandonedWorkers() {
    // Only workers whose threads have ended are destroyed, so their joins do not wait.
    std::erase_if(abandoned_, [](const auto& worker) { return worker->ended(); });
}

// ---- reports of the workers --------------------------------------------------------------------

void ActionRun::resultRow(const std::string& machine, const std::string& status,
                          const std::string& descriptions) {
    // Like the overrides below, this runs on the main thread and passes the report straight on to
    // RunResults or RunView.
    results_.AddResultRow(machine, status, descriptions);
}

void ActionRun::paneText(const std::string& text) {
    view_.statusPaneText(text);
}

void ActionRun::liveLine(const std::string& domain, const std::string& computer, const std::string& text,
                         int image) {
    results_.AddLiveLine(domain, computer, text, image);
}

void ActionRun::multiTaskingLine(const std::string& domain, const std::string& computer,
                                 const std::string& text, int image) {
    results_.AddMultiTaskingLine(domain, computer, text, image);
}

void ActionRun::failedComputer(const std::string& provider, const std::string& domain,
                               const std::string& machine, const std::string& reason,
                               const std::string& action) {
    results_.AddFailedComputer(provider, domain, machine, reason, action);
}

void ActionRun::variableLine(const std::string& domain, const std::string& computer,
                             const std::string& variable, const std::string& data) {
    results_.AddVariableLine(domain, computer, variable, data);
}

void ActionRun::progress(int percent) {
    // Worker progress always shows the percentage text.
    view_.progress(percent, true);
}

void ActionRun::workerDone(ShortCutThread& worker) {
    // A completion takes the same path that tests can call directly.
    WorkerFinished(worker);
}

}  // namespace qs::engine
