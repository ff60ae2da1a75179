// The main thread's side of a run over a small lab: workers launched in queue order up to the
// limit, each completion starting the next, the count label, the captions of the first batch
// and of later workers, the two ways of cancelling, the questions before a run and its end.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "RunLab.h"
#include "engine/ActionRun.h"
#include "zyn/Dialogs.h"
#include "zyn/MachineName.h"
#include "zyn/UserProfile.h"

using namespace qs::engine;
using namespace std::chrono_literals;
using qs::test::LabFixture;

namespace {

// Holds every worker in its start delay until the test lets it go; an abandoned worker gives up.
class StartGate {
public:
    // Each delay of 2 s or more counts the caller as waiting and wakes waitForWaiting, then polls
    // until the gate is open or a permit is left. It returns false when the interruptible sleep
    // reports the thread was interrupted, which makes the worker give up.
    bool sleep(std::chrono::milliseconds duration) {
        if (duration < 2000ms) return true;  // the lab's ping round trips
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        // The loop leaves once the gate is open or a permit is available, whichever comes first.
        while (!open_ && permits_ == 0) {
            // The lock is released while sleeping, so permit, open and waitForWaiting can take it
            // in the meantime.
            lock.unlock();
            const bool alive = qs::platform::interruptibleSleep(2ms);
            lock.lock();
            if (!alive) {
                --waiting_;
                return false;
            }
        }
        // An open gate lets every worker pass without using a permit. Otherwise each worker that
        // passes uses one.
        if (!open_) --permits_;
        --waiting_;
        return true;
    }
    // Lets exactly `count` more held workers through, one per permit.
    void permit(int count) {
        std::lock_guard lock(mutex_);
        permits_ += count;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    // Waits up to 20 s until at least `count` workers are held and returns false on timeout.
    // Arrivals notify; the predicate is rechecked under the lock.
    bool waitForWaiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return waiting_ >= count; });
    }

private:
    // `waiting_` counts workers held right now, `permits_` counts passes not yet used, and `open_`
    // lets everyone through from then on.
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    int permits_ = 0;
    bool open_ = false;
};

// Records every view call in arrival order, so tests can check sequences such as busy on then off.
// The settings dialog runs the test's callback, if one is set.
class RecordingView final : public RunView {
public:
    std::vector<std::string> countLabels;
    std::vector<std::size_t> workerCounts;
    std::vector<int> progress_;
    std::vector<ResultPages> pages;
    std::vector<std::string> panes;
    std::vector<bool> busy;
    bool reApplyEnabled = false;
    int fetchWindows = 0;
    int detailedResults = 0;
    std::function<void()> onSettingsDialog;

    void statusPaneText(const std::string& text) override { panes.push_back(text); }
    void progress(int percent, bool) override { progress_.push_back(percent); }
    void busyState(bool on, bool reApply) override {
        busy.push_back(on);
        reApplyEnabled = reApply;
    }
    void resultPages(const ResultPages& p) override { pages.push_back(p); }
    void showFetchVariablesWindow() override { ++fetchWindows; }
    void countLabel(const std::string& text) override { countLabels.push_back(text); }
    void commandStates(bool, std::size_t workers) override { workerCounts.push_back(workers); }
    void showDetailedResults() override { ++detailedResults; }
    void openSettingsDialog() override {
        if (onSettingsDialog) onSettingsDialog();
    }
};

// Records each caption it is asked with and returns `answer`. An empty answer behaves like a
// closed chooser.
class FixedChooser final : public DefinitionChooser {
public:
    std::optional<qs::definitions::ShortCutDefinition> answer;
    std::vector<std::string> captions;
    std::optional<qs::definitions::ShortCutDefinition> choose(const std::string& executeCaption) override {
        captions.push_back(executeCaption);
        return answer;
    }
};

// Pads to two digits: 3 gives "PC03" and 10 gives "PC10", so queue order and text order agree.
std::string machineName(int i) {
    return "PC" + std::string(i < 10 ? "0" : "") + std::to_string(i);
}

