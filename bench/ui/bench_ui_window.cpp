// The desktop program under load, offscreen:
//
//   BM_TreeViewRebuild    a machine tree of 50,000 machines rebuilt from its table and shown
//                         again in the window's tree view (model reset, caption sort, one paint),
//                         with the domains collapsed (arg 0) and with every machine row laid out
//                         (arg 1). Target: under 500 ms.
//   BM_RunEventLoopStalls a create run with 30 workers over a generated lab of 1,000 computers,
//                         driven through the main window; a 5 ms timer on the GUI thread measures
//                         the longest time the event loop went without turning. Target: every
//                         stall under 100 ms.
//
//   BM_DetailedResultsSnapshot  the "Detailed Results" grid of 100,000 result rows read as its
//                         view shows it (groups, order, visible columns), the step every export
//                         and printout of a grid starts with; the writers are bench_grid_export.
//                         Target, with the slowest writer: under 2 s.
//
//   QS_BENCH_UI_LAB       a lab folder for the run (default: 1,000 computers generated for it)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "../BenchLab.h"
#include "../MachineTableFill.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "app/ui/MainWindow.h"
#include "definitions/ShortCutDefinitionStore.h"
#include "discovery/EnumTreeListData.h"
#include "discovery/ui/MachineTreeModel.h"
#include "engine/Results.h"
#include "engine/ui/ResultsPages.h"
#include "platform/formats/RegFile.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/GridExportView.h"

namespace {

using namespace qs;

constexpr int kTreeMachines = 50'000;
constexpr int kWorkers = 30;

void BM_TreeViewRebuild(benchmark::State& state) {
    discovery::EnumTreeListData data;
    bench::FillMachineTable(data, kTreeMachines);
    data.RebuildTree();
    discovery::ui::MachineTreeModel model(data.machineTree(), [] { return std::vector<std::int64_t>{}; });
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setSortingEnabled(true);
    view.setModel(&model);
    view.sortByColumn(discovery::ui::MachineTreeModel::CaptionColumn, Qt::AscendingOrder);
    view.resize(900, 700);
    view.show();
    const bool everyMachine = state.range(0) == 1;
    for (auto _ : state) {
        data.RebuildTree();
        // Providers and domains open: all 50,000 machine rows take part in the layout.
        if (everyMachine) view.expandToDepth(1);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    state.counters["machines"] = kTreeMachines;
    state.counters["nodes"] = static_cast<double>(data.machineTree().nodeCount());
}
BENCHMARK(BM_TreeViewRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DetailedResultsSnapshot(benchmark::State& state) {
    engine::RunResults results;
    const char* steps[] = {"Pinging machine", "Checking Domain", "Create ShortCut", "Failed"};
    for (int row = 0; row < 100'000; ++row)
        results.AddResultRow("PC" + std::to_string(row), steps[row % 4],
                             "\\\\PC" + std::to_string(row) + "\\C$");
    engine::ui::ResultsPages pages(results);
    pages.showDetailedResults();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = zyn::ui::SnapshotOfView(*pages.detailedGrid(), QStringLiteral("Detailed Results")).rows.size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DetailedResultsSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest gap between two turns of the GUI thread's event loop while it is watched.
class StallMeter {
public:
    StallMeter() {
        timer_.setInterval(5);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) gaps_.push_back(static_cast<double>(now - last_) / 1e6);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    double longestMs() const { return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end()); }
    std::size_t gapsOver(double ms) const {
        return static_cast<std::size_t>(
            std::count_if(gaps_.begin(), gaps_.end(), [ms](double g) { return g > ms; }));
    }
    std::size_t gaps() const { return gaps_.size(); }
    double percentileMs(double p) const {
        if (gaps_.empty()) return 0;
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::vector<double> gaps_;
};

void TimedApplicationReset();
double LongestEventMs();
int LongestEventType();

void setThreadCount(platform::Registry& store, int threads) {
    platform::HKey key = 0;
    store.createKey(platform::kHkeyCurrentUser, app::kSettingsKey, platform::kKeyAllAccess, nullptr, key);
    store.setValue(key, "MultiThreads", platform::regString(std::to_string(threads)));
    store.closeKey(key);
}

void BM_RunEventLoopStalls(benchmark::State& state) {
    const bench::BenchLab lab("QS_BENCH_UI_LAB", "qs-bench-ui-lab", 1000);
    const bench::TempFolder home("qs-bench-ui-home");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.dir() / "config").string()));
    qputenv("QS_LAB_LATENCY", "0");
    std::filesystem::create_directories(home.dir() / "data");
    double longest = 0;
    double p99 = 0;
    double seconds = 0;
    std::size_t over100 = 0;
    std::size_t turns = 0;
    std::size_t computers = 0;
    for (auto _ : state) {
        app::Session session({app::NetworkKind::Lab, lab.dir().string()}, (home.dir() / "data").string());
        session.network();
        setThreadCount(session.userStore(), kWorkers);
        app::ui::MainWindow window(session);
        window.show();
        while (!window.startupDone()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        bench::QueueBrowseList(window.machineQueue());
        computers = window.machineQueue().rowCount();
        engine::ActionRun& run = window.actionRun();
        run.setStartDelay(false);
        run.setChosenDefinition(definitions::DemoDefinition());

        StallMeter meter;
        TimedApplicationReset();
        const auto started = std::chrono::steady_clock::now();
        run.BeginActionRun(engine::RunAction::CreateShortcut);
        // The program's own event loop, as QApplication::exec runs it.
        QEventLoop loop;
        QTimer ended;
        QObject::connect(&ended, &QTimer::timeout, [&] {
            if (!run.actionRunning()) loop.quit();
        });
        ended.start(20);
        loop.exec();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        longest = meter.longestMs();
        p99 = meter.percentileMs(0.99);
        over100 = meter.gapsOver(100);
        turns = meter.gaps();
        if (run.workerLimit() != kWorkers) state.SkipWithError("the thread count was not taken at start");
    }
    state.counters["computers"] = static_cast<double>(computers);
    state.counters["run_s"] = seconds;
    state.counters["longest_stall_ms"] = longest;
    state.counters["p99_gap_ms"] = p99;
    state.counters["stalls_over_100ms"] = static_cast<double>(over100);
    state.counters["timer_turns"] = static_cast<double>(turns);
    state.counters["longest_event_ms"] = LongestEventMs();
    state.counters["longest_event_type"] = LongestEventType();
}
BENCHMARK(BM_RunEventLoopStalls)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

// Times every event the GUI thread delivers, so a stall can be told from a long event.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (ms > longestMs) {
            longestMs = ms;
            longestType = type;
        }
        return result;
    }
    static inline double longestMs = 0;
    static inline int longestType = 0;
};

namespace {
void TimedApplicationReset() {
    TimedApplication::longestMs = 0;
    TimedApplication::longestType = 0;
}
double LongestEventMs() {
    return TimedApplication::longestMs;
}
int LongestEventType() {
    return TimedApplication::longestType;
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
