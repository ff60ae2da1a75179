/*
 * These tests check the lab's service manager emulation on lab computers set up through their json
 * and fault settings. They cover refusing or missing managers, handles that go stale on a second
 * close, the Remote Registry service gating remote registry connects, start and stop across
 * dependency chains, and the access rights of handles. The helper openService opens a manager and
 * then a service into an Opened pair, and state reduces a status query to the current state. Every
 * result is checked against the Windows error constants that a real computer would return.
 */
#include <gtest/gtest.h>

#include "support/LabFixture.h"

using namespace qs::platform;
using qs::test::LabFixture;

namespace {

// These are the two handles a service test needs. The manager is filled first, and the service
// only if the manager opened.
struct Opened {
    ScHandle manager = 0;
    ScHandle service = 0;
};

// A failed manager open returns its status and leaves the service handle untouched. A manager that
// was opened is not closed here.
Status openService(Platform& p, const std::string& machine, const std::string& name, Opened& o) {
    if (Status s = p.services.openSCManager(machine, kScManagerAllAccess, o.manager)) return s;
    return p.services.openService(o.manager, name, kServiceAllAccess, o.service);
}

std::uint32_t state(Platform& p, ScHandle service) {
    ServiceStatus st;
    // A failed query yields 0 instead of a service state.
    return p.services.queryServiceStatus(service, st) ? 0 : st.currentState;
}

}  // namespace

TEST(LabServices, ManagerRefusalsAndMissingServices) {
    LabFixture lab;
    lab.computer("PC01");
    // A refused manager gives access denied. An offline computer gives the same RPC error as a
    // computer that is not in the lab.
    lab.computer("NOSCM").faults()["serviceManager"] = "refused";
    lab.computer("OFF").faults()["offline"] = true;
    auto& p = lab.platform();
    Opened o;
    EXPECT_EQ(openService(p, "NOSCM", "RemoteRegistry", o), kErrorAccessDenied);
    EXPECT_EQ(openService(p, "OFF", "RemoteRegistry", o), kRpcServerUnavailable);
    EXPECT_EQ(openService(p, "GHOST", "RemoteRegistry", o), kRpcServerUnavailable);
    EXPECT_EQ(openService(p, "PC01", "NoSuchService", o), kErrorServiceDoesNotExist);
    // Both the machine name and the service name are matched without case.
    EXPECT_EQ(openService(p, "\\\\pc01", "remoteregistry", o), 0u);
    EXPECT_EQ(state(p, o.service), kServiceRunning);
    EXPECT_EQ(p.services.closeServiceHandle(o.service), 0u);
    // Closing the same handle twice fails the second time.
    EXPECT_EQ(p.services.closeServiceHandle(o.service), kErrorInvalidHandle);
}

TEST(LabServices, StartingTheRemoteRegistryOpensTheRegistry) {
    LabFixture lab;
    lab.computer("PC01").json()["services"][0]["state"] = "stopped";
    lab.computer("PC02").json()["services"][0]["start"] = "disabled";
    lab.computer("PC02").json()["services"][0]["state"] = "stopped";
    auto& p = lab.platform();
    HKey root = 0;
    // The Remote Registry is stopped, so the connect is refused with a bad network path.
    EXPECT_EQ(p.registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, root), kErrorBadNetpath);
    Opened o;
    ASSERT_EQ(openService(p, "PC01", "RemoteRegistry", o), 0u);
    EXPECT_EQ(state(p, o.service), kServiceStopped);
    EXPECT_EQ(p.services.startService(o.service), 0u);
    // The first start takes effect at once. A second start is refused because the service is
    // already running.
    EXPECT_EQ(p.services.startService(o.service), kErrorServiceAlreadyRunning);
    EXPECT_EQ(state(p, o.service), kServiceRunning);
    EXPECT_EQ(p.registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, root), 0u);

    Opened d;
    ASSERT_EQ(openService(p, "PC02", "RemoteRegistry", d), 0u);
    // A disabled start type blocks the start even though the service is only stopped.
    EXPECT_EQ(p.services.startService(d.service), kErrorServiceDisabled);
    ServiceConfig config;
    ASSERT_EQ(p.services.queryServiceConfig(d.service, config), 0u);
    EXPECT_EQ(config.startType, kServiceDisabled);
    EXPECT_EQ(config.displayName, "Remote Registry");
}

TEST(LabServices, StopRespectsDependentsAndStartPullsInDependencies) {
    LabFixture lab;
    // This list replaces the default services. Top depends on Mid, which depends on Base, and all
    // three start out stopped.
    lab.computer("PC01").json()["services"] = {
        {{"name", "RpcSs"}, {"state", "running"}, {"start", "auto"}},
        {{"name", "Base"}, {"display", "Base Service"}, {"state", "stopped"}},
        {{"name", "Mid"}, {"display", "Middle"}, {"state", "stopped"}, {"dependsOn", {"Base"}}},
        {{"name", "Top"}, {"display", "Top Service"}, {"state", "stopped"}, {"dependsOn", {"Mid"}}}};
    auto& p = lab.platform();
    Opened top, base;
    ASSERT_EQ(openService(p, "PC01", "Top", top), 0u);
    ASSERT_EQ(openService(p, "PC01", "Base", base), 0u);
    // Starting Top also starts Mid and Base.
    EXPECT_EQ(p.services.startService(top.service), 0u);
    EXPECT_EQ(state(p, base.service), kServiceRunning);
    ServiceStatus st;
    // Base cannot stop while Mid and Top still run.
    EXPECT_EQ(p.services.controlService(base.service, kServiceControlStop, st),
              kErrorDependentServicesRunning);
    std::vector<EnumServiceStatus> deps;
    // Both active dependents are listed, Top before Mid, even though only Mid names Base directly.
    ASSERT_EQ(p.services.enumDependentServices(base.service, kServiceActive, deps), 0u);
    ASSERT_EQ(deps.size(), 2u);
    EXPECT_EQ(deps[0].displayName, "Top Service");
    EXPECT_EQ(deps[1].displayName, "Middle");
    // Stopping Top has no pending phase: the returned status already reads stopped.
    EXPECT_EQ(p.services.controlService(top.service, kServiceControlStop, st), 0u);
    EXPECT_EQ(st.currentState, kServiceStopped);
    EXPECT_EQ(p.services.controlService(top.service, kServiceControlStop, st), kErrorServiceNotActive);
    // Only Top is inactive. Mid still runs, so it is left out of the inactive list.
    ASSERT_EQ(p.services.enumDependentServices(base.service, kServiceInactive, deps), 0u);
    ASSERT_EQ(deps.size(), 1u);
    EXPECT_EQ(deps[0].serviceName, "Top");
}

TEST(LabServices, HandleAccessMaskIsEnforced) {
    LabFixture lab;
    lab.computer("PC01");
    auto& p = lab.platform();
    ScHandle m = 0, s = 0;
    // The manager gets connect rights only, and the service gets status queries only.
    ASSERT_EQ(p.services.openSCManager("PC01", kScManagerConnect, m), 0u);
    ASSERT_EQ(p.services.openService(m, "RemoteRegistry", kServiceQueryStatus, s), 0u);
    ServiceStatus st;
    EXPECT_EQ(p.services.queryServiceStatus(s, st), 0u);
    // Stopping needs more than the query right held by this handle.
    EXPECT_EQ(p.services.controlService(s, kServiceControlStop, st), kErrorAccessDenied);
    // A manager handle is not accepted where a service handle is required.
    EXPECT_EQ(p.services.startService(m), kErrorInvalidHandle);
}
