/*
 * Declares one lab implementation per platform interface: registry, service control, network
 * management, account lookup, network connections, ICMP echo, host resolution, WMI, remote files
 * and the local system. Each holds a reference to one shared LabState. The backends that hand out
 * handles keep a map from handle value to what it refers to, next to a mutex, and expose
 * openHandleCount. Two helpers wrap calls: recorded copies a nonzero status into the thread's last
 * OS error, and scripted passes a call to the lab script, which may answer it.
 */
#pragma once
// Internal to the lab backend: one class per platform interface, all over one LabState.

#include <map>
#include <mutex>
#include <optional>

#include "platform/LastOsError.h"
#include "platform/Platform.h"
#include "platform/lab/LabState.h"

namespace qs::platform::lab {

// Calls whose Win32 counterpart reports failure through GetLastError also leave their code
// in the calling thread's last OS error.
template <typename F>
auto recorded(F&& call) {
    // Any nonzero status counts as failure and is stored, while success leaves the last OS error
    // untouched. A call returning 5 leaves 5 there and still returns 5.
    const auto status = call();
    if (status) SetLastOsError(status);
    return status;
}

// The journal entry of one call and its scripted answer, if any (LabScript.h); nullopt to
// go on. Callers that must build texts for it first ask lab.script.active().
inline std::optional<Status> scripted(LabState& lab, std::string_view call, std::string_view machine,
                                      const LabComputer* computer, std::string_view subject = {},
                                      std::string_view detail = {}) {
    // A null computer is passed on as an empty name.
    return lab.script.onCall(
        call, machine, computer ? std::string_view(computer->name()) : std::string_view(), subject, detail);
}

// Resolves an account name on the given computer; nullopt when it yields no SID.
std::optional<Sid> accountSid(LabState& lab, const LabComputer& c, const std::string& account);
std::string expandSystemVariables(const LabComputer& c, std::string text);

// The registry against the lab's computers. Every key handle it hands out is entered in handles_
// with the computer and node it refers to.
class LabRegistry final : public Registry {
public:
    explicit LabRegistry(LabState& lab) : lab_(lab) {}
    Status connectRegistry(const std::string& machineName, HKey root, HKey& result) override;
    Status openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired, HKey& result) override;
    Status createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                     const std::vector<std::uint8_t>* securityDescriptor, HKey& result,
                     bool* created) override;
    Status closeKey(HKey key) override;
    Status enumKey(HKey key, std::uint32_t index, std::string& name) override;
    Status enumValue(HKey key, std::uint32_t index, std::string& name, RegValue& value) override;
    Status queryInfoKey(HKey key, RegKeyInfo& info) override;
    Status queryValue(HKey key, const std::string& valueName, RegValue& value) override;
    Status setValue(HKey key, const std::string& valueName, const RegValue& value) override;
    Status deleteValue(HKey key, const std::string& valueName) override;
    Status deleteKey(HKey parent, const std::string& subKey) override;
    Status loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) override;
    Status unloadKey(HKey key, const std::string& subKey) override;

    // Lets callers check that every key handle opened was also closed.
    std::size_t openHandleCount();

private:
    // What one key handle refers to: the computer and registry node, shared with the lab state,
    // plus the access it was opened with.
    struct KeyHandle {
        std::shared_ptr<LabComputer> computer;
        std::shared_ptr<RegNode> node;
        std::uint32_t access = kKeyAllAccess;
        // Handles opened without connectRegistry start as local-machine handles with full access.
        HKey root = kHkeyLocalMachine;  // HKLM or HKU tree of the computer
        std::vector<std::string> path;  // below that root
        bool remote = false;
    };
    // Fills handle with the entry behind key, or returns a failure status.
    Status resolve(HKey key, KeyHandle& handle);
    HKey add(KeyHandle handle);
    // Shared by openKey and createKey: create tells them apart, and created reports, where given,
    // whether a new key was made.
    Status open(HKey parent, const std::string& subKey, std::uint32_t sam, bool create, HKey& result,
                bool* created, std::string_view detail);
    bool mayWrite(const KeyHandle& h);

    LabState& lab_;
    std::mutex mutex_;
    std::map<HKey, KeyHandle> handles_;
};

