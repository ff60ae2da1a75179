#pragma once
// The multiple-provider router: network connections and the browse list. Mirrors:
//   wnetAddConnection2     WNetAddConnection2
//   wnetCancelConnection2  WNetCancelConnection2
//   wnetGetProviderName    WNetGetProviderName
//   wnetOpenEnum           WNetOpenEnum
//   wnetEnumResource       WNetEnumResource
//   wnetCloseEnum          WNetCloseEnum
//   wnetGetLastError       WNetGetLastError
// Codes as the real calls: 0 success, 53 computer not found, 67 share not found, 1326 bad
// user name or password, 1219 a connection with other credentials exists, 2250 no such
// connection, 234 more entries wait, 259 no more entries, 1222 network unavailable,
// 1208 extended error (read it with wnetGetLastError on the same thread), 6 bad handle.
//
// A connection made with a user name changes who the calling process is towards that
// computer: later registry, service and file calls to it run as that user, until the
// connection is cancelled (this is how alternate credentials reach a computer).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Win32.h"

namespace qs::platform {

// NETRESOURCE.
struct NetResource {
    std::uint32_t scope = 0;
    std::uint32_t type = kResourceTypeAny;
    std::uint32_t displayType = kResourceDisplayTypeGeneric;
    std::uint32_t usage = 0;
    std::string localName;
    std::string remoteName;  // provider name, domain name or "\\NAME" depending on the level
    std::string comment;
    std::string provider;
};

using EnumHandle = std::uint64_t;

class NetworkConnections {
public:
    virtual ~NetworkConnections() = default;

    // resource.remoteName is "\\NAME" or "\\NAME\SHARE". A null password means "the
    // default password"; an empty one means "no password". A null user name means the
    // caller's own account.
    virtual Status wnetAddConnection2(const NetResource& resource, const std::optional<std::string>& password,
                                      const std::optional<std::string>& userName, std::uint32_t flags) = 0;
    virtual Status wnetCancelConnection2(const std::string& name, std::uint32_t flags, bool force) = 0;

    // netType WNNC_NET_LANMAN gives "Microsoft Windows Network".
    virtual Status wnetGetProviderName(std::uint32_t netType, std::string& providerName) = 0;

    // container null lists the providers; a provider record lists its domains and
    // workgroups; a domain record lists its computers ("\\NAME").
    virtual Status wnetOpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                const NetResource* container, EnumHandle& handle) = 0;
    // Up to `count` entries that fit into bufferSize bytes (each entry costs the size of the
    // NETRESOURCE record plus its texts); count receives the number returned.
    virtual Status wnetEnumResource(EnumHandle handle, std::uint32_t& count, std::uint32_t bufferSize,
                                    std::vector<NetResource>& entries) = 0;
    virtual Status wnetCloseEnum(EnumHandle handle) = 0;

    // The extended error of the calling thread's last WNet call that answered 1208.
    virtual Status wnetGetLastError(std::uint32_t& errorCode, std::string& description,
                                    std::string& provider) = 0;
};

}  // namespace qs::platform
