// The worker every scan, tool, analysis and action run stands on: what reaches the owner after a
// stop, an abandon under each policy, a detach and a destruction, and that the completion comes
// exactly once in each of them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Abandon.h"
#include "zyn/UiPort.h"
#include "zyn/WorkerThread.h"

using qs::zyn::QueuedUiPort;
using qs::zyn::WorkerThread;
using OnAbandon = WorkerThread::OnAbandon;
using namespace std::chrono_literals;

namespace {

// Waits (bounded) for a flag another thread sets.
bool waitFor(const std::atomic<bool>& flag) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!flag && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    return flag;
}

// A worker whose body reports "first", waits until it is told to stop (a stop or an abandon),
// reports "last" once released and returns. The test decides when each part happens.
class HeldWorker {
public:
    explicit HeldWorker(OnAbandon policy) : worker(std::make_unique<WorkerThread>(port, policy)) {}
    ~HeldWorker() { release = true; }

    void start() {
        worker->start(
            [this](WorkerThread& self) {
                self.report([this] { delivered.push_back("first"); });
                waiting = true;
                // A backend wait: it ends early when the worker is abandoned.
                while (!self.stopRequested()) qs::platform::interruptibleSleep(1ms);
                sawAbandon = qs::platform::currentThreadAbandoned();
                stopSeen = true;
                while (!release) std::this_thread::sleep_for(1ms);
                self.report([this] { delivered.push_back("last"); });
            },
            [this] { ++completions; });
        ASSERT_TRUE(waitFor(waiting));
    }

    // Lets the body return and waits for its thread to end.
    void finish() {
        release = true;
        ASSERT_TRUE(waitFor(stopSeen));
        worker->join();
    }

    QueuedUiPort port;
    std::vector<std::string> delivered;
    int completions = 0;
    std::atomic<bool> waiting{false};
    std::atomic<bool> stopSeen{false};
    std::atomic<bool> sawAbandon{false};
    std::atomic<bool> release{false};
    // Last, so it is joined before anything its body uses goes.
    std::unique_ptr<WorkerThread> worker;
};

using Reports = std::vector<std::string>;

struct OwnerCase {
    const char* name;
    OnAbandon policy;
    bool abandon;             // abandon rather than stop
    bool firstDrainedBefore;  // "first" delivered before the owner acts
    int completionsAtOnce;    // after the owner acts, while the body is still held
    Reports reports;          // everything delivered in the end
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class WorkerOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(WorkerOwnerTest, DeliversWhatThePolicySaysAndTheCompletionExactlyOnce) {
    const OwnerCase& c = GetParam();
    HeldWorker held(c.policy);
    held.start();
    if (c.firstDrainedBefore) held.port.runPending();

    if (c.abandon)
        held.worker->abandon();
    else
        held.worker->requestStop();
    ASSERT_TRUE(waitFor(held.stopSeen));
    EXPECT_EQ(held.sawAbandon, c.abandon);
    held.port.runPending();
    EXPECT_EQ(held.completions, c.completionsAtOnce);
    EXPECT_FALSE(held.worker->ended());

    held.finish();
    EXPECT_TRUE(held.worker->ended());
    held.port.runPending();
    EXPECT_EQ(held.completions, 1);
    EXPECT_EQ(held.delivered, c.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, WorkerOwnerTest,
    ::testing::Values(
        OwnerCase{"Stopped", OnAbandon::DropReports, false, false, 0, {"first", "last"}},
        OwnerCase{"AbandonedKeepingReports", OnAbandon::KeepReports, true, false, 0, {"first", "last"}},
        OwnerCase{"AbandonedDroppingReports", OnAbandon::DropReports, true, false, 0, {}},
        OwnerCase{"AbandonedAfterAReportArrived", OnAbandon::DropReports, true, true, 0, {"first"}},
        OwnerCase{"AbandonedEndingAtOnce", OnAbandon::EndAtOnce, true, false, 1, {}},
        OwnerCase{
            "AbandonedEndingAtOnceAfterAReportArrived", OnAbandon::EndAtOnce, true, true, 1, {"first"}}),
    [](const ::testing::TestParamInfo<OwnerCase>& param) { return param.param.name; });

// The body has returned and its own completion waits in the port when the owner abandons it:
// one of the two notices is delivered, and the reports made before are dropped all the same.
TEST(WorkerThreadTest, AnAbandonAfterTheBodyEndedStillCompletesOnce) {
    for (const OnAbandon policy : {OnAbandon::DropReports, OnAbandon::EndAtOnce}) {
        QueuedUiPort port;
        int completions = 0;
        int reports = 0;
        WorkerThread worker(port, policy);
        worker.start([&](WorkerThread& self) { self.report([&] { ++reports; }); }, [&] { ++completions; });
        worker.join();
        worker.abandon();
        port.runPending();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(reports, 0);
    }
}

TEST(WorkerThreadTest, ADetachedWorkerDeliversNothingMoreNotEvenItsCompletion) {
    HeldWorker held(OnAbandon::KeepReports);
    held.start();
    held.port.runPending();
    held.worker->detach();
    held.worker->requestStop();
    held.finish();
    held.port.runPending();
    EXPECT_EQ(held.delivered, Reports{"first"});
    EXPECT_EQ(held.completions, 0);
}

// Destroying a running worker stops and joins it; what it posted finds it gone. The tasks still
// in the port outlive the worker and must not touch it (the sanitizer build checks that).
TEST(WorkerThreadTest, DestroyingARunningWorkerStopsItAndDropsEverythingItPosted) {
    HeldWorker held(OnAbandon::KeepReports);
    held.start();
    held.release = true;  // the body returns as soon as it sees the stop
    held.worker.reset();
    EXPECT_TRUE(held.stopSeen);
    EXPECT_FALSE(held.sawAbandon);  // a destruction stops; it does not abandon
    held.port.runPending();
    EXPECT_TRUE(held.delivered.empty());
    EXPECT_EQ(held.completions, 0);
}

// Owners let the worker go from inside its completion.
TEST(WorkerThreadTest, TheCompletionMayDestroyTheWorker) {
    QueuedUiPort port;
    auto worker = std::make_unique<WorkerThread>(port);
    bool completed = false;
    worker->start([](WorkerThread&) {},
                  [&] {
                      worker.reset();
                      completed = true;
                  });
    for (int i = 0; i < 400 && !completed; ++i) port.waitAndRun(25ms);
    EXPECT_TRUE(completed);
    EXPECT_EQ(worker, nullptr);
}

TEST(WorkerThreadTest, AStopAskedBeforeTheBodyLooksIsSeen) {
    QueuedUiPort port;
    std::atomic<bool> seen{false};
    std::atomic<bool> go{false};
    WorkerThread worker(port);
    worker.start([&](WorkerThread& self) {
        while (!go) std::this_thread::sleep_for(1ms);
        seen = self.stopRequested();
    });
    worker.requestStop();
    go = true;
    worker.join();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(worker.abandoned());
}

}  // namespace
