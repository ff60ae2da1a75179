// Feeds arbitrary bytes to the lab file readers as a machine.json and as a lab.json; they must
// report problems, never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/lab/LabConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir = fs::temp_directory_path() / ("qs-fuzz-lab-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "lab.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    qs::platform::lab::LabProblems problems;
    qs::platform::lab::readLabConfig(dir, problems);
    qs::platform::lab::readMachineConfig(dir / "lab.json", "machine.json", "PC01", problems);
    for (const auto& p : problems) {
        if (p.text().empty()) __builtin_trap();
    }
    return 0;
}