// Service control against the lab's computers. A manager handle and a service handle share one
// table and differ by an empty service name.
class LabServices final : public ServiceControl {
public:
    explicit LabServices(LabState& lab) : lab_(lab) {}
    Status openSCManager(const std::string& machineName, std::uint32_t desiredAccess,
                         ScHandle& result) override;
    Status openService(ScHandle manager, const std::string& serviceName, std::uint32_t desiredAccess,
                       ScHandle& result) override;
    Status closeServiceHandle(ScHandle handle) override;
    Status queryServiceStatus(ScHandle service, ServiceStatus& status) override;
    Status queryServiceConfig(ScHandle service, ServiceConfig& config) override;
    Status startService(ScHandle service) override;
    Status controlService(ScHandle service, std::uint32_t control, ServiceStatus& status) override;
    Status enumDependentServices(ScHandle service, std::uint32_t serviceState,
                                 std::vector<EnumServiceStatus>& services) override;

    std::size_t openHandleCount();

private:
    struct Handle {
        std::shared_ptr<LabComputer> computer;
        std::string service;  // empty for the manager
        std::uint32_t access = 0;
    };
    // Takes the access bits a call needs alongside the handle and fills out with its entry.
    Status serviceHandle(ScHandle h, std::uint32_t needed, Handle& out);
    LabState& lab_;
    std::mutex mutex_;
    std::map<ScHandle, Handle> handles_;
};

class LabNetApi final : public NetworkManagement {
public:
    explicit LabNetApi(LabState& lab) : lab_(lab) {}
    Status netRemoteTOD(const std::string& server, TimeOfDayInfo& info) override;
    Status netUserGetGroups(const std::string& server, const std::string& user,
                            std::uint32_t preferredMaxLength, NameBatch& result) override;
    Status netUserGetLocalGroups(const std::string& server, const std::string& user, std::uint32_t flags,
                                 std::uint32_t preferredMaxLength, NameBatch& result) override;
    Status netGetDCName(const std::string& server, const std::string& domain, std::string& dcName) override;
    Status netWkstaTransportEnum(const std::string& server,
                                 std::vector<WkstaTransportInfo>& transports) override;
    // The LSA calls return NtStatus values, as their Win32 counterparts do, and
    // lsaNtStatusToWinError maps one to a Win32 error code.
    NtStatus lsaOpenPolicy(const std::string& systemName, std::uint32_t desiredAccess,
                           LsaHandle& policy) override;
    NtStatus lsaQueryPrimaryDomain(LsaHandle policy, PrimaryDomainInfo& info) override;
    NtStatus lsaClose(LsaHandle policy) override;
    Status lsaNtStatusToWinError(NtStatus status) override;

    std::size_t openHandleCount();

private:
    LabState& lab_;
    std::mutex mutex_;
    // Each open policy handle is tied to the computer it was opened on.
    std::map<LsaHandle, std::shared_ptr<LabComputer>> policies_;
};

class LabSecurity final : public Security {
public:
    explicit LabSecurity(LabState& lab) : lab_(lab) {}
    Status lookupAccountName(const std::string& systemName, const std::string& accountName,
                             AccountLookup& result) override;
    Status lookupAccountSid(const std::string& systemName, const Sid& sid, AccountLookup& result) override;

private:
    LabState& lab_;
};

// Network connections and browsing against the lab. Each open enumeration keeps its full result
// list and a cursor.
class LabWNet final : public NetworkConnections {
public:
    explicit LabWNet(LabState& lab) : lab_(lab) {}
    Status wnetAddConnection2(const NetResource& resource, const std::optional<std::string>& password,
                              const std::optional<std::string>& userName, std::uint32_t flags) override;
    Status wnetCancelConnection2(const std::string& name, std::uint32_t flags, bool force) override;
    Status wnetGetProviderName(std::uint32_t netType, std::string& providerName) override;
    Status wnetOpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                        const NetResource* container, EnumHandle& handle) override;
    Status wnetEnumResource(EnumHandle handle, std::uint32_t& count, std::uint32_t bufferSize,
                            std::vector<NetResource>& entries) override;
    Status wnetCloseEnum(EnumHandle handle) override;
    Status wnetGetLastError(std::uint32_t& errorCode, std::string& description,
                            std::string& provider) override;

    std::size_t openHandleCount();

