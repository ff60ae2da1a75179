// How the network scan scales: "Scan Network for Available Computers" with every collection
// option over a large generated lab with no simulated latency, from the browse walk to the tree
// rebuilt at its end (target for 10,000 computers: under 60 s wall).
//
//   QS_BENCH_SCAN_LAB   a lab folder (bench/bench_scan.sh generates 10,000 computers with
//                       `quillsend-cli lab generate`); without it a lab of 1,000 computers is
//                       generated in a temporary folder

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchLab.h"
#include "discovery/EnumTreeList.h"
#include "discovery/MachineData.h"
#include "platform/lab/LabNetwork.h"
#include "zyn/MachineName.h"
#include "zyn/UiPort.h"

namespace {

namespace fs = std::filesystem;
using namespace qs;

// Counts what the scan reported; the window would draw it.
class CountingView final : public discovery::ScanView {
public:
    std::size_t statusTexts = 0;
    std::size_t failures = 0;
    void statusText(const std::string&) override { ++statusTexts; }
    void machineFailed(const discovery::MachineProblem&) override { ++failures; }
};

void BM_NetworkScanAllOptions(benchmark::State& state) {
    const bench::BenchLab benchLab("QS_BENCH_SCAN_LAB", "qs-bench-scan-lab", 1000);
    const fs::path& labDir = benchLab.dir();
    platform::lab::LabOptions options;
    options.latencyFactor = 0;
    for (auto _ : state) {
        auto lab = platform::lab::LabNetwork::open(labDir, options);
        platform::ScopedPlatform installed(lab->platform());
        zyn::ResetLocalComputerName();
        zyn::QueuedUiPort port;
        CountingView view;
        discovery::EnumTreeList frame(port, view);

        const auto started = std::chrono::steady_clock::now();
        frame.ScanNetwork(discovery::kAllOptionsValue);
        while (frame.IsBusy()) port.waitAndRun(std::chrono::milliseconds(20));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        state.SetIterationTime(seconds);
        const auto& table = frame.machineTable();
        std::size_t red = 0;
        for (std::size_t row = 0; row < table.recordCount(); ++row) {
            const auto* flags = std::get_if<std::int64_t>(&table.value(row, discovery::colDataContentFlag));
            if (flags && (*flags & discovery::DataContent::Unreachable)) ++red;
        }
        state.counters["computers"] = static_cast<double>(table.recordCount());
        state.counters["red"] = static_cast<double>(red);
        state.counters["incomplete"] = static_cast<double>(view.failures);
        state.counters["tree_nodes"] = static_cast<double>(frame.machineTree().nodeCount());
    }
    state.counters["peak_rss_MiB"] = bench::PeakResidentMiB();
}
BENCHMARK(BM_NetworkScanAllOptions)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
