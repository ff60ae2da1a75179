#pragma once
// Every way the logic reaches an operating system or a network, in one place. The
// library operations of the product are free functions (IsServiceRunning(machine, name),
// PingHost(host, timeout), ...), so they reach the backend through the process-wide
// current platform, installed once at start (or per test with ScopedPlatform) before any
// worker thread runs.

#include "platform/HostResolver.h"
#include "platform/IcmpEcho.h"
#include "platform/LocalSystem.h"
#include "platform/NetworkConnections.h"
#include "platform/NetworkManagement.h"
#include "platform/Registry.h"
#include "platform/RemoteFiles.h"
#include "platform/Security.h"
#include "platform/ServiceControl.h"
#include "platform/Wmi.h"

namespace qs::platform {

struct Platform {
    Registry& registry;
    ServiceControl& services;
    NetworkManagement& netapi;
    Security& security;
    NetworkConnections& wnet;
    IcmpEcho& icmp;
    HostResolver& resolver;
    Wmi& wmi;
    RemoteFiles& files;
    LocalSystem& local;
};

// The installed platform. Calling it with none installed is a programming error and throws
// std::logic_error.
Platform& current();
bool hasCurrent();
// Installs `platform` (null uninstalls). The caller keeps it alive while it is installed.
void install(Platform* platform);

// Installs a platform for a scope and restores the previous one afterwards (tests).
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous_;
};

}  // namespace qs::platform
