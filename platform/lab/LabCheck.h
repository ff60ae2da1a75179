#pragma once
// Validates a lab folder completely: lab.json, every computer's machine.json, registry
// files and user hives, and the links between them (operator, controllers, browse list,
// DNS, the logged-on user against the registry's last-user values). Every problem of every
// computer is reported, not only the first. Used by `quillsend-cli lab check`.

#include <filesystem>

#include "platform/lab/LabConfig.h"

namespace qs::platform::lab {

struct LabCheckResult {
    LabProblems problems;
    std::size_t computers = 0;
};

LabCheckResult checkLab(const std::filesystem::path& directory);

}  // namespace qs::platform::lab
