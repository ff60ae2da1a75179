#include "engine/MachineVariables.h"

#include <memory>
#include <stdexcept>

#include "zyn/MachineName.h"
#include "zyn/Registry.h"
#include "zyn/UserProfile.h"

namespace qs::engine {

namespace {

bool askInteractiveLogon(const std::string& machine) {
    std::string user;
    std::string domain;
    std::string sid;
    try {
        if (zyn::IsInteractiveLogon(machine, user, domain, sid)) return true;
    } catch (const std::exception&) {
    }
    return zyn::IsInteractiveLogon(machine, user, domain, sid);
}

// The logged-on user's name and domain; a user who logged off since the logon question
// leaves nobody to resolve the folders for.
bool fetchLoggedOnUser(const std::string& machine, MachineVariables& result) {
    std::string sid;
    try {
        if (zyn::IsInteractiveLogon(machine, result.userName, result.userDomain, sid)) return true;
    } catch (const std::exception&) {
    }
    result.userName.clear();
    result.userDomain.clear();
    return false;
}

// Loads the last user's hive for the time of the resolution, as a run does, and unloads it
// on every way out.
class LastUserHive {
public:
    explicit LastUserHive(const std::string& machine) : machine_(machine) {
        zyn::GetLoggedOnUserSid(machine_, sid_);
        std::string hiveFile;
        zyn::GetUserHiveFile(machine_, sid_, hiveFile);
        zyn::LoadUserHive(machine_, hiveFile, sid_);
    }
    ~LastUserHive() {
        try {
            zyn::UnloadUserHive(machine_, sid_);
        } catch (const std::exception&) {
        }
    }
    LastUserHive(const LastUserHive&) = delete;
    LastUserHive& operator=(const LastUserHive&) = delete;

private:
    std::string machine_;
    std::string sid_;
};

}  // namespace

std::string OsLabelOf(const std::string& machine) {
    if (zyn::IsRemoteOsXP(machine)) return "XP";
    if (zyn::IsRemoteOsW2K(machine)) return "W2K";
    if (zyn::IsRemoteOsVista(machine)) return "VISTA";
    if (zyn::IsRemoteOsW2K3(machine)) return "W3K";
    if (zyn::IsRemoteOsNT4(machine)) return "NT4";
    return {};
}

bool FetchMachineVariables(const std::string& machine, const std::string& domain, MachineVariables& result,
                           std::string& error) {
    result = {};
    try {
        platform::HKey root = 0;
        const auto status = zyn::ConnectRegistryRoot(machine, platform::kHkeyLocalMachine, root);
        if (status != platform::kErrorSuccess) {
            error = "Failed to Connect to Remote Registry Service";
            return false;
        }
        zyn::CloseRegistryRoot(root);

        result.interactiveLogon = askInteractiveLogon(machine);
        std::unique_ptr<LastUserHive> hive;
        if (result.interactiveLogon) {
            if (!fetchLoggedOnUser(machine, result)) {
                error = "Failed to Fetch Current User Info";
                return false;
            }
        } else {
            try {
                hive = std::make_unique<LastUserHive>(machine);
            } catch (const std::exception&) {
                error = "Failed to Load Profile Image to Registry Hive";
                return false;
            }
        }
        try {
            result.osLabel = OsLabelOf(machine);
        } catch (const std::exception&) {
            error = "Failed to Query Installed OS";
            return false;
        }
        const VariableContext ctx{machine, zyn::ExcludeUncPrefix(zyn::LocalMachineName()), result.osLabel};
        result.usedFallbackRules = ResolveWorkerVariables(ctx, result.interactiveLogon, result.variables);
        result.lines = FetchVariablesLines(ctx, domain, result.variables, result.userName, result.userDomain);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace qs::engine
