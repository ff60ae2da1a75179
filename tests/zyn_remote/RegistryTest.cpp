// Registry access over a small lab network: connections, type-checked reads, OS kinds,
// memory and machine type.

#include <gtest/gtest.h>

#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/Registry.h"

namespace qs::zyn {
namespace {

using test::LabFixture;

// The full path, with the HKLM abbreviation, that lab.setText uses to change values under
// CurrentVersion.
constexpr const char* kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        // Gives PC01 an empty string and a DWORD of 7 under CurrentVersion for the type-checked
        // reads. It also adds empty Physical Memory and Control keys, which later tests fill
        // through setValue and setText.
        lab.computer("PC01").reg(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
            "\"Empty\"=\"\"\n\"Number\"=dword:00000007\n\n"
            "[HKEY_LOCAL_MACHINE\\HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory]\n\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control]\n");
    }
    // The local computer name is reset here and in open(), so no test sees a name left over from
    // another test's lab.
    ~RegistryTest() override { ResetLocalComputerName(); }

    void open() {
        scope_.emplace(lab.platform());
        ResetLocalComputerName();
        ClearLastError();
    }
    // Counts the registry handles still open across the lab network. A test that ends expecting
    // zero shows that every key and connection it used was closed.
    std::size_t openKeys() { return lab.network().openHandles().registryKeys; }

    LabFixture lab;
    std::optional<platform::ScopedPlatform> scope_;
};

TEST_F(RegistryTest, LocalNamesNeverConnectRemotely) {
    open();
    // The empty name, the operator's computer name in either letter case, and the name with
    // leading backslashes all count as local.
    for (const char* name : {"", "admin01", "\\\\Admin01", "ADMIN01"}) {
        ZynRegistry reg(platform::kKeyRead);
        reg.SetRootKey(platform::kHkeyLocalMachine);
        // Each of these connects without a RegConnectRegistry call and leaves the root key as it
        // was set.
        EXPECT_TRUE(reg.ConnectTo(name)) << name;
        EXPECT_EQ(reg.RootKey(), platform::kHkeyLocalMachine);
    }
    EXPECT_EQ(lab.script().count("RegConnectRegistry"), 0u);
    HKey connection = 0;
    // With a local name, ConnectRegistryRoot still opens the root, but it passes an empty machine
    // name. The call is logged as made from ADMIN01.
    EXPECT_EQ(ConnectRegistryRoot("\\\\admin01", platform::kHkeyLocalMachine, connection), 0u);
    CloseRegistryRoot(connection);
    // The local registry itself, with no machine name.
    const auto connects = lab.script().calls("RegConnectRegistry");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].machine, "");
    EXPECT_EQ(connects[0].computer, "ADMIN01");
}

