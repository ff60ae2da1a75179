#pragma once
// One computer's path variables worked out the way a Fetch Variables run does it: who is
// logged on, the last user's hive loaded and unloaded again when nobody is, the system's
// label, the variable table and its 44 display lines.

#include <optional>
#include <string>
#include <vector>

#include "engine/PathVariables.h"
#include "engine/ShortCutThread.h"

namespace qs::engine {

struct MachineVariables {
    bool interactiveLogon = false;
    std::string userName;
    std::string userDomain;
    std::string osLabel;  // "XP", "W2K", "VISTA", "W3K", "NT4" or empty
    bool usedFallbackRules = false;
    PathVariables variables;
    std::vector<VariableLine> lines;
};

// "XP", "W2K", "VISTA", "W3K", "NT4" (first match in this order) or empty.
[[nodiscard]] std::string OsLabelOf(const std::string& machine);

// Answers false with `error` set to the text a run records when the computer's registry
// cannot be reached, the logged-on user cannot be fetched, the last user's hive cannot be
// loaded or the system cannot be queried; nothing else ends it (as in a run, values that
// cannot be read stay empty). With `credential` the computer is opened as a run with alternate
// credentials opens it (tried after the operator's own rights, cancelled at the end).
bool FetchMachineVariables(const std::string& machine, const std::string& domain, MachineVariables& result,
                           std::string& error,
                           const std::optional<WorkerCredential>& credential = std::nullopt);

}  // namespace qs::engine