class ActionRunTest : public ::testing::Test {
protected:
    // The lab's sleeper is routed to the gate, so every start delay can be held. The
    // ScopedPlatform makes the lab's platform current for the fixture's lifetime. The three queue
    // fields match the value order that enqueue appends.
    explicit ActionRunTest(int computers = 10) {
        qs::test::buildRunLab(lab);
        for (int i = 1; i <= computers; ++i) qs::test::runComputer(lab, machineName(i));
        auto options = LabFixture::zeroLatency();
        options.latencyFactor = 1;  // lets the start delay reach the gate
        options.sleeper = [this](std::chrono::milliseconds d) { return gate.sleep(d); };
        lab.open(options);
        scope = std::make_unique<qs::platform::ScopedPlatform>(lab.platform());
        qs::zyn::ResetLocalComputerName();
        queue.addField("ProviderName", qs::zyn::FieldType::String, 60);
        queue.addField("DomainName", qs::zyn::FieldType::String, 60);
        queue.addField("MachineName", qs::zyn::FieldType::String, 60);
        chooser.answer = qs::test::notepadDefinition();
        presenterScope = std::make_unique<qs::zyn::ScopedDialogPresenter>(presenter);
    }

    void enqueue(int count) {
        for (int i = 1; i <= count; ++i)
            queue.appendRecord(
                {std::string("Microsoft Windows Network"), std::string("CORP"), machineName(i)});
    }

    std::unique_ptr<ActionRun> makeRun(int limit) {
        auto run = std::make_unique<ActionRun>(port, queue, results, view);
        run->setWorkerLimit(limit);
        run->setSettingsSource([this] { return settings; });
        return run;
    }

    // Runs the main thread's loop until `done`; false when that took too long.
    bool drainUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Workers' notices only reach the run and view through the port, so nothing they post
            // takes effect until this loop runs it.
            port.waitAndRun(5ms);
        }
        return true;
    }

    std::vector<std::pair<std::string, std::string>> multiLines() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& l : results.multiTaskingList().lines()) out.emplace_back(l.computer(), l.text());
        return out;
    }

    // Declared first, so it is destroyed last: the lab's sleeper refers to it. `scope` is declared
    // after `lab`, so it is destroyed before the lab.
    StartGate gate;
    LabFixture lab;
    std::unique_ptr<qs::platform::ScopedPlatform> scope;
    qs::zyn::QueuedUiPort port;
    qs::zyn::MemTable queue;
    RunResults results;
    RecordingView view;
    FixedChooser chooser;
    RunSettings settings;
    qs::zyn::ScriptedDialogPresenter presenter;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> presenterScope;
};

// Five computers and a limit of three: three workers start at once, and each completion starts the
// next queue row until the queue runs out.
TEST_F(ActionRunTest, ThreeWorkersForFiveComputersEachCompletionStartingTheNext) {
    enqueue(5);
    settings.multiThreads = 3;
    auto run = makeRun(3);
    ASSERT_TRUE(run->CreateShortCutCommand(chooser));
    EXPECT_EQ(chooser.captions, std::vector<std::string>{"&Create"});
    EXPECT_TRUE(presenter.requests().empty());  // no "Hyper Thread" with three threads set

    EXPECT_EQ(run->workerCount(), 3u);
    // commandStates reports 0 and then once after each launched worker.
    EXPECT_EQ(view.workerCounts, (std::vector<std::size_t>{0, 1, 2, 3}));
    // The queue cursor sits past the three rows already handed out.
    EXPECT_EQ(queue.recNo(), 3u);
    ASSERT_TRUE(gate.waitForWaiting(3));

    // One computer at a time: each completion starts the next queue row, until the queue is done.
    const std::vector<std::size_t> workersAfter = {3, 3, 2, 1};
    // Trace of the worker count after each completion: after one and two, PC04 and PC05 start, so
    // it stays 3; after three and four nothing is left, so it drops to 2 and 1.
    for (std::size_t done = 1; done <= 4; ++done) {
        gate.permit(1);
        ASSERT_TRUE(drainUntil([&] { return view.countLabels.size() == done; }));
        EXPECT_EQ(run->workerCount(), workersAfter[done - 1]) << done;
        EXPECT_EQ(view.countLabels.back(),
                  CountLabelText(run->lastProcessedMachine(), static_cast<int>(done), 5));
        // The cursor goes 4, 5, 5, 5, advancing once per started worker and stopping at the record
        // count.
        EXPECT_EQ(queue.recNo(), std::min<std::size_t>(3 + done, 5));
        // Only the first two completions start a fresh worker, so only then are three workers held
        // again.
        if (done < 3) {
            ASSERT_TRUE(gate.waitForWaiting(3));
        }
    }
    // Releases the last worker. After it, the run ends and one more count label clears the text,
    // giving six labels.
    gate.permit(1);
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));
    ASSERT_EQ(view.countLabels.size(), 6u);
    // "Successfull" is spelled as the run produces it.
    EXPECT_EQ(view.countLabels[4], "Successfull Processing: " + run->lastProcessedMachine() + " - 5 of 5");
    EXPECT_EQ(view.countLabels[5], "");

    // The first batch carries the begin caption, the later workers the action's caption.
    std::map<std::string, std::string> lines;
    // Keyed by machine, since completion order varies between runs.
    for (const auto& [machine, text] : multiLines()) lines[machine] = text;
    // The first three workers report "ShortCut", the two started later report "Shortcut". The
    // letter case tells the two captions apart.
    EXPECT_EQ(lines, (std::map<std::string, std::string>{{"PC01", "Creating ShortCut - Finished"},
                                                         {"PC02", "Creating ShortCut - Finished"},
                                                         {"PC03", "Creating ShortCut - Finished"},
                                                         {"PC04", "Creating Shortcut - Finished"},
                                                         {"PC05", "Creating Shortcut - Finished"}}));
    EXPECT_EQ(results.statusQueue().recordCount(), 5u);
    // The run reports 100 and then two more progress values as it ends.
    EXPECT_EQ(view.progress_.at(view.progress_.size() - 3), 100);
}

