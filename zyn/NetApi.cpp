/*
 * Wraps the platform's network-management, LSA and WNet calls in functions that return false on
 * failure and record the reason through the shared error and log helpers. Each call first puts the
 * machine name in the form it needs: with the UNC prefix for network-management and WNet calls,
 * without it for LSA. It then passes the name through CheckMachineName before the platform is
 * asked. A network-management entry point the backend cannot bind records one fixed library text;
 * other failures record a code or a network message text. Group enumeration gathers names across
 * repeated calls, remote time becomes a day count, transports become TransportRec entries, and
 * connections pass passwords through a PlatformPassword copy that is wiped afterwards.
 */
#include "zyn/NetApi.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/LastOsError.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"
#include "zyn/PlatformAccess.h"

namespace qs::zyn {
namespace {

using platform::kErrorSuccess;
using platform::Status;
using platform::host::SecretText;

// Preferred buffer size handed to both group enumerations; each call still loops until it has
// every name.
constexpr std::uint32_t kPreferredGroupBuffer = 0x8000;
// The quality-of-service value that marks a transport as a candidate for Primary in
// EnumTransports.
constexpr std::uint32_t kPrimaryQualityOfService = 0xFFFF;
constexpr platform::NtStatus kStatusNotSupported = 0xC00000BB;
// What an LSA entry point the platform does not offer answers instead of being called.
constexpr platform::NtStatus kUnboundLsaStatus = 0xFFFF;

// A network-management call the backend does not offer is an entry point that could not be bound.
bool isUnbound(Status status) {
    // Only kErrorNotSupported counts as unbound. Any other status returns false without recording
    // anything, so the caller records it in its own way.
    if (status != platform::kErrorNotSupported) return false;
    RecordErrorMessage("Cannot load library \"netapi32.dll\" or linked libraries", false, ERR_CUSTOM_MESSAGE);
    return true;
}

// Records exactly one message: the library text when the call is unbound (isUnbound records it),
// otherwise the network text of the status.
void recordNetStatus(Status status) {
    if (!isUnbound(status)) RecordErrorMessage(NetApiErrorText(status), false, ERR_CUSTOM_MESSAGE);
}

using platform::equalsNoCase;

// Orders names without regard to case, so "Admins" and "ADMINS" are one entry in the seen set of
// enumerateGroups.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return platform::lessNoCase(a, b); }
};

// Turns the NT status into a platform error code, records that code and logs it together with the
// machine name the LSA call was made for.
void recordLsaFailure(platform::NtStatus status, std::string_view machine) {
    // kStatusNotSupported is swapped for kUnboundLsaStatus before translation, so an LSA entry
    // point the platform lacks reports the same as an unbound one.
    if (status == kStatusNotSupported) status = kUnboundLsaStatus;
    RecordErrorCode(PlatformNetApi().lsaNtStatusToWinError(status));
    LogLastError("GetDomainMembership", std::string(machine));
}

template <typename Call>
bool enumerateGroups(std::string_view server, std::string_view account, std::vector<std::string>& groups,
                     Call call) {
    // Group calls take the server with its UNC prefix; the check runs on that prefixed form.
    const std::string prefixed = IncludeUncPrefix(server);
    if (!CheckMachineName(prefixed)) return false;
    // Repeated calls start again from the first entry, so only names not seen before count;
    // the total is compared with what this enumeration gathered, not with entries the caller
    // already had in the list.
    std::set<std::string, NoCaseLess> seen;
    for (;;) {
        platform::NameBatch batch;
        const Status status = call(prefixed, std::string(account), batch);
        // kErrorMoreData means a partial batch, which is kept; any other non-success status ends
        // the enumeration with the status recorded.
        if (status != kErrorSuccess && status != platform::kErrorMoreData) {
            recordNetStatus(status);
            return false;
        }
        bool addedNew = false;
        for (auto& name : batch.names) {
            if (!seen.insert(name).second) continue;
            addedNew = true;
            groups.push_back(std::move(name));
        }
        // Example: totalEntries 5, a first batch of 3 names, then a batch repeating all 5 adds 2
        // and seen reaches 5, so the loop stops with 5 names appended. A batch that adds nothing
        // new also stops the loop, so a call that keeps returning the same names cannot loop
        // forever.
        if (!addedNew || seen.size() >= batch.totalEntries) return true;
    }
}

// Whole days from 1899-12-30 to the given date, computed with chrono calendar arithmetic: the
// epoch itself gives 0 and the day after it gives 1.
double oleDays(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    const sys_days epoch =
        year_month_day{std::chrono::year{1899}, std::chrono::month{12}, std::chrono::day{30}};
    return static_cast<double>((date - epoch).count());
}

// Splits at most the first 12 characters into dash-separated pairs: "000C293A115F" becomes
// "00-0C-29-3A-11-5F". An odd length leaves a short last group, so "ABC" becomes "AB-C".
std::string dashed(const std::string& address) {
    std::string text;
    for (std::size_t i = 0; i < address.size() && i < 12; i += 2) {
        if (!text.empty()) text += '-';
        text += address.substr(i, 2);
    }
    return text;
}

// The connection itself; the reason of a failure is handed back to the caller so that another
// thread's recording cannot take its place.
bool addConnection(std::string_view machineName, const std::string& userName, const SecretText& password,
                   std::uint32_t flags, std::string& failureText) {
    const std::string prefixed = IncludeUncPrefix(machineName);
    if (!CheckMachineName(prefixed)) {
        // The failure text is whatever LastErrorText reports right after the name check failed.
        failureText = LastErrorText();
        return false;
    }
    platform::NetResource resource;
    resource.type = platform::kResourceTypeAny;
    resource.remoteName = prefixed;
    std::optional<std::string> user;
    // An empty user name becomes no value at all, so the platform call gets no user rather than an
    // empty one.
    if (!userName.empty()) user = userName;
    // The copy made here lives until the function returns, so it is wiped only after the
    // connection call has used it.
    const PlatformPassword platformPassword(password);
    const Status status = PlatformWNet().wnetAddConnection2(resource, platformPassword.get(), user, flags);
    if (status == kErrorSuccess) return true;
    failureText = NetApiErrorText(status);
    // The text is also recorded as the last error, for callers such as AddConnection that do not
    // take failureText.
    RecordErrorMessage(failureText, false, ERR_CUSTOM_MESSAGE);
    return false;
}

}  // namespace

