/*
 * Implements every platform interface on one object over machine records held by lower-case name,
 * and exposes them as a single Platform whose ten references all point at this object. Registry,
 * service-manager and LSA handles are numbers drawn from one counter and mapped to a machine and a
 * lower-case path or service name. Each call resolves its handle, reads or edits that machine's
 * maps and returns a Win32-style status. Tests set the public knobs before the code under test
 * runs and read the counters and call logs afterwards. Most calls run under one mutex.
 */
#pragma once
// A small in-memory network behind the platform interfaces, for the library's unit tests:
// computers with a registry, services, groups, transports, accounts, connections and ICMP
// answers, each knob set directly by the test. Thread-safe; it records the calls a test
// needs to see (connections, hive loads, echo requests).

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qs::test {

using namespace qs::platform;

inline std::string lowerText(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline std::string bareName(const std::string& name)
{
    // Strips one leading "\\\\", so "\\\\PC1" and "PC1" name the same machine.
    return name.rfind("\\\\", 0) == 0 ? name.substr(2) : name;
}

inline RegValue textValue(const std::string& text, std::uint32_t type = kRegSz)
{
    RegValue v;
    v.type = type;
    v.data.assign(text.begin(), text.end());
    v.data.push_back(0);
    return v;
}

inline RegValue dwordValue(std::uint32_t n)
{
    RegValue v;
    v.type = kRegDword;
    for (int i = 0; i < 4; ++i)
        v.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return v;
}

struct FakeService {
    std::string displayName;
    // A new service is stopped and demand-start unless the test says otherwise.
    std::uint32_t state = kServiceStopped;
    std::uint32_t startType = kServiceDemandStart;
    std::vector<std::string> dependents;  // names of services depending on this one
    bool stopHangs = false;               // a stop leaves it STOP_PENDING with a frozen check point
};

inline FakeService makeService(std::string displayName, std::uint32_t state, std::vector<std::string> dependents = {})
{
    FakeService s;
    s.displayName = std::move(displayName);
    s.state = state;
    s.dependents = std::move(dependents);
    return s;
}

struct FakeEcho {
    // Defaults to one reply, success and 5 ms. A destination with no entry gets zero replies and a
    // timeout status instead.
    std::uint32_t replies = 1;
    std::uint32_t status = kIpSuccess;
    std::uint32_t roundTripMs = 5;
};

// Holds one computer's state. Registry keys form a flat map of full lower-case paths, and each
// ancestor of a stored key is stored as well, so a key's children are found by path prefix.
struct FakeMachine {
    // Registry: lower-case full path ("hklm\software\...") -> values by lower-case name.
    std::map<std::string, std::map<std::string, RegValue>> keys;
    std::map<std::string, std::string> keyNames;  // lower-case path -> last component as written
    Status registryStatus = 0;                    // answered by RegConnectRegistry
    std::set<std::string> registryUsers;          // users of a connection that lift registryStatus
    // When nonzero, openSCManager fails with this status.
    Status managerStatus = 0;
    // Keyed by the lower-case service name, because openService looks names up in lower case.
    std::map<std::string, FakeService> services;
    // lower file -> (relative key -> values) inside the hive
    std::map<std::string, std::map<std::string, std::map<std::string, RegValue>>> hiveFiles;
    // When empty, the LSA domain query answers WORKGROUP with no second member.
    std::optional<PrimaryDomainInfo> domain;
    // When nonzero, lsaOpenPolicy fails with this status.
    NtStatus lsaStatus = 0;
    std::map<std::string, std::vector<std::string>> globalGroups, localGroups;  // lower account -> groups
    std::uint32_t groupBatch = 0;  // entries per group call; 0: all
    // When nonzero, both group calls fail with this status.
    Status groupStatus = 0;
    TimeOfDayInfo tod;
    // netRemoteTOD copies tod and then returns this status, so the copy happens even on failure.
    Status todStatus = 0;
    std::vector<WkstaTransportInfo> transports;
    std::map<std::string, std::string> credentials;  // user -> password accepted by WNetAddConnection2

    void addKey(const std::string& path)
    {
        std::string sofar;
        std::size_t start = 0;
        for (;;) {
            const auto slash = path.find('\\', start);
            const std::string part = path.substr(start, slash - start);
            sofar = sofar.empty() ? part : sofar + "\\" + part;
            keys[lowerText(sofar)];
            if (!keyNames.count(lowerText(sofar)))
                keyNames[lowerText(sofar)] = part;
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
    }
    void set(const std::string& path, const std::string& name, RegValue value)
    {
        addKey(path);
        keys[lowerText(path)][lowerText(name)] = std::move(value);
    }
    void setText(const std::string& path, const std::string& name, const std::string& text) { set(path, name, textValue(text)); }
    void removeKey(const std::string& path)
    {
        const std::string lower = lowerText(path);
        for (auto it = keys.begin(); it != keys.end();)
            it = (it->first == lower || it->first.rfind(lower + "\\", 0) == 0) ? keys.erase(it) : std::next(it);
    }
    bool hasKey(const std::string& path) const { return keys.count(lowerText(path)) != 0; }
};

class FakeNetwork : public Registry,
                    public ServiceControl,
                    public NetworkManagement,
                    public Security,
                    public NetworkConnections,
                    public IcmpEcho,
                    public HostResolver,
                    public Wmi,
                    public RemoteFiles,
                    public LocalSystem {
public:
    explicit FakeNetwork(std::string operatorName = "OPERATOR") : localName(std::move(operatorName))
    {
        machines[lowerText(localName)];
    }

    Platform& platform() { return platform_; }

    // Creates the machine on first use, so a test sets up a computer just by naming it.
    FakeMachine& machine(const std::string& name) { return machines[lowerText(name)]; }

    // ---- knobs and records (set before the calls; read after them) -----------------------
    std::string localName;
    OsVersionInfo localVersion{kVerPlatformWin32Nt, 5, 1, 2600};
    std::map<std::string, AccountLookup> accounts;  // lower "system|account" or "*|account"
    Status dcStatus = 0;
    std::string dcName = "\\\\DC01";
    std::map<std::string, std::vector<std::string>> dns;  // lower name -> addresses
    // The status getHostByName returns for a name that is not in dns.
    Status dnsStatus = kWsaHostNotFound;
    std::map<std::string, FakeEcho> echo;               // address -> answer
    Status providerStatus = 0;
    // nullopt records a connection added without a user name.
    std::map<std::string, std::optional<std::string>> connectionUsers;  // lower remote -> user
    std::vector<std::string> connectionLog;  // "add \\PC user pw" / "cancel \\PC"
    std::vector<std::optional<std::string>> passwordsSeen;
    // Gets one "subkey<-file" entry per loadKey that passed the handle check, written before the
    // file lookup, so failed loads appear too.
    std::vector<std::string> hiveLoads;
    // Each counter is raised before the call can fail, so it counts attempts rather than
    // successes.
    int echoRequests = 0;
    int registryConnects = 0;
    int serviceManagerOpens = 0;
    int netCalls = 0;
    Status unsupportedNetStatus = 0;  // answered by every network-management call when set

    void addAccount(const std::string& system, const std::string& account, const std::string& sid, SidNameUse use,
                    const std::string& domain)
    {
        AccountLookup a;
        a.sid = *Sid::parse(sid);
        a.name = account.substr(account.find('\\') == std::string::npos ? 0 : account.find('\\') + 1);
        a.referencedDomain = domain;
        a.use = use;
        accounts[lowerText(system + "|" + account)] = a;
    }

    // ---- Registry ---------------------------------------------------------------------------
    Status connectRegistry(const std::string& machineName, HKey root, HKey& result) override
    {
        std::lock_guard lock(mutex_);
        ++registryConnects;
        // An empty name means the local machine, and a "\\\\" prefix is dropped.
        const std::string name = machineName.empty() ? localName : bareName(machineName);
        auto it = machines.find(lowerText(name));
        if (it == machines.end())
            return kErrorBadNetpath;
        // A set registryStatus refuses the connection unless a connection to "\\\\name" was added
        // with a user listed in registryUsers.
        if (it->second.registryStatus != 0) {
            auto user = connectionUsers.find(lowerText("\\\\" + name));
            if (user == connectionUsers.end() || !user->second || !it->second.registryUsers.count(lowerText(*user->second)))
                return it->second.registryStatus;
        }
        // Only HKLM and HKU can be connected.
        if (root != kHkeyLocalMachine && root != kHkeyUsers)
            return kErrorInvalidParameter;
        // Handles come from one counter shared by all handle kinds. Each registry handle maps to a
        // machine and the root path "hklm" or "hku".
        result = nextHandle_++;
        handles_[result] = {lowerText(name), root == kHkeyLocalMachine ? "hklm" : "hku"};
        return 0;
    }
    // Opens existing keys only. The sub path is joined in lower case, so the case of the caller's
    // path never matters.
    Status openKey(HKey parent, const std::string& subKey, std::uint32_t, HKey& result) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(parent, h))
            return kErrorInvalidHandle;
        const std::string path = join(h.path, subKey);
        if (!machines[h.machine].keys.count(path))
            return kErrorFileNotFound;
        result = nextHandle_++;
        handles_[result] = {h.machine, path};
        return 0;
    }
    // Creates the path and any missing ancestors, and sets created to whether the exact path was
    // new. A security descriptor is only kept in lastDescriptor and is not applied to the key.
    Status createKey(HKey parent, const std::string& subKey, std::uint32_t, const std::vector<std::uint8_t>* sd,
                     HKey& result, bool* created) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(parent, h))
            return kErrorInvalidHandle;
        const std::string path = join(h.path, subKey);
        auto& m = machines[h.machine];
        if (created)
            *created = !m.keys.count(path);
        m.addKey(path);
        if (sd)
            lastDescriptor = *sd;
        result = nextHandle_++;
        handles_[result] = {h.machine, path};
        return 0;
    }
    // Predefined roots close successfully without a handle entry. Closing the same handle twice
    // gives kErrorInvalidHandle the second time.
    Status closeKey(HKey key) override
    {
        std::lock_guard lock(mutex_);
        if (isPredefinedKey(key))
            return 0;
        return handles_.erase(key) ? 0 : kErrorInvalidHandle;
    }
    // Counts direct children in map order, which is sorted lower-case path order, and returns the
    // spelling of the index-th child. A path with a further backslash after the prefix is a
    // grandchild and is skipped. For example, under "hklm\\a" holding "hklm\\a\\x" and
    // "hklm\\a\\x\\y", index 0 gives "x" and index 1 gives kErrorNoMoreItems.
    Status enumKey(HKey key, std::uint32_t index, std::string& name) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(key, h))
            return kErrorInvalidHandle;
        std::uint32_t i = 0;
        const auto& m = machines[h.machine];
        for (const auto& [path, values] : m.keys) {
            if (path.rfind(h.path + "\\", 0) != 0 || path.find('\\', h.path.size() + 1) != std::string::npos)
                continue;
            if (i++ == index) {
                name = m.keyNames.at(path);
                return 0;
            }
        }
        return kErrorNoMoreItems;
    }
    // Value enumeration and key info are not modelled and answer kErrorNotSupported.
    Status enumValue(HKey, std::uint32_t, std::string&, RegValue&) override { return kErrorNotSupported; }
    Status queryInfoKey(HKey, RegKeyInfo&) override { return kErrorNotSupported; }
    // Value names are compared without regard to case, and a missing value gives
    // kErrorFileNotFound.
    Status queryValue(HKey key, const std::string& valueName, RegValue& value) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(key, h))
            return kErrorInvalidHandle;
        auto& values = machines[h.machine].keys[h.path];
        auto it = values.find(lowerText(valueName));
        if (it == values.end())
            return kErrorFileNotFound;
        value = it->second;
        return 0;
    }
    // Adds or replaces the value in the handle's key, under its lower-case name.
    Status setValue(HKey key, const std::string& valueName, const RegValue& value) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(key, h))
            return kErrorInvalidHandle;
        machines[h.machine].keys[h.path][lowerText(valueName)] = value;
        return 0;
    }
    Status deleteValue(HKey, const std::string&) override { return kErrorNotSupported; }
    // Deletes the key together with everything under it. A key that does not exist gives
    // kErrorFileNotFound.
    Status deleteKey(HKey parent, const std::string& subKey) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(parent, h))
            return kErrorInvalidHandle;
        const std::string path = join(h.path, subKey);
        auto& m = machines[h.machine];
        if (!m.keys.count(path))
            return kErrorFileNotFound;
        m.removeKey(path);
        return 0;
    }
    // Works only on an HKU handle. The hive file is looked up by lower-case name and its keys and
    // values are copied under "HKU\\subKey". Loading a name that is already loaded gives
    // kErrorAlreadyExists, so of two callers loading the same name, only the first succeeds until
    // unloadKey runs.
    Status loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(key, h) || h.path != "hku")
            return kErrorInvalidParameter;
        auto& m = machines[h.machine];
        hiveLoads.push_back(subKey + "<-" + hiveFile);
        auto file = m.hiveFiles.find(lowerText(hiveFile));
        if (file == m.hiveFiles.end())
            return kErrorFileNotFound;
        // The upper-case "HKU" still matches "hku", because addKey and hasKey lower-case the paths
        // they are given.
        const std::string root = "HKU\\" + subKey;
        if (m.hasKey(root))
            return kErrorAlreadyExists;
        m.addKey(root);
        for (const auto& [inner, values] : file->second) {
            m.addKey(root + "\\" + inner);
            for (const auto& [name, value] : values)
                m.set(root + "\\" + inner, name, value);
        }
        return 0;
    }
    // Removes the loaded subtree; unloading a name that is not loaded gives
    // kErrorInvalidParameter.
    Status unloadKey(HKey key, const std::string& subKey) override
    {
        std::lock_guard lock(mutex_);
        Handle h;
        if (!resolve(key, h) || h.path != "hku")
            return kErrorInvalidParameter;
        auto& m = machines[h.machine];
        if (!m.hasKey("HKU\\" + subKey))
            return kErrorInvalidParameter;
        m.removeKey("HKU\\" + subKey);
        return 0;
    }

    // ---- Services -----------------------------------------------------------------------------
    Status openSCManager(const std::string& machineName, std::uint32_t, ScHandle& result) override
    {
        std::lock_guard lock(mutex_);
        ++serviceManagerOpens;
        // An unknown machine answers kRpcServerUnavailable. A manager handle has an empty path,
        // and serviceOf uses that to refuse it as a service.
        auto it = machines.find(lowerText(bareName(machineName.empty() ? localName : machineName)));
        if (it == machines.end())
            return kRpcServerUnavailable;
        if (it->second.managerStatus)
            return it->second.managerStatus;
        result = nextHandle_++;
        scHandles_[result] = {it->first, ""};
        return 0;
    }
    // Looks the service up by lower-case name, and the new handle records that name as its path.
    Status openService(ScHandle manager, const std::string& serviceName, std::uint32_t, ScHandle& result) override
    {
        std::lock_guard lock(mutex_);
        auto it = scHandles_.find(manager);
        if (it == scHandles_.end())
            return kErrorInvalidHandle;
        if (!machines[it->second.machine].services.count(lowerText(serviceName)))
            return kErrorServiceDoesNotExist;
        result = nextHandle_++;
        scHandles_[result] = {it->second.machine, lowerText(serviceName)};
        return 0;
    }
    // Closes both manager and service handles. An unknown or already closed handle gives
    // kErrorInvalidHandle.
    Status closeServiceHandle(ScHandle handle) override
    {
        std::lock_guard lock(mutex_);
        return scHandles_.erase(handle) ? 0 : kErrorInvalidHandle;
    }
    // Only STOP_PENDING reports progress, as check point 1 with wait hint 2000. Because the check
    // point never moves, a stop with stopHangs set looks frozen to a caller that waits on it.
    Status queryServiceStatus(ScHandle service, ServiceStatus& status) override
    {
        std::lock_guard lock(mutex_);
        FakeService* s = serviceOf(service);
        if (!s)
            return kErrorInvalidHandle;
        status.currentState = s->state;
        status.checkPoint = s->state == kServiceStopPending ? 1 : 0;
        status.waitHint = s->state == kServiceStopPending ? 2000 : 0;
        return 0;
    }
    // Every service reports the same binary path; only the display name and start type come from
    // the record.
    Status queryServiceConfig(ScHandle service, ServiceConfig& config) override
    {
        std::lock_guard lock(mutex_);
        FakeService* s = serviceOf(service);
        if (!s)
            return kErrorInvalidHandle;
        config.displayName = s->displayName;
        config.startType = s->startType;
        config.binaryPathName = "C:\\WINDOWS\\system32\\svchost.exe";
        return 0;
    }
    // A start takes effect at once and has no start-pending state. A disabled service fails, and a
    // running one reports already running.
    Status startService(ScHandle service) override
    {
        std::lock_guard lock(mutex_);
        FakeService* s = serviceOf(service);
        if (!s)
            return kErrorInvalidHandle;
        if (s->startType == kServiceDisabled)
            return kErrorServiceDisabled;
        if (s->state == kServiceRunning)
            return kErrorServiceAlreadyRunning;
        s->state = kServiceRunning;
        return 0;
    }
    // Every control code is treated as a stop. The stop fails while the service is not running or
    // while any listed dependent is running. Otherwise the service becomes stopped, or
    // STOP_PENDING when stopHangs is set.
    Status controlService(ScHandle service, std::uint32_t, ServiceStatus& status) override
    {
        std::lock_guard lock(mutex_);
        FakeService* s = serviceOf(service);
        if (!s)
            return kErrorInvalidHandle;
        if (s->state != kServiceRunning)
            return kErrorServiceNotActive;
        auto& all = machines[scHandles_[service].machine].services;
        for (const auto& d : s->dependents)
            if (all[lowerText(d)].state == kServiceRunning)
                return kErrorDependentServicesRunning;
        s->state = s->stopHangs ? kServiceStopPending : kServiceStopped;
        status.currentState = s->state;
        return 0;
    }
    // Lists the dependents named in the service record, filtered by state, where anything not
    // stopped counts as active. Results are appended to out without clearing it first.
    Status enumDependentServices(ScHandle service, std::uint32_t filter, std::vector<EnumServiceStatus>& out) override
    {
        std::lock_guard lock(mutex_);
        FakeService* s = serviceOf(service);
        if (!s)
            return kErrorInvalidHandle;
        auto& all = machines[scHandles_[service].machine].services;
        for (const auto& d : s->dependents) {
            const auto& dep = all[lowerText(d)];
            const bool active = dep.state != kServiceStopped;
            if ((filter == kServiceActive && active) || (filter == kServiceInactive && !active) || filter == kServiceStateAll)
                out.push_back({d, dep.displayName, {}});
        }
        return 0;
    }

    // ---- Network management ---------------------------------------------------------------------
    Status netRemoteTOD(const std::string& server, TimeOfDayInfo& info) override
    {
        // Copies the machine's tod even when todStatus is set, then returns todStatus.
        std::lock_guard lock(mutex_);
        ++netCalls;
        if (unsupportedNetStatus)
            return unsupportedNetStatus;
        auto* m = find(server);
        if (!m)
            return kErrorBadNetpath;
        info = m->tod;
        return m->todStatus;
    }
    // Both group calls share groups(), which uses the global table here and the local table in the
    // next call.
    Status netUserGetGroups(const std::string& server, const std::string& user, std::uint32_t, NameBatch& result) override
    {
        return groups(server, user, false, result);
    }
    Status netUserGetLocalGroups(const std::string& server, const std::string& user, std::uint32_t, std::uint32_t,
                                 NameBatch& result) override
    {
        return groups(server, user, true, result);
    }
    // Both names are ignored: every caller gets dcName unless dcStatus or unsupportedNetStatus is
    // set.
    Status netGetDCName(const std::string&, const std::string&, std::string& name) override
    {
        std::lock_guard lock(mutex_);
        ++netCalls;
        if (unsupportedNetStatus)
            return unsupportedNetStatus;
        if (dcStatus)
            return dcStatus;
        name = dcName;
        return 0;
    }
    // Returns the machine's transports as set; an unknown machine gives kErrorBadNetpath.
    Status netWkstaTransportEnum(const std::string& server, std::vector<WkstaTransportInfo>& transports) override
    {
        std::lock_guard lock(mutex_);
        ++netCalls;
        auto* m = find(server);
        if (!m)
            return kErrorBadNetpath;
        transports = m->transports;
        return 0;
    }
    // The policy handle remembers the machine's lower-case bare name, so lsaQueryPrimaryDomain can
    // find the machine again.
    NtStatus lsaOpenPolicy(const std::string& systemName, std::uint32_t, LsaHandle& policy) override
    {
        std::lock_guard lock(mutex_);
        auto* m = find(systemName);
        if (!m)
            return kRpcNtServerUnavailable;
        if (m->lsaStatus)
            return m->lsaStatus;
        policy = nextHandle_++;
        lsaHandles_[policy] = lowerText(bareName(systemName));
        return 0;
    }
    // Answers the machine's domain, or WORKGROUP when none was set.
    NtStatus lsaQueryPrimaryDomain(LsaHandle policy, PrimaryDomainInfo& info) override
    {
        std::lock_guard lock(mutex_);
        auto it = lsaHandles_.find(policy);
        if (it == lsaHandles_.end())
            return kStatusInvalidParameter;
        const auto& m = machines[it->second];
        info = m.domain.value_or(PrimaryDomainInfo{"WORKGROUP", std::nullopt});
        return 0;
    }
    // Closing an unknown policy also succeeds.
    NtStatus lsaClose(LsaHandle policy) override
    {
        std::lock_guard lock(mutex_);
        lsaHandles_.erase(policy);
        return 0;
    }
    // Maps the two NT statuses that the fake itself returns, and turns every other status into
    // 317.
    Status lsaNtStatusToWinError(NtStatus status) override
    {
        switch (status) {
        case kStatusAccessDenied: return kErrorAccessDenied;
        case kRpcNtServerUnavailable: return kRpcServerUnavailable;
        default: return 317;
        }
    }

    // ---- Security ---------------------------------------------------------------------------------
    Status lookupAccountName(const std::string& systemName, const std::string& accountName, AccountLookup& result) override
    {
        // Records each "system|account" pair asked. The machine-specific key is tried before the
        // "*" wildcard, so a per-system entry overrides a general one.
        std::lock_guard lock(mutex_);
        lookups.push_back(systemName + "|" + accountName);
        for (const std::string& key : {lowerText(bareName(systemName) + "|" + accountName), lowerText("*|" + accountName)}) {
            auto it = accounts.find(key);
            if (it != accounts.end()) {
                result = it->second;
                return 0;
            }
        }
        return kErrorNoneMapped;
    }
    // Ignores the system and returns the first account, in key order, whose SID matches.
    Status lookupAccountSid(const std::string&, const Sid& sid, AccountLookup& result) override
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, account] : accounts)
            if (account.sid == sid) {
                result = account;
                return 0;
            }
        return kErrorNoneMapped;
    }
    std::vector<std::string> lookups;

    // ---- Network connections -------------------------------------------------------------------------
    Status wnetAddConnection2(const NetResource& resource, const std::optional<std::string>& password,
                              const std::optional<std::string>& userName, std::uint32_t) override
    {
        // Every attempt is logged, including failed ones. With a user name, the machine must list
        // that user with exactly this password, the user matched without case and the password
        // with case. Without a user name the connection is accepted. The user, or nullopt, becomes
        // the connection's user, which connectRegistry checks.
        std::lock_guard lock(mutex_);
        passwordsSeen.push_back(password);
        connectionLog.push_back("add " + resource.remoteName + " " + userName.value_or("<none>"));
        auto* m = find(resource.remoteName);
        if (!m)
            return kErrorBadNetpath;
        if (userName) {
            auto it = m->credentials.find(lowerText(*userName));
            if (it == m->credentials.end() || !password || it->second != *password)
                return kErrorLogonFailure;
        }
        connectionUsers[lowerText(resource.remoteName)] = userName;
        return 0;
    }
    // Cancelling a connection that is not recorded gives kErrorNotConnected.
    Status wnetCancelConnection2(const std::string& name, std::uint32_t, bool) override
    {
        std::lock_guard lock(mutex_);
        connectionLog.push_back("cancel " + name);
        return connectionUsers.erase(lowerText(name)) ? 0 : kErrorNotConnected;
    }
    // Reads only providerStatus and takes no lock.
    Status wnetGetProviderName(std::uint32_t, std::string& providerName) override
    {
        if (providerStatus)
            return providerStatus;
        providerName = "Microsoft Windows Network";
        return 0;
    }
    // Network resource enumeration and extended errors are not modelled and answer
    // kErrorNotSupported.
    Status wnetOpenEnum(std::uint32_t, std::uint32_t, std::uint32_t, const NetResource*, EnumHandle&) override { return kErrorNotSupported; }
    Status wnetEnumResource(EnumHandle, std::uint32_t&, std::uint32_t, std::vector<NetResource>&) override { return kErrorNotSupported; }
    Status wnetCloseEnum(EnumHandle) override { return kErrorNotSupported; }
    Status wnetGetLastError(std::uint32_t&, std::string&, std::string&) override { return kErrorNotSupported; }

    // ---- ICMP and names -----------------------------------------------------------------------------------
    Status icmpCreateFile(IcmpHandle& handle) override
    {
        // Each handle is a fresh number, and icmpCloseHandle does not track them.
        std::lock_guard lock(mutex_);
        handle = nextHandle_++;
        return 0;
    }
    // Answers by exact destination string, without lower-casing, and ignores the timeout. The
    // payload is kept for the test, and the reply echoes the destination as its address. The
    // return value is the reply count, so an unknown address gives 0 replies with kIpReqTimedOut.
    std::uint32_t icmpSendEcho(IcmpHandle, const std::string& destination, const std::vector<std::uint8_t>& payload,
                               std::uint32_t, EchoReply& reply) override
    {
        std::lock_guard lock(mutex_);
        ++echoRequests;
        lastPayload = payload;
        auto it = echo.find(destination);
        const FakeEcho answer = it == echo.end() ? FakeEcho{0, kIpReqTimedOut, 0} : it->second;
        reply.address = destination;
        reply.status = answer.status;
        reply.roundTripTime = answer.roundTripMs;
        return answer.replies;
    }
    Status icmpCloseHandle(IcmpHandle) override { return 0; }
    // Records every name asked for. An unknown name returns dnsStatus, which defaults to host not
    // found.
    Status getHostByName(const std::string& name, std::vector<std::string>& addresses) override
    {
        std::lock_guard lock(mutex_);
        resolved.push_back(name);
        auto it = dns.find(lowerText(name));
        if (it == dns.end())
            return dnsStatus;
        addresses = it->second;
        return 0;
    }
    // Reverse lookups always fail with host not found.
    Status getHostByAddr(const std::string&, std::string&) override { return kWsaHostNotFound; }
    std::vector<std::string> resolved;
    std::vector<std::uint8_t> lastPayload;
    std::vector<std::uint8_t> lastDescriptor;

    // ---- unused here ----------------------------------------------------------------------------------------
    WmiQueryResult queryFirst(const std::string&, const std::string&, const std::string&, const WmiConnectOptions&) override
    {
        // WMI queries return a default-constructed result.
        return {};
    }
    // Remote file operations are not modelled and answer kErrorNotSupported.
    Status getFileAttributes(const std::string&, std::uint32_t&) override { return kErrorNotSupported; }
    Status setFileAttributes(const std::string&, std::uint32_t) override { return kErrorNotSupported; }
    Status createDirectory(const std::string&) override { return kErrorNotSupported; }
    Status removeDirectory(const std::string&) override { return kErrorNotSupported; }
    Status copyFile(const std::string&, const std::string&, bool) override { return kErrorNotSupported; }
    Status deleteFile(const std::string&) override { return kErrorNotSupported; }
    Status findFiles(const std::string&, const std::string&, std::vector<FindData>&) override { return kErrorNotSupported; }
    Status readFile(const std::string&, std::vector<std::uint8_t>&) override { return kErrorNotSupported; }
    Status writeFile(const std::string&, const std::vector<std::uint8_t>&, CreateDisposition) override { return kErrorNotSupported; }
    Status openExclusive(const std::string&) override { return kErrorNotSupported; }

    // ---- local system ------------------------------------------------------------------------------------------
    Status getComputerName(std::string& name) override
    {
        // The local name is the operator name given to the constructor.
        name = localName;
        return 0;
    }
    Status getUserName(std::string& name) override
    {
        name = "operator";
        return 0;
    }
    OsVersionInfo getVersionEx() override { return localVersion; }
    // Environment strings come back unexpanded.
    std::string expandEnvironmentStrings(const std::string& text) override { return text; }
    // The clock is fixed at the epoch, so any interval measured with now() is zero.
    std::chrono::system_clock::time_point now() override { return {}; }
    // Records the requested duration instead of sleeping and reports the sleep as completed, so
    // retry loops run without delay.
    bool sleep(std::chrono::milliseconds duration) override
    {
        std::lock_guard lock(mutex_);
        sleeps.push_back(duration.count());
        return true;
    }
    // Always returns the lower bound, so random choices repeat from run to run.
    std::uint32_t randomBetween(std::uint32_t low, std::uint32_t) override { return low; }
    std::vector<long long> sleeps;

    // Counts of open handles, to show nothing is left open.
    std::size_t openRegistryHandles()
    {
        std::lock_guard lock(mutex_);
        // Predefined roots never enter handles_, so a nonzero count means a key was opened or
        // created and never closed.
        return handles_.size();
    }
    std::size_t openServiceHandles()
    {
        std::lock_guard lock(mutex_);
        return scHandles_.size();
    }

