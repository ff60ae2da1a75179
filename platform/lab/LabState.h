#pragma once
// Internal to the lab backend: the state every interface implementation shares, the
// computers (read when first touched) and the handle tables.
//
// Locking: LabState::computersMutex_ guards the computer map only. A computer's own
// mutex guards its registry trees, services, hives and fault counters. The handle,
// session and file tables have their own mutexes. A computer's mutex may be held while
// taking a table mutex, never the other way round. The script's lock is a leaf: it may be
// taken under any of these and takes nothing itself (its hooks run outside it).

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/formats/RegTree.h"
#include "platform/lab/LabConfig.h"
#include "platform/lab/LabNetwork.h"
#include "platform/lab/LabScript.h"

namespace qs::platform::lab {

inline constexpr Status kErrorBadDb = 1009;  // a hive file that cannot be read

struct HiveInfo {
    std::string keyName;  // name below HKEY_USERS
    std::shared_ptr<RegNode> root;
    std::string realFile;  // the hive file on disk (empty for the _Classes key)
    bool byLogon = false;  // belongs to the logged-on user: cannot be unloaded
};

struct ServiceRuntime {
    ServiceDef def;
    std::uint32_t state = kServiceStopped;
};

class LabComputer {
public:
    MachineConfig config;
    std::filesystem::path folder;
    LabProblems problems;  // not usable when any

    std::mutex mutex;
    std::shared_ptr<RegNode> hklm = std::make_shared<RegNode>();
    std::shared_ptr<RegNode> hku = std::make_shared<RegNode>();
    std::vector<HiveInfo> hives;
    std::vector<ServiceRuntime> services;
    std::map<std::string, int> failCounts;
    std::string osVersion;  // HKLM\...\Windows NT\CurrentVersion "CurrentVersion"
    std::optional<Sid> loggedOnSid;

    const std::string& name() const { return config.name; }
    bool servesRemoteRegistry() const;  // caller holds mutex
    ServiceRuntime* service(const std::string& serviceName);
    std::optional<std::filesystem::path> driveRoot(char letter) const;
};

// Who a call reaches a computer as.
struct Identity {
    std::string domain;
    std::string user;
    bool viaCredential = false;  // an alternate credential the computer accepts: full rights
};

struct ResolvedPath {
    Status status = 0;
    std::shared_ptr<LabComputer> computer;  // null for the operator's own files
    std::filesystem::path real;
    bool isRoot = false;  // root of a share or drive: no "." and ".." entries
};

class LabState {
public:
    LabState(std::filesystem::path dir, LabOptions options, LabConfig config);

    const std::filesystem::path dir;
    const LabOptions options;
    const LabConfig config;

    // A computer by any name a caller may use: "", "\\NAME", NAME, an FQDN or a dotted
    // address ("" is the operator's computer). Null when unknown or its files are broken.
    std::shared_ptr<LabComputer> computer(const std::string& machineName);
    std::shared_ptr<LabComputer> operatorComputer() { return computer(""); }
    // Loads a computer for `lab check` whatever its problems.
    std::shared_ptr<LabComputer> loadForCheck(const std::string& folderName);
    std::vector<std::string> computerFolders() const;
    // Lower-case computer name that DNS gives `address`, or empty.
    std::string hostForAddress(const std::string& address) const;
    std::size_t loadedCount();

    // Latency, abandon and fail-first faults of one call; 0 to go on.
    Status enter(LabComputer* computer, const char* call);
    bool simulatedWait(std::chrono::milliseconds duration);  // scaled by the latency factor

    // Identity and rights.
    Identity identityFor(LabComputer& computer);
    bool allowed(LabComputer& computer, const std::optional<std::vector<std::string>>& list,
                 const Identity& id);
    bool isLocal(const LabComputer& computer) const {
        return equalsNoCase(computer.name(), config.operatorComputer);
    }
    const DomainDef* domain(const std::string& name) const;
    const AccountDef* domainAccount(const std::string& domainName, const std::string& account) const;
    bool inDomainGroup(const std::string& domainName, const std::string& user,
                       const std::string& group) const;

    // Sessions of WNetAddConnection2.
    struct Session {
        Identity identity;
    };
    std::mutex sessionsMutex;
    std::map<std::string, Session> sessions;  // lower-case computer name

    // Handles.
    std::uint64_t newHandle() { return nextHandle_++; }

    // Files in use (loaded hives) and attributes kept beside the real files.
    std::mutex filesMutex;
    std::map<std::string, int> inUse;                 // real path -> users
    std::map<std::string, std::uint32_t> attributes;  // real path -> attributes
    ResolvedPath resolveWindowsPath(const std::string& path, bool forShareAccess);
    // A drive path (C:\...) on `computer` as that computer sees it.
    ResolvedPath resolveDrivePath(const std::shared_ptr<LabComputer>& computer, const std::string& path);

    std::mutex randomMutex;
    std::mt19937 random;

    // The journal, scripted answers and hooks (LabScript.h).
    LabScript script;

private:
    std::shared_ptr<LabComputer> load(const std::string& folderName);
    std::optional<std::string> folderFor(const std::string& machineName);

    std::map<std::string, std::string> folders_;       // lower-case name -> folder name
    std::map<std::string, std::string> addressIndex_;  // address -> lower-case name
    std::mutex computersMutex_;
    std::map<std::string, std::shared_ptr<LabComputer>> computers_;
    std::map<std::string, std::shared_ptr<std::once_flag>> loading_;
    std::atomic<std::uint64_t> nextHandle_{0x100000000ULL};
};

// Loads a computer's folder (machine.json, registry/*.reg, the logged-on user's hive).
std::shared_ptr<LabComputer> loadComputer(LabState& lab, const std::filesystem::path& folder,
                                          const std::string& folderName);
// "The lab computer NAME cannot be used: file:line: message", what a call to it says; empty when usable.
std::string unusableComputerText(const LabComputer& computer);

// Windows-path helpers shared by the files and the hives.
std::vector<std::string> splitWindowsPath(const std::string& path);
// Finds `parts` below `base` without regard to case; parts that do not exist keep their
// spelling. Refuses symbolic links (they could lead out of the lab).
Status resolveBelow(const std::filesystem::path& base, const std::vector<std::string>& parts,
                    std::filesystem::path& result);

}  // namespace qs::platform::lab