// Shows what the run clears when it starts and what it restores when it ends.
TEST_F(ActionRunTest, ARunEndsByRestoringTheWindowAndRewindingTheQueue) {
    enqueue(2);
    settings.multiThreads = 2;
    // These rows from an earlier run must be gone once the new run has started.
    results.AddResultRow("OLD", "from an earlier run", "x");
    results.AddFailedComputer("Microsoft Windows Network", "CORP", "OLD", "earlier", "CREATESHORTCUT");
    auto run = makeRun(2);
    // An open gate lets the start delays pass at once, so the run finishes without permits.
    gate.open();
    ASSERT_TRUE(run->CreateShortCutCommand(chooser));
    EXPECT_TRUE(run->actionRunning());
    EXPECT_EQ(view.panes.front(), "Creating Shortcut Action, please be patient!");
    EXPECT_EQ(run->chosenDefinitionName(), "Notepad Link");
    EXPECT_EQ(run->chosenShellSpecialFolder(), "rsfDeskTop");
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));

    for (const auto& row : ResultRows(results.statusQueue())) EXPECT_NE(row.machine, "OLD");
    EXPECT_EQ(results.failedComputers().recordCount(), 0u);
    // Busy is switched on once and off once, and Re-Apply stays off because no computer failed.
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
    EXPECT_FALSE(view.reApplyEnabled);
    EXPECT_EQ(view.detailedResults, 1);
    EXPECT_EQ(view.panes.back(), "");
    EXPECT_EQ(view.progress_.back(), 0);
    EXPECT_EQ(queue.recNo(), 0u);
    EXPECT_EQ(run->finishedCount(), 0);
    EXPECT_EQ(run->actionKeyword(), RunAction::CreateShortcut);
    EXPECT_TRUE(run->canClose());
}

// PC-LOCKED fails in the lab when the remote registry is opened, so the run ends with one failed
// computer and Re-Apply enabled.
TEST_F(ActionRunTest, AFailedComputerEnablesReApplyAtTheEnd) {
    queue.appendRecord(
        {std::string("Microsoft Windows Network"), std::string("CORP"), std::string("PC-LOCKED")});
    auto run = makeRun(1);
    gate.open();
    ASSERT_TRUE(run->CreateShortCutCommand(chooser));
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));
    EXPECT_TRUE(view.reApplyEnabled);
    const auto failed = FailedComputerRows(results.failedComputers());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason, "Failed to Connect to Remote Registry Service");
    EXPECT_EQ(failed[0].action, "CREATESHORTCUT");
}

// Ten computers with a limit of two, cancelled while both first workers are held.
TEST_F(ActionRunTest, NormalCancelFinishesTheRunningComputersAndStartsNoOther) {
    enqueue(10);
    settings.multiThreads = 2;
    auto run = makeRun(2);
    ASSERT_TRUE(run->FetchVariablesCommand());
    ASSERT_TRUE(gate.waitForWaiting(2));
    // A normal cancel does not abandon the started workers, so both are still counted.
    run->CancelRun(false);
    EXPECT_EQ(run->workerCount(), 2u);
    gate.open();
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));

    std::set<std::string> processed;
    for (const auto& [machine, text] : multiLines()) {
        processed.insert(machine);
        EXPECT_EQ(text, "Fetching Variables - Finished");
    }
    EXPECT_EQ(processed, (std::set<std::string>{"PC01", "PC02"}));
    EXPECT_EQ(results.variablesList().lineCount(), 88u);
    ASSERT_EQ(view.countLabels.size(), 3u);
    // The label counts against all ten queued computers, not against the two processed.
    EXPECT_EQ(view.countLabels[1], "Successfull Processing: " + run->lastProcessedMachine() + " - 2 of 10");
    EXPECT_EQ(view.busy.back(), false);
    EXPECT_EQ(run->workerCount(), 0u);
    EXPECT_EQ(queue.recNo(), 0u);
}

