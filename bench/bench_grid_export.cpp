// Export speed of a grid: a detailed-results grid of 100,000 rows (grouped by step, the machine,
// its step's detail, a number and a moment per row) written to each format, file included.
// Target: at most 2 s per format. The .xlsx workbook is written row by row by libxlsxwriter
// (constant memory), zipped, then renamed into place like every other export.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/ResultExport.h"
#include "engine/Results.h"
#include "zyn/GridExport.h"

using namespace qs;

namespace {

constexpr int kRows = 100000;

// The detailed results of a run over 100,000 computers, as the grid shows them, with a typed
// count and moment beside the texts so the typed writers do their work too.
const zyn::GridSnapshot& resultsGrid() {
    static const zyn::GridSnapshot grid = [] {
        engine::RunResults results;
        const char* steps[] = {"Pinging machine", "Checking Domain", "Create ShortCut", "Failed"};
        for (int row = 0; row < kRows; ++row)
            results.AddResultRow(
                "PC" + std::to_string(row), steps[row % 4],
                "\\\\PC" + std::to_string(row) + "\\C$\\Documents and Settings\\All Users\\Desktop");
        zyn::GridSnapshot snapshot = engine::DetailedResultsSnapshot(results.statusQueue());
        snapshot.columns.push_back({"Attempts", zyn::CellKind::Integer});
        snapshot.columns.push_back({"Finished", zyn::CellKind::DateTime});
        int n = 0;
        for (zyn::GridRow& row : snapshot.rows) {
            if (row.group) continue;
            row.cells.emplace_back(std::int64_t{n % 7});
            row.cells.emplace_back(zyn::GridDateTime{2026, 12, 15, 13, n % 60, (n / 60) % 60, 0});
            ++n;
        }
        return snapshot;
    }();
    return grid;
}

void BM_ExportGrid(benchmark::State& state) {
    const auto format = static_cast<zyn::GridExportFormat>(state.range(0));
    const zyn::GridSnapshot& grid = resultsGrid();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("qs-bench-grid-" + std::to_string(::getpid()) + "." + zyn::GridExportExtension(format));
    for (auto _ : state) zyn::ExportGridToFile(grid, format, file.string());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.SetLabel(zyn::GridExportExtension(format));
    std::filesystem::remove(file);
}

}  // namespace

BENCHMARK(BM_ExportGrid)
    ->DenseRange(static_cast<int>(zyn::GridExportFormat::Text), static_cast<int>(zyn::GridExportFormat::Xlsx))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
