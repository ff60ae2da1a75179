#pragma once
// Account lookups of the security API. Mirrors:
//   lookupAccountName  LookupAccountName
//   lookupAccountSid   LookupAccountSid
// Both answer the Win32 code of GetLastError after the real call (0 on success, 1332
// ERROR_NONE_MAPPED for an unknown name or SID, 1722 / 53 when systemName cannot be
// reached, 5 access denied). The SID and name buffers belong to the caller, so the
// size-probing first call of the Win32 pattern has no counterpart here.
// systemName: empty (or ".") for the local computer, else "\\NAME" or NAME.
// accountName: "name", "DOMAIN\name" or "COMPUTER\name", compared without regard to case.

#include <string>

#include "platform/Sid.h"
#include "platform/Win32.h"

namespace qs::platform {

struct AccountLookup {
    Sid sid;
    std::string name;              // account name as the system spells it
    std::string referencedDomain;  // domain, computer name or "BUILTIN" / "NT AUTHORITY"
    SidNameUse use = SidNameUse::None;
};

class Security {
public:
    virtual ~Security() = default;
    virtual Status lookupAccountName(const std::string& systemName, const std::string& accountName,
                                     AccountLookup& result) = 0;
    virtual Status lookupAccountSid(const std::string& systemName, const Sid& sid, AccountLookup& result) = 0;
};

}  // namespace qs::platform
