#pragma once
// The security account manager (samr pipe), as far as the groups of a user need it: connect,
// find the computer's account domain, open it and the built-in domain, look a user up, read
// its global groups and the local groups (aliases) it belongs to, and name them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Sid.h"
#include "platform/Win32.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/Pdu.h"
#include "platform/live/rpc/PipeOpener.h"

namespace qs::platform::live::rpc::samr {

using Bytes = std::vector<std::uint8_t>;
using Stub = std::span<const std::uint8_t>;

SyntaxId interfaceId();

enum Opnum : std::uint16_t {
    kCloseHandle = 1,
    kLookupDomainInSamServer = 5,
    kEnumerateDomainsInSamServer = 6,
    kOpenDomain = 7,
    kGetAliasMembership = 16,
    kLookupNamesInDomain = 17,
    kLookupIdsInDomain = 18,
    kOpenUser = 34,
    kGetGroupsForUser = 39,
    kConnect2 = 57,
};

Bytes encodeConnect2(const std::string& serverName, std::uint32_t desiredAccess);
Bytes encodeCloseHandle(const ContextHandle& handle);
Bytes encodeEnumerateDomains(const ContextHandle& server);
Bytes encodeLookupDomain(const ContextHandle& server, const std::string& domainName);
Bytes encodeOpenDomain(const ContextHandle& server, std::uint32_t desiredAccess, const Sid& domain);
Bytes encodeLookupNames(const ContextHandle& domain, const std::vector<std::string>& names);
Bytes encodeLookupIds(const ContextHandle& domain, const std::vector<std::uint32_t>& rids);
Bytes encodeOpenUser(const ContextHandle& domain, std::uint32_t desiredAccess, std::uint32_t rid);
Bytes encodeGetGroupsForUser(const ContextHandle& user);
Bytes encodeGetAliasMembership(const ContextHandle& domain, const std::vector<Sid>& sids);

// Every answer ends with an NTSTATUS.
NtStatus decodeHandle(Stub stub, ContextHandle& handle);  // Connect2, OpenDomain, OpenUser, CloseHandle
NtStatus decodeEnumerateDomains(Stub stub, std::vector<std::string>& names);
// The names of an enumeration buffer (a relative id and a name per entry, at most 1000), as
// EnumerateDomainsInSamServer and EnumerateUsersInDomain answer it; nothing for a null buffer.
void readEnumerationNames(NdrReader& r, std::vector<std::string>& names);
NtStatus decodeLookupDomain(Stub stub, Sid& domain);
// LookupNamesInDomain: relative ids and uses, one each per name.
NtStatus decodeLookupNames(Stub stub, std::vector<std::uint32_t>& rids, std::vector<std::uint32_t>& uses);
NtStatus decodeLookupIds(Stub stub, std::vector<std::string>& names);
NtStatus decodeRelativeIds(Stub stub, std::vector<std::uint32_t>& rids);  // GetGroupsForUser
NtStatus decodeAliasMembership(Stub stub, std::vector<std::uint32_t>& rids);

// The global groups of `user` (name or DOMAIN\name) on `server`, or its local groups (the
// aliases of the computer's account domain and of the built-in domain that the user, or with
// `indirect` one of its global groups, belongs to). Answers NET_API_STATUS: 0, 2221 for an
// unknown user, 5 access denied, or the failure of the pipe; `why` says what failed.
Status userGroups(const PipeOpener& opener, const std::string& server, const std::string& user, bool local,
                  bool indirect, std::vector<std::string>& names, std::string& why);

}  // namespace qs::platform::live::rpc::samr
