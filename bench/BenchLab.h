#pragma once
// What the network benchmarks share: the lab they run over (a folder named by an environment
// variable, else one generated for the run and removed after it) and the peak memory figure.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/lab/LabGenerator.h"
#include "queue/MachineQueue.h"
#include "zyn/MachineName.h"
#include "zyn/PlatformAccess.h"

namespace qs::bench {

// Resident memory high-water mark of this process.
inline double PeakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// A folder of this process in the temporary directory, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
    }
    ~TempFolder() { std::filesystem::remove_all(dir_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// The lab folder named by `variable`, or a generated lab of `machines` computers that lives as
// long as this object.
class BenchLab {
public:
    BenchLab(const char* variable, const std::string& name, std::size_t machines) {
        if (const char* given = std::getenv(variable)) {
            dir_ = given;
            return;
        }
        generated_ = std::make_unique<TempFolder>(name);
        dir_ = generated_->dir();
        platform::lab::generateLab(dir_, {machines, 1, {}});
    }

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::unique_ptr<TempFolder> generated_;
    std::filesystem::path dir_;
};

// Every computer of the browse list, in browse order, as the command line's --all queues them.
inline void QueueBrowseList(queue::MachineQueue& q) {
    auto& wnet = zyn::PlatformWNet();
    const auto level = [&](const platform::NetResource* container) {
        std::vector<platform::NetResource> found;
        platform::EnumHandle handle = 0;
        if (wnet.wnetOpenEnum(platform::kResourceGlobalnet, platform::kResourceTypeAny, 0, container,
                              handle) != 0)
            return found;
        for (;;) {
            std::uint32_t count = 0xFFFFFFFF;
            std::vector<platform::NetResource> entries;
            if (wnet.wnetEnumResource(handle, count, 1u << 20, entries) != 0) break;
            found.insert(found.end(), entries.begin(), entries.end());
        }
        wnet.wnetCloseEnum(handle);
        return found;
    };
    for (const auto& provider : level(nullptr))
        for (const auto& domain : level(&provider))
            for (const auto& server : level(&domain))
                q.AppendQueueRow(provider.remoteName, domain.remoteName,
                                 zyn::ExcludeUncPrefix(server.remoteName), queue::kStatusOnline, "", "");
}

}  // namespace qs::bench