bool GetLocalComputerName(std::string& name) {
    const Status status = PlatformLocal().getComputerName(name);
    if (status == kErrorSuccess) {
        // A successful name is cut to at most 259 characters; a failure records the raw status
        // code.
        if (name.size() > 259) name.resize(259);
        return true;
    }
    RecordErrorCode(status);
    return false;
}

std::string GetLanmanProviderName() {
    std::string name;
    const Status status = PlatformWNet().wnetGetProviderName(platform::kWnncNetLanman, name);
    if (status == kErrorSuccess) return name;
    // The status is made the OS last error so that LogApiError reports this failure.
    platform::SetLastOsError(status);
    LogApiError("GetLanmanProviderName");
    return {};
}

bool GetDomainMembership(std::string_view machineName, DomainMembership& kind, std::string& domainName) {
    std::string machine(machineName);
    // An empty name means the local computer; if its name cannot be read, the function fails
    // before any LSA call.
    if (machine.empty() && !ReadPlatformComputerName(machine)) return false;
    // The LSA calls take the bare machine name, so any UNC prefix is removed before the check.
    machine = ExcludeUncPrefix(machine);
    if (!CheckMachineName(machine)) return false;
    auto& netapi = PlatformNetApi();
    platform::LsaHandle policy = 0;
    platform::NtStatus status = netapi.lsaOpenPolicy(machine, platform::kPolicyViewLocalInformation, policy);
    if (status != platform::kStatusSuccess) {
        recordLsaFailure(status, machine);
        return false;
    }
    platform::PrimaryDomainInfo info;
    status = netapi.lsaQueryPrimaryDomain(policy, info);
    // The policy is closed before the query status is checked, so the handle is released on
    // failure as well as on success.
    netapi.lsaClose(policy);
    if (status != platform::kStatusSuccess) {
        recordLsaFailure(status, machine);
        return false;
    }
    domainName = info.name;
    // A domain SID means a real domain. With no SID, a name equal to the machine's own name (case
    // ignored, e.g. "pc1" for machine "PC1") gives dmOwnName, and any other name gives
    // dmWorkgroup.
    if (info.sid)
        kind = dmDomain;
    else if (equalsNoCase(info.name, machine))
        kind = dmOwnName;
    else
        kind = dmWorkgroup;
    return true;
}

bool IsDomainMember(std::string_view machineName) {
    DomainMembership kind = dmWorkgroup;
    std::string domain;
    // Also false when the membership cannot be read at all, so callers cannot tell a failure from
    // a workgroup machine.
    return GetDomainMembership(machineName, kind, domain) && kind == dmDomain;
}

bool GetDcName(std::string_view domain, std::string& dcName) {
    const Status status = PlatformNetApi().netGetDCName("", std::string(domain), dcName);
    if (status == kErrorSuccess) return true;
    // Unlike recordNetStatus, a bound failure here records the bare status code, not its network
    // message text.
    if (!isUnbound(status)) RecordErrorCode(status);
    return false;
}

bool GetUserGroups(std::string_view server, std::string_view account, std::vector<std::string>& groups) {
    return enumerateGroups(server, account, groups,
                           [](const std::string& s, const std::string& a, platform::NameBatch& b) {
                               return PlatformNetApi().netUserGetGroups(s, a, kPreferredGroupBuffer, b);
                           });
}

bool GetUserLocalGroups(std::string_view server, std::string_view account, std::vector<std::string>& groups) {
    return enumerateGroups(
        server, account, groups, [](const std::string& s, const std::string& a, platform::NameBatch& b) {
            // Same enumeration as GetUserGroups, through the local-group call with a flags value
            // of 0.
            return PlatformNetApi().netUserGetLocalGroups(s, a, 0, kPreferredGroupBuffer, b);
        });
}

