#pragma once
// The lab backend: a simulated Windows network read from a lab folder (format in
// docs/lab-format.md). It implements every platform interface; computers are read from
// their folders when a call first touches them, so a lab of thousands of computers opens
// at once. All interfaces may be called from many threads at the same time.
//
// Registry and service changes (keys written, hives loaded, services started) live as
// long as the LabNetwork; file operations on shares change the lab's drive folders on disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Platform.h"

namespace qs::platform::lab {

// A lab folder that cannot be used; the message names the file and, where it applies,
// the line ("computers/PC01/machine.json:12: ...").
class LabError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LabOptions {
    // Each computer's per-call latency (machine.json "latencyMs") is multiplied by this;
    // 0 (tests) answers at once, 1 behaves as the lab describes.
    double latencyFactor = 1.0;
    // Clock of the local computer; default: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
    // Sleep of the local computer and of simulated waits (ping time-outs); returns false
    // when ended early. Default: sleeps, ending early for an abandoned worker.
    std::function<bool(std::chrono::milliseconds)> sleeper;
    // Seed of LocalSystem::randomBetween; 0 seeds from the system.
    std::uint32_t randomSeed = 0;
};

class LabScript;

// Handles the lab has handed out and not yet seen closed, by kind: a program that leaves
// none open after its work shows that it closes what it opens.
struct LabHandles {
    std::size_t registryKeys = 0;  // connections and opened keys, not the predefined roots
    std::size_t services = 0;      // service managers and services
    std::size_t lsaPolicies = 0;
    std::size_t icmp = 0;
    std::size_t browseEnumerations = 0;
    std::size_t total() const { return registryKeys + services + lsaPolicies + icmp + browseEnumerations; }
};

class LabNetwork {
public:
    // Reads lab.json; throws LabError when it is missing or invalid. Computer folders are
    // read later; calls to a computer whose files are broken answer as if it were not there
    // (53 and the like) and leave its first problem, with file and line, as the thread's
    // last OS error detail (LastOsError.h); `quillsend-cli lab check` reports all of them.
    static std::unique_ptr<LabNetwork> open(const std::filesystem::path& directory, LabOptions options = {});
    ~LabNetwork();

    Platform& platform();
    const std::filesystem::path& directory() const;

    // How many computers have been read so far (tests of lazy loading).
    std::size_t loadedComputerCount() const;

    // The journal, scripted answers and hooks of this lab (see LabScript.h).
    LabScript& script();
    LabHandles openHandles() const;

private:
    LabNetwork();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qs::platform::lab