// Four computers, limit two, hard cancel while both workers are held in their start delay.
TEST_F(ActionRunTest, HardCancelReportsEachCompletionOnceAndDropsEverythingElseTheWorkersSay) {
    enqueue(4);
    settings.multiThreads = 2;
    auto run = makeRun(2);
    ASSERT_TRUE(run->CreateShortCutCommand(chooser));
    ASSERT_TRUE(gate.waitForWaiting(2));
    run->CancelRun(true);
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));

    // One label for each of the two workers, then the clearing label.
    ASSERT_EQ(view.countLabels.size(), 3u);
    EXPECT_EQ(view.countLabels[0].substr(view.countLabels[0].size() - 6), "1 of 4");
    EXPECT_EQ(view.countLabels[1].substr(view.countLabels[1].size() - 6), "2 of 4");
    EXPECT_EQ(view.countLabels[2], "");
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));

    // The abandoned workers still run their closing steps; nothing of theirs arrives, now or later.
    std::this_thread::sleep_for(100ms);
    // The 100 ms pause lets the abandoned workers post their closing notices. Running them here
    // must change nothing.
    port.runPending();
    EXPECT_EQ(results.statusQueue().recordCount(), 0u);
    EXPECT_EQ(results.failedComputers().recordCount(), 0u);
    EXPECT_TRUE(results.multiTaskingList().empty());
    EXPECT_EQ(view.countLabels.size(), 3u);
    // No worker's progress reached the view, only the run's own resets to 0.
    for (int p : view.progress_) EXPECT_EQ(p, 0);

    // A later run on the same objects works as usual.
    gate.open();
    // The same run, queue and results serve a second full run, now with the gate open.
    ASSERT_TRUE(run->CreateShortCutCommand(chooser));
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));
    EXPECT_EQ(results.multiTaskingList().lineCount(), 4u);
    // Destroying the run and then running whatever is still posted leaves the four lines
    // untouched.
    run.reset();
    port.runPending();
    EXPECT_EQ(results.multiTaskingList().lineCount(), 4u);
}

// Two computers with one thread configured ask "Hyper Thread" before the chooser opens.
TEST_F(ActionRunTest, TwoComputersWithOneThreadAskHyperThreadBeforeTheChooser) {
    enqueue(2);
    settings.multiThreads = 1;
    // The scripted answer is Yes, which makes the run open the settings dialog.
    presenter.push({qs::zyn::DialogButton::Yes, false});
    // Yes opens the settings; a new thread count shows at once but the limit stays until the next start.
    view.onSettingsDialog = [&] {
        // The chooser has not been asked yet when the settings dialog opens.
        EXPECT_TRUE(chooser.captions.empty());
        settings.multiThreads = 4;
    };
    auto run = makeRun(1);
    gate.open();
    ASSERT_TRUE(run->CreateShortCutCommand(chooser));
    const auto requests = presenter.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Hyper Thread");
    EXPECT_EQ(requests[0].message, kHyperThreadMessage);
    EXPECT_EQ(requests[0].kind, qs::zyn::DialogKind::Question);
    EXPECT_EQ(requests[0].icon, qs::zyn::DialogIcon::Confirmation);
    EXPECT_FALSE(requests[0].checkBoxVisible);
    // The limit of 1 from makeRun still holds although the settings now say 4.
    EXPECT_EQ(run->workerCount(), 1u);
    ASSERT_FALSE(view.pages.empty());
    EXPECT_TRUE(view.pages.back().multiTaskingCurrent);
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));
    EXPECT_EQ(results.multiTaskingList().lineCount(), 2u);
    // No worker count above one was ever reported.
    for (std::size_t n : view.workerCounts) EXPECT_LE(n, 1u);
}

