#pragma once
// Account lookups of remote Windows computers through their LSA (the lsarpc pipe): a policy
// opened for the lookup, one name or SID translated, the policy closed again. Linux keeps no
// Windows accounts, so a lookup on this computer (an empty system name or ".") answers 50.
// Codes as LookupAccountName / LookupAccountSid leave them: 1332 nothing mapped, 53 / 1722
// computer or service not reached, 5 access denied, 123 a system name that could change
// which pipe is opened.

#include "platform/Security.h"
#include "platform/live/rpc/PipeOpener.h"

namespace qs::platform::live {

class LiveSecurity final : public Security {
public:
    explicit LiveSecurity(rpc::PipeOpener opener);
    Status lookupAccountName(const std::string& systemName, const std::string& accountName,
                             AccountLookup& result) override;
    Status lookupAccountSid(const std::string& systemName, const Sid& sid, AccountLookup& result) override;

private:
    template <class Lookup>
    Status lookup(const std::string& systemName, AccountLookup& result, Lookup&& translate);

    rpc::PipeOpener opener_;
};

}  // namespace qs::platform::live