bool GetRemoteTime(std::string_view machineName, double& localDateTime) {
    const std::string prefixed = IncludeUncPrefix(machineName);
    if (!CheckMachineName(prefixed)) return false;
    platform::TimeOfDayInfo tod;
    const Status status = PlatformNetApi().netRemoteTOD(prefixed, tod);
    if (status != kErrorSuccess) {
        recordNetStatus(status);
        return false;
    }
    double value = oleDays(static_cast<int>(tod.year), tod.month, tod.day);
    // The time of day is added as a fraction of a day; for example, 12:00:00.00 adds 0.5.
    value += (tod.hours * 3600.0 + tod.mins * 60.0 + tod.secs + tod.hunds / 100.0) / 86400.0;
    // tod.timezone is in minutes and -1 means none is known; dividing by 1440 turns it into days,
    // so 60 takes 1/24 of a day off the value.
    if (tod.timezone != -1) value -= tod.timezone / 1440.0;
    localDateTime = value;
    return true;
}

std::size_t EnumTransports(std::string_view machineName, std::vector<TransportRec>& records) {
    // Records are cleared first, so every failure leaves an empty list as well as returning 0.
    records.clear();
    const std::string prefixed = IncludeUncPrefix(machineName);
    if (!CheckMachineName(prefixed)) return 0;
    std::vector<platform::WkstaTransportInfo> transports;
    const Status status = PlatformNetApi().netWkstaTransportEnum(prefixed, transports);
    if (status != kErrorSuccess && status != platform::kErrorMoreData) {
        recordNetStatus(status);
        return 0;
    }
    bool primaryFound = false;
    for (const auto& transport : transports) {
        TransportRec rec;
        const auto underscore = transport.transportName.rfind('_');
        // The short name is the text after the last underscore ("A_B_C" gives "C"). A name with no
        // underscore leaves it empty, and such a transport can never be primary.
        if (underscore != std::string::npos) rec.ShortName = transport.transportName.substr(underscore + 1);
        // Only the first named transport with the primary quality-of-service value becomes
        // Primary; any later match stays false.
        rec.Primary =
            !primaryFound && transport.qualityOfService == kPrimaryQualityOfService && !rec.ShortName.empty();
        primaryFound = primaryFound || rec.Primary;
        // The address keeps at most its first 12 characters, and the dashed form is built from
        // that shortened text.
        rec.Address = transport.transportAddress.substr(0, 12);
        rec.DashedAddress = dashed(rec.Address);
        records.push_back(std::move(rec));
    }
    return records.size();
}

bool GetMacAddress(std::string_view machineName, bool dashedForm, std::string& address) {
    std::vector<TransportRec> records;
    // An address is returned only when at least two transports are listed and one of them is
    // primary; every other outcome records ERR_MAC_ADDRESS_NOT_FOUND.
    if (EnumTransports(machineName, records) >= 2) {
        for (const auto& rec : records) {
            if (!rec.Primary) continue;
            address = dashedForm ? rec.DashedAddress : rec.Address;
            return true;
        }
    }
    RecordErrorCode(ERR_MAC_ADDRESS_NOT_FOUND);
    return false;
}

PlatformPassword::PlatformPassword(const SecretText& password) {
    const std::string_view text = password.reveal();
    // A lone default marker leaves value_ empty (no password is passed). A lone empty marker gives
    // an empty string. Any other text, including an empty one, is copied as it is.
    if (text.size() == 1 && text[0] == kDefaultPasswordMarker) return;
    if (text.size() == 1 && text[0] == kEmptyPasswordMarker) {
        value_.emplace();
        return;
    }
    value_.emplace(text);
}

PlatformPassword::~PlatformPassword() {
    if (!value_) return;
    // Writes go through a volatile pointer so the zeroing is not optimised away just before the
    // string frees its buffer.
    volatile char* bytes = value_->data();
    for (std::size_t i = 0; i < value_->size(); ++i) bytes[i] = 0;
}

bool AddConnection(std::string_view machineName, const std::string& userName, const SecretText& password,
                   std::uint32_t flags) {
    std::string failureText;
    // The failure text is dropped here; the reason is still available as the recorded last error.
    return addConnection(machineName, userName, password, flags, failureText);
}

bool ConnectMachine(std::string_view machineName, const std::string& userName, const SecretText& password,
                    std::uint32_t flags, std::string& errorText) {
    // errorText is preset to the system text of code 0, so a successful connection also leaves a
    // text; a failure replaces it with this call's own reason.
    errorText = SystemMessageText(0);
    std::string failureText;
    if (addConnection(machineName, userName, password, flags, failureText)) return true;
    errorText = failureText;
    return false;
}

bool CancelConnection(std::string_view machineName, bool force) {
    const std::string prefixed = IncludeUncPrefix(machineName);
    if (!CheckMachineName(prefixed)) return false;
    // Cancels the prefixed connection with flags 0; force is passed on unchanged, and a failure
    // records the status code.
    const Status status = PlatformWNet().wnetCancelConnection2(prefixed, 0, force);
    if (status == kErrorSuccess) return true;
    RecordErrorCode(status);
    return false;
}

}  // namespace qs::zyn
