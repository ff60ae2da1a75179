#pragma once
// Account lookups on remote computers through their LSA (lsarpc pipe): a policy opened for
// name lookups, one translation, the policy closed. Linux keeps no Windows accounts, so the
// local computer (an empty system name or ".") answers 50.

#include "platform/Security.h"
#include "platform/live/rpc/PipeOpener.h"

namespace qs::platform::live {

class LiveSecurity final : public Security {
public:
    explicit LiveSecurity(rpc::PipeOpener opener) : opener_(std::move(opener)) {}

    Status lookupAccountName(const std::string& systemName, const std::string& accountName,
                             AccountLookup& result) override;
    Status lookupAccountSid(const std::string& systemName, const Sid& sid, AccountLookup& result) override;

private:
    rpc::PipeOpener opener_;
};

// The Win32 code LookupAccountName / LookupAccountSid give for an LSA status.
Status win32OfLookupStatus(NtStatus status);

}  // namespace qs::platform::live
