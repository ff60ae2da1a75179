/*
 * Declares the fallback classes through which the live backend provides the registry, service
 * control, network management and LSA, account lookup, WNet, ICMP, name resolution and remote file
 * interfaces on Linux. Each class is final and overrides its interface's methods; their bodies are
 * in LiveUnavailable.cpp. notSupported and ntStatusToWinError are shared with the other live
 * pieces, so they all report in the same way through the last-OS-error records.
 */
#pragma once
// Internal to the live backend: the pieces that answer ERROR_NOT_SUPPORTED (50) for calls
// Linux cannot serve, each saying which service is missing. A real piece that serves only
// part of an interface uses notSupported() for the rest.

#include <map>
#include <mutex>
#include <string>

#include "platform/LastOsError.h"
#include "platform/Platform.h"

namespace qs::platform::live {

// NTSTATUS STATUS_NOT_SUPPORTED, the LSA's form of 50.
inline constexpr NtStatus kStatusNotSupported = 0xC00000BB;
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), what a COM connection answers.
inline constexpr std::uint32_t kHresultNotSupported = 0x80070032;

// Records 50 and "not available from Linux: <what>" for the calling thread; answers 50.
Status notSupported(const std::string& what);

// The Win32 code of an NTSTATUS (LsaNtStatusToWinError); 317 for one it does not know.
Status ntStatusToWinError(NtStatus status);

// Only closeKey can succeed, and only for a predefined root key; every other method fails with
// "remote registry" as the detail.
class UnavailableRegistry final : public Registry {
public:
    Status connectRegistry(const std::string&, HKey, HKey&) override;
    Status openKey(HKey, const std::string&, std::uint32_t, HKey&) override;
    Status createKey(HKey, const std::string&, std::uint32_t, const std::vector<std::uint8_t>*, HKey&,
                     bool*) override;
    Status closeKey(HKey key) override;
    Status enumKey(HKey, std::uint32_t, std::string&) override;
    Status enumValue(HKey, std::uint32_t, std::string&, RegValue&) override;
    Status queryInfoKey(HKey, RegKeyInfo&) override;
    Status queryValue(HKey, const std::string&, RegValue&) override;
    Status setValue(HKey, const std::string&, const RegValue&) override;
    Status deleteValue(HKey, const std::string&) override;
    Status deleteKey(HKey, const std::string&) override;
    Status loadKey(HKey, const std::string&, const std::string&) override;
    Status unloadKey(HKey, const std::string&) override;
};

// Every method fails. closeServiceHandle answers ERROR_INVALID_HANDLE with no text; the rest
// answer ERROR_NOT_SUPPORTED with "service control".
class UnavailableServices final : public ServiceControl {
public:
    Status openSCManager(const std::string&, std::uint32_t, ScHandle&) override;
    Status openService(ScHandle, const std::string&, std::uint32_t, ScHandle&) override;
    Status closeServiceHandle(ScHandle) override;
    Status queryServiceStatus(ScHandle, ServiceStatus&) override;
    Status queryServiceConfig(ScHandle, ServiceConfig&) override;
    Status startService(ScHandle) override;
    Status controlService(ScHandle, std::uint32_t, ServiceStatus&) override;
    Status enumDependentServices(ScHandle, std::uint32_t, std::vector<EnumServiceStatus>&) override;
};

// Mixes two return conventions: the net methods return Win32 codes, while the lsa methods return
// NTSTATUS, which lsaNtStatusToWinError converts through ntStatusToWinError.
class UnavailableNetApi final : public NetworkManagement {
public:
    Status netRemoteTOD(const std::string&, TimeOfDayInfo&) override;
    Status netUserGetGroups(const std::string&, const std::string&, std::uint32_t, NameBatch&) override;
    Status netUserGetLocalGroups(const std::string&, const std::string&, std::uint32_t, std::uint32_t,
                                 NameBatch&) override;
    Status netGetDCName(const std::string&, const std::string&, std::string&) override;
    Status netWkstaTransportEnum(const std::string&, std::vector<WkstaTransportInfo>&) override;
    NtStatus lsaOpenPolicy(const std::string&, std::uint32_t, LsaHandle&) override;
    NtStatus lsaQueryPrimaryDomain(LsaHandle, PrimaryDomainInfo&) override;
    NtStatus lsaClose(LsaHandle) override;
    Status lsaNtStatusToWinError(NtStatus status) override;
};

// Both lookups fail with "account lookups" as the detail.
class UnavailableSecurity final : public Security {
public:
    Status lookupAccountName(const std::string&, const std::string&, AccountLookup&) override;
    Status lookupAccountSid(const std::string&, const Sid&, AccountLookup&) override;
};

// WNet calls report their texts through WNetGetLastError: each failure answers 1208
// (ERROR_EXTENDED_ERROR) with 50 and the text as the extended error of the calling thread.
class UnavailableWNet final : public NetworkConnections {
public:
    // wnetAddConnection2 and wnetCancelConnection2 return 50 directly; only wnetOpenEnum stores an
    // extended error for wnetGetLastError.
    Status wnetAddConnection2(const NetResource&, const std::optional<std::string>&,
                              const std::optional<std::string>&, std::uint32_t) override;
    Status wnetCancelConnection2(const std::string&, std::uint32_t, bool) override;
    Status wnetGetProviderName(std::uint32_t netType, std::string& providerName) override;
    Status wnetOpenEnum(std::uint32_t, std::uint32_t, std::uint32_t, const NetResource*,
                        EnumHandle&) override;
    Status wnetEnumResource(EnumHandle, std::uint32_t&, std::uint32_t, std::vector<NetResource>&) override;
    Status wnetCloseEnum(EnumHandle) override;
    Status wnetGetLastError(std::uint32_t& errorCode, std::string& description,
                            std::string& provider) override;
};

// icmpSendEcho returns a reply count, unlike the other two methods, which return a status.
class UnavailableIcmp final : public IcmpEcho {
public:
    Status icmpCreateFile(IcmpHandle&) override;
    std::uint32_t icmpSendEcho(IcmpHandle, const std::string&, const std::vector<std::uint8_t>&,
                               std::uint32_t, EchoReply& reply) override;
    Status icmpCloseHandle(IcmpHandle) override;
};

// Both lookups fail with "name resolution" as the detail.
class UnavailableResolver final : public HostResolver {
public:
    Status getHostByName(const std::string&, std::vector<std::string>&) override;
    Status getHostByAddr(const std::string&, std::string&) override;
};

// On failure, getFileAttributes also sets its output to the invalid-attributes marker.
class UnavailableFiles final : public RemoteFiles {
public:
    Status getFileAttributes(const std::string&, std::uint32_t& attributes) override;
    Status setFileAttributes(const std::string&, std::uint32_t) override;
    Status createDirectory(const std::string&) override;
    Status removeDirectory(const std::string&) override;
    Status copyFile(const std::string&, const std::string&, bool) override;
    Status deleteFile(const std::string&) override;
    Status findFiles(const std::string&, const std::string&, std::vector<FindData>&) override;
    Status readFile(const std::string&, std::vector<std::uint8_t>&) override;
    Status writeFile(const std::string&, const std::vector<std::uint8_t>&, CreateDisposition) override;
    Status openExclusive(const std::string&) override;
};

}  // namespace qs::platform::live
