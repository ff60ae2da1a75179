/*
 * Reaches the network-management and LSA services of remote Windows computers by naming a
 * computer, opening a named RPC pipe on it through `opener_`, and encoding and decoding one
 * operation per call. A server that is empty, "." or two backslashes and a dot means this Linux
 * computer. Only the time of day is answered for it, from `clock_`; most other calls answer
 * not-supported for it. LSA policies are the one stateful part. Each open policy keeps its own
 * client and server handle in `policies_` under a small number that the caller uses as its handle,
 * and every policy is closed on the server by `lsaClose` or by the destructor.
 */
#include "platform/live/LiveNetworkManagement.h"

#include <ctime>

#include "platform/LastOsError.h"
#include "platform/live/DomainComputers.h"
#include "platform/live/LiveUnavailable.h"
#include "platform/live/rpc/Lsarpc.h"
#include "platform/live/rpc/RpcSession.h"
#include "platform/live/rpc/Samr.h"
#include "platform/live/rpc/Srvsvc.h"
#include "platform/live/rpc/Wkssvc.h"

namespace qs::platform::live {

namespace {

constexpr NtStatus kStatusInvalidHandle = 0xC0000008;
constexpr NtStatus kStatusObjectNameInvalid = 0xC0000033;

bool isLocal(const std::string& name) {
    return name.empty() || name == "." || name == "\\\\.";
}

Status badName(const std::string& name) {
    SetLastOsErrorDetail("not a computer name: " + name);
    SetLastOsError(kErrorInvalidName);
    return kErrorInvalidName;
}

// Status 0 leaves the thread's last error alone. An empty `why` keeps whatever detail an earlier
// step recorded and still records the status.
Status recorded(Status status, const std::string& why) {
    if (status != 0) {
        if (!why.empty()) SetLastOsErrorDetail(why);
        SetLastOsError(status);
    }
    return status;
}

// `tm_gmtoff` is seconds east of UTC, so negating it and dividing by 60 gives minutes west. For
// example, a zone two hours east has gmtoff 7200, which gives -120. The result is -1 when
// localtime_r fails.
std::int32_t localMinutesWest(std::time_t at) {
    std::tm local{};
    if (!::localtime_r(&at, &local)) return -1;
    return static_cast<std::int32_t>(-local.tm_gmtoff / 60);
}

}  // namespace

// The time is split in UTC from the epoch offset. A moment 97445.678 s after the epoch gives
// elapsedt 97445, msecs 97445678, hours 3, mins 4, secs 5, hunds 67, day 2 and weekday 5.
TimeOfDayInfo timeOfDayAt(std::chrono::system_clock::time_point moment, std::int32_t minutesWest) {
    using namespace std::chrono;
    const auto sinceEpoch = moment.time_since_epoch();
    const auto secondsTotal = duration_cast<seconds>(sinceEpoch);
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch - secondsTotal);
    const sys_days day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::milliseconds> time(duration_cast<std::chrono::milliseconds>(moment - day));
    TimeOfDayInfo info;
    // Seconds and milliseconds since the epoch are cut to 32 bits, and msecs keeps only the low 32
    // bits.
    info.elapsedt = static_cast<std::uint32_t>(secondsTotal.count());
    info.msecs =
        static_cast<std::uint32_t>(duration_cast<std::chrono::milliseconds>(sinceEpoch).count() & 0xFFFFFFFF);
    info.hours = static_cast<std::uint32_t>(time.hours().count());
    info.mins = static_cast<std::uint32_t>(time.minutes().count());
    info.secs = static_cast<std::uint32_t>(time.seconds().count());
    info.hunds = static_cast<std::uint32_t>(milliseconds.count() / 10);
    info.timezone = minutesWest;
    info.tinterval = 310;
    info.day = static_cast<unsigned>(date.day());
    info.month = static_cast<unsigned>(date.month());
    info.year = static_cast<std::uint32_t>(static_cast<int>(date.year()));
    // c_encoding counts Sunday as 0.
    info.weekday = weekday(day).c_encoding();
    return info;
}

struct LiveNetworkManagement::Policy {
    std::mutex lock;  // one call at a time on the policy's pipe
    std::unique_ptr<rpc::lsarpc::LsaClient> client;
    rpc::ContextHandle handle;
};

