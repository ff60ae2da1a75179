/*
 * Checks the Linux-side network façade that stands in for Windows calls. With its SMB pieces
 * missing, each call is refused with a not-supported code and a "not available from Linux" detail.
 * Registry, services, network management, account lookup, connections and files report through the
 * last OS error. LSA reports through an NtStatus, browsing through WNetGetLastError, and WMI
 * through fields of its query result. The tests also cover how NT status codes map to Win32 codes,
 * and how pieces and kept-alive shared state are plugged in and outlive each other. A last test
 * checks that a piece cannot be replaced while the platform is installed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/LastOsError.h"
#include "platform/live/LiveNetwork.h"
#include "platform/live/LiveUnavailable.h"

namespace qs::platform::live {
namespace {

// Each call a live network without its SMB pieces cannot serve: 50, and the text saying what.
TEST(LiveNetworkTest, EveryMissingPieceAnswersNotSupportedWithWhatIsMissing) {
    // LiveParts{} supplies none of the SMB pieces, so every call below has nothing to reach a
    // remote computer with.
    LiveNetwork network{LiveParts{}};
    Platform& p = network.platform();
    HKey key = 0;
    ScHandle sc = 0;
    RegValue value;
    std::vector<FindData> found;
    std::vector<std::uint8_t> content;
    std::uint32_t attributes = 0;
    TimeOfDayInfo tod;
    NameBatch names;
    std::string text;
    std::vector<WkstaTransportInfo> transports;
    AccountLookup account;
    // Each case has a label for the trace, the call as a closure over the locals above, and the
    // text expected after the "not available from Linux: " prefix.
    struct Case {
        const char* call;
        std::function<Status()> run;
        const char* what;
    };
    const Case cases[] = {
        {"connectRegistry", [&] { return p.registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, key); },
         "remote registry"},
        {"openKey", [&] { return p.registry.openKey(kHkeyLocalMachine, "SOFTWARE", kKeyRead, key); },
         "remote registry"},
        {"queryValue", [&] { return p.registry.queryValue(kHkeyLocalMachine, "x", value); },
         "remote registry"},
        {"openSCManager", [&] { return p.services.openSCManager("PC01", kScManagerConnect, sc); },
         "service control"},
        {"netRemoteTOD", [&] { return p.netapi.netRemoteTOD("\\\\PC01", tod); },
         "network management (remote time of day)"},
        {"netUserGetGroups", [&] { return p.netapi.netUserGetGroups("\\\\PC01", "jo", 4096, names); },
         "network management (groups of a user)"},
        {"netGetDCName", [&] { return p.netapi.netGetDCName("", "", text); },
         "network management (domain controller name)"},
        {"netWkstaTransportEnum", [&] { return p.netapi.netWkstaTransportEnum("\\\\PC01", transports); },
         "network management (workstation transports)"},
        {"lookupAccountName", [&] { return p.security.lookupAccountName("", "Administrators", account); },
         "account lookups"},
        {"wnetAddConnection2",
         [&] {
             NetResource r;
             r.remoteName = "\\\\PC01\\IPC$";
             return p.wnet.wnetAddConnection2(r, std::string("pw"), std::string("admin"), 0);
         },
         "network connections"},
        {"getFileAttributes", [&] { return p.files.getFileAttributes("\\\\PC01\\C$\\x", attributes); },
         "files on administrative shares"},
        {"findFiles", [&] { return p.files.findFiles("\\\\PC01\\C$", "*", found); },
         "files on administrative shares"},
        {"readFile", [&] { return p.files.readFile("\\\\PC01\\C$\\x", content); },
         "files on administrative shares"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Taking the detail first throws away text left by an earlier call. Zeroing the last error
        // shows that the call itself set kErrorNotSupported rather than inheriting it.
        TakeLastOsErrorDetail();
        SetLastOsError(0);
        EXPECT_EQ(c.run(), kErrorNotSupported);
        EXPECT_EQ(GetLastOsError(), kErrorNotSupported);
        // The detail is the fixed prefix plus the case's text, for example "not available from
        // Linux: remote registry" for connectRegistry.
        EXPECT_EQ(TakeLastOsErrorDetail(), std::string("not available from Linux: ") + c.what);
    }
    // Of the calls above, only getFileAttributes takes attributes, and the refusal writes
    // kInvalidFileAttributes over the 0 it started with.
    EXPECT_EQ(attributes, kInvalidFileAttributes);
}

TEST(LiveNetworkTest, LsaAndBrowseReportInTheirOwnWays) {
    LiveNetwork network{LiveParts{}};
    Platform& p = network.platform();
    LsaHandle policy = 0;
    // LSA answers an NtStatus rather than a Status, so its Win32 meaning is checked through
    // lsaNtStatusToWinError, which must give kErrorNotSupported.
    const NtStatus opened = p.netapi.lsaOpenPolicy("\\\\PC01", kPolicyViewLocalInformation, policy);
    EXPECT_EQ(opened, kStatusNotSupported);
    EXPECT_EQ(p.netapi.lsaNtStatusToWinError(opened), kErrorNotSupported);
    EXPECT_EQ(TakeLastOsErrorDetail(), "not available from Linux: local security authority");

    // Browsing answers the extended error, whose text WNetGetLastError hands out.
    EnumHandle handle = 0;
    EXPECT_EQ(p.wnet.wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, 0, nullptr, handle),
              kErrorExtendedError);
    std::uint32_t code = 0;
    std::string description, provider;
    // WNetGetLastError itself succeeds with 0 while it hands out the code, the description and the
    // provider name of the failed browse.
    EXPECT_EQ(p.wnet.wnetGetLastError(code, description, provider), 0u);
    EXPECT_EQ(code, kErrorNotSupported);
    EXPECT_EQ(description, "not available from Linux: network browsing");
    EXPECT_EQ(provider, "Microsoft Windows Network");
    std::string name;
    EXPECT_EQ(p.wnet.wnetGetProviderName(kWnncNetLanman, name), 0u);
    EXPECT_EQ(name, "Microsoft Windows Network");

    // WMI: a failed connection carrying the text the inventory records.
    const auto wmi = p.wmi.queryFirst("PC01", "root\\cimv2", "Select * from Win32_OperatingSystem", {});
    // WMI does not use the last OS error: the refusal lands in the result's connectStatus and
    // connectError, and no first row is returned.
    EXPECT_EQ(wmi.connectStatus, kHresultNotSupported);
    EXPECT_EQ(wmi.connectError, "not available from Linux: WMI");
    EXPECT_FALSE(wmi.first);
}

// What the complete network answers about the Linux computer it runs on: Windows facts it
// does not have are refused with a text; its clock is a real answer.
TEST(LiveNetworkTest, TheLocalComputersWindowsReadsAreRefusedAndItsClockAnswers) {
    // Default-constructed, the network has its own pieces, unlike LiveParts{}. An empty server
    // name addresses the Linux computer the test runs on.
    LiveNetwork network;
    Platform& p = network.platform();
    HKey key = 0;
    ScHandle sc = 0;
    LsaHandle policy = 0;
    std::vector<WkstaTransportInfo> transports;
    TakeLastOsErrorDetail();
    EXPECT_EQ(p.registry.connectRegistry("", kHkeyLocalMachine, key), kErrorNotSupported);
    // For the registry and the service manager only the prefix is checked; the rest of their text
    // is left free.
    EXPECT_NE(TakeLastOsErrorDetail().find("not available from Linux"), std::string::npos);
    EXPECT_EQ(p.services.openSCManager("", kScManagerConnect, sc), kErrorNotSupported);
    EXPECT_NE(TakeLastOsErrorDetail().find("not available from Linux"), std::string::npos);
    EXPECT_EQ(p.netapi.netWkstaTransportEnum("", transports), kErrorNotSupported);
    // The local workstation transports and the local LSA use a text naming "this computer", not
    // the wording the remote calls gave in the first test.
    EXPECT_EQ(TakeLastOsErrorDetail(),
              "not available from Linux: the workstation transports of this computer");
    EXPECT_EQ(p.netapi.lsaOpenPolicy("", kPolicyViewLocalInformation, policy), kStatusNotSupported);
    EXPECT_EQ(TakeLastOsErrorDetail(),
              "not available from Linux: the local security authority of this computer");
    const auto wmi = p.wmi.queryFirst("", "root\\cimv2", "Select * from Win32_BIOS", {});
    EXPECT_EQ(wmi.connectError, "not available from Linux: WMI");

    TimeOfDayInfo tod;
    // ASSERT because the clock checks below mean nothing if the time-of-day call failed.
    ASSERT_EQ(p.netapi.netRemoteTOD("", tod), 0u);
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // elapsedt must lie within 5 seconds of the system clock read just after the call, measured in
    // whole seconds.
    EXPECT_LE(std::llabs(static_cast<long long>(tod.elapsedt) - static_cast<long long>(now)), 5);
    EXPECT_NE(tod.timezone, -1);
}

TEST(LiveNetworkTest, NtStatusCodesMapToWin32) {
    const std::pair<NtStatus, Status> cases[] = {
        {kStatusSuccess, 0},
        {kStatusAccessDenied, kErrorAccessDenied},
        {kRpcNtServerUnavailable, kRpcServerUnavailable},
        {kStatusInvalidParameter, kErrorInvalidParameter},
        {kStatusOperationAborted, kErrorOperationAborted},
        {kStatusNotSupported, kErrorNotSupported},
        {0xC0000073, kErrorNoneMapped},
        {0xC000006D, kErrorLogonFailure},
        {0xC0DEC0DE, 317},
    };
    // A code with no table entry falls through to 317, as 0xC0DEC0DE shows; success maps to 0 and
    // the named statuses to their Win32 counterparts.
    for (const auto& [nt, win] : cases) {
        SCOPED_TRACE(nt);
        EXPECT_EQ(ntStatusToWinError(nt), win);
    }
}

// A piece that answers one address and, like a piece over an SMB context, uses state it
// does not own until its very end.
struct SharedState {};
// Answers one fixed address and one fixed name for any input. It holds only a weak reference to
// the shared state, and when given a flag its destructor records whether that state was still
// alive at that moment.
class FakeResolver final : public HostResolver {
public:
    explicit FakeResolver(std::weak_ptr<SharedState> state, bool* stateAliveAtEnd = nullptr)
        : state_(std::move(state)), stateAliveAtEnd_(stateAliveAtEnd) {}
    ~FakeResolver() override {
        if (stateAliveAtEnd_) *stateAliveAtEnd_ = !state_.expired();
    }
    Status getHostByName(const std::string&, std::vector<std::string>& addresses) override {
        addresses = {"10.1.2.3"};
        return 0;
    }
    Status getHostByAddr(const std::string&, std::string& name) override {
        name = "PC01";
        return 0;
    }

private:
    std::weak_ptr<SharedState> state_;
    bool* stateAliveAtEnd_;
};

TEST(LiveNetworkTest, PiecesPlugInThroughTheConstructorAndTheSetters) {
    bool sharedLivedLongEnough = false;
    std::weak_ptr<SharedState> watch;
    {
        auto state = std::make_shared<SharedState>();
        watch = state;
        LiveParts parts;
        parts.resolver = std::make_unique<FakeResolver>(state, &sharedLivedLongEnough);
        // After state.reset() below, keepAlive holds the only strong reference, so the state lives
        // exactly as long as the network keeps it.
        parts.keepAlive.push_back(state);
        LiveNetwork network(std::move(parts));
        state.reset();
        std::vector<std::string> addresses;
        EXPECT_EQ(network.platform().resolver.getHostByName("PC01", addresses), 0u);
        EXPECT_EQ(addresses, std::vector<std::string>{"10.1.2.3"});
    }
    // Both together show the order: keepAlive let the state go when the network went, but only
    // after the resolver's destructor had run and seen it alive.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(sharedLivedLongEnough);

    // Null puts the network's own piece back; a new piece replaces it.
    LiveNetwork network;
    std::vector<std::string> addresses;
    network.setResolver(std::make_unique<FakeResolver>(std::weak_ptr<SharedState>()));
    EXPECT_EQ(network.platform().resolver.getHostByName("PC01", addresses), 0u);
    network.setResolver(nullptr);
    EXPECT_NE(network.platform().resolver.getHostByName("", addresses), 0u);
    EXPECT_TRUE(addresses.empty());
}

TEST(LiveNetworkTest, APieceIsNotSwappedUnderAnInstalledNetwork) {
    LiveNetwork network;
    {
        ScopedPlatform installed(network.platform());
        // While ScopedPlatform has this network installed, replacing a piece throws logic_error.
        // Once the scope ends, even a null replacement is accepted.
        EXPECT_THROW(network.setWmi(nullptr), std::logic_error);
    }
    EXPECT_NO_THROW(network.setWmi(nullptr));
}

}  // namespace
}  // namespace qs::platform::live
