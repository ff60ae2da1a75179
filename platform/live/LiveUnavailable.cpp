/*
 * Implements the Linux fallbacks for Windows-only platform interfaces. Most calls go through
 * notSupported, which records the text "not available from Linux: <service>" and
 * ERROR_NOT_SUPPORTED, then return that code. Close calls answer ERROR_INVALID_HANDLE because no
 * open call here ever succeeds, so no handle exists to close; the one exception is a predefined
 * registry root, which closes with 0. WNet browsing reports differently: it answers
 * ERROR_EXTENDED_ERROR and parks the real code and text in a thread-local record that
 * wnetGetLastError reads back. ntStatusToWinError converts the NTSTATUS values returned by the LSA
 * methods into Win32 codes.
 */
#include "platform/live/LiveUnavailable.h"

#include "platform/live/LiveNetwork.h"

namespace qs::platform::live {

// Builds the detail text that every unavailable call shares, so notSupported and WMI's
// unavailableReason use the same wording; e.g. "WMI" gives "not available from Linux: WMI".
std::string notAvailableText(const std::string& what) {
    return "not available from Linux: " + what;
}

// Sets the detail before the code and returns that same code, so each unavailable method can end
// in a single return statement.
Status notSupported(const std::string& what) {
    SetLastOsErrorDetail(notAvailableText(what));
    SetLastOsError(kErrorNotSupported);
    return kErrorNotSupported;
}

// Only looks up the code and records nothing as the last error, so a caller that wants the result
// recorded must do it. Success maps to 0, and each listed status maps to exactly one Win32 code.
Status ntStatusToWinError(NtStatus status) {
    switch (status) {
        case kStatusSuccess:
            return 0;
        case kStatusAccessDenied:
            return kErrorAccessDenied;
        case kRpcNtServerUnavailable:
            return kRpcServerUnavailable;
        case kStatusInvalidParameter:
            return kErrorInvalidParameter;
        case kStatusOperationAborted:
            return kErrorOperationAborted;
        case kStatusNotSupported:
            return kErrorNotSupported;
        case 0xC0000073:  // STATUS_NONE_MAPPED
            return kErrorNoneMapped;
        case 0xC000006D:  // STATUS_LOGON_FAILURE
            return kErrorLogonFailure;
        case 0xC00000BE:  // STATUS_BAD_NETWORK_PATH
            return kErrorBadNetpath;
        case 0xC0020012:  // RPC_NT_UNKNOWN_IF
            return 1717;
        case 0xC0000033:  // STATUS_OBJECT_NAME_INVALID
            return kErrorInvalidName;
        case 0xC0000034:  // STATUS_OBJECT_NAME_NOT_FOUND
            return kErrorFileNotFound;
        case 0xC0000008:  // STATUS_INVALID_HANDLE
            return kErrorInvalidHandle;
        case 0xC0000017:  // STATUS_NO_MEMORY
            return kErrorNotEnoughMemory;
        default:
            return 317;  // ERROR_MR_MID_NOT_FOUND, as Windows answers for unmapped statuses
    }
}

namespace {
// Service names passed to notAvailableText, each becoming the "<what>" part of the detail; e.g.
// kIcmp yields "not available from Linux: ICMP echo".
const std::string kRemoteRegistry = "remote registry";
const std::string kServiceControl = "service control";
const std::string kNetworkManagement = "network management";
const std::string kAccounts = "account lookups";
const std::string kConnections = "network connections";
const std::string kBrowse = "network browsing";
const std::string kIcmp = "ICMP echo";
const std::string kResolver = "name resolution";
const std::string kFiles = "files on administrative shares";
// Provider name that wnetGetProviderName reports, and that wnetGetLastError reports once an
// extended error has been stored.
const std::string kProvider = "Microsoft Windows Network";

// The extended error of the calling thread's last WNet call that answered 1208.
struct ExtendedError {
    // Zero means this thread has stored no extended error, and wnetGetLastError then leaves the
    // provider empty.
    Status code = 0;
    std::string description;
};
// Being thread_local, a failed browse on one thread cannot be read back by another thread's
// wnetGetLastError. It stays set after it is read, until the next extendedNotSupported on the same
// thread overwrites it.
thread_local ExtendedError tlsExtended;

// Order matters here. notSupported first records 50 and the detail, then the last SetLastOsError
// replaces the recorded code with 1208. From then on the 50 is kept only in tlsExtended.
Status extendedNotSupported(const std::string& what) {
    tlsExtended = {kErrorNotSupported, notAvailableText(what)};
    notSupported(what);
    SetLastOsError(kErrorExtendedError);
    return kErrorExtendedError;
}
}  // namespace

// ---- registry ---------------------------------------------------------------------------

Status UnavailableRegistry::connectRegistry(const std::string&, HKey, HKey&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::openKey(HKey, const std::string&, std::uint32_t, HKey&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::createKey(HKey, const std::string&, std::uint32_t,
                                      const std::vector<std::uint8_t>*, HKey&, bool*) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::closeKey(HKey key) {
    // Closing a predefined root is a no-op everywhere; nothing else was ever handed out.
    if (isPredefinedKey(key)) return 0;
    // Any other key reaching this point cannot have come from this registry, because openKey,
    // createKey and connectRegistry never succeed.
    SetLastOsError(kErrorInvalidHandle);
    return kErrorInvalidHandle;
}
Status UnavailableRegistry::enumKey(HKey, std::uint32_t, std::string&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::enumValue(HKey, std::uint32_t, std::string&, RegValue&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::queryInfoKey(HKey, RegKeyInfo&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::queryValue(HKey, const std::string&, RegValue&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::setValue(HKey, const std::string&, const RegValue&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::deleteValue(HKey, const std::string&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::deleteKey(HKey, const std::string&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::loadKey(HKey, const std::string&, const std::string&) {
    return notSupported(kRemoteRegistry);
}
Status UnavailableRegistry::unloadKey(HKey, const std::string&) {
    return notSupported(kRemoteRegistry);
}

// ---- services ---------------------------------------------------------------------------

Status UnavailableServices::openSCManager(const std::string&, std::uint32_t, ScHandle&) {
    return notSupported(kServiceControl);
}
Status UnavailableServices::openService(ScHandle, const std::string&, std::uint32_t, ScHandle&) {
    return notSupported(kServiceControl);
}
// Needs no detail text: openSCManager and openService always fail, so there is no valid handle,
// and every close answers ERROR_INVALID_HANDLE.
Status UnavailableServices::closeServiceHandle(ScHandle) {
    SetLastOsError(kErrorInvalidHandle);
    return kErrorInvalidHandle;
}
Status UnavailableServices::queryServiceStatus(ScHandle, ServiceStatus&) {
    return notSupported(kServiceControl);
}
Status UnavailableServices::queryServiceConfig(ScHandle, ServiceConfig&) {
    return notSupported(kServiceControl);
}
Status UnavailableServices::startService(ScHandle) {
    return notSupported(kServiceControl);
}
Status UnavailableServices::controlService(ScHandle, std::uint32_t, ServiceStatus&) {
    return notSupported(kServiceControl);
}
Status UnavailableServices::enumDependentServices(ScHandle, std::uint32_t, std::vector<EnumServiceStatus>&) {
    return notSupported(kServiceControl);
}

// ---- network management -----------------------------------------------------------------

Status UnavailableNetApi::netRemoteTOD(const std::string&, TimeOfDayInfo&) {
    // The text in parentheses names the specific call, e.g. "not available from Linux: network
    // management (remote time of day)".
    return notSupported(kNetworkManagement + " (remote time of day)");
}
Status UnavailableNetApi::netUserGetGroups(const std::string&, const std::string&, std::uint32_t,
                                           NameBatch&) {
    return notSupported(kNetworkManagement + " (groups of a user)");
}
Status UnavailableNetApi::netUserGetLocalGroups(const std::string&, const std::string&, std::uint32_t,
                                                std::uint32_t, NameBatch&) {
    return notSupported(kNetworkManagement + " (local groups of a user)");
}
Status UnavailableNetApi::netGetDCName(const std::string&, const std::string&, std::string&) {
    return notSupported(kNetworkManagement + " (domain controller name)");
}
Status UnavailableNetApi::netWkstaTransportEnum(const std::string&, std::vector<WkstaTransportInfo>&) {
    return notSupported(kNetworkManagement + " (workstation transports)");
}
NtStatus UnavailableNetApi::lsaOpenPolicy(const std::string&, std::uint32_t, LsaHandle&) {
    // The last error is recorded as the Win32 50, while the return value is STATUS_NOT_SUPPORTED;
    // lsaNtStatusToWinError maps that back to 50 through ntStatusToWinError.
    notSupported("local security authority");
    return kStatusNotSupported;
}
NtStatus UnavailableNetApi::lsaQueryPrimaryDomain(LsaHandle, PrimaryDomainInfo&) {
    notSupported("local security authority");
    return kStatusNotSupported;
}
NtStatus UnavailableNetApi::lsaClose(LsaHandle) {
    return 0xC0000008;  // STATUS_INVALID_HANDLE: no policy was ever opened
}
Status UnavailableNetApi::lsaNtStatusToWinError(NtStatus status) {
    return ntStatusToWinError(status);
}

// ---- accounts ---------------------------------------------------------------------------

Status UnavailableSecurity::lookupAccountName(const std::string&, const std::string&, AccountLookup&) {
    return notSupported(kAccounts);
}
Status UnavailableSecurity::lookupAccountSid(const std::string&, const Sid&, AccountLookup&) {
    return notSupported(kAccounts);
}

// ---- network connections and browsing ---------------------------------------------------

Status UnavailableWNet::wnetAddConnection2(const NetResource&, const std::optional<std::string>&,
                                           const std::optional<std::string>&, std::uint32_t) {
    return notSupported(kConnections);
}
Status UnavailableWNet::wnetCancelConnection2(const std::string&, std::uint32_t, bool) {
    return notSupported(kConnections);
}
Status UnavailableWNet::wnetGetProviderName(std::uint32_t netType, std::string& providerName) {
    // The one call here that can succeed. Only the LAN Manager network type gets the provider
    // name; any other type fails with ERROR_INVALID_PARAMETER and sets no detail text.
    if (netType != kWnncNetLanman) {
        SetLastOsError(kErrorInvalidParameter);
        return kErrorInvalidParameter;
    }
    providerName = kProvider;
    return 0;
}
Status UnavailableWNet::wnetOpenEnum(std::uint32_t, std::uint32_t, std::uint32_t, const NetResource*,
                                     EnumHandle&) {
    // Browsing fails through the extended-error path, so a caller sees 50 and the text only by
    // calling wnetGetLastError afterwards.
    return extendedNotSupported(kBrowse);
}
Status UnavailableWNet::wnetEnumResource(EnumHandle, std::uint32_t& count, std::uint32_t,
                                         std::vector<NetResource>&) {
    // count is zeroed before failing, so a caller reading it sees no entries. No handle can be
    // valid here because wnetOpenEnum never succeeds.
    count = 0;
    SetLastOsError(kErrorInvalidHandle);
    return kErrorInvalidHandle;
}
Status UnavailableWNet::wnetCloseEnum(EnumHandle) {
    SetLastOsError(kErrorInvalidHandle);
    return kErrorInvalidHandle;
}
Status UnavailableWNet::wnetGetLastError(std::uint32_t& errorCode, std::string& description,
                                         std::string& provider) {
    // Reads back the calling thread's stored extended error. Before any browse attempt on this
    // thread it gives code 0, an empty text and an empty provider; it always returns 0 itself.
    errorCode = tlsExtended.code;
    description = tlsExtended.description;
    provider = tlsExtended.code ? kProvider : std::string();
    return 0;
}

// ---- ICMP, names, files -----------------------------------------------------------------

Status UnavailableIcmp::icmpCreateFile(IcmpHandle&) {
    return notSupported(kIcmp);
}
std::uint32_t UnavailableIcmp::icmpSendEcho(IcmpHandle, const std::string&, const std::vector<std::uint8_t>&,
                                            std::uint32_t, EchoReply& reply) {
    // This call returns a reply count, not a status, so failure is shown as a count of 0 and
    // IP_GENERAL_FAILURE. That value goes into both the reply status and the last error, replacing
    // the 50 that notSupported recorded while keeping its detail.
    reply = {};
    reply.status = kIpGeneralFailure;
    notSupported(kIcmp);
    SetLastOsError(kIpGeneralFailure);
    return 0;
}
Status UnavailableIcmp::icmpCloseHandle(IcmpHandle) {
    SetLastOsError(kErrorInvalidHandle);
    return kErrorInvalidHandle;
}

Status UnavailableResolver::getHostByName(const std::string&, std::vector<std::string>&) {
    return notSupported(kResolver);
}
Status UnavailableResolver::getHostByAddr(const std::string&, std::string&) {
    return notSupported(kResolver);
}

Status UnavailableFiles::getFileAttributes(const std::string&, std::uint32_t& attributes) {
    // attributes is set to the invalid-attributes marker first, so a caller that checks the value
    // rather than the status still sees the failure.
    attributes = kInvalidFileAttributes;
    return notSupported(kFiles);
}
Status UnavailableFiles::setFileAttributes(const std::string&, std::uint32_t) {
    return notSupported(kFiles);
}
Status UnavailableFiles::createDirectory(const std::string&) {
    return notSupported(kFiles);
}
Status UnavailableFiles::removeDirectory(const std::string&) {
    return notSupported(kFiles);
}
Status UnavailableFiles::copyFile(const std::string&, const std::string&, bool) {
    return notSupported(kFiles);
}
Status UnavailableFiles::deleteFile(const std::string&) {
    return notSupported(kFiles);
}
Status UnavailableFiles::findFiles(const std::string&, const std::string&, std::vector<FindData>&) {
    return notSupported(kFiles);
}
Status UnavailableFiles::readFile(const std::string&, std::vector<std::uint8_t>&) {
    return notSupported(kFiles);
}
Status UnavailableFiles::writeFile(const std::string&, const std::vector<std::uint8_t>&, CreateDisposition) {
    return notSupported(kFiles);
}
Status UnavailableFiles::openExclusive(const std::string&) {
    return notSupported(kFiles);
}

}  // namespace qs::platform::live
