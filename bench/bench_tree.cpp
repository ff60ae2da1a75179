// The machine tree at the size of a large network: 50,000 machines, most of them scanned with
// every option (15 data rows, the scan date and a few installed applications: about 20 nodes a
// machine), one in ten unreachable, in 200 domains under two providers.
//
//   BM_RebuildTree          every node anew from the table (target: well under 200 ms)
//   BM_CollectSelectedIds   a selection of all 50,000 machine nodes (target: under 100 ms)
//   BM_CollectSelectedIdsByDomain  the same machines reached through their domain nodes
//   BM_DeleteSelectedMachines      "Delete" with every machine selected

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "MachineTableFill.h"
#include "discovery/EnumTreeListData.h"
#include "discovery/MachineData.h"
#include "platform/host/Memory.h"

using namespace qs::discovery;
namespace zyn = qs::zyn;

namespace {

constexpr int kMachines = 50'000;

void BM_RebuildTree(benchmark::State& state) {
    EnumTreeListData data;
    qs::bench::FillMachineTable(data, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        data.RebuildTree();
        benchmark::DoNotOptimize(data.machineTree().nodeCount());
    }
    state.counters["nodes"] = static_cast<double>(data.machineTree().nodeCount());
    state.counters["machines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RebuildTree)->Arg(kMachines)->Unit(benchmark::kMillisecond);

void BM_CollectSelectedIds(benchmark::State& state) {
    EnumTreeListData data;
    qs::bench::FillMachineTable(data, static_cast<int>(state.range(0)));
    data.RebuildTree();
    MachineTree& tree = data.machineTree();
    for (NodeId provider : tree.children(kNoNode))
        for (NodeId domain : tree.children(provider))
            for (NodeId machine : tree.children(domain)) tree.addToSelection(machine);
    std::size_t collected = 0;
    for (auto _ : state) {
        collected = data.CollectSelectedIds(true).size();
        benchmark::DoNotOptimize(collected);
    }
    if (collected != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("not every machine collected");
    state.counters["selected"] = static_cast<double>(tree.selection().size());
}
BENCHMARK(BM_CollectSelectedIds)->Arg(kMachines)->Unit(benchmark::kMillisecond);

void BM_CollectSelectedIdsByDomain(benchmark::State& state) {
    EnumTreeListData data;
    qs::bench::FillMachineTable(data, static_cast<int>(state.range(0)));
    data.RebuildTree();
    MachineTree& tree = data.machineTree();
    for (NodeId provider : tree.children(kNoNode))
        for (NodeId domain : tree.children(provider)) tree.addToSelection(domain);
    std::size_t collected = 0;
    for (auto _ : state) {
        collected = data.CollectSelectedIds(false).size();
        benchmark::DoNotOptimize(collected);
    }
    state.counters["live"] = static_cast<double>(collected);
}
BENCHMARK(BM_CollectSelectedIdsByDomain)->Arg(kMachines)->Unit(benchmark::kMillisecond);

void BM_DeleteSelectedMachines(benchmark::State& state) {
    EnumTreeListData data;
    std::size_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data.ClearAll();
        qs::bench::FillMachineTable(data, static_cast<int>(state.range(0)));
        data.RebuildTree();
        MachineTree& tree = data.machineTree();
        std::vector<std::int64_t> ids;
        for (NodeId provider : tree.children(kNoNode))
            for (NodeId domain : tree.children(provider))
                for (NodeId machine : tree.children(domain)) {
                    tree.addToSelection(machine);
                    ids.push_back(tree.data(machine));
                }
        std::reverse(ids.begin(), ids.end());
        state.ResumeTiming();
        removed = data.RemoveMachines(ids);
    }
    if (removed != static_cast<std::size_t>(state.range(0))) state.SkipWithError("not every machine removed");
}
BENCHMARK(BM_DeleteSelectedMachines)->Arg(kMachines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // As the programs do at start: a rebuild frees and takes again tens of megabytes.
    qs::platform::host::KeepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
