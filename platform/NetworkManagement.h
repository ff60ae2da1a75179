#pragma once
// Network management (netapi32) and the local security authority. Mirrors:
//   netRemoteTOD            NetRemoteTOD
//   netUserGetGroups        NetUserGetGroups (level 0)
//   netUserGetLocalGroups   NetUserGetLocalGroups (level 0)
//   netGetDCName            NetGetDCName
//   netWkstaTransportEnum   NetWkstaTransportEnum (level 0)
//   lsaOpenPolicy           LsaOpenPolicy
//   lsaQueryPrimaryDomain   LsaQueryInformationPolicy(PolicyPrimaryDomainInformation)
//   lsaClose                LsaClose
//   lsaNtStatusToWinError   LsaNtStatusToWinError
// The net* calls answer NET_API_STATUS (Win32 codes plus NERR_* from 2100 on, 234 for a
// partial answer); the lsa* calls answer NTSTATUS. Buffers are owned by the caller, so
// NetApiBufferFree and LsaFreeMemory have no counterpart here.
// Server names: empty for the local computer, else "\\NAME" (a bare NAME is accepted).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sid.h"
#include "platform/Win32.h"

namespace qs::platform {

// TIME_OF_DAY_INFO: the clock of the computer in UTC plus its zone offset.
struct TimeOfDayInfo {
    std::uint32_t elapsedt = 0;  // seconds since 1970-01-01 00:00 UTC
    std::uint32_t msecs = 0;
    std::uint32_t hours = 0, mins = 0, secs = 0, hunds = 0;  // UTC
    std::int32_t timezone = -1;  // minutes west of UTC (UTC - local); -1 when unknown
    std::uint32_t tinterval = 310;
    std::uint32_t day = 1, month = 1, year = 1970, weekday = 4;  // weekday 0 = Sunday
};

// WKSTA_TRANSPORT_INFO_0.
struct WkstaTransportInfo {
    std::uint32_t qualityOfService = 0;
    std::uint32_t numberOfVcs = 0;
    std::string transportName;     // e.g. \Device\NetBT_Tcpip_{...}
    std::string transportAddress;  // twelve hexadecimal digits
    bool wanIsh = false;
};

// A batch of names answered by the group enumerations.
struct NameBatch {
    std::vector<std::string> names;  // entries of this call
    std::uint32_t totalEntries = 0;  // entries the server holds in all
};

// Fills `result` from `all` the way the real calls fill their buffer: entries in order while
// they fit into preferredMaxLength (0xFFFFFFFF: no bound) counted as a pointer and a UTF-16
// string each, and at most `batchSize` of them when that is not 0. Answers 234
// (ERROR_MORE_DATA) when some were left out, else 0.
Status FillNameBatch(const std::vector<std::string>& all, std::uint32_t preferredMaxLength,
                     std::uint32_t batchSize, NameBatch& result);

using LsaHandle = std::uint64_t;
inline constexpr std::uint32_t kPolicyViewLocalInformation = 0x0001;
inline constexpr std::uint32_t kPolicyLookupNames = 0x0800;

// POLICY_PRIMARY_DOMAIN_INFO: the domain or workgroup a computer belongs to. A workgroup
// member (or a computer standing alone) has no domain SID.
struct PrimaryDomainInfo {
    std::string name;
    std::optional<Sid> sid;
};

// The computers of a domain as its controller lists them.
struct DomainComputerList {
    std::vector<std::string> names;       // resolved in the domain's DNS
    std::vector<std::string> unresolved;  // accounts that no DNS record names
    std::string source;                   // which controller answered, and how the names were resolved
};

class NetworkManagement {
public:
    virtual ~NetworkManagement() = default;

    virtual Status netRemoteTOD(const std::string& server, TimeOfDayInfo& info) = 0;

    // Global groups of `user` (name or DOMAIN\name) as held by `server`; 2221 unknown user.
    // preferredMaxLength bounds one answer the way the real call does: when the server
    // holds more entries than fit, the status is 234 (ERROR_MORE_DATA) and totalEntries
    // tells how many there are. Like the real call there is no resume handle: a repeated
    // call starts from the first entry again.
    virtual Status netUserGetGroups(const std::string& server, const std::string& user,
                                    std::uint32_t preferredMaxLength, NameBatch& result) = 0;
    // Local groups (aliases) of the server that `user` is a member of; flags 0 for direct
    // membership, LG_INCLUDE_INDIRECT to include membership through global groups.
    virtual Status netUserGetLocalGroups(const std::string& server, const std::string& user,
                                         std::uint32_t flags, std::uint32_t preferredMaxLength,
                                         NameBatch& result) = 0;

    // Primary domain controller of `domain` (empty: the primary domain of `server`) as
    // "\\NAME"; 2453 (NERR_DCNotFound) when none answers.
    virtual Status netGetDCName(const std::string& server, const std::string& domain,
                                std::string& dcName) = 0;

    virtual Status netWkstaTransportEnum(const std::string& server,
                                         std::vector<WkstaTransportInfo>& transports) = 0;

    virtual NtStatus lsaOpenPolicy(const std::string& systemName, std::uint32_t desiredAccess,
                                   LsaHandle& policy) = 0;
    virtual NtStatus lsaQueryPrimaryDomain(LsaHandle policy, PrimaryDomainInfo& info) = 0;
    virtual NtStatus lsaClose(LsaHandle policy) = 0;
    virtual Status lsaNtStatusToWinError(NtStatus status) = 0;

    // Beyond netapi32: what a network without a Windows logon of the operator's own (Linux)
    // asks a domain's controller and the computers themselves. Both answer 50 (not supported)
    // unless the backend has them.
    //
    // Whether the account this program is logged on as at `server` administers it: its
    // BUILTIN\Administrators alias holds the account or one of the account's global groups.
    virtual Status callerIsAdministrator(const std::string& server, bool& administrator);
    // The computers `domain`'s controller has accounts for, where no browse service lists them.
    virtual Status domainComputers(const std::string& domain, DomainComputerList& computers);
};

}  // namespace qs::platform
