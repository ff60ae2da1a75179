/*
 * Tests the lab's remote registry: connecting to a computer's HKLM or HKEY_USERS, reading keys and
 * values built from its .reg text, and the faults, access rules and hive bookkeeping that decide
 * each call's Win32 status. Two helpers keep the tests short: connect builds the UNC name, and
 * readText opens, queries and closes in one step. Each test sets up the fixture's computers before
 * reaching the platform. In the hive tests, a handle still open below a loaded hive blocks its
 * unload until that handle is closed.
 */
#include <gtest/gtest.h>

#include "platform/formats/RegFile.h"
#include "support/LabFixture.h"

using namespace qs::platform;
using qs::test::LabFixture;

namespace {

// Adds the two leading backslashes so tests can pass bare computer names; the root defaults to
// HKLM.
Status connect(Platform& p, const std::string& machine, HKey& root, HKey which = kHkeyLocalMachine) {
    return p.registry.connectRegistry("\\\\" + machine, which, root);
}

// Closes the key whatever the query returned, and turns a missing key or value into marker text so
// a failure shows up in the compared string.
std::string readText(Platform& p, HKey key, const std::string& sub, const std::string& value) {
    HKey k = 0;
    if (p.registry.openKey(key, sub, kKeyRead, k)) return "<no key>";
    RegValue v;
    const Status s = p.registry.queryValue(k, value, v);
    p.registry.closeKey(k);
    return s ? "<no value>" : qs::platform::regText(v);
}

}  // namespace

TEST(LabRegistry, RemoteReadsMatchTheRegFilesIgnoringCase) {
    LabFixture lab;
    lab.computer("PC01").reg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App]\n\"Version\"=\"2.1\"\n");
    auto& p = lab.platform();
    HKey root = 0;
    // Lowercase pc01 still connects, and the root handed back is a new handle rather than a
    // predefined key.
    ASSERT_EQ(connect(p, "pc01", root), 0u);
    EXPECT_FALSE(isPredefinedKey(root));
    // Key paths and value names match regardless of letter case.
    EXPECT_EQ(readText(p, root, "software\\VENDOR\\app", "VERSION"), "2.1");
    // CurrentVersion 5.1 is not in the .reg text above, so it comes from the registry the fixture
    // itself provides.
    EXPECT_EQ(readText(p, root, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion"), "5.1");
    HKey missing = 0;
    EXPECT_EQ(p.registry.openKey(root, "SOFTWARE\\Nope", kKeyRead, missing), kErrorFileNotFound);
    EXPECT_EQ(p.registry.closeKey(root), 0u);
    // A remote root closes once; a second close gives an invalid-handle error.
    EXPECT_EQ(p.registry.closeKey(root), kErrorInvalidHandle);
}

TEST(LabRegistry, EmptyMachineNameIsTheOperatorsOwnRegistry) {
    LabFixture lab;
    lab.computer("ADMIN01").reg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Mine]\n\"X\"=\"local\"\n");
    auto& p = lab.platform();
    HKey root = 0;
    // An empty machine name hands back predefined HKLM itself, which reads the operator's computer
    // ADMIN01.
    ASSERT_EQ(p.registry.connectRegistry("", kHkeyLocalMachine, root), 0u);
    EXPECT_EQ(root, kHkeyLocalMachine);
    EXPECT_EQ(readText(p, kHkeyLocalMachine, "SOFTWARE\\Mine", "X"), "local");
}

TEST(LabRegistry, ConnectionFaultsAnswerTheirWin32Codes) {
    struct Case {
        const char* name;
        void (*setup)(LabFixture::Computer&);
        Status expected;
    };
    // Each case gets a fresh fixture, so one case's fault never reaches the next.
    const Case cases[] = {
        {"healthy", [](LabFixture::Computer&) {}, 0},
        {"refused", [](LabFixture::Computer& c) { c.faults()["registry"] = "refused"; }, kErrorAccessDenied},
        {"unreachable", [](LabFixture::Computer& c) { c.faults()["registry"] = "unreachable"; },
         kErrorBadNetpath},
        {"offline", [](LabFixture::Computer& c) { c.faults()["offline"] = true; }, kErrorBadNetpath},
        {"service stopped", [](LabFixture::Computer& c) { c.json()["services"][0]["state"] = "stopped"; },
         kErrorBadNetpath},
        {"service missing", [](LabFixture::Computer& c) { c.json()["services"].erase(0); }, kErrorBadNetpath},
        {"NT4 has no service",
         [](LabFixture::Computer& c) {
             c.json()["services"].erase(0);
             c.version("4.0", "1381");
         },
         0},
        {"operator not admin",
         [](LabFixture::Computer& c) {
             c.json()["localGroups"] = {{"Administrators", {"PCX\\Administrator"}}};
         },
         kErrorAccessDenied},
        {"everyone may read",
         [](LabFixture::Computer& c) {
             c.json()["localGroups"] = {{"Administrators", nlohmann::json::array()}};
             c.json()["access"]["registry"] = {"Everyone"};
         },
         0},
    };
    for (const auto& c : cases) {
        LabFixture lab;
        c.setup(lab.computer("PC01"));
        HKey root = 0;
        EXPECT_EQ(connect(lab.platform(), "PC01", root), c.expected) << c.name;
    }
    LabFixture lab;
    HKey root = 0;
    // A name that no lab computer carries is a bad network path.
    EXPECT_EQ(connect(lab.platform(), "NOSUCHPC", root), kErrorBadNetpath);
}

