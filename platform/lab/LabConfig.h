#pragma once
// The lab's files as data: lab.json (the network) and machine.json (one computer), read
// with every problem collected as "file:line: message" rather than stopping at the first,
// so `quillsend-cli lab check` can report them all.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sid.h"
#include "platform/Win32.h"
#include "platform/Wmi.h"
#include "platform/formats/AsciiCase.h"

namespace qs::platform::lab {

struct LabProblem {
    std::string file;
    int line = 0;
    std::string message;
    // "file:line: message"; problems of a whole file or folder (line 0) read "file: message".
    std::string text() const {
        return file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message;
    }
};
using LabProblems = std::vector<LabProblem>;

struct AccountDef {
    std::string name;
    std::uint32_t rid = 0;
    SidNameUse use = SidNameUse::User;
    std::vector<std::string> groups;  // global groups of the same domain (users only)
};

struct DomainDef {
    std::string name;     // NetBIOS name, e.g. CORP
    std::string dnsName;  // e.g. corp.example
    Sid sid;
    std::vector<std::string> controllers;  // computer names; the first is the primary
    std::vector<AccountDef> accounts;      // standard accounts and groups are added when missing
};

struct BrowseEntryError {
    Status openError = 0;      // answered by WNetOpenEnum on this container
    Status enumError = 0;      // answered by the first WNetEnumResource on it
    std::string extendedText;  // for 1208: WNetGetLastError's description
};

struct BrowseDomain {
    std::string name;
    std::vector<std::string> machines;
    BrowseEntryError error;
};

struct BrowseProvider {
    std::string name;
    std::vector<BrowseDomain> domains;
    BrowseEntryError error;
};

struct LabConfig {
    std::string operatorComputer;
    std::string operatorUser;
    std::string operatorDomain;  // the account's domain (a computer name for a local account)
    std::vector<DomainDef> domains;
    std::vector<BrowseProvider> browse;
    std::uint32_t browseBatch = 0;  // entries per WNetEnumResource at most; 0 = as many as fit
    std::map<std::string, std::vector<std::string>> dnsForward;  // lower-case name -> addresses
    std::map<std::string, std::string> dnsReverse;               // address -> host name
};

struct ServiceDef {
    std::string name;
    std::string displayName;
    std::string binaryPath;
    std::uint32_t state = kServiceStopped;
    std::uint32_t startType = kServiceDemandStart;
    std::vector<std::string> dependsOn;
};

struct CredentialDef {
    std::string user;  // DOMAIN\name or COMPUTER\name
    std::optional<std::string> password;
};

struct FailFirstDef {
    std::string call;  // Win32 call name, e.g. RegConnectRegistry
    int times = 1;
    Status status = 0;
};

struct TransportDef {
    std::string name;
    std::string address;  // twelve hexadecimal digits
    std::uint32_t qualityOfService = 0;
    std::uint32_t numberOfVcs = 0;
    bool wanIsh = false;
};

struct FaultsDef {
    bool offline = false;           // nothing answers at all
    std::string registry;           // "", "refused", "unreachable"
    bool registryReadOnly = false;  // keys and values cannot be written
    bool serviceManagerRefused = false;
    bool adminShares = true;
    bool wmiUnavailable = false;
    std::vector<std::string> wmiMissing;  // WMI classes that answer no object
    std::vector<FailFirstDef> failFirst;
};

struct MachineConfig {
    std::string name;
    std::string address;
    std::string domain;     // domain of a member computer, or
    std::string workgroup;  // workgroup of a computer standing alone
    std::optional<Sid> sid;
    std::string osName;
    bool x64 = false;
    std::string windowsDir = "C:\\WINDOWS";
    std::string loggedOn;  // DOMAIN\user or empty
    std::vector<AccountDef> localAccounts;
    std::vector<std::pair<std::string, std::vector<std::string>>> localGroups;
    std::vector<ServiceDef> services;
    bool icmpAnswers = true;
    std::uint32_t icmpStatus = 0;
    std::uint32_t icmpRoundTripMs = 1;
    std::optional<std::vector<std::string>> accessRegistry, accessServices, accessShares;
    std::vector<CredentialDef> credentials;
    std::map<std::string, std::vector<WmiObject>> wmi;  // lower-case class -> objects
    std::optional<std::vector<TransportDef>> transports;
    std::int64_t clockSkewSeconds = 0;
    std::optional<std::int32_t> utcOffsetMinutes = 0;  // nullopt: time zone unknown
    std::uint32_t latencyMs = 0;
    std::uint32_t groupBatch = 0;
    std::map<std::string, std::string> shares;  // extra share name (upper) -> "C:\\path"
    FaultsDef faults;
};

// Reads lab.json of `labDir`. problems receives every problem; the answer is usable only
// when no problem was added.
LabConfig readLabConfig(const std::filesystem::path& labDir, LabProblems& problems);
// Reads computers/<folder>/machine.json. `displayName` prefixes the problems' file names.
MachineConfig readMachineConfig(const std::filesystem::path& file, const std::string& displayName,
                                const std::string& folderName, LabProblems& problems);

// Splits "DOMAIN\name" into its parts; a name without backslash has an empty domain.
std::pair<std::string, std::string> splitAccount(const std::string& account);

}  // namespace qs::platform::lab
