#pragma once
// The library's binding to the backend in use: every remote or operating-system call of the
// library goes through these accessors of the installed platform.

#include <string>

#include "platform/Platform.h"

namespace qs::zyn {

inline platform::Registry& PlatformRegistry() {
    return platform::current().registry;
}
inline platform::ServiceControl& PlatformServices() {
    return platform::current().services;
}
inline platform::NetworkManagement& PlatformNetApi() {
    return platform::current().netapi;
}
inline platform::Security& PlatformSecurity() {
    return platform::current().security;
}
inline platform::NetworkConnections& PlatformWNet() {
    return platform::current().wnet;
}
inline platform::IcmpEcho& PlatformIcmp() {
    return platform::current().icmp;
}
inline platform::HostResolver& PlatformResolver() {
    return platform::current().resolver;
}
inline platform::LocalSystem& PlatformLocal() {
    return platform::current().local;
}

// GetComputerName of the local computer (the lab's operator computer in lab mode); false,
// with the OS error recorded, when it cannot be read.
bool ReadPlatformComputerName(std::string& name);

}  // namespace qs::zyn