TEST(LabRegistry, FailFirstKnobFailsTheFirstCallsOnly) {
    LabFixture lab;
    // The first two RegConnectRegistry calls fail with status 1722, which the test expects as
    // kRpcServerUnavailable; the third call connects.
    lab.computer("PC01").faults()["failFirst"] = {
        {{"call", "RegConnectRegistry"}, {"times", 2}, {"status", 1722}}};
    auto& p = lab.platform();
    HKey root = 0;
    EXPECT_EQ(connect(p, "PC01", root), kRpcServerUnavailable);
    EXPECT_EQ(connect(p, "PC01", root), kRpcServerUnavailable);
    EXPECT_EQ(connect(p, "PC01", root), 0u);
}

TEST(LabRegistry, AccessMaskAndReadOnlyFaultGuardWrites) {
    LabFixture lab;
    lab.computer("PC01");
    lab.computer("PC02").faults()["registryReadOnly"] = true;
    auto& p = lab.platform();
    HKey root = 0, key = 0, created = 0;
    ASSERT_EQ(connect(p, "PC01", root), 0u);
    ASSERT_EQ(p.registry.openKey(root, "SOFTWARE", kKeyRead, key), 0u);
    // A key opened with kKeyRead refuses writes.
    EXPECT_EQ(p.registry.setValue(key, "X", qs::platform::regDword(1)), kErrorAccessDenied);
    p.registry.closeKey(key);
    // The write probe: create a key, then delete it again.
    bool isNew = false;
    // isNew reports that the key was created rather than opened.
    ASSERT_EQ(p.registry.createKey(root, "Software\\{probe}", kKeyAllAccess, nullptr, created, &isNew), 0u);
    EXPECT_TRUE(isNew);
    p.registry.closeKey(created);
    EXPECT_EQ(p.registry.deleteKey(root, "Software\\{probe}"), 0u);
    // Deleting the probe removes it completely, so it can no longer be opened.
    EXPECT_EQ(p.registry.openKey(root, "Software\\{probe}", kKeyRead, key), kErrorFileNotFound);
    HKey ro = 0;
    // registryReadOnly still lets a connection through but refuses to create keys.
    ASSERT_EQ(connect(p, "PC02", ro), 0u);
    EXPECT_EQ(p.registry.createKey(ro, "Software\\{probe}", kKeyAllAccess, nullptr, created),
              kErrorAccessDenied);
}

TEST(LabRegistry, EnumeratesSubKeysSortedAndDeletesOnlyLeaves) {
    LabFixture lab;
    // The [-...] line deletes gamma again, which leaves Alpha and beta.
    lab.computer("PC01").reg(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\beta]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\Alpha\\Leaf]\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\gamma]\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\gamma]\n");
    auto& p = lab.platform();
    HKey root = 0, e = 0;
    ASSERT_EQ(connect(p, "PC01", root), 0u);
    ASSERT_EQ(p.registry.openKey(root, "SOFTWARE\\E", kKeyRead, e), 0u);
    std::vector<std::string> names;
    std::string name;
    // Names come back sorted without regard to case, so Alpha precedes beta, and index 2 is past
    // the end.
    for (std::uint32_t i = 0; p.registry.enumKey(e, i, name) == 0; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(p.registry.enumKey(e, 2, name), kErrorNoMoreItems);
    // Alpha still has its Leaf subkey, so deleting it is refused.
    EXPECT_EQ(p.registry.deleteKey(root, "SOFTWARE\\E\\Alpha"), kErrorAccessDenied);
}

