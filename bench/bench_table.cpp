// Save and load speed of the two table formats: the machine data table (25 fields) in the
// binary format and the Normal shortcut definitions in CSV.
//
// The cost of a save or load is linear in the records; what is not is the memory behind it.
// A table of 100,000 machines takes about 180 MB in memory and 50 MB as a file. The C library
// hands freed blocks of that size back to the system (it keeps at most 32/64 MB for reuse),
// so every further save and load gets its memory anew, one page fault per 4 KB, and on a
// virtual machine a fault costs ~12 us: at 100,000 records that was most of the time
// (10,000 records stay below those limits and reuse their pages). The program keeps freed
// memory for reuse (platform/host/Memory.h), and so does this benchmark; pass --default-allocator to
// measure with the library's own policy.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/host/Memory.h"
#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

using namespace qs::zyn;

namespace {

void addText(MemTable& t, const char* name, int size, const char* label = nullptr) {
    FieldDef f;
    f.name = name;
    f.type = FieldType::String;
    f.size = size;
    if (label) f.displayLabel = label;
    t.addField(std::move(f));
}

MemTable machineDataTable(int rows) {
    MemTable t("tbMachineData");
    t.addField("ID", FieldType::AutoInc);
    t.addField("Node", FieldType::Integer);
    t.addField("DataContentFlag", FieldType::Integer);
    addText(t, "ProviderName", 60, "Provider");
    addText(t, "DomainName", 60, "Domain");
    addText(t, "MachineName", 60, "Machine");
    addText(t, "Description", 80);
    addText(t, "IPAddress", 20, "IP Address");
    t.addField("TimeOfDay", FieldType::DateTime);
    addText(t, "ProductID", 20, "Product ID");
    addText(t, "OSVersion", 20, "OS-Version");
    addText(t, "ServicePack", 20, "Service Pack");
    t.addField("InstallDate", FieldType::DateTime);
    t.addField("BuildNumber", FieldType::Integer);
    addText(t, "OSType", 20, "Type");
    addText(t, "BIOSSerialNumber", 20, "Computer Serial");
    addText(t, "MonitorType", 80, "Monitor Type");
    t.addField("PhysicalMemory", FieldType::Integer);
    addText(t, "MACAddress", 60);
    addText(t, "ComputerSystemProductName", 80, "Computer Product Info");
    addText(t, "Processor", 40);
    addText(t, "CurrentUsers", 120, "Current Users");
    t.addField("ScanDate", FieldType::Date);
    t.addField("InstalledApps", FieldType::Memo);
    t.addField("LastUpdateDateTime", FieldType::DateTime);
    const std::string apps =
        "Microsoft Office Professional 2003\r\nAdobe Reader 8.1.2\r\nMozilla Firefox (2.0.0.14)\r\n"
        "Java(TM) 6 Update 5\r\nWinZip 11.1\r\nSymantec AntiVirus\r\n";
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        t.appendRecord({std::int64_t{i + 1},
                        std::int64_t{0},
                        std::int64_t{0x3FFFF},
                        std::string("Microsoft Windows Network"),
                        std::string("CORP"),
                        "PC" + n,
                        "Workstation of user " + n,
                        "10.0." + std::to_string(i % 250) + ".1",
                        39500.5 + i,
                        std::string("55274-640-1234567-23"),
                        std::string("5.1"),
                        std::string("Service Pack 2"),
                        38000.25,
                        std::int64_t{2600},
                        std::string("Workstation"),
                        "SN" + n,
                        std::string("Plug and Play Monitor"),
                        std::int64_t{1048048},
                        std::string("00-0C-29-3A-4B-5C"),
                        std::string("Dell Inc. OptiPlex GX620"),
                        std::string("Intel(R) Pentium(R) 4 CPU 3.00GHz"),
                        "CORP\\user" + n,
                        39500.0,
                        apps,
                        39500.75});
    }
    return t;
}

MemTable normalDefinitions(int rows) {
    MemTable t("kbmMTShortCut");
    addText(t, "ShortCutName", 200);
    addText(t, "TargetFileName", 200);
    addText(t, "LinkName", 200);
    addText(t, "ShellSpecialFolder", 100);
    addText(t, "WorkingDir", 200);
    addText(t, "Description", 200);
    addText(t, "ShowCmd", 100);
    addText(t, "IconFileName", 200);
    addText(t, "IconIndex", 100);
    addText(t, "Arguments", 200);
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        t.appendRecord({"Notepad " + n, std::string("%windir%\\system32\\notepad.exe"), "Notepad " + n,
                        std::string("rsfDeskTop"), std::string("%windir%"),
                        std::string("Edit text files, 100% plain"), std::string("Normal"),
                        std::string("%windir%\\system32\\notepad.exe"), std::string("0"),
                        std::string("/A \"C:\\Temp\\readme.txt\"")});
    }
    return t;
}

void BM_BinarySave(benchmark::State& state) {
    const MemTable t = machineDataTable(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = SaveTableBinary(t);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_BinaryLoad(benchmark::State& state) {
    const MemTable source = machineDataTable(static_cast<int>(state.range(0)));
    const std::string bytes = SaveTableBinary(source);
    for (auto _ : state) {
        MemTable t("tbMachineData");
        t.setFields(source.fields());
        LoadTableBinary(t, bytes);
        benchmark::DoNotOptimize(t.recordCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size() * state.iterations()));
}

void BM_CsvSave(benchmark::State& state) {
    const MemTable t = normalDefinitions(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string out = SaveTableCsv(t);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_CsvLoad(benchmark::State& state) {
    const std::string bytes = SaveTableCsv(normalDefinitions(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        MemTable t("kbmMTShortCut");
        LoadTableCsv(t, bytes);
        benchmark::DoNotOptimize(t.recordCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size() * state.iterations()));
}

// Through the file system, temporary file, flush to disk and rename included.
void BM_BinaryFileSave(benchmark::State& state) {
    const MemTable t = machineDataTable(static_cast<int>(state.range(0)));
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qs-bench-" + std::to_string(::getpid()) + ".nml"))
            .string();
    for (auto _ : state) SaveTableToFile(t, file, TableFileFormat::Binary);
    state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(file) * state.iterations()));
    std::filesystem::remove(file);
}

}  // namespace

// A warm-up first, so that both sizes are measured in the same state: after the process has
// had a table of that size once, as a program that saves and loads its tables over and over.
BENCHMARK(BM_BinarySave)
    ->Arg(10000)
    ->Arg(100000)
    ->MinWarmUpTime(1)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryLoad)
    ->Arg(10000)
    ->Arg(100000)
    ->MinWarmUpTime(1)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSave)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvLoad)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryFileSave)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bool defaultAllocator = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--default-allocator") == 0) {
            defaultAllocator = true;
            for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
            --argc;
            break;
        }
    }
    if (!defaultAllocator) qs::platform::host::KeepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