private:
    // The entries found when the enumeration was opened, the index of the next one to return, and
    // a status kept with the enumeration.
    struct Enumeration {
        std::vector<NetResource> entries;
        std::size_t next = 0;
        Status enumError = 0;
    };
    // Takes the failing status together with a browse error and a provider name, the kind of
    // detail wnetGetLastError reports.
    Status fail(Status status, const BrowseEntryError& error, const std::string& provider);
    LabState& lab_;
    std::mutex mutex_;
    std::map<EnumHandle, Enumeration> enums_;
};

class LabIcmp final : public IcmpEcho {
public:
    explicit LabIcmp(LabState& lab) : lab_(lab) {}
    Status icmpCreateFile(IcmpHandle& handle) override;
    // Returns a count rather than a Status, in the shape of the Win32 IcmpSendEcho, which returns
    // the number of replies received.
    std::uint32_t icmpSendEcho(IcmpHandle handle, const std::string& destination,
                               const std::vector<std::uint8_t>& payload, std::uint32_t timeoutMs,
                               EchoReply& reply) override;
    Status icmpCloseHandle(IcmpHandle handle) override;

    std::size_t openHandleCount();

private:
    LabState& lab_;
    std::mutex mutex_;
    // Only the keys matter here: each holds an open echo handle.
    std::map<IcmpHandle, bool> handles_;
};

class LabResolver final : public HostResolver {
public:
    explicit LabResolver(LabState& lab) : lab_(lab) {}
    Status getHostByName(const std::string& name, std::vector<std::string>& addresses) override;
    Status getHostByAddr(const std::string& dottedAddress, std::string& hostName) override;

private:
    LabState& lab_;
};

class LabWmi final : public Wmi {
public:
    explicit LabWmi(LabState& lab) : lab_(lab) {}
    WmiQueryResult queryFirst(const std::string& server, const std::string& nameSpace,
                              const std::string& query, const WmiConnectOptions& options) override;

private:
    LabState& lab_;
};

class LabFiles final : public RemoteFiles {
public:
    explicit LabFiles(LabState& lab) : lab_(lab) {}
    Status getFileAttributes(const std::string& path, std::uint32_t& attributes) override;
    Status setFileAttributes(const std::string& path, std::uint32_t attributes) override;
    Status createDirectory(const std::string& path) override;
    Status removeDirectory(const std::string& path) override;
    Status copyFile(const std::string& source, const std::string& destination, bool failIfExists) override;
    Status deleteFile(const std::string& path) override;
    Status findFiles(const std::string& directory, const std::string& pattern,
                     std::vector<FindData>& entries) override;
    Status readFile(const std::string& path, std::vector<std::uint8_t>& content) override;
    Status writeFile(const std::string& path, const std::vector<std::uint8_t>& content,
                     CreateDisposition disposition) override;
    Status openExclusive(const std::string& path) override;

private:
    // Resolves `path` for `call`; an answer (a failure, or the script's) ends the call.
    std::optional<Status> resolve(const std::string& path, const char* call, ResolvedPath& r,
                                  std::string_view detail = {});
    // Takes a real filesystem path, after resolve has mapped the remote path onto it.
    std::uint32_t attributesOf(const std::filesystem::path& real);
    bool inUse(const std::filesystem::path& real);
    LabState& lab_;
};

// The local machine's name, user, OS version and environment, together with the clock, sleeping
// and random numbers. Code that runs against the lab takes time and chance from this interface
// too.
class LabLocal final : public LocalSystem {
public:
    explicit LabLocal(LabState& lab) : lab_(lab) {}
    Status getComputerName(std::string& name) override;
    Status getUserName(std::string& name) override;
    OsVersionInfo getVersionEx() override;
    std::string expandEnvironmentStrings(const std::string& text) override;
    std::chrono::system_clock::time_point now() override;
    // Returns a bool rather than a Status.
    bool sleep(std::chrono::milliseconds duration) override;
    std::uint32_t randomBetween(std::uint32_t low, std::uint32_t high) override;

private:
    LabState& lab_;
};

}  // namespace qs::platform::lab
