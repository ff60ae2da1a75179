#pragma once
// WMI scripting (WbemScripting.SWbemLocator). Mirrors the sequence
//   ConnectServer(server, namespace, user, password[, locale, authority, flags])
//   ExecQuery(query) and the first object of the result collection.
// in one call, since the system only ever reads the first object's properties.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "platform/Win32.h"

namespace qs::platform {

// A property value: null, boolean, integer (all CIM integer kinds) or text.
using WmiValue = std::variant<std::monostate, bool, std::int64_t, std::string>;

struct WmiObject {
    std::map<std::string, WmiValue> properties;  // looked up without regard to case by find()
    const WmiValue* find(const std::string& name) const;
};

struct WmiConnectOptions {
    std::string user;                     // empty: the caller's own account
    std::optional<std::string> password;  // null: default password
    std::uint32_t securityFlags = 0;      // 128 = wait at most two minutes for the connection
};

struct WmiQueryResult {
    // HRESULT of ConnectServer; 0 when connected. connectError is the COM error's message
    // ("The RPC server is unavailable.") or empty when the failure is not a COM error.
    std::uint32_t connectStatus = 0;
    std::string connectError;
    // HRESULT of ExecQuery / the enumeration after a successful connection (e.g.
    // 0x80041017 WBEM_E_INVALID_QUERY, 0x80041010 WBEM_E_INVALID_CLASS).
    std::uint32_t queryStatus = 0;
    std::optional<WmiObject> first;  // empty when the query answered no object
};

inline constexpr std::uint32_t kWbemInvalidClass = 0x80041010;
inline constexpr std::uint32_t kWbemInvalidQuery = 0x80041017;
inline constexpr std::uint32_t kHresultRpcServerUnavailable = 0x800706BA;
inline constexpr std::uint32_t kHresultAccessDenied = 0x80070005;

class Wmi {
public:
    virtual ~Wmi() = default;
    // server: computer name without "\\" (empty: the local computer); nameSpace e.g.
    // "root\cimv2"; query in WQL ("Select * from Win32_BIOS where PrimaryBIOS = true").
    virtual WmiQueryResult queryFirst(const std::string& server, const std::string& nameSpace,
                                      const std::string& query, const WmiConnectOptions& options) = 0;
    // Why no query of this backend can ever be answered, for the user to read before choosing
    // items that need WMI; empty when queries may succeed.
    virtual std::string unavailableReason() const { return {}; }
};

}  // namespace qs::platform
