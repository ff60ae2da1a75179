#pragma once
// Account questions beyond single lookups, kept apart from the per-call decoders of Samr.* and
// Lsarpc.*: the computer accounts of a domain (samr SamrEnumerateUsersInDomain), who the caller
// is on a server (lsarpc LsarGetUserName), and which of a set of SIDs a server's aliases
// contain (samr SamrGetAliasMembership on its built-in domain).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Sid.h"
#include "platform/Win32.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/PipeOpener.h"

namespace qs::platform::live::rpc::accounts {

using Bytes = std::vector<std::uint8_t>;
using Stub = std::span<const std::uint8_t>;

inline constexpr std::uint16_t kSamrEnumerateUsersInDomain = 13;
inline constexpr std::uint16_t kLsarGetUserName = 45;
inline constexpr std::uint32_t kWorkstationTrustAccount = 0x00000080;
inline constexpr std::uint32_t kServerTrustAccount = 0x00000100;
inline constexpr NtStatus kStatusMoreEntries = 0x00000105;

Bytes encodeEnumerateUsers(const ContextHandle& domain, std::uint32_t resume, std::uint32_t accountControl,
                           std::uint32_t preferredMaximumLength);
// The account names of one batch and where the next batch starts.
NtStatus decodeEnumerateUsers(Stub stub, std::uint32_t& resume, std::vector<std::string>& names);

Bytes encodeGetUserName(const std::string& systemName);
NtStatus decodeGetUserName(Stub stub, std::string& user, std::string& authority);

// The account names of a domain's computers (workstation and server trust accounts, without
// their trailing "$") from the SAM of its controller `server`. NET_API_STATUS-like: 0, 5, or
// the failure of the pipe; `why` says what failed.
Status domainComputerAccounts(const PipeOpener& opener, const std::string& server, const std::string& domain,
                              std::vector<std::string>& names, std::string& why);

// The account this client is logged on as at `server` (its authority and name).
Status callerAccount(const PipeOpener& opener, const std::string& server, std::string& authority,
                     std::string& user, std::string& why);

// The global groups of account `rid` in `domain` (its NetBIOS name), from the SAM of `server`.
Status globalGroupSids(const PipeOpener& opener, const std::string& server, const std::string& domain,
                       std::uint32_t rid, std::vector<Sid>& groups, std::string& why);

// The relative ids of the built-in aliases (S-1-5-32-x) of `server` that hold any of `sids`.
Status builtinAliases(const PipeOpener& opener, const std::string& server, const std::vector<Sid>& sids,
                      std::vector<std::uint32_t>& aliases, std::string& why);

}  // namespace qs::platform::live::rpc::accounts
