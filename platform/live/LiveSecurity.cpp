#include "platform/live/LiveSecurity.h"

#include "platform/LastOsError.h"
#include "platform/live/LiveUnavailable.h"
#include "platform/live/rpc/Lsarpc.h"
#include "platform/live/rpc/RpcSession.h"

namespace qs::platform::live {

namespace {

Status failed(Status code) {
    SetLastOsError(code);
    return code;
}

bool mapped(SidNameUse use) {
    return use != SidNameUse::None && use != SidNameUse::Invalid && use != SidNameUse::Unknown;
}

}  // namespace

LiveSecurity::LiveSecurity(rpc::PipeOpener opener) : opener_(std::move(opener)) {}

template <class Lookup>
Status LiveSecurity::lookup(const std::string& systemName, AccountLookup& result, Lookup&& translate) {
    result = {};
    if (systemName.empty() || systemName == "." || systemName == "\\\\.")
        return notSupported("account lookups on this computer");
    std::string server;
    if (!rpc::serverFromMachineName(systemName, server)) {
        SetLastOsErrorDetail("not a computer name: " + systemName);
        return failed(kErrorInvalidName);
    }
    std::unique_ptr<rpc::lsarpc::LsaClient> client;
    NtStatus status = rpc::lsarpc::LsaClient::open(opener_, server, client);
    if (status != kStatusSuccess) return failed(ntStatusToWinError(status));
    rpc::ContextHandle policy;
    status = client->openPolicy(kPolicyLookupNames, policy);
    if (status != kStatusSuccess) {
        if (!client->lastFailure().empty()) SetLastOsErrorDetail(client->lastFailure());
        return failed(ntStatusToWinError(status));
    }
    std::vector<AccountLookup> found;
    status = translate(*client, policy, found);
    const std::string why = client->lastFailure();
    client->close(policy);
    if (status == rpc::lsarpc::kStatusNoneMapped || (status == kStatusSuccess && found.empty()) ||
        (status == rpc::lsarpc::kStatusSomeNotMapped && (found.empty() || !mapped(found.front().use))))
        return failed(kErrorNoneMapped);
    if (status != kStatusSuccess && status != rpc::lsarpc::kStatusSomeNotMapped) {
        if (!why.empty()) SetLastOsErrorDetail(why);
        return failed(ntStatusToWinError(status));
    }
    if (!mapped(found.front().use)) return failed(kErrorNoneMapped);
    result = std::move(found.front());
    return 0;
}

Status LiveSecurity::lookupAccountName(const std::string& systemName, const std::string& accountName,
                                       AccountLookup& result) {
    const Status status = lookup(
        systemName, result,
        [&](rpc::lsarpc::LsaClient& client, const rpc::ContextHandle& policy,
            std::vector<AccountLookup>& found) { return client.lookupNames(policy, {accountName}, found); });
    // The translation carries the SID and the domain; the name is the one asked for,
    // without its domain part.
    if (status == 0 && result.name.empty()) result.name = accountName.substr(accountName.find('\\') + 1);
    return status;
}

Status LiveSecurity::lookupAccountSid(const std::string& systemName, const Sid& sid, AccountLookup& result) {
    const Status status =
        lookup(systemName, result,
               [&](rpc::lsarpc::LsaClient& client, const rpc::ContextHandle& policy,
                   std::vector<AccountLookup>& found) { return client.lookupSids(policy, {sid}, found); });
    if (status == 0) result.sid = sid;  // the translation carries names only
    return status;
}

}  // namespace qs::platform::live
