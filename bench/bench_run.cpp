// How an action run scales: a create run over a large generated lab with 30 workers and no
// waits (wall time and peak memory), and a create run over 1,000 identical computers whose
// every call takes a fixed latency, compared with the ideal of perfectly overlapping workers:
// ceil(computers / workers) x one computer's summed latency.
//
//   QS_BENCH_RUN_LAB       a lab folder for BM_CreateRun (bench/bench_run.sh generates 10,000
//                          computers with `quillsend-cli lab generate`); without it a lab of
//                          1,000 computers is generated in a temporary folder
//   QS_BENCH_LATENCY_MS    per-call latency of BM_CreateRunWithLatency (default 5)
//   QS_BENCH_LATENCY_MACHINES  its number of computers (default 1000)
//
// Peak memory is the process's, so run each benchmark in a process of its own
// (--benchmark_filter), as bench/bench_run.sh does.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "BenchLab.h"
#include "definitions/ShortCutDefinitionStore.h"
#include "engine/ActionRun.h"
#include "engine/Results.h"
#include "platform/lab/LabNetwork.h"
#include "platform/lab/LabScript.h"
#include "queue/MachineQueue.h"
#include "zyn/MachineName.h"
#include "zyn/PlatformAccess.h"
#include "zyn/UiPort.h"

