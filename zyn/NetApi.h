#pragma once
// The network management layer: domain membership, domain controllers, group membership,
// remote time, transports and MAC addresses, and network connections with credentials.
// Where the backend cannot do a network-management call at all, the call fails with the
// recorded text "Cannot load library "netapi32.dll" or linked libraries".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/SecretStore.h"

namespace qs::zyn {

// Texts of network codes from 2100 on without their closing period and line break; the system
// message for lower codes.
std::string NetApiErrorText(std::uint32_t code);
// The network message table's text of a network management code (2100 and up), with its
// closing period; false when the table has none.
bool NetworkMessageText(std::uint32_t code, std::string& text);

bool GetLocalComputerName(std::string& name);
// The LAN provider's name ("Microsoft Windows Network"); empty, with an "API Error" log line,
// when the platform cannot tell.
std::string GetLanmanProviderName();

enum DomainMembership : int { dmWorkgroup = 0, dmOwnName = 1, dmDomain = 2 };

bool GetDomainMembership(std::string_view machineName, DomainMembership& kind, std::string& domainName);
[[nodiscard]] bool IsDomainMember(std::string_view machineName);
// Domain controller of `domain` (empty: the local computer's primary domain) as "\\NAME".
bool GetDcName(std::string_view domain, std::string& dcName);

// Groups of `account` on `server` appended to `groups`.
bool GetUserGroups(std::string_view server, std::string_view account, std::vector<std::string>& groups);
bool GetUserLocalGroups(std::string_view server, std::string_view account, std::vector<std::string>& groups);

// The machine's local time as days since 1899-12-30 (the tables' date-time form).
bool GetRemoteTime(std::string_view machineName, double& localDateTime);

struct TransportRec {
    std::string ShortName;      // transport name after its last underscore
    bool Primary = false;       // the first named transport with quality of service 0xFFFF
    std::string Address;        // twelve hexadecimal digits
    std::string DashedAddress;  // 00-0C-29-3A-11-5F
};

// Number of transports (0 on failure).
std::size_t EnumTransports(std::string_view machineName, std::vector<TransportRec>& records);
bool GetMacAddress(std::string_view machineName, bool dashed, std::string& address);

// Password markers: a text of only character 2 means "no password given" (the default applies),
// only character 3 means an empty password; anything else is the password itself.
inline constexpr char kDefaultPasswordMarker = '\x02';
inline constexpr char kEmptyPasswordMarker = '\x03';

// The password as the platform's connection call takes it (nothing: the default applies), made
// from a password that may be a marker. The platform's interface has no secret type of its
// own, so this copy lives only for the call and is wiped when it goes.
class PlatformPassword {
public:
    explicit PlatformPassword(const platform::host::SecretText& password);
    ~PlatformPassword();
    PlatformPassword(const PlatformPassword&) = delete;
    PlatformPassword& operator=(const PlatformPassword&) = delete;
    const std::optional<std::string>& get() const { return value_; }

private:
    std::optional<std::string> value_;
};

// A connection to \\machine with the given user (empty: the caller's own account).
// Passwords never reach the log or an error text.
bool AddConnection(std::string_view machineName, const std::string& userName,
                   const platform::host::SecretText& password, std::uint32_t flags);
bool ConnectMachine(std::string_view machineName, const std::string& userName,
                    const platform::host::SecretText& password, std::uint32_t flags, std::string& errorText);
bool CancelConnection(std::string_view machineName, bool force);

}  // namespace qs::zyn