// OfferMultiThreading asks only for two or more computers with one thread configured.
TEST_F(ActionRunTest, OneComputerOrSeveralThreadsAskNothing) {
    enqueue(1);
    auto run = makeRun(1);
    gate.open();
    // One computer asks nothing.
    EXPECT_FALSE(run->OfferMultiThreading());
    enqueue(1);
    settings.multiThreads = 2;
    EXPECT_FALSE(run->OfferMultiThreading());
    settings.multiThreads = 1;
    EXPECT_TRUE(run->OfferMultiThreading());  // answered No by the empty script: the run would go on
    // Only the third call reached the presenter.
    EXPECT_EQ(presenter.requests().size(), 1u);
}

// With an empty queue, each command shows the "Machine Queue" warning once and starts nothing.
TEST_F(ActionRunTest, AnEmptyQueueShowsItsMessageAndStartsNothing) {
    auto run = makeRun(2);
    EXPECT_FALSE(run->FetchVariablesCommand());
    EXPECT_FALSE(run->CreateShortCutCommand(chooser));
    const auto requests = presenter.requests();
    // Two requests: one for each command.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].caption, "Machine Queue");
    EXPECT_EQ(requests[0].message, kEmptyQueueMessage);
    EXPECT_EQ(requests[0].kind, qs::zyn::DialogKind::Message);
    EXPECT_EQ(requests[0].icon, qs::zyn::DialogIcon::Warning);
    EXPECT_EQ(view.fetchWindows, 0);
    EXPECT_TRUE(chooser.captions.empty());
    EXPECT_FALSE(run->actionRunning());
    EXPECT_TRUE(view.busy.empty());
}

// The chooser's answer decides whether a run starts.
TEST_F(ActionRunTest, AClosedChooserStartsNothingAndAnUnsafeDefinitionIsRefusedBeforeTheRun) {
    enqueue(1);
    auto run = makeRun(1);
    chooser.answer.reset();
    EXPECT_FALSE(run->RemoveShortCutCommand(chooser));
    EXPECT_EQ(chooser.captions, std::vector<std::string>{"&Remove"});
    EXPECT_FALSE(run->actionRunning());

    chooser.answer = qs::test::notepadDefinition();
    // A link name that climbs out of its folder.
    chooser.answer->linkName = "..\\Evil";
    // The definition is refused by throwing before any worker starts or busy is set.
    EXPECT_THROW(run->CreateShortCutCommand(chooser), qs::definitions::UnsafeDefinitionError);
    EXPECT_FALSE(run->actionRunning());
    EXPECT_EQ(run->workerCount(), 0u);
    EXPECT_TRUE(view.busy.empty());
}

// With live results off, the live tab is hidden. Lists from an earlier run are emptied before the
// first worker reports.
TEST_F(ActionRunTest, FetchShowsItsWindowAndUsesTheListTheSettingsChoose) {
    enqueue(1);
    settings.liveResults = false;
    results.AddVariableLine("OLD", "OLD", "%x%", "y");
    results.AddMultiTaskingLine("OLD", "OLD", "earlier", 0);
    auto run = makeRun(1);
    gate.open();
    ASSERT_TRUE(run->FetchVariablesCommand());
    EXPECT_EQ(view.fetchWindows, 1);
    EXPECT_EQ(view.panes.front(), "Fetch Variables, please be patient!");
    ASSERT_EQ(view.pages.size(), 1u);
    EXPECT_FALSE(view.pages[0].liveTabVisible);
    EXPECT_TRUE(view.pages[0].multiTaskingTabVisible);
    EXPECT_EQ(view.pages[0].labelTop, "Multi Tasking Results of all Fetching Variables");
    EXPECT_FALSE(view.pages[0].multiTaskingCurrent);
    // The old multi-tasking line is already gone when the command returns.
    EXPECT_TRUE(results.multiTaskingList().empty());
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));
    // One computer yields 44 variable lines, each captioned with its domain.
    EXPECT_EQ(results.variablesList().lineCount(), 44u);
    EXPECT_EQ(results.variablesList().lines()[0].caption, "CORP");
}

// A limit of 0 is raised to 1.
TEST_F(ActionRunTest, TheWorkerLimitIsAtLeastOne) {
    enqueue(2);
    auto run = makeRun(0);
    // The run still finishes both computers with one worker at a time, even though the settings
    // ask for two.
    EXPECT_EQ(run->workerLimit(), 1);
    gate.open();
    settings.multiThreads = 2;
    ASSERT_TRUE(run->FetchVariablesCommand());
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));
    EXPECT_EQ(results.multiTaskingList().lineCount(), 2u);
}