namespace {

namespace fs = std::filesystem;
using namespace qs;
using Json = nlohmann::json;

constexpr int kWorkers = 30;
constexpr const char* kCorpSid = "S-1-5-21-1004336348-1177238915-682003330";

std::size_t envNumber(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : fallback;
}

struct RunOutcome {
    std::size_t computers = 0;
    std::size_t failed = 0;
    double seconds = 0;
};

// One create run of the demo definition over the queue, 30 workers, no start delay.
RunOutcome createRun(queue::MachineQueue& q) {
    zyn::QueuedUiPort port;
    engine::RunResults results;
    engine::RunView view;
    engine::RunSettings settings;
    settings.multiThreads = kWorkers;
    settings.liveResults = false;
    const auto started = std::chrono::steady_clock::now();
    {
        engine::ActionRun run(port, q.table(), results, view);
        run.setWorkerLimit(kWorkers);
        run.setSettingsSource([&] { return settings; });
        run.setStartDelay(false);
        run.setChosenDefinition(definitions::DemoDefinition());
        run.BeginActionRun(engine::RunAction::CreateShortcut);
        while (run.actionRunning()) port.waitAndRun(std::chrono::milliseconds(20));
    }
    RunOutcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.computers = results.multiTaskingList().lineCount();
    outcome.failed = results.failedComputers().recordCount();
    return outcome;
}

void BM_CreateRun(benchmark::State& state) {
    const bench::BenchLab benchLab("QS_BENCH_RUN_LAB", "qs-bench-run-lab", 1000);
    const fs::path& labDir = benchLab.dir();
    platform::lab::LabOptions options;
    options.latencyFactor = 0;
    for (auto _ : state) {
        auto lab = platform::lab::LabNetwork::open(labDir, options);
        platform::ScopedPlatform installed(lab->platform());
        zyn::ResetLocalComputerName();
        queue::MachineQueue q;
        bench::QueueBrowseList(q);
        const RunOutcome outcome = createRun(q);
        state.SetIterationTime(outcome.seconds);
        state.counters["computers"] = static_cast<double>(outcome.computers);
        state.counters["failed_rows"] = static_cast<double>(outcome.failed);
    }
    state.counters["peak_rss_MiB"] = bench::PeakResidentMiB();
}
BENCHMARK(BM_CreateRun)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// ---- with latency ------------------------------------------------------------------------------

// A lab of identical computers: XP members of CORP with their user logged on, every call to
// them taking `latencyMs`. The operator's computer and the controller answer at once.
void writeUniformLab(const fs::path& dir, std::size_t machines, std::uint32_t latencyMs) {
    using platform::lab::ComputerPlan;
    Json accounts = Json::array({{{"name", "admin"}, {"rid", 1105}, {"groups", {"Domain Admins"}}}});
    Json names = Json::array({"DC01", "ADMIN01"});
    Json forward = Json::object();
    const auto place = [&](ComputerPlan& p, std::size_t index) {
        p.address = "10.9." + std::to_string(index / 250) + "." + std::to_string(1 + index % 250);
        p.sid = "S-1-5-21-" + std::to_string(500000 + index) + "-7-1";
        p.domain = "CORP";
        forward[p.name] = p.address;
    };
    ComputerPlan dc;
    dc.name = "DC01";
    dc.os = platform::lab::OsTemplate::W2K3;
    dc.server = dc.domainController = true;
    place(dc, 0);
    platform::lab::writeComputer(dir, dc);
    ComputerPlan admin;
    admin.name = "ADMIN01";
    admin.users = {{"CORP", "admin", std::string(kCorpSid) + "-1105", "admin"}};
    admin.loggedOn = true;
    place(admin, 1);
    platform::lab::writeComputer(dir, admin);
    for (std::size_t i = 0; i < machines; ++i) {
        ComputerPlan p;
        char name[32];
        std::snprintf(name, sizeof name, "PC%05zu", i + 1);
        p.name = name;
        const std::uint32_t rid = 2000 + static_cast<std::uint32_t>(i);
        const std::string user = "user" + std::string(name).substr(2);
        p.users = {{"CORP", user, std::string(kCorpSid) + "-" + std::to_string(rid), user}};
        p.loggedOn = true;
        p.extra["latencyMs"] = latencyMs;
        place(p, i + 2);
        platform::lab::writeComputer(dir, p);
        accounts.push_back({{"name", user}, {"rid", rid}});
        names.push_back(p.name);
    }
    const Json lab = {
        {"operator", {{"computer", "ADMIN01"}, {"user", "admin"}, {"domain", "CORP"}}},
        {"domains",
         {{{"name", "CORP"}, {"sid", kCorpSid}, {"controllers", {"DC01"}}, {"accounts", accounts}}}},
        {"browse",
         {{{"provider", "Microsoft Windows Network"},
           {"domains", {{{"name", "CORP"}, {"machines", names}}}}}}},
        {"dns", {{"forward", forward}, {"reverse", Json::object()}}}};
    std::ofstream(dir / "lab.json") << lab.dump(1) << "\n";
}

void BM_CreateRunWithLatency(benchmark::State& state) {
    const std::size_t machines = envNumber("QS_BENCH_LATENCY_MACHINES", 1000);
    const auto latencyMs = static_cast<std::uint32_t>(envNumber("QS_BENCH_LATENCY_MS", 5));
    const bench::TempFolder folder("qs-bench-latency-lab");
    writeUniformLab(folder.dir(), machines, latencyMs);

    // Every simulated wait goes through here: their sum on one computer is that computer's latency.
    std::atomic<bool> counting{false};
    std::mutex mutex;
    std::chrono::milliseconds waited{0};
    platform::lab::LabOptions options;
    options.latencyFactor = 1;
    options.sleeper = [&](std::chrono::milliseconds d) {
        if (counting) {
            std::lock_guard lock(mutex);
            waited += d;
        }
        return platform::interruptibleSleep(d);
    };

    for (auto _ : state) {
        // One computer alone: its calls and its summed latency.
        double oneComputer = 0;
        std::size_t callsOfOne = 0;
        {
            auto lab = platform::lab::LabNetwork::open(folder.dir(), options);
            platform::ScopedPlatform installed(lab->platform());
            zyn::ResetLocalComputerName();
            auto& script = lab->script();
            script.setRecording(true);
            queue::MachineQueue one;
            one.AppendQueueRow(queue::kDefaultProvider, "CORP", "PC00001", queue::kStatusOnline, "", "");
            counting = true;
            createRun(one);
            counting = false;
            callsOfOne = script.count(platform::lab::LabScript::kAny, "PC00001");
            script.setRecording(false);
            oneComputer = std::chrono::duration<double>(waited).count();
        }
        auto lab = platform::lab::LabNetwork::open(folder.dir(), options);
        platform::ScopedPlatform installed(lab->platform());
        zyn::ResetLocalComputerName();
        queue::MachineQueue q;
        bench::QueueBrowseList(q);
        // Only the computers with latency: the operator's computer and the controller answer at once.
        for (std::size_t row = q.rowCount(); row-- > 0;)
            if (q.row(row).machine == "DC01" || q.row(row).machine == "ADMIN01") q.DeleteSelected({row});
        const RunOutcome outcome = createRun(q);
        const double ideal =
            std::ceil(static_cast<double>(q.rowCount()) / static_cast<double>(kWorkers)) * oneComputer;
        state.SetIterationTime(outcome.seconds);
        state.counters["computers"] = static_cast<double>(outcome.computers);
        state.counters["failed_rows"] = static_cast<double>(outcome.failed);
        state.counters["calls_per_computer"] = static_cast<double>(callsOfOne);
        state.counters["latency_per_computer_s"] = oneComputer;
        state.counters["ideal_s"] = ideal;
        state.counters["wall_over_ideal"] = outcome.seconds / ideal;
    }
}
BENCHMARK(BM_CreateRunWithLatency)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
