// How fast a large lab opens and answers its first call. Uses the lab named by QS_BENCH_LAB
// (see bench/lab_generate.sh, which generates 10,000 computers), else generates a lab of
// 2,000 computers in a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/lab/LabGenerator.h"
#include "platform/lab/LabNetwork.h"

namespace {

namespace fs = std::filesystem;
using namespace qs::platform;

struct BenchLab {
    fs::path dir;
    std::size_t machines = 0;
    bool owned = false;
    BenchLab() {
        if (const char* given = std::getenv("QS_BENCH_LAB")) {
            dir = given;
            for (const auto& e : fs::directory_iterator(dir / "computers"))
                machines += e.is_directory() ? 1 : 0;
            machines -= 3;  // DC01, BRDC01 and ADMIN01
            return;
        }
        dir = fs::temp_directory_path() / ("qs-bench-lab-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        machines = 2000;
        lab::GenerateOptions options;
        options.machines = machines;
        lab::generateLab(dir, options);
        owned = true;
    }
    ~BenchLab() {
        if (owned) fs::remove_all(dir);
    }
    std::string computer(std::size_t i) const {
        char name[32];
        std::snprintf(name, sizeof name, "\\\\PC%05zu", 1 + i % machines);
        return name;
    }
};

BenchLab& benchLab() {
    static BenchLab lab;
    return lab;
}

lab::LabOptions instant() {
    lab::LabOptions o;
    o.latencyFactor = 0;
    return o;
}

// Open the lab, then connect to one computer's registry and read a value: what a user waits
// for before the first answer.
void BM_OpenLabAndFirstCall(benchmark::State& state) {
    auto& bl = benchLab();
    std::size_t i = 0;
    for (auto _ : state) {
        auto network = lab::LabNetwork::open(bl.dir, instant());
        auto& reg = network->platform().registry;
        HKey root = 0, key = 0;
        RegValue value;
        const std::string machine = bl.computer(i++ * 7919);
        if (reg.connectRegistry(machine, kHkeyLocalMachine, root) == 0 &&
            reg.openKey(root, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", kKeyRead, key) == 0)
            benchmark::DoNotOptimize(reg.queryValue(key, "CurrentVersion", value));
    }
    state.counters["computers"] = static_cast<double>(bl.machines);
}
BENCHMARK(BM_OpenLabAndFirstCall)->Unit(benchmark::kMillisecond);

// The first call to a computer not touched before: reading its folder.
void BM_FirstCallToAnotherComputer(benchmark::State& state) {
    auto& bl = benchLab();
    auto network = lab::LabNetwork::open(bl.dir, instant());
    auto& reg = network->platform().registry;
    std::size_t i = 0;
    for (auto _ : state) {
        HKey root = 0;
        if (reg.connectRegistry(bl.computer(i++), kHkeyLocalMachine, root) == 0) reg.closeKey(root);
    }
}
BENCHMARK(BM_FirstCallToAnotherComputer)->Unit(benchmark::kMicrosecond);

// A call to a computer already read: the cost every worker pays per registry read.
void BM_RegistryReadOnLoadedComputer(benchmark::State& state) {
    auto& bl = benchLab();
    auto network = lab::LabNetwork::open(bl.dir, instant());
    auto& reg = network->platform().registry;
    HKey root = 0, key = 0;
    reg.connectRegistry(bl.computer(0), kHkeyLocalMachine, root);
    reg.openKey(root, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", kKeyRead, key);
    RegValue value;
    for (auto _ : state) benchmark::DoNotOptimize(reg.queryValue(key, "CurrentVersion", value));
}
BENCHMARK(BM_RegistryReadOnLoadedComputer)->Unit(benchmark::kMicrosecond);

}  // namespace