TEST(LabRegistry, Wow64FlagReadsThe32BitViewOfA64BitComputer) {
    LabFixture lab;
    auto& pc = lab.computer("PC64");
    // Only an x64 computer has a separate 32-bit view; without the flag, the native
    // ProgramFilesDir is read.
    pc.json()["os"]["arch"] = "x64";
    pc.reg(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n\"ProgramFilesDir\"=\"C:"
        "\\\\Program Files\"\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion]\n"
        "\"ProgramFilesDir\"=\"C:\\\\Program Files (x86)\"\n");
    auto& p = lab.platform();
    HKey root = 0, k = 0;
    ASSERT_EQ(connect(p, "PC64", root), 0u);
    EXPECT_EQ(readText(p, root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
              "C:\\Program Files");
    // kKeyWow64_32Key sends the open to the Wow6432Node copy of the key.
    ASSERT_EQ(p.registry.openKey(root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                 kKeyRead | kKeyWow64_32Key, k),
              0u);
    RegValue v;
    ASSERT_EQ(p.registry.queryValue(k, "ProgramFilesDir", v), 0u);
    EXPECT_EQ(qs::platform::regText(v), "C:\\Program Files (x86)");
}

TEST(LabRegistry, LoggedOnUserHasHiveAndClassesKeyAndItsFileIsInUse) {
    LabFixture lab;
    const std::string sid = LabFixture::corpSid(1106);
    // loggedOn mounts the user's hive under HKEY_USERS by SID, with a SID_Classes key beside it.
    lab.computer("PC01").loggedOn(
        "CORP\\jdoe", sid,
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
        "Folders]\r\n\"Desktop\"=\"C:\\\\Documents and Settings\\\\jdoe\\\\Desktop\"\r\n");
    auto& p = lab.platform();
    HKey users = 0;
    ASSERT_EQ(connect(p, "PC01", users, kHkeyUsers), 0u);
    EXPECT_EQ(
        readText(p, users, sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Desktop"),
        "C:\\Documents and Settings\\jdoe\\Desktop");
    HKey classes = 0;
    EXPECT_EQ(p.registry.openKey(users, sid + "_Classes", kKeyRead, classes), 0u);
    // The loaded ntuser.dat is held open, so an exclusive open fails, and a logged-on user's hive
    // cannot be unloaded.
    EXPECT_EQ(p.files.openExclusive("\\\\PC01\\C$\\Documents and Settings\\jdoe\\ntuser.dat"),
              kErrorSharingViolation);
    EXPECT_EQ(p.registry.unloadKey(users, sid), kErrorAccessDenied);
}

TEST(LabRegistry, HiveLoadAndUnloadBookkeeping) {
    LabFixture lab;
    const std::string sid = LabFixture::corpSid(1106);
    // profile writes the hive file only, so nothing is mounted until loadKey is called.
    lab.computer("PC01").profile(sid, "jdoe", "[HKEY_CURRENT_USER\\Environment]\r\n\"TEMP\"=\"x\"\r\n");
    auto& p = lab.platform();
    const std::string hive = "C:\\Documents and Settings\\jdoe\\ntuser.dat";
    const std::string share = "\\\\PC01\\C$\\Documents and Settings\\jdoe\\NTUSER.DAT";
    HKey users = 0, key = 0;
    ASSERT_EQ(connect(p, "PC01", users, kHkeyUsers), 0u);
    EXPECT_EQ(p.registry.openKey(users, sid, kKeyRead, key), kErrorFileNotFound);
    EXPECT_EQ(p.files.openExclusive(share), 0u);

    // loadKey mounts the file's contents under the given name, creates no _Classes key, and locks
    // the file.
    ASSERT_EQ(p.registry.loadKey(users, sid, hive), 0u);
    EXPECT_EQ(readText(p, users, sid + "\\Environment", "TEMP"), "x");
    EXPECT_EQ(p.registry.openKey(users, sid + "_Classes", kKeyRead, key), kErrorFileNotFound);
    EXPECT_EQ(p.files.openExclusive(share), kErrorSharingViolation);
    // The same name cannot be loaded twice, and the same file cannot be mounted under a second
    // name.
    EXPECT_EQ(p.registry.loadKey(users, sid, hive), kErrorAlreadyExists);
    EXPECT_EQ(p.registry.loadKey(users, "Other", hive), kErrorSharingViolation);

    ASSERT_EQ(p.registry.openKey(users, sid + "\\Environment", kKeyRead, key), 0u);
    EXPECT_EQ(p.registry.unloadKey(users, sid), kErrorAccessDenied);  // a handle is still open
    p.registry.closeKey(key);
    // Once the handle is closed the unload succeeds. A second unload finds nothing loaded, and the
    // file can be opened exclusively again.
    EXPECT_EQ(p.registry.unloadKey(users, sid), 0u);
    EXPECT_EQ(p.registry.unloadKey(users, sid), kErrorInvalidParameter);
    EXPECT_EQ(p.files.openExclusive(share), 0u);
}

TEST(LabRegistry, HivePathsStayInsideTheComputersDrives) {
    LabFixture lab;
    lab.computer("PC01").file("C/x/NTUSER.DAT", "Windows Registry Editor Version 5.00\r\n");
    auto& p = lab.platform();
    HKey users = 0;
    ASSERT_EQ(connect(p, "PC01", users, kHkeyUsers), 0u);
    // Hive paths must stay on the computer's drives. Climbing out with .. or giving a relative
    // path is a bad pathname, and a drive the computer lacks is not found. Letter case does not
    // matter, so C:\X\ntuser.dat finds the file written as C/x/NTUSER.DAT.
    EXPECT_EQ(p.registry.loadKey(users, "A", "C:\\x\\..\\..\\..\\lab.json"), kErrorBadPathname);
    EXPECT_EQ(p.registry.loadKey(users, "A", "x\\NTUSER.DAT"), kErrorBadPathname);
    EXPECT_EQ(p.registry.loadKey(users, "A", "Q:\\NTUSER.DAT"), kErrorPathNotFound);
    EXPECT_EQ(p.registry.loadKey(users, "A", "C:\\X\\ntuser.dat"), 0u);
}
