/*
 * Looks up Windows accounts on a remote computer through its LSA pipe, by name or by SID. Both
 * public lookups go through one helper: it checks the system name, opens an LSA client, opens a
 * policy for name lookups, runs a single translation and closes the policy. It then keeps the
 * result only if exactly one account came back with a real account type. LSA statuses become Win32
 * codes in win32OfLookupStatus, and the error detail is set on every path.
 */
#include "platform/live/LiveSecurity.h"

#include <functional>
#include <memory>

#include "platform/LastOsError.h"
#include "platform/formats/TextEncoding.h"
#include "platform/live/rpc/Lsarpc.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/RpcSession.h"

namespace qs::platform::live {

namespace {

namespace lsarpc = rpc::lsarpc;

// One translation on a policy opened for it. `translate` answers the LSA status and the one result.
Status lookup(const rpc::PipeOpener& opener, const std::string& systemName,
              const std::function<NtStatus(lsarpc::LsaClient&, const rpc::ContextHandle&,
                                           std::vector<AccountLookup>&)>& translate,
              AccountLookup& result) {
    // The result is cleared first, so every failure path hands back an empty lookup.
    result = {};
    if (systemName.empty() || systemName == ".") {
        SetLastOsErrorDetail("not available from Linux: local account lookups");
        return kErrorNotSupported;
    }
    std::string server;
    // The name passes the machine-name guard before it can become part of a pipe path. A refused
    // name is reported like a server that cannot be reached.
    if (!rpc::serverFromMachineName(systemName, server)) {
        SetLastOsErrorDetail("refused computer name \"" + sanitizeUtf8(systemName) + "\"");
        return kRpcServerUnavailable;
    }
    std::unique_ptr<lsarpc::LsaClient> client;
    Status opened = 0;
    std::string why;
    if (lsarpc::LsaClient::open(opener, server, client, &opened, &why) != kStatusSuccess) {
        SetLastOsErrorDetail(why);
        // A missing path, share or pipe means the computer serves no LSA, so this is reported as
        // an unavailable RPC server. Other open failures, such as access or logon, keep their own
        // codes.
        const bool unreachable =
            opened == kErrorBadNetpath || opened == kErrorBadNetName || opened == kErrorFileNotFound;
        return unreachable ? kRpcServerUnavailable : opened;
    }
    rpc::ContextHandle policy;
    NtStatus s = client->openPolicy(kPolicyLookupNames, policy);
    if (s == kStatusSuccess) {
        std::vector<AccountLookup> found;
        s = translate(*client, policy, found);
        // The policy is closed before the outcome is judged, so a failed translation still
        // releases it.
        client->close(policy);
        // A partial-mapping status is accepted because only one name is asked for. An entry whose
        // type is Unknown, Invalid or None is treated as not found.
        const bool mapped = (s == kStatusSuccess || s == lsarpc::kStatusSomeNotMapped) && found.size() == 1 &&
                            found[0].use != SidNameUse::Unknown && found[0].use != SidNameUse::Invalid &&
                            found[0].use != SidNameUse::None;
        if (mapped) {
            result = std::move(found[0]);
            SetLastOsErrorDetail({});
            return kErrorSuccess;
        }
        // A call that succeeded but yielded no usable account becomes none-mapped, so the caller
        // sees kErrorNoneMapped and not success. If openPolicy failed, s still holds its status.
        if (s == kStatusSuccess || s == lsarpc::kStatusSomeNotMapped) s = lsarpc::kStatusNoneMapped;
    }
    SetLastOsErrorDetail(client->lastFailure());
    return win32OfLookupStatus(s);
}

}  // namespace

Status win32OfLookupStatus(NtStatus status) {
    switch (status) {
        case kStatusSuccess:
            return kErrorSuccess;
        case lsarpc::kStatusNoneMapped:
        case lsarpc::kStatusSomeNotMapped:
            return kErrorNoneMapped;
        case kStatusAccessDenied:
            return kErrorAccessDenied;
        case kStatusOperationAborted:
            return kErrorOperationAborted;
        case 0xC000006D:  // STATUS_LOGON_FAILURE
            return kErrorLogonFailure;
        case 0xC002002E:  // the server does not implement the operation
            return 1745;
        case 0xC003000C:  // a malformed answer
            return 1783;
        // Any LSA status not listed here is reported as an unavailable RPC server.
        default:
            return kRpcServerUnavailable;
    }
}

Status LiveSecurity::lookupAccountName(const std::string& systemName, const std::string& accountName,
                                       AccountLookup& result) {
    // A name too long for the LSA string type is refused before any connection, with the same code
    // as an unknown account.
    if (!rpc::fitsUnicodeString(accountName)) {
        result = {};
        SetLastOsErrorDetail("account name too long for the LSA protocol");
        return kErrorNoneMapped;
    }
    const Status s = lookup(
        opener_, systemName,
        [&accountName](lsarpc::LsaClient& c, const rpc::ContextHandle& p, std::vector<AccountLookup>& found) {
            return c.lookupNames(p, {accountName}, found);
        },
        result);
    if (s == kErrorSuccess) {
        // The answer of a name lookup carries no name: it is the name asked for, without its domain.
        const std::size_t slash = accountName.find('\\');
        result.name = slash == std::string::npos ? accountName : accountName.substr(slash + 1);
    }
    return s;
}

Status LiveSecurity::lookupAccountSid(const std::string& systemName, const Sid& sid, AccountLookup& result) {
    const Status s = lookup(
        opener_, systemName,
        [&sid](lsarpc::LsaClient& c, const rpc::ContextHandle& p, std::vector<AccountLookup>& found) {
            return c.lookupSids(p, {sid}, found);
        },
        result);
    // The SID asked for is copied into the result only on success.
    if (s == kErrorSuccess) result.sid = sid;
    return s;
}

}  // namespace qs::platform::live
