#pragma once
// The Win32 vocabulary every platform interface answers in: result codes, registry value
// types and access masks, service states, file attributes, network-resource fields and
// ICMP statuses. The values are Windows' own, so logic written against these interfaces
// reads like code written against Win32 and the Windows backend passes codes straight through.

#include <cstdint>

namespace qs::platform {

// A Win32 error code (LONG / DWORD / NET_API_STATUS): 0 is success.
using Status = std::uint32_t;

// Win32 error codes the backends answer with.
inline constexpr Status kErrorSuccess = 0;
inline constexpr Status kErrorFileNotFound = 2;
inline constexpr Status kErrorPathNotFound = 3;
inline constexpr Status kErrorAccessDenied = 5;
inline constexpr Status kErrorInvalidHandle = 6;
inline constexpr Status kErrorNotEnoughMemory = 8;
inline constexpr Status kErrorSharingViolation = 32;
inline constexpr Status kErrorNotSupported = 50;
inline constexpr Status kErrorBadNetpath = 53;  // "The network path was not found."
inline constexpr Status kErrorNetworkAccessDenied = 65;
inline constexpr Status kErrorBadNetName = 67;  // share does not exist / admin shares off
inline constexpr Status kErrorFileExists = 80;
inline constexpr Status kErrorInvalidParameter = 87;
inline constexpr Status kErrorInsufficientBuffer = 122;
inline constexpr Status kErrorInvalidName = 123;
inline constexpr Status kErrorDirNotEmpty = 145;
inline constexpr Status kErrorBadPathname = 161;
inline constexpr Status kErrorAlreadyExists = 183;
inline constexpr Status kErrorMoreData = 234;
inline constexpr Status kErrorNoMoreItems = 259;
inline constexpr Status kErrorDirectory = 267;         // "The directory name is invalid."
inline constexpr Status kErrorOperationAborted = 995;  // the calling worker was abandoned
inline constexpr Status kErrorNoToken = 1008;
inline constexpr Status kErrorBadKey = 1010;
inline constexpr Status kErrorKeyDeleted = 1018;
inline constexpr Status kErrorDependentServicesRunning = 1051;
inline constexpr Status kErrorInvalidServiceControl = 1052;
inline constexpr Status kErrorServiceRequestTimeout = 1053;
inline constexpr Status kErrorServiceAlreadyRunning = 1056;
inline constexpr Status kErrorServiceDisabled = 1058;
inline constexpr Status kErrorServiceDoesNotExist = 1060;
inline constexpr Status kErrorServiceNotActive = 1062;
inline constexpr Status kErrorNoNetOrBadPath = 1203;
inline constexpr Status kErrorExtendedError = 1208;  // details via WNetGetLastError
inline constexpr Status kErrorSessionCredentialConflict = 1219;
inline constexpr Status kErrorNoNetwork = 1222;  // "The network is unavailable."
inline constexpr Status kErrorHostUnreachable = 1232;
inline constexpr Status kErrorPrivilegeNotHeld = 1314;
inline constexpr Status kErrorLogonFailure = 1326;  // unknown user name or bad password
inline constexpr Status kErrorNoneMapped = 1332;    // account name / SID not found
inline constexpr Status kErrorNoSuchDomain = 1355;
inline constexpr Status kRpcServerUnavailable = 1722;  // "The RPC server is unavailable."
inline constexpr Status kNerrUserNotFound = 2221;
inline constexpr Status kErrorNotConnected = 2250;  // no such network connection
inline constexpr Status kNerrDcNotFound = 2453;

// Windows Sockets errors answered by host name resolution.
inline constexpr Status kWsaHostNotFound = 11001;
inline constexpr Status kWsaNoData = 11004;

// NTSTATUS values of the LSA calls (converted to Win32 codes by LsaNtStatusToWinError).
using NtStatus = std::uint32_t;
inline constexpr NtStatus kStatusSuccess = 0;
inline constexpr NtStatus kStatusAccessDenied = 0xC0000022;
inline constexpr NtStatus kStatusInvalidParameter = 0xC000000D;
inline constexpr NtStatus kRpcNtServerUnavailable = 0xC0020017;
inline constexpr NtStatus kStatusOperationAborted = 0xC0000120;  // STATUS_CANCELLED

// ---- Registry -------------------------------------------------------------------------
// A registry key handle (HKEY). The six predefined roots keep Windows' values; every other
// handle is one the backend handed out and must be closed with Registry::closeKey.
using HKey = std::uint64_t;
inline constexpr HKey kHkeyClassesRoot = 0x80000000;
inline constexpr HKey kHkeyCurrentUser = 0x80000001;
inline constexpr HKey kHkeyLocalMachine = 0x80000002;
inline constexpr HKey kHkeyUsers = 0x80000003;
inline constexpr HKey kHkeyPerformanceData = 0x80000004;
inline constexpr HKey kHkeyCurrentConfig = 0x80000005;
inline constexpr bool isPredefinedKey(HKey k) {
    return k >= kHkeyClassesRoot && k <= kHkeyCurrentConfig;
}

// Value types (REG_*).
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegDwordBigEndian = 5;
inline constexpr std::uint32_t kRegLink = 6;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Access masks (REGSAM).
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyNotify = 0x0010;
inline constexpr std::uint32_t kKeyCreateLink = 0x0020;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

// ---- Service control manager -----------------------------------------------------------
using ScHandle = std::uint64_t;  // SC_HANDLE; 0 is "none"
inline constexpr std::uint32_t kScManagerConnect = 0x0001;
inline constexpr std::uint32_t kScManagerEnumerateService = 0x0004;
inline constexpr std::uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr std::uint32_t kServiceQueryConfig = 0x0001;
inline constexpr std::uint32_t kServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t kServiceEnumerateDependents = 0x0008;
inline constexpr std::uint32_t kServiceStart = 0x0010;
inline constexpr std::uint32_t kServiceStop = 0x0020;
inline constexpr std::uint32_t kServiceAllAccess = 0xF01FF;

inline constexpr std::uint32_t kServiceStopped = 1;
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;
inline constexpr std::uint32_t kServicePaused = 7;

inline constexpr std::uint32_t kServiceControlStop = 1;
inline constexpr std::uint32_t kServiceControlInterrogate = 4;

// Filters of EnumDependentServices.
inline constexpr std::uint32_t kServiceActive = 1;
inline constexpr std::uint32_t kServiceInactive = 2;
inline constexpr std::uint32_t kServiceStateAll = 3;

inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kServiceWin32ShareProcess = 0x20;
inline constexpr std::uint32_t kServiceBootStart = 0;
inline constexpr std::uint32_t kServiceSystemStart = 1;
inline constexpr std::uint32_t kServiceAutoStart = 2;
inline constexpr std::uint32_t kServiceDemandStart = 3;
inline constexpr std::uint32_t kServiceDisabled = 4;
inline constexpr std::uint32_t kServiceErrorNormal = 1;

// ---- Files ------------------------------------------------------------------------------
inline constexpr std::uint32_t kFileAttributeReadonly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeSystem = 0x04;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;  // junction or symbolic link
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// ---- Network resources (WNet) -----------------------------------------------------------
inline constexpr std::uint32_t kResourceConnected = 1;
inline constexpr std::uint32_t kResourceGlobalnet = 2;
inline constexpr std::uint32_t kResourceRemembered = 3;
inline constexpr std::uint32_t kResourceTypeAny = 0;
inline constexpr std::uint32_t kResourceTypeDisk = 1;
inline constexpr std::uint32_t kResourceDisplayTypeGeneric = 0;
inline constexpr std::uint32_t kResourceDisplayTypeDomain = 1;
inline constexpr std::uint32_t kResourceDisplayTypeServer = 2;
inline constexpr std::uint32_t kResourceDisplayTypeShare = 3;
inline constexpr std::uint32_t kResourceDisplayTypeNetwork = 6;
inline constexpr std::uint32_t kResourceUsageConnectable = 0x01;
inline constexpr std::uint32_t kResourceUsageContainer = 0x02;
inline constexpr std::uint32_t kResourceUsageReserved = 0x80000000;
inline constexpr std::uint32_t kWnncNetLanman = 0x00020000;
inline constexpr std::uint32_t kConnectUpdateProfile = 0x01;

// ---- ICMP (IP_STATUS) --------------------------------------------------------------------
inline constexpr std::uint32_t kIpSuccess = 0;
inline constexpr std::uint32_t kIpDestNetUnreachable = 11002;
inline constexpr std::uint32_t kIpDestHostUnreachable = 11003;
inline constexpr std::uint32_t kIpReqTimedOut = 11010;
inline constexpr std::uint32_t kIpBadDestination = 11018;
inline constexpr std::uint32_t kIpGeneralFailure = 11050;

// ---- Accounts ---------------------------------------------------------------------------
// SID_NAME_USE.
enum class SidNameUse : std::uint32_t {
    None = 0,
    User = 1,
    Group = 2,
    Domain = 3,
    Alias = 4,
    WellKnownGroup = 5,
    DeletedAccount = 6,
    Invalid = 7,
    Unknown = 8,
    Computer = 9,
};

// NetUserGetLocalGroups flags.
inline constexpr std::uint32_t kLgIncludeIndirect = 0x0001;

// ---- Operating system of the local computer (OSVERSIONINFO) -----------------------------
inline constexpr std::uint32_t kVerPlatformWin32s = 0;
inline constexpr std::uint32_t kVerPlatformWin32Windows = 1;
inline constexpr std::uint32_t kVerPlatformWin32Nt = 2;

}  // namespace qs::platform
