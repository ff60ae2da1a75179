#pragma once
// Writes lab computers with realistic registry content for their Windows version: the
// synthetic labs of `quillsend-cli lab generate` and the computers of the built-in demo
// lab come from the same template.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qs::platform::lab {

enum class OsTemplate { NT4, W2K, XP, W2K3, Vista, Win7, Win8 };

struct UserPlan {
    std::string domain;  // account domain, or the computer name for a local account
    std::string name;
    std::string sid;
    std::string folder;  // profile folder name (jdoe, jdoe.CORP, ...)
};

struct ComputerPlan {
    std::string name;
    std::string address;
    std::string domain;     // member of this domain, or
    std::string workgroup;  // standing alone in this workgroup
    std::string sid;        // the computer's own SID
    OsTemplate os = OsTemplate::XP;
    bool x64 = false;
    bool server = false;
    bool domainController = false;
    bool laptop = false;
    std::vector<UserPlan> users;  // profiles; the first is the last user to log on
    bool loggedOn = false;        // the first user is logged on now
    std::string logonServer;      // controller that logs domain users on (default DC01)
    std::string comment;          // lanmanserver srvcomment
    std::uint32_t memoryMb = 512;
    std::uint32_t cpuMhz = 2010;
    int cpus = 1;
    std::vector<std::pair<std::string, std::string>> apps;  // DisplayName, DisplayVersion
    nlohmann::json extra = nlohmann::json::object();        // merged into machine.json (faults, icmp, ...)
};

// Writes computers/<name>/ (machine.json, registry/*.reg, drives/C/...) below labDir.
void writeComputer(const std::filesystem::path& labDir, const ComputerPlan& plan);

struct GenerateOptions {
    std::size_t machines = 100;
    std::uint32_t seed = 1;
    // Told after every computer written (done, total), from the calling thread.
    std::function<void(std::size_t, std::size_t)> progress;
};

// A computer the lab needs besides the ones asked for, and why.
struct InfrastructureComputer {
    std::string name;
    std::string role;  // "controller of CORP", "the operator's computer"
};

struct GeneratedLab {
    std::size_t computers = 0;  // every computer written: the ones asked for and the infrastructure
    std::vector<InfrastructureComputer> infrastructure;
};

// A synthetic lab of `machines` computers with the demo lab's mix of systems and faults,
// plus a controller for each of its domains and the operator's computer.
// The folder must not exist or be empty.
GeneratedLab generateLab(const std::filesystem::path& out, const GenerateOptions& options);

}  // namespace qs::platform::lab