TEST_F(RegistryTest, ConnectFailureRecordsTheConnectionCode) {
    open();
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    // The code from the failed connection attempt is kept as the last error. After the failed and
    // the successful probes, no handle is left open.
    EXPECT_FALSE(reg.ConnectTo("NOSUCH"));
    EXPECT_EQ(LastErrorCode(), platform::kErrorBadNetpath);
    EXPECT_FALSE(CanConnectRegistry("NOSUCH"));
    EXPECT_TRUE(CanConnectRegistry("PC01"));
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(RegistryTest, UnsafeMachineNamesNeverReachTheRegistry) {
    open();
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    // A share suffix or a ".." step in the name is refused before any connection is tried. The
    // error text shows the name with two backslashes put in front.
    EXPECT_FALSE(reg.ConnectTo("PC01\\C$"));
    EXPECT_FALSE(CanConnectRegistry("..\\PC01"));
    EXPECT_EQ(lab.script().count("RegConnectRegistry"), 0u);
    EXPECT_EQ(LastErrorText(), "Invalid machine name: \\\\..\\PC01");
}

TEST_F(RegistryTest, ReadStringExAcceptsEmptyTextsAndRefusesOtherKinds) {
    open();
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    ASSERT_TRUE(reg.ConnectTo("PC01"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
    // Starts as "old" to show that an empty registry string overwrites it.
    std::string text = "old";
    EXPECT_TRUE(reg.ReadStringEX("Empty", text));
    EXPECT_EQ(text, "");
    // A missing value fails without setting an error code. A value of the wrong type fails with a
    // text that names the allowed kinds and the full value path.
    EXPECT_FALSE(reg.ReadStringEX("Missing", text));
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_FALSE(reg.ReadStringEX("Number", text));
    EXPECT_EQ(LastErrorText(),
              "ReadStringEX Error: The data must be [rdString, rdExpandString] in "
              "\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Number\"");

    std::int32_t number = 0;
    EXPECT_TRUE(reg.ReadIntegerEX("Number", number));
    EXPECT_EQ(number, 7);
    // Cleared so that the missing-value check below sees only what ReadIntegerEX leaves.
    ClearLastError();
    EXPECT_FALSE(reg.ReadIntegerEX("Missing", number));
    EXPECT_EQ(LastErrorCode(), 0u);
    // CurrentVersion under this key is not an integer value, so the read fails the type check and
    // puts the full path in the text.
    EXPECT_FALSE(reg.ReadIntegerEX("CurrentVersion", number));
    EXPECT_EQ(LastErrorText(),
              "ReadIntegerEX Error: The data must be [rdInteger] in \"SOFTWARE\\Microsoft\\Windows "
              "NT\\CurrentVersion\\CurrentVersion\"");
}

TEST_F(RegistryTest, RelativeAndAbsoluteKeysBuildTheCurrentPath) {
    // SOFTWARE\A\B is added before open(), while the lab can still be changed.
    lab.computer("PC01").reg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n");
    open();
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    ASSERT_TRUE(reg.ConnectTo("PC01"));
    ASSERT_EQ(reg.OpenKeyEx("SOFTWARE", false, nullptr), 0u);
    // A name without a leading backslash opens below the current key, so the path grows by one
    // step. A leading backslash starts again from the root.
    ASSERT_EQ(reg.OpenKeyEx("A", false, nullptr), 0u);
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\A");
    ASSERT_EQ(reg.OpenKeyEx("B", false, nullptr), 0u);
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\A\\B");
    ASSERT_EQ(reg.OpenKeyEx("\\SOFTWARE", false, nullptr), 0u);
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE");
    // A missing subkey returns the not-found code, which is why OpenKeyEx returns a status rather
    // than a bool.
    EXPECT_EQ(reg.OpenKeyEx("Nope", false, nullptr), platform::kErrorFileNotFound);
    // Disconnect sets the root key to 0 and closes every handle the accessor held.
    reg.Disconnect();
    EXPECT_EQ(reg.RootKey(), 0u);
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(RegistryTest, KeyNamesEndWhenTheServerNeverSaysNoMoreItems) {
    lab.computer("PC01").reg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n");
    open();
    // Every enumeration answers "here is one more" (an empty name), whatever the index.
    lab.script().addHook([](const platform::lab::LabCall& call) -> std::optional<Status> {
        if (call.call == "RegEnumKeyEx") return platform::kErrorSuccess;
        return std::nullopt;
    });
    ZynRegistry reg(platform::kKeyRead);
    reg.SetRootKey(platform::kHkeyLocalMachine);
    ASSERT_TRUE(reg.ConnectTo("PC01"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\A"));
    std::vector<std::string> names{"stale"};
    // GetKeyNames gives up past 100000 names and returns false. The list ends empty, keeping
    // neither the stale entry nor a partial result.
    EXPECT_FALSE(reg.GetKeyNames(names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(LastErrorText(), "The key SOFTWARE\\A lists more than 100000 subkeys");
}

TEST_F(RegistryTest, AnAccessorClosesTheConnectionItOwns) {
    open();
    {
        ZynRegistry reg(platform::kKeyRead);
        reg.SetRootKey(platform::kHkeyLocalMachine);
        ASSERT_TRUE(reg.ConnectTo("PC01"));
        ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE"));
        // Two handles are open: the remote root connection and the opened SOFTWARE key. Both close
        // when the accessor leaves this scope.
        EXPECT_EQ(openKeys(), 2u);
    }
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(RegistryTest, OsKindComesFromCurrentVersion) {
    open();
    OsKind kind = osUnknown;
    // PC01's default CurrentVersion text gives osXP. After that is set to "6.2", the call still
    // succeeds but gives osUnknown, while an unreachable computer makes the call fail.
    ASSERT_TRUE(GetRemoteOsKind("PC01", kind));
    EXPECT_EQ(kind, osXP);
    lab.setText("PC01", kCurrentVersion, "CurrentVersion", "6.2");
    ASSERT_TRUE(GetRemoteOsKind("PC01", kind));
    EXPECT_EQ(kind, osUnknown);
    EXPECT_FALSE(GetRemoteOsKind("NOSUCH", kind));

    lab.setText("PC01", kCurrentVersion, "CurrentVersion", "6.0");
    bool is64 = true;
    // IsRemoteOsVista sets the 64-bit flag to true only once HKLM\Software\Wow6432Node exists, and
    // writes false otherwise.
    EXPECT_TRUE(IsRemoteOsVista("PC01", &is64));
    EXPECT_FALSE(is64);
    lab.createKey("PC01", "HKLM\\Software\\Wow6432Node");
    EXPECT_TRUE(IsRemoteOsVista("PC01", &is64));
    EXPECT_TRUE(is64);
    EXPECT_FALSE(IsRemoteOsXP("PC01"));
    EXPECT_EQ(openKeys(), 0u);
}

TEST_F(RegistryTest, LocalOsKindFollowsThePlatformVersion) {
    open();
    // The scripted version answers the platform query. NT-family 5.0 gives osW2K and counts as NT,
    // while Windows-family 4.10 gives osWin98 and does not.
    lab.script().setLocalVersion(platform::OsVersionInfo{platform::kVerPlatformWin32Nt, 5, 0, 2195});
    EXPECT_EQ(GetLocalOsKind(), osW2K);
    EXPECT_TRUE(IsLocalNtPlatform());
    lab.script().setLocalVersion(platform::OsVersionInfo{platform::kVerPlatformWin32Windows, 4, 10, 0});
    EXPECT_EQ(GetLocalOsKind(), osWin98);
    EXPECT_FALSE(IsLocalNtPlatform());
    // Without a scripted version the operator's computer answers what its registry says.
    lab.script().setLocalVersion(std::nullopt);
    EXPECT_EQ(GetLocalOsKind(), osXP);
}

TEST_F(RegistryTest, PhysicalMemoryRoundsHalfToEven) {
    const char* key = "HKLM\\HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory";
    open();
    // Each call stores the bytes as the .Translated resource list on PC01, reads the size back and
    // returns it.
    auto withBytes = [&](std::vector<std::uint8_t> bytes) {
        platform::RegValue value;
        value.type = 8;  // REG_RESOURCE_LIST
        value.data = std::move(bytes);
        lab.setValue("PC01", key, ".Translated", value);
        std::uint32_t mb = 0;
        EXPECT_TRUE(GetPhysicalMemoryMB("PC01", mb));
        return mb;
    };
    EXPECT_EQ(withBytes({1, 2, 3}), 16u);  // fewer than four bytes: N = 0, round(16.5) = 16
    // 510 MB + 16 + 0.5 = 526.5 -> 526; 511 MB -> 527.5 -> 528
    EXPECT_EQ(withBytes({9, 9, 0x00, 0x00, 0xE0, 0x1F}), 526u);
    EXPECT_EQ(withBytes({9, 9, 0x00, 0x00, 0xF0, 0x1F}), 528u);
    std::uint32_t unchanged = 77;
    // An empty value still reads successfully, but it leaves the output as it was.
    lab.setValue("PC01", key, ".Translated", platform::RegValue{8, {}});
    EXPECT_TRUE(GetPhysicalMemoryMB("PC01", unchanged));
    EXPECT_EQ(unchanged, 77u);
    lab.deleteValue("PC01", key, ".Translated");
    EXPECT_FALSE(GetPhysicalMemoryMB("PC01", unchanged));  // no value: no answer
    EXPECT_EQ(unchanged, 77u);
    // PC02 fails as well.
    EXPECT_FALSE(GetPhysicalMemoryMB("PC02", unchanged));
}

TEST_F(RegistryTest, MachineTypeFromPcmciaAndProductType) {
    open();
    std::string type;
    EXPECT_FALSE(GetMachineType("PC01", type));  // no Pcmcia key
    // A Start of 0 under Pcmcia gives "Laptop" without reading ProductType. Other values fall
    // through to ProductType, where "WinNT" gives "Workstation" and "ServerNT" gives "Server".
    lab.setValue("PC01", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Pcmcia", "Start", test::dwordValue(0));
    ASSERT_TRUE(GetMachineType("PC01", type));
    EXPECT_EQ(type, "Laptop");
    lab.setValue("PC01", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Pcmcia", "Start", test::dwordValue(4));
    EXPECT_FALSE(GetMachineType("PC01", type));  // no ProductType
    lab.setText("PC01", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", "WinNT");
    ASSERT_TRUE(GetMachineType("PC01", type));
    EXPECT_EQ(type, "Workstation");
    lab.setText("PC01", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                "ServerNT");
    ASSERT_TRUE(GetMachineType("PC01", type));
    EXPECT_EQ(type, "Server");
}

}  // namespace
}  // namespace qs::zyn
