// The built-in demo lab shows what its README promises. Only reads and in-memory changes:
// the shipped folder is never written.
#include <gtest/gtest.h>

#include "platform/formats/RegFile.h"
#include "platform/lab/LabNetwork.h"

using namespace qs::platform;

namespace {

// One LabNetwork serves every test in the suite. SetUpTestSuite opens it once and
// TearDownTestSuite deletes it. Any in-memory change a test makes through p(), such as a loaded
// hive, a started service or an added connection, is made on the same object the later tests use.
class DemoLab : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        lab::LabOptions o;
        // The options are filled in before open() because they are handed over when the network is
        // opened.
        o.latencyFactor = 0;
        // release() takes the pointer out of the owning result of open() and gives it to the raw
        // static. That is why TearDownTestSuite must delete it.
        network_ = lab::LabNetwork::open(QS_SOURCE_LAB_DIR, o).release();
    }
    static void TearDownTestSuite() { delete network_; }
    Platform& p() { return network_->platform(); }

    // Reads one registry value remotely and returns it as text via regText. It returns "<no
    // connection>" when connectRegistry answers a non-zero code, and "<missing>" when the key or
    // the value cannot be opened. For example, machine "XP-SALES01", HKLM, kCurrentVersion and
    // "CurrentVersion" give "5.1".
    std::string text(const std::string& machine, HKey root, const std::string& key,
                     const std::string& value) {
        HKey r = 0, k = 0;
        // connectRegistry takes a UNC-style name, so the machine is prefixed with two backslashes.
        // Zero means success and any other value is an error code.
        if (p().registry.connectRegistry("\\\\" + machine, root, r)) return "<no connection>";
        std::string out = "<missing>";
        RegValue v;
        // Thanks to short-circuiting, queryValue runs only when openKey returned 0 and so left a
        // real handle in k.
        if (!p().registry.openKey(r, key, kKeyRead, k) && !p().registry.queryValue(k, value, v))
            out = qs::platform::regText(v);
        // Both handles are closed even after a failed open. They start at 0, so closeKey may be
        // handed 0 here, and its result is ignored.
        p().registry.closeKey(k);
        p().registry.closeKey(r);
        return out;
    }

    // Static so that SetUpTestSuite and TearDownTestSuite, which are static, can reach it. It is
    // defined out of class below.
    static lab::LabNetwork* network_;
};

lab::LabNetwork* DemoLab::network_ = nullptr;

const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

TEST_F(DemoLab, EveryWindowsVersionIsThere) {
    const std::pair<const char*, const char*> versions[] = {
        {"NT4-LEGACY", "4.0"}, {"W2K-FILES", "5.0"},  {"XP-SALES01", "5.1"}, {"DC01", "5.2"},
        {"VISTA-HR", "6.0"},   {"WIN7-DEV64", "6.1"}, {"WIN8-LAB", "6.2"}};
    // Streaming the machine name into the expectation makes a failure name the computer that gave
    // the wrong version.
    for (const auto& [machine, version] : versions)
        EXPECT_EQ(text(machine, kHkeyLocalMachine, kCurrentVersion, "CurrentVersion"), version) << machine;
}

