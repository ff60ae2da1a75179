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

#include "discovery/EnumTreeListData.h"
#include "discovery/MachineData.h"
#include "platform/host/Memory.h"

using namespace qs::discovery;
namespace zyn = qs::zyn;

namespace {

constexpr int kMachines = 50'000;
constexpr int kDomains = 200;

void fill(EnumTreeListData& data, int machines) {
    auto& table = data.tbMachineData();
    table.disableControls();
    for (int i = 0; i < machines; ++i) {
        std::vector<zyn::FieldValue> v(kMachineColumnCount);
        const bool red = i % 10 == 9;
        v[colID] = static_cast<std::int64_t>(i + 1);
        v[colDataContentFlag] = static_cast<std::int64_t>(red ? (dcBase | dcUnreachable) : kAllOptionsValue);
        v[colProviderName] = std::string(i % 7 == 0 ? "NetWare Services" : "Microsoft Windows Network");
        v[colDomainName] = "DOMAIN" + std::to_string(i % kDomains);
        v[colMachineName] = "PC" + std::to_string(100000 + i);
        v[colDescription] = std::string("Workstation of the accounts department");
        v[colIPAddress] = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                          std::to_string(i % 256);
        v[colTimeOfDay] = 39448.4375 + i % 100;
        v[colProductID] = std::string("55274-640-1234567-23");
        v[colOSVersion] = std::string("5.1");
        v[colServicePack] = std::string("Service Pack 2");
        v[colInstallDate] = 38000.0 + i % 1000;
        v[colBuildNumber] = std::int64_t{2600};
        v[colOSType] = std::string("Workstation");
        v[colBIOSSerialNumber] = "SN" + std::to_string(i);
        v[colMonitorType] = std::string("Plug and Play Monitor");
        v[colPhysicalMemory] = std::int64_t{524288};
        v[colMACAddress] = std::string("00-0C-29-12-34-56");
        v[colComputerSystemProductName] = std::string("Vendor Model 7");
        v[colProcessor] = std::string("x86 Family 6 Model 15 ~2000 MHz");
        v[colCurrentUsers] = std::string("CORP\\jdoe");
        v[colScanDate] = 39448.0;
        v[colInstalledApps] =
            std::string("Office Suite 2003\r\nMail Client\r\nPDF Viewer\r\nAntivirus 8\r\n");
        v[colLastUpdateDateTime] = 39448.5;
        table.appendRecord(std::move(v));
    }
    table.enableControls();
}

void BM_RebuildTree(benchmark::State& state) {
    EnumTreeListData data;
    fill(data, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        data.RebuildTree();
        benchmark::DoNotOptimize(data.tlMachineList().nodeCount());
    }
    state.counters["nodes"] = static_cast<double>(data.tlMachineList().nodeCount());
    state.counters["machines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RebuildTree)->Arg(kMachines)->Unit(benchmark::kMillisecond);

void BM_CollectSelectedIds(benchmark::State& state) {
    EnumTreeListData data;
    fill(data, static_cast<int>(state.range(0)));
    data.RebuildTree();
    MachineTree& tree = data.tlMachineList();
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
    fill(data, static_cast<int>(state.range(0)));
    data.RebuildTree();
    MachineTree& tree = data.tlMachineList();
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
        fill(data, static_cast<int>(state.range(0)));
        data.RebuildTree();
        MachineTree& tree = data.tlMachineList();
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
