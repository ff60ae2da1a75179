// The data grid over a results table of 100,000 rows (machine, status, description, a number),
// offscreen, each step on the grid's proxy as a click or a menu would start it:
//
//   BM_GridSort     one sort per iteration: by the machine name (collation keys), by the number
//   BM_GridGroup    one change per iteration: grouped by the status, flat again
//   BM_GridFilter   one change per iteration: filtered Status = 'Failed' (without case), cleared
//   BM_GridAppend   100 rows arriving one by one into a grid sorted by machine (the run's case)
//
// Target: each of the first three at most 300 ms per change.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "zyn/MemTable.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/GridProxyModel.h"
#include "zyn/ui/MemTableModel.h"

namespace {

using namespace qs::zyn;
using namespace qs::zyn::ui;

constexpr int kRows = 100'000;
const char* const kStatuses[] = {"Pinging machine", "Create ShortCut", "Failed", "Destination Folder Refused",
                                 "Connecting"};

MemTable resultsTable(int rows) {
    MemTable table("tbStatusQueue");
    table.addField("ID", FieldType::AutoInc);
    table.addField("MachineName", FieldType::String, 80);
    table.addField("Status", FieldType::String, 80);
    table.addField("Descriptions", FieldType::String, 255);
    for (int i = 0; i < rows; ++i) {
        // Machine names in no order, so the sort has work to do.
        const int scrambled = static_cast<int>((static_cast<long long>(i) * 7919) % rows);
        table.appendRecord({std::int64_t{i + 1}, "PC-" + std::to_string(scrambled),
                            std::string(kStatuses[i % 5]), "Step " + std::to_string(i % 17) + " of the run"});
    }
    return table;
}

struct GridFixture {
    MemTable table = resultsTable(kRows);
    MemTableModel model{
        table,
        {{"ID", "ID"}, {"MachineName", "Machine"}, {"Status", "Status"}, {"Descriptions", "Descriptions"}}};
    DataGrid grid;
    GridFixture() {
        grid.setSourceModel(&model);
        grid.resize(900, 600);
        grid.show();
        QCoreApplication::processEvents();
    }
};

void BM_GridSort(benchmark::State& state) {
    GridFixture f;
    // Each iteration is one sort: by the machine, then by the number, and so on.
    int turn = 0;
    for (auto _ : state) f.grid.sortBySourceColumn(turn++ % 2 == 0 ? 1 : 0, Qt::AscendingOrder);
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_GridSort)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_GridGroup(benchmark::State& state) {
    GridFixture f;
    // Each iteration is one change: grouped, then flat again.
    int turn = 0;
    for (auto _ : state) {
        if (turn++ % 2 == 0)
            f.grid.groupBySourceColumn(2);
        else
            f.grid.ungroupSourceColumn(2);
    }
    state.counters["rows"] = kRows;
    state.counters["groups"] = 5;
}
BENCHMARK(BM_GridGroup)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_GridFilter(benchmark::State& state) {
    GridFixture f;
    FilterCriteria failed;
    failed.entries.push_back(
        FilterEntry{FilterCondition{"Status", FilterOperator::Equal, std::string("failed")}});
    // Each iteration is one change: filtered, then unfiltered again.
    int turn = 0;
    for (auto _ : state) {
        if (turn++ % 2 == 0) {
            f.grid.setFilterCriteria(failed);
            if (f.grid.model()->rowCount() != kRows / 5)
                state.SkipWithError("the filter kept the wrong rows");
        } else {
            f.grid.setFilterCriteria({});
        }
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_GridFilter)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_GridAppend(benchmark::State& state) {
    GridFixture f;
    f.grid.sortBySourceColumn(1, Qt::AscendingOrder);
    int next = kRows;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i, ++next)
            f.table.appendRecord({std::int64_t{next + 1}, "PC-" + std::to_string(next), std::string("Failed"),
                                  std::string("late")});
    }
    state.counters["rows_appended"] = benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GridAppend)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
