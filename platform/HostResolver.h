#pragma once
// Host name resolution of Windows Sockets. Mirrors:
//   getHostByName  gethostbyname (names and dotted addresses; "\\" prefixes are not
//                  stripped: callers pass a bare name)
//   getHostByAddr  gethostbyaddr
// Both answer 0 or the WSA error (11001 host not found, 11004 no address).

#include <string>
#include <vector>

#include "platform/Win32.h"

namespace qs::platform {

class HostResolver {
public:
    virtual ~HostResolver() = default;
    // addresses: dotted IPv4 addresses in the resolver's order (the first is the one to use).
    virtual Status getHostByName(const std::string& name, std::vector<std::string>& addresses) = 0;
    // hostName: the name the reverse zone gives (may be fully qualified).
    virtual Status getHostByAddr(const std::string& dottedAddress, std::string& hostName) = 0;
};

}  // namespace qs::platform