private:
    // machine is the lower-case key into machines. path is the lower-case registry path, or for
    // service handles the service name, which is empty for a manager.
    struct Handle {
        std::string machine;
        std::string path;
    };

    // Predefined roots resolve to the local machine without a handle entry; any other number must
    // be a live handle.
    bool resolve(HKey key, Handle& h)
    {
        if (key == kHkeyLocalMachine || key == kHkeyUsers) {
            h = {lowerText(localName), key == kHkeyLocalMachine ? "hklm" : "hku"};
            return true;
        }
        auto it = handles_.find(key);
        if (it == handles_.end())
            return false;
        h = it->second;
        return true;
    }
    // Only the sub path is lower-cased, because base paths already are.
    static std::string join(const std::string& base, const std::string& sub)
    {
        return sub.empty() ? base : base + "\\" + lowerText(sub);
    }
    // An empty name means the local machine, and a "\\\\" prefix is dropped.
    FakeMachine* find(const std::string& name)
    {
        auto it = machines.find(lowerText(bareName(name.empty() ? localName : name)));
        return it == machines.end() ? nullptr : &it->second;
    }
    // Manager handles have an empty path and are refused as services.
    FakeService* serviceOf(ScHandle handle)
    {
        auto it = scHandles_.find(handle);
        if (it == scHandles_.end() || it->second.path.empty())
            return nullptr;
        return &machines[it->second.machine].services[it->second.path];
    }
    // Returns at most groupBatch names, always counted from the start, with totalEntries set to
    // the full count and kErrorMoreData when the list is cut. For example, five groups with
    // groupBatch 2 give the first two names and kErrorMoreData on every call.
    Status groups(const std::string& server, const std::string& user, bool local, NameBatch& result)
    {
        std::lock_guard lock(mutex_);
        ++netCalls;
        if (unsupportedNetStatus)
            return unsupportedNetStatus;
        auto* m = find(server);
        if (!m)
            return kErrorBadNetpath;
        if (m->groupStatus)
            return m->groupStatus;
        auto& table = local ? m->localGroups : m->globalGroups;
        auto it = table.find(lowerText(user));
        if (it == table.end())
            return kNerrUserNotFound;
        result.totalEntries = static_cast<std::uint32_t>(it->second.size());
        const std::size_t count = m->groupBatch ? std::min<std::size_t>(m->groupBatch, it->second.size()) : it->second.size();
        result.names.assign(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(count));
        return count < it->second.size() ? kErrorMoreData : 0;
    }

public:
    // The map is public so tests can reach it directly; its keys are lower-case machine names.
    std::map<std::string, FakeMachine> machines;

private:
    std::mutex mutex_;
    // A single counter for registry, service, LSA and ICMP handles, so handles of different kinds
    // never share a number.
    HKey nextHandle_ = 0x1000;
    std::map<HKey, Handle> handles_;
    std::map<ScHandle, Handle> scHandles_;
    std::map<LsaHandle, std::string> lsaHandles_;
    // All ten interface references point at this object.
    Platform platform_{*this, *this, *this, *this, *this, *this, *this, *this, *this, *this};
};

}  // namespace qs::test