LiveNetworkManagement::LiveNetworkManagement(rpc::PipeOpener opener,
                                             std::function<std::chrono::system_clock::time_point()> clock)
    : opener_(std::move(opener)),
      clock_(clock ? std::move(clock) : std::function<std::chrono::system_clock::time_point()>([] {
          return std::chrono::system_clock::now();
      })) {}

// The lock order here is `mutex_` and then each policy's lock. Other methods never take `mutex_`
// while they hold a policy lock.
LiveNetworkManagement::~LiveNetworkManagement() {
    // Policies a caller never closed: closed on their servers, not just forgotten.
    std::lock_guard guard(mutex_);
    for (auto& [handle, policy] : policies_) {
        std::lock_guard policyGuard(policy->lock);
        policy->client->close(policy->handle);
    }
}

Status LiveNetworkManagement::netRemoteTOD(const std::string& server, TimeOfDayInfo& info) {
    // The zone offset is taken at the same moment as the clock reading, so a daylight-saving
    // change cannot split the two. An injected clock therefore fixes both values.
    if (isLocal(server)) {
        const auto now = clock_();
        info = timeOfDayAt(now, localMinutesWest(std::chrono::system_clock::to_time_t(now)));
        return 0;
    }
    std::string name;
    // The normalized name picks the pipe's server and is also sent as "\\name" inside the request.
    if (!rpc::serverFromMachineName(server, name)) return badName(server);
    std::string why;
    const Status status = rpc::callOnce(
        opener_, name, "srvsvc", rpc::srvsvc::interfaceId(), rpc::srvsvc::kNetrRemoteTOD,
        rpc::srvsvc::encodeRemoteTOD("\\\\" + name),
        [&](std::span<const std::uint8_t> stub) { return rpc::srvsvc::decodeRemoteTOD(stub, info); }, why);
    return recorded(status, why);
}

Status LiveNetworkManagement::netUserGetGroups(const std::string& server, const std::string& user,
                                               std::uint32_t preferredMaxLength, NameBatch& result) {
    return userGroups(server, user, false, false, preferredMaxLength, result);
}

Status LiveNetworkManagement::netUserGetLocalGroups(const std::string& server, const std::string& user,
                                                    std::uint32_t flags, std::uint32_t preferredMaxLength,
                                                    NameBatch& result) {
    return userGroups(server, user, true, (flags & kLgIncludeIndirect) != 0, preferredMaxLength, result);
}

Status LiveNetworkManagement::userGroups(const std::string& server, const std::string& user, bool local,
                                         bool indirect, std::uint32_t preferredMaxLength, NameBatch& result) {
    // The result is emptied before any check, so a failure never leaves an earlier batch behind.
    result = {};
    if (isLocal(server)) return notSupported("this computer's groups");
    std::string name;
    if (!rpc::serverFromMachineName(server, name)) return badName(server);
    std::vector<std::string> names;
    std::string why;
    if (const Status status = rpc::samr::userGroups(opener_, name, user, local, indirect, names, why))
        return recorded(status, why);
    // The names fetched over SAMR are cut into a batch that is bounded by `preferredMaxLength`.
    return FillNameBatch(names, preferredMaxLength, 0, result);
}

Status LiveNetworkManagement::netGetDCName(const std::string&, const std::string&, std::string& dcName) {
    dcName.clear();
    return notSupported("network management (domain controller name)");
}

Status LiveNetworkManagement::netWkstaTransportEnum(const std::string& server,
                                                    std::vector<WkstaTransportInfo>& transports) {
    transports.clear();
    if (isLocal(server)) return notSupported("the workstation transports of this computer");
    std::string name;
    if (!rpc::serverFromMachineName(server, name)) return badName(server);
    std::string why;
    const Status status = rpc::callOnce(
        opener_, name, "wkssvc", rpc::wkssvc::interfaceId(), rpc::wkssvc::kNetrWkstaTransportEnum,
        rpc::wkssvc::encodeTransportEnum("\\\\" + name),
        [&](std::span<const std::uint8_t> stub) {
            return rpc::wkssvc::decodeTransportEnum(stub, transports);
        },
        why);
    // A more-data answer keeps the partial list the decoder produced. Any other failure empties
    // it.
    if (status != 0 && status != kErrorMoreData) transports.clear();
    return recorded(status, why);
}