// A failed list's keyword selects the command to run.
TEST_F(ActionRunTest, TheKeywordOfAFailedListIssuesItsCommand) {
    enqueue(1);
    auto run = makeRun(1);
    gate.open();
    // An unknown keyword returns false without asking the chooser: its only caption afterwards is
    // "&Remove".
    EXPECT_FALSE(run->CommandForKeyword("SOMETHINGELSE", chooser));
    ASSERT_TRUE(run->CommandForKeyword("REMOVESHORTCUT", chooser));
    EXPECT_EQ(chooser.captions, std::vector<std::string>{"&Remove"});
    ASSERT_TRUE(drainUntil([&] { return !run->actionRunning(); }));
    EXPECT_EQ(run->actionKeyword(), RunAction::RemoveShortcut);
}

// ---- one worker and its completion ------------------------------------------------------------

class CountingTarget final : public WorkerTarget {
public:
    // Counts result rows and completions. Every other notice is ignored.
    int rows = 0;
    int done = 0;
    void resultRow(const std::string&, const std::string&, const std::string&) override { ++rows; }
    void paneText(const std::string&) override {}
    void liveLine(const std::string&, const std::string&, const std::string&, int) override {}
    void multiTaskingLine(const std::string&, const std::string&, const std::string&, int) override {}
    void failedComputer(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&) override {}
    void variableLine(const std::string&, const std::string&, const std::string&,
                      const std::string&) override {}
    void progress(int) override {}
    void workerDone(ShortCutThread&) override { ++done; }
};

// A worker without a start delay runs to its end on PC-LOCKED while the port is not drained, so
// all its notices are still pending when it is abandoned.
TEST_F(ActionRunTest, AWorkerAbandonedAfterItsOwnNoticeWasPostedIsStillReportedOnce) {
    CountingTarget target;
    WorkerJob job;
    job.machine = "PC-LOCKED";
    job.domain = "CORP";
    job.startDelay = false;
    ShortCutThread worker(job, port, target);
    worker.start();
    // Polls every millisecond for up to 20 s.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!worker.ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(worker.ended());
    worker.abandon();
    // The pending completion is still delivered once, while its pending result rows are dropped.
    port.runPending();
    EXPECT_EQ(target.done, 1);
    EXPECT_EQ(target.rows, 0);  // not delivered before the abandon: dropped
}

}  // namespace

namespace {

// The worker loads a user hive, is held, is abandoned, and must still unload the hive while
// reporting nothing more.
TEST_F(ActionRunTest, AnAbandonedWorkerStillUnloadsTheHiveItLoadedAndReportsNothing) {
    qs::test::CuedPlatform cued(lab.platform());
    std::atomic<bool> loaded{false};
    std::atomic<bool> held{false};
    // Marks that a hive has been loaded, so the open hook holds the worker only after the load.
    cued.registry.onLoad = [&] { loaded = true; };
    // The worker is held in its system query, after the hive was loaded, until it is abandoned.
    cued.registry.onOpen = [&](const std::string& subKey) -> std::optional<qs::platform::Status> {
        // `held.exchange(true)` holds only the first open of the CurrentVersion key after the
        // load. The spin ends when the interruptible sleep returns false, which the abandon
        // causes. The hook returns nullopt in every case.
        if (loaded && subKey == "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion" && !held.exchange(true)) {
            while (qs::platform::interruptibleSleep(2ms)) {
            }
        }
        return std::nullopt;
    };
    CountingTarget target;
    WorkerJob job;
    job.machine = "PC-IDLE";
    job.domain = "CORP";
    job.startDelay = false;
    job.settings.multiThreads = 2;
    ShortCutThread worker(job, port, target);
    worker.start();
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!held && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(held);
    // Delivers what the worker posted before it was held.
    port.runPending();
    const int rowsBefore = target.rows;  // delivered before the abandon
    EXPECT_EQ(rowsBefore, 1);            // "No Interactive Logon - Loading ..."

    // The abandon interrupts the held sleep, and the worker goes on to its closing steps.
    worker.abandon();
    while (!worker.ended() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(worker.ended());
    // After the abandon only the completion arrives, and no further rows.
    port.runPending();
    EXPECT_EQ(target.done, 1);
    EXPECT_EQ(target.rows, rowsBefore);
    // The hive was unloaded exactly once, and its user key no longer exists for that SID.
    EXPECT_EQ(cued.registry.unloads, 1);
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC-IDLE", LabFixture::corpSid(1106)));
}

}  // namespace