// Checks three things. A logged-on user's hive and its "_Classes" companion are present under
// HKEY_USERS. Another user's hive is absent until loadKey mounts it from the profile's NTUSER.DAT.
// ProfileList and LogonUI values read back as stored, with %SystemDrive% left unexpanded in the
// text.
TEST_F(DemoLab, LoggedOnUsersHaveTheirHivesAndOthersCanBeLoaded) {
    const std::string jdoe = "S-1-5-21-1004336348-1177238915-682003330-1106";
    EXPECT_EQ(
        text("XP-SALES01", kHkeyUsers,
             jdoe + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop"),
        "C:\\Documents and Settings\\jdoe\\Desktop");
    HKey users = 0, classes = 0;
    // ASSERT rather than EXPECT, because the openKey below is useless without a connected users
    // handle.
    ASSERT_EQ(p().registry.connectRegistry("\\\\XP-SALES01", kHkeyUsers, users), 0u);
    EXPECT_EQ(p().registry.openKey(users, jdoe + "_Classes", kKeyRead, classes), 0u);
    p().registry.closeKey(classes);
    p().registry.closeKey(users);

    const std::string asmith = "S-1-5-21-1004336348-1177238915-682003330-1107";
    // Reuses the users handle variable after closing it, now for a second computer.
    ASSERT_EQ(p().registry.connectRegistry("\\\\XP-SALES02", kHkeyUsers, users), 0u);
    // Before loading, the SID key is absent under HKEY_USERS, and the lab answers
    // kErrorFileNotFound.
    EXPECT_EQ(p().registry.openKey(users, asmith, kKeyRead, classes), kErrorFileNotFound);
    // The hive path is a Windows path on XP-SALES02. The lab resolves it inside that computer's
    // drive folder.
    ASSERT_EQ(p().registry.loadKey(users, asmith, "C:\\Documents and Settings\\asmith\\NTUSER.DAT"), 0u);
    // Unloading restores the hive's absent state on the suite's shared network.
    EXPECT_EQ(p().registry.unloadKey(users, asmith), 0u);
    p().registry.closeKey(users);
    EXPECT_EQ(
        text("BR-XP01", kHkeyLocalMachine,
             std::string(kCurrentVersion) + "\\ProfileList\\S-1-5-21-2052111302-1214440339-1606980848-1302",
             "ProfileImagePath"),
        "%SystemDrive%\\Documents and Settings\\jdoe.BRANCH");
    EXPECT_EQ(
        text("VISTA-HR", kHkeyLocalMachine,
             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI", "LastLoggedOnSAMUser"),
        "CORP\\mjones");
}

// Each broken computer answers with a distinct code. XP-LOCKED and WG-KIOSK deny access.
// WIN7-RRDIS gives a bad network path. XP-NOSHARE has no admin share. XP-NOPING resolves but its
// echo times out. NT4-LEGACY connects, as a working contrast.
TEST_F(DemoLab, EachFailingComputerFailsItsOwnWay) {
    HKey root = 0;
    EXPECT_EQ(p().registry.connectRegistry("\\\\XP-LOCKED", kHkeyLocalMachine, root), kErrorAccessDenied);
    EXPECT_EQ(p().registry.connectRegistry("\\\\WIN7-RRDIS", kHkeyLocalMachine, root), kErrorBadNetpath);
    EXPECT_EQ(p().registry.connectRegistry("\\\\WG-KIOSK", kHkeyLocalMachine, root), kErrorAccessDenied);
    EXPECT_EQ(p().registry.connectRegistry("\\\\NT4-LEGACY", kHkeyLocalMachine, root), 0u);
    std::uint32_t attributes = 0;
    EXPECT_EQ(p().files.getFileAttributes("\\\\XP-NOSHARE\\C$\\WINDOWS", attributes), kErrorBadNetName);
    std::vector<std::string> addresses;
    // ASSERT because addresses[0] is read below and would be out of range on an empty list.
    ASSERT_EQ(p().resolver.getHostByName("XP-NOPING", addresses), 0u);
    IcmpHandle h = 0;
    p().icmp.icmpCreateFile(h);
    EchoReply reply;
    // The send itself returns 0. The timeout shows only in reply.status, which is checked next.
    EXPECT_EQ(p().icmp.icmpSendEcho(h, addresses[0], std::vector<std::uint8_t>(32, 'X'), 3000, reply), 0u);
    EXPECT_EQ(reply.status, kIpReqTimedOut);
    p().icmp.icmpCloseHandle(h);
    ScHandle m = 0, s = 0;
    // The service manager still opens on WIN7-RRDIS, which is what lets the disabled state show up
    // at startService.
    ASSERT_EQ(p().services.openSCManager("WIN7-RRDIS", kScManagerAllAccess, m), 0u);
    ASSERT_EQ(p().services.openService(m, "RemoteRegistry", kServiceAllAccess, s), 0u);
    EXPECT_EQ(p().services.startService(s), kErrorServiceDisabled);
    p().services.closeServiceHandle(s);
    p().services.closeServiceHandle(m);
}

// Connecting to XP-RRSTOP fails with kErrorBadNetpath until RemoteRegistry is started through the
// service manager. After that the same connect succeeds.
TEST_F(DemoLab, StoppedRemoteRegistryWorksOnceStarted) {
    HKey root = 0;
    EXPECT_EQ(p().registry.connectRegistry("\\\\XP-RRSTOP", kHkeyLocalMachine, root), kErrorBadNetpath);
    ScHandle m = 0, s = 0;
    ASSERT_EQ(p().services.openSCManager("XP-RRSTOP", kScManagerAllAccess, m), 0u);
    ASSERT_EQ(p().services.openService(m, "RemoteRegistry", kServiceAllAccess, s), 0u);
    EXPECT_EQ(p().services.startService(s), 0u);
    EXPECT_EQ(p().registry.connectRegistry("\\\\XP-RRSTOP", kHkeyLocalMachine, root), 0u);
    p().registry.closeKey(root);
    p().services.closeServiceHandle(s);
    p().services.closeServiceHandle(m);
}

// WG-KIOSK denies a plain connect (see EachFailingComputerFailsItsOwnWay) but accepts one after
// wnetAddConnection2 with its local Administrator account. The connection is cancelled at the end
// with force set, so it is not left on the shared network.
TEST_F(DemoLab, AlternateCredentialOpensTheWorkgroupKiosk) {
    NetResource res;
    res.remoteName = "\\\\WG-KIOSK";
    ASSERT_EQ(p().wnet.wnetAddConnection2(res, std::string("Lab-Only-Kiosk-1"),
                                          std::string("WG-KIOSK\\Administrator"), 0),
              0u);
    HKey root = 0;
    EXPECT_EQ(p().registry.connectRegistry("\\\\WG-KIOSK", kHkeyLocalMachine, root), 0u);
    p().registry.closeKey(root);
    EXPECT_EQ(p().wnet.wnetCancelConnection2("\\\\WG-KIOSK", 0, true), 0u);
}

// Reads one value from each inventory source: registry values on three computers, a WMI query that
// returns a row and one that returns none, and the domain controller of BRANCH.
TEST_F(DemoLab, InventorySourcesAnswer) {
    EXPECT_EQ(text("W2K-FILES", kHkeyLocalMachine,
                   "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters", "srvcomment"),
              "File and print server");
    EXPECT_EQ(text("BR-LAPTOP", kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                   "ProductType"),
              "WinNT");
    EXPECT_EQ(text("WIN7-DEV64", kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                   "ProgramFilesDir (x86)"),
              "C:\\Program Files (x86)");
    const auto bios = p().wmi.queryFirst("XP-SALES01", "root\\cimv2",
                                         "Select * from Win32_BIOS where PrimaryBIOS = true", {});
    // queryFirst returns a pair whose first member tells whether any row matched. ASSERT stops the
    // test if the BIOS row is absent.
    ASSERT_TRUE(bios.first);
    EXPECT_FALSE(
        p().wmi.queryFirst("W2K-FILES", "root\\cimv2", "Select * from Win32_DesktopMonitor", {}).first);
    std::string dc;
    // An empty server name is passed. The answer comes back in UNC form with two leading
    // backslashes.
    EXPECT_EQ(p().netapi.netGetDCName("", "BRANCH", dc), 0u);
    EXPECT_EQ(dc, "\\\\BRDC01");
}