// This answers with NT status codes rather than Win32 codes. A local name gives
// kStatusNotSupported and a refused name gives kStatusObjectNameInvalid, and each still records a
// detail.
NtStatus LiveNetworkManagement::lsaOpenPolicy(const std::string& systemName, std::uint32_t desiredAccess,
                                              LsaHandle& policy) {
    policy = 0;
    if (isLocal(systemName)) {
        notSupported("the local security authority of this computer");
        return kStatusNotSupported;
    }
    std::string name;
    if (!rpc::serverFromMachineName(systemName, name)) {
        badName(systemName);
        return kStatusObjectNameInvalid;
    }
    // Each policy gets a client and pipe of its own. The server work happens without `mutex_`
    // held, and a handle number is spent only after the policy is open on the server.
    auto opened = std::make_shared<Policy>();
    NtStatus status = rpc::lsarpc::LsaClient::open(opener_, name, opened->client);
    if (status != kStatusSuccess) {
        SetLastOsErrorDetail("the LSA of " + name + " could not be reached");
        return status;
    }
    status = opened->client->openPolicy(desiredAccess, opened->handle);
    if (status != kStatusSuccess) {
        if (!opened->client->lastFailure().empty()) SetLastOsErrorDetail(opened->client->lastFailure());
        return status;
    }
    std::lock_guard guard(mutex_);
    // Handle numbers only ever increase and are never reused after close, so a stale handle
    // answers kStatusInvalidHandle.
    policy = next_++;
    policies_[policy] = std::move(opened);
    return kStatusSuccess;
}

// This returns a shared copy, so `lsaClose` can erase the entry while a query still holds the
// Policy alive.
std::shared_ptr<LiveNetworkManagement::Policy> LiveNetworkManagement::find(LsaHandle handle) {
    std::lock_guard guard(mutex_);
    const auto it = policies_.find(handle);
    return it == policies_.end() ? nullptr : it->second;
}

NtStatus LiveNetworkManagement::lsaQueryPrimaryDomain(LsaHandle handle, PrimaryDomainInfo& info) {
    const auto policy = find(handle);
    if (!policy) return kStatusInvalidHandle;
    // The policy lock serializes calls on this policy's pipe. It also makes a concurrent
    // `lsaClose` wait until the query finishes.
    std::lock_guard guard(policy->lock);
    const NtStatus status =
        policy->client->queryDomain(policy->handle, rpc::lsarpc::kPolicyPrimaryDomainInformation, info);
    if (status != kStatusSuccess && !policy->client->lastFailure().empty())
        SetLastOsErrorDetail(policy->client->lastFailure());
    return status;
}

NtStatus LiveNetworkManagement::lsaClose(LsaHandle handle) {
    std::shared_ptr<Policy> policy;
    {
        // The entry is erased before the server is asked, so a second close of the same handle
        // answers kStatusInvalidHandle.
        std::lock_guard guard(mutex_);
        const auto it = policies_.find(handle);
        if (it == policies_.end()) return kStatusInvalidHandle;
        policy = std::move(it->second);
        policies_.erase(it);
    }
    std::lock_guard guard(policy->lock);
    // The handle is gone for the caller whatever the server answers, as LsaClose does.
    policy->client->close(policy->handle);
    return kStatusSuccess;
}

Status LiveNetworkManagement::lsaNtStatusToWinError(NtStatus status) {
    return ntStatusToWinError(status);
}

Status LiveNetworkManagement::callerIsAdministrator(const std::string& server, bool& administrator) {
    administrator = false;
    if (isLocal(server)) return notSupported("the administrators of this computer");
    std::string name;
    if (!rpc::serverFromMachineName(server, name)) return badName(server);
    std::string why;
    return recorded(callerAdministers(opener_, name, administrator, why), why);
}

// The domain is passed through without the local-name check that the other calls make.
Status LiveNetworkManagement::domainComputers(const std::string& domain, DomainComputerList& computers) {
    std::string why;
    return recorded(listDomainComputers(opener_, domain, computers, why), why);
}

// This counts policies opened and not yet closed.
std::size_t LiveNetworkManagement::openPolicyCount() {
    std::lock_guard guard(mutex_);
    return policies_.size();
}

}  // namespace qs::platform::live
