// Inventory of one computer over small labs: the text form of every item, the WMI items and
// their error texts, what an unreachable computer and the base options collect, and how a
// result is written into tbMachineData in each mode.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "discovery/Inventory.h"
#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"

namespace qs::discovery {
namespace {

using nlohmann::json;
using test::LabFixture;

// 15 March 2026 10:00 UTC, as OLE days.
constexpr std::int64_t kNowUnixSeconds = 1773568800;
// kTodayOle is the same day without its time. ScanDate is compared with it exactly, and TimeOfDay
// with kNowOle within 1e-6.
constexpr double kNowOle = 46096.416666666664;
constexpr double kTodayOle = 46096.0;

// Every collection option with the UseWMI bit cleared, so the items come from the registry and the
// transports alone.
constexpr std::uint32_t kAllButWmi = kAllOptionsValue & ~static_cast<std::uint32_t>(DataContent::UseWMI);

// Registry import text for PC01. The processor name and the Editor display name carry blanks that
// must be trimmed. B-Unnamed has a blank display name and is expected to be left out, and C-Viewer
// has no version. The ~MHz dwords are 1990 and 2040.
const char* kRichRegistry =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters]\n"
    "\"srvcomment\"=\"Front desk\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
    "\"ProductId\"=\"55274-640-1011873-23081\"\n"
    "\"CSDVersion\"=\"Service Pack 3\"\n"
    "\"InstallDate\"=dword:4b3d3b00\n\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Pcmcia]\n"
    "\"Start\"=dword:00000004\n\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions]\n"
    "\"ProductType\"=\"WinNT\"\n\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\n"
    "\"~MHz\"=dword:000007c6\n"
    "\"ProcessorNameString\"=\"  Intel(R) Pentium(R) 4 CPU  \"\n"
    "\"VendorIdentifier\"=\"GenuineIntel\"\n"
    "\"Identifier\"=\"x86 Family 15 Model 2 Stepping 9\"\n\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1]\n"
    "\"~MHz\"=dword:000007f8\n"
    "\"ProcessorNameString\"=\"AMD Athlon(tm)\"\n"
    "\"VendorIdentifier\"=\"AuthenticAMD\"\n"
    "\"Identifier\"=\"x86 Family 6 Model 8\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\A-Editor]\n"
    "\"DisplayName\"=\" Editor \"\n"
    "\"DisplayVersion\"=\"2.1\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\B-Unnamed]\n"
    "\"DisplayName\"=\"   \"\n"
    "\"DisplayVersion\"=\"9.9\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\C-Viewer]\n"
    "\"DisplayName\"=\"Viewer\"\n";

// WMI answers for PC01, keyed by class, each an array of instances. The expected MAC is the
// Ethernet adapter's, not the Token Ring one listed first. The vendor's blanks test trimming.
json richWmi() {
    return {{"Win32_BIOS", {{{"PrimaryBIOS", true}, {"SerialNumber", "VMware-56 4d 12 34 56 78 9a bc"}}}},
            {"Win32_DesktopMonitor", {{{"MonitorType", "Plug and Play Monitor"}}}},
            {"Win32_ComputerSystem", {{{"TotalPhysicalMemory", 536870912}}}},
            {"Win32_NetworkAdapter",
             {{{"AdapterType", "Token Ring"}, {"MACAddress", "11:11:11:11:11:11"}},
              {{"AdapterType", "Ethernet 802.3"}, {"MACAddress", "00:0C:29:3A:11:5F"}}}},
            {"Win32_ComputerSystemProduct",
             {{{"Vendor", "  VMware, Inc. "}, {"Name", "VMware Virtual Platform"}}}}};
}

// PC01: every item has something to read; the accounts Administrator, SMSLOGONSVC and jdoe have
// loaded hives and profiles.
void richComputer(LabFixture& lab) {
    auto& pc = lab.computer("PC01");
    pc.reg(kRichRegistry);
    pc.json()["sid"] = "S-1-5-21-1-1-1";
    pc.json()["localAccounts"] = {{{"name", "SMSLOGONSVC"}, {"rid", 1010}}};
    pc.json()["wmi"] = richWmi();
    // Each SID gets a loaded hive under HKEY_USERS and a ProfileList entry. The -500 and -1010
    // SIDs extend the computer's own SID; corpSid(1106) is a domain SID.
    for (const std::string& sid :
         std::vector<std::string>{"S-1-5-21-1-1-1-500", "S-1-5-21-1-1-1-1010", LabFixture::corpSid(1106)})
        pc.reg("[HKEY_USERS\\" + sid +
               "]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" +
               sid + "]\n");
}

class InventoryTest : public ::testing::Test {
protected:
    // Installs a fixed clock before opening the lab, so every time read during collection is
    // kNowUnixSeconds. Tests configure their computers, except for hooks, before calling this.
    void open() {
        auto options = LabFixture::zeroLatency();
        options.clock = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(kNowUnixSeconds));
        };
        lab.open(options);
        scope = std::make_unique<platform::ScopedPlatform>(lab.platform());
        zyn::ResetLocalComputerName();
    }
    // Opens the sources the options ask for, then collects through them for the UNC form of the
    // name. Each status report is recorded in statuses as "<number> <name>".
    CollectedItems collect(std::uint32_t options, const std::string& machine = "PC01",
                           bool alwaysConnect = false) {
        const CollectionSources sources = OpenCollectionSources(machine, options, alwaysConnect);
        return CollectItems(sources, "\\\\" + machine, [this](MachineStatus status, const std::string& name) {
            statuses.push_back(std::to_string(static_cast<int>(status)) + " " + name);
        });
    }

    LabFixture lab;
    std::unique_ptr<platform::ScopedPlatform> scope;
    std::vector<std::string> statuses;
};

// An empty optional is rendered as "(empty)" so expected values can be written as text in the case
// tables.
std::string dateText(const std::optional<double>& value) {
    return value ? std::to_string(*value) : "(empty)";
}
std::string numberText(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "(empty)";
}

TEST_F(InventoryTest, EveryItemInItsTextForm) {
    richComputer(lab);
    open();

    const CollectedItems items = collect(kAllOptionsValue);

    // Pairs of collected and expected text. The BIOS serial is also cut to 20 characters and the
    // processor text to 40, which is why it ends in "(Ge". 536870912 bytes divided by 1024 give
    // 524288. The product name is the trimmed vendor, a blank, then the name. SMSLOGONSVC has a
    // loaded hive but is not among the current users.
    const std::pair<std::string, std::string> cases[] = {
        {items.Description, "Front desk"},
        {items.IPAddress, lab.computer("PC01").address()},
        {items.ProductID, "55274-640-1011873-23"},  // cut to its 20 characters
        {items.OSVersion, "5.1"},
        {items.ServicePack, "Service Pack 3"},
        {dateText(items.InstallDate), dateText(40179.0)},  // 1 January 2010
        {numberText(items.BuildNumber), "2600"},
        {items.OSType, "Workstation"},
        {items.BIOSSerialNumber, "VMware-56 4d 12 34 5"},
        {items.MonitorType, "Plug and Play Monitor"},
        {numberText(items.PhysicalMemory), "524288"},
        {items.MACAddress, "00:0C:29:3A:11:5F"},
        {items.ComputerSystemProductName, "VMware, Inc. VMware Virtual Platform"},
        {items.Processor, "~MHz: 2000 Intel(R) Pentium(R) 4 CPU (Ge"},
        {items.CurrentUsers, "Administrator,jdoe"},
        {items.InstalledApps, "Editor (2.1)\r\nViewer"},
        {dateText(items.ScanDate), dateText(kTodayOle)},
    };
    // The index is streamed so a failing pair can be found in the table.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "item " << i;
    ASSERT_TRUE(items.TimeOfDay);
    EXPECT_NEAR(*items.TimeOfDay, kNowOle, 1e-6);
    EXPECT_TRUE(items.problems.empty());
    // Three status reports for the machine, with the status values 1, 2 and 3 in that order.
    EXPECT_EQ(statuses, (std::vector<std::string>{"1 \\\\PC01", "2 \\\\PC01", "3 \\\\PC01"}));
    // Every key, connection and root the collection opened is closed again.
    EXPECT_EQ(lab.network().openHandles().registryKeys, 0u);
}

TEST_F(InventoryTest, ProcessorLinesAndClockRates) {
    richComputer(lab);
    open();
    std::string text;
    ASSERT_TRUE(GetProcessorText("\\\\PC01", text));
    // Each processor key gives "~MHz: <rounded rate> <trimmed name> (<vendor>), <identifier>", and
    // the keys are joined with ", ". So 1990 shows as 2000 and 2040 as 2050.
    EXPECT_EQ(text,
              "~MHz: 2000 Intel(R) Pentium(R) 4 CPU (GenuineIntel), x86 Family 15 Model 2 Stepping 9, "
              "~MHz: 2050 AMD Athlon(tm) (AuthenticAMD), x86 Family 6 Model 8");

    // These cases pin the rounding edges: 2013 still goes down to 2000 while 2014 goes up to 2025,
    // and 2039, 2064 and 2089 go up to 2050, 2075 and 2100. Zero stays zero.
    const std::pair<int, int> rates[] = {{1990, 2000}, {2010, 2000}, {2040, 2050}, {2090, 2100}, {2013, 2000},
                                         {2014, 2025}, {2039, 2050}, {2064, 2075}, {2089, 2100}, {0, 0}};
    for (const auto& [mhz, rate] : rates) EXPECT_EQ(RoundedClockRate(mhz), rate) << mhz;

    // A processor key that cannot be opened spoils the whole answer.
    lab.script().addHook([](const platform::lab::LabCall& call) -> std::optional<platform::Status> {
        // Status 5 on the second processor's key makes the whole call fail; the key already opened
        // for processor 0 must still be closed.
        if (call.call == "RegOpenKeyEx" && call.subject.ends_with("CentralProcessor\\1")) return 5;
        return std::nullopt;
    });
    EXPECT_FALSE(GetProcessorText("\\\\PC01", text));
    EXPECT_EQ(lab.network().openHandles().registryKeys, 0u);
}

TEST_F(InventoryTest, MemoryWithAndWithoutWmi) {
    struct Case {
        const char* what;
        json total;  // TotalPhysicalMemory as WMI answers it
        std::uint32_t options;
        std::string expected;
    };
    // 524288 is 512 MB in kilobytes. One byte more gives 525312, which is 513 times 1024, so the
    // byte count is rounded up to whole megabytes. A figure given as text is read like a number.
    const Case cases[] = {
        {"512 MB", 536870912, DataContent::PhysicalMemory | DataContent::UseWMI, "524288"},
        {"as text", "536870912", DataContent::PhysicalMemory | DataContent::UseWMI, "524288"},
        {"one byte more rounds up to the next megabyte", 536870913,
         DataContent::PhysicalMemory | DataContent::UseWMI, "525312"},
        {"no figure", nullptr, DataContent::PhysicalMemory | DataContent::UseWMI, "(empty)"},
        {"the registry's figure in megabytes without WMI", 536870912, bits(DataContent::PhysicalMemory),
         "526"},
    };
    std::vector<std::string> machines;
    // One machine per case, because each case needs its own WMI answer.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "MEM" + std::to_string(i);
        machines.push_back(name);
        json system = json::object();
        // With no figure, the object has no TotalPhysicalMemory property at all.
        if (!cases[i].total.is_null()) system["TotalPhysicalMemory"] = cases[i].total;
        lab.computer(name).json()["wmi"] = {{"Win32_ComputerSystem", {system}}};
        // The registry's memory map: its last range is 510 MB.
        lab.computer(name).reg(
            "[HKEY_LOCAL_MACHINE\\HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory]\n"
            "\".Translated\"=hex(8):09,09,00,00,e0,1f\n");
    }
    open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Base is always added to the options, as in every collection here.
        EXPECT_EQ(numberText(collect(DataContent::Base | cases[i].options, machines[i]).PhysicalMemory),
                  cases[i].expected)
            << cases[i].what;
    }
}

TEST_F(InventoryTest, WmiItemsCarryTheirErrorTexts) {
    richComputer(lab);
    // NOBIOS has full WMI data but no Win32_BIOS class; NOWMI cannot reach WMI at all.
    lab.computer("NOBIOS").json()["wmi"] = richWmi();
    lab.computer("NOBIOS").faults()["wmiMissing"] = {"Win32_BIOS"};
    lab.computer("NOWMI").faults()["wmi"] = "unavailable";
    open();
    const std::uint32_t wmiItems = DataContent::Base | DataContent::BIOSSerialNumber |
                                   DataContent::MonitorType | DataContent::MACAddress |
                                   DataContent::ComputerSystemProductName | DataContent::UseWMI;

    // A missing class affects only its own item; the other WMI item on the same machine is still
    // filled.
    const CollectedItems noBios = collect(wmiItems, "NOBIOS");
    EXPECT_EQ(noBios.BIOSSerialNumber, "<Item not available>");
    EXPECT_EQ(noBios.MonitorType, "Plug and Play Monitor");

    const CollectedItems noWmi = collect(wmiItems, "NOWMI");
    // CutToField brings each item to the width of the BIOS column, 20 characters, so all three are
    // compared alike.
    for (const auto* item : {&noWmi.BIOSSerialNumber, &noWmi.MonitorType, &noWmi.MACAddress})
        EXPECT_EQ(CutToField(colBIOSSerialNumber, *item), "<WMI The RPC server ");
    // The product name keeps the whole text, and the same text stays behind as the last error with
    // the custom-message code.
    EXPECT_EQ(noWmi.ComputerSystemProductName, "<WMI The RPC server is unavailable.>");
    EXPECT_EQ(zyn::LastErrorText(), "<WMI The RPC server is unavailable.>");
    EXPECT_EQ(zyn::LastErrorCode(), zyn::ERR_CUSTOM_MESSAGE);
    // The unavailable WMI service, written into the items, adds nothing to problems.
    EXPECT_TRUE(noWmi.problems.empty());
}

// A WMI answer the lab cannot give: a connection failure that is no COM error, a query refused
// after connecting, and a source that throws.
class ScriptedWmi : public platform::Wmi {
public:
    std::function<platform::WmiQueryResult(const std::string& query)> answer;
    std::vector<platform::WmiConnectOptions> connects;
    // Records the connect options for each query and returns whatever answer gives for it, passing
    // on any exception answer throws.
    platform::WmiQueryResult queryFirst(const std::string&, const std::string&, const std::string& query,
                                        const platform::WmiConnectOptions& options) override {
        connects.push_back(options);
        return answer(query);
    }
};

TEST_F(InventoryTest, AFailingReadLeavesItsItemAndTheRestIsCollected) {
    richComputer(lab);
    lab.computer("PC01").reg(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
        "NT\\CurrentVersion]\n\"InstallDate\"=\"yesterday\"\n");
    open();
    ScriptedWmi wmi;
    auto& base = lab.platform();
    // The lab's platform with only its WMI part replaced; the scoped object installs it until the
    // end of the test.
    platform::Platform withWmi{base.registry, base.services, base.netapi, base.security, base.wnet,
                               base.icmp,     base.resolver, wmi,         base.files,    base.local};
    platform::ScopedPlatform scoped(withWmi);

    // Win32_BIOS fails to connect with 0x80004005 and no COM text, Win32_DesktopMonitor gets the
    // invalid-class WBEM code, and every other query throws.
    wmi.answer = [](const std::string& query) -> platform::WmiQueryResult {
        if (query.find("Win32_BIOS") != std::string::npos) return {0x80004005, "", 0, std::nullopt};
        if (query.find("Win32_DesktopMonitor") != std::string::npos)
            return {0, "", platform::kWbemInvalidClass, std::nullopt};
        throw std::runtime_error("COM object went away");
    };
    CollectedItems items;
    // Exceptions from a WMI source must not escape the collection; each one is caught per item.
    ASSERT_NO_THROW(items = collect(kAllOptionsValue));

    // The connect failure becomes an item text; the thrown query leaves its item empty.
    EXPECT_EQ(items.BIOSSerialNumber, "<WMI not available>");
    EXPECT_EQ(items.MonitorType, "<WMI Invalid class>");
    EXPECT_EQ(items.ComputerSystemProductName, "");
    // The stored value "yesterday" cannot be read as an integer, so InstallDate stays empty.
    EXPECT_FALSE(items.InstallDate);
    // Everything that did not fail is there.
    EXPECT_EQ(items.Description, "Front desk");
    EXPECT_EQ(items.OSVersion, "5.1");
    EXPECT_EQ(items.Processor, "~MHz: 2000 Intel(R) Pentium(R) 4 CPU (Ge");
    EXPECT_EQ(items.InstalledApps, "Editor (2.1)\r\nViewer");
    // Problems come in collection order as "<item>: <message>". The exception text is passed
    // through as is, and the BIOS connect failure adds no problem.
    ASSERT_EQ(items.problems.size(), 5u);
    EXPECT_EQ(items.problems[0].rfind("InstallDate: ReadIntegerEX Error", 0), 0u) << items.problems[0];
    EXPECT_EQ(items.problems[1], "MonitorType: <WMI Invalid class>");
    EXPECT_EQ(items.problems[2], "PhysicalMemory: COM object went away");
    EXPECT_EQ(items.problems[3], "MACAddress: COM object went away");
    EXPECT_EQ(items.problems[4], "ComputerSystemProductName: COM object went away");
}

TEST_F(InventoryTest, WmiConnectsAsTheLocalSystemRequires) {
    lab.computer("PC01");
    open();
    ScriptedWmi wmi;
    wmi.answer = [](const std::string&) { return platform::WmiQueryResult{}; };
    auto& base = lab.platform();
    platform::Platform withWmi{base.registry, base.services, base.netapi, base.security, base.wnet,
                               base.icmp,     base.resolver, wmi,         base.files,    base.local};
    platform::ScopedPlatform scoped(withWmi);
    struct Case {
        platform::OsVersionInfo version;
        std::optional<std::string> password;
        std::uint32_t flags;
    };
    // The flags follow the local Windows version set through setLocalVersion, not the remote
    // computer's: 0 for 5.0 and 128 from 5.1 on. On the Win32_Windows platform the password is
    // left unset rather than empty.
    const Case cases[] = {
        {{platform::kVerPlatformWin32Nt, 5, 0, 2195}, std::string(), 0},    // Windows 2000
        {{platform::kVerPlatformWin32Nt, 5, 1, 2600}, std::string(), 128},  // XP
        {{platform::kVerPlatformWin32Nt, 6, 1, 7600}, std::string(), 128},  // 7
        {{platform::kVerPlatformWin32Windows, 4, 10, 0}, std::nullopt, 0},  // 98: server and namespace only
    };
    for (const auto& c : cases) {
        lab.script().setLocalVersion(c.version);
        platform::WmiObject object;
        wmi.connects.clear();
        // An empty answer is a failed query with "<Item not available>"; each query makes exactly
        // one connect.
        EXPECT_FALSE(WmiQueryFirst("\\\\PC01", "Select * from Win32_BIOS", object));
        EXPECT_EQ(zyn::LastErrorText(), "<Item not available>");
        ASSERT_EQ(wmi.connects.size(), 1u);
        EXPECT_EQ(wmi.connects[0].user, "");
        EXPECT_EQ(wmi.connects[0].password, c.password) << c.flags;
        EXPECT_EQ(wmi.connects[0].securityFlags, c.flags);
    }
}

TEST_F(InventoryTest, BaseOptionsCollectNothingAndConnectNothing) {
    richComputer(lab);
    open();
    const CollectedItems items = collect(bits(DataContent::Base));
    const CollectedItems nothing;
    EXPECT_TRUE(items.Description.empty() && items.IPAddress.empty() && items.ProductID.empty() &&
                items.OSVersion.empty() && items.OSType.empty() && items.Processor.empty() &&
                items.CurrentUsers.empty() && items.InstalledApps.empty() && !items.TimeOfDay &&
                !items.InstallDate && !items.BuildNumber && !items.PhysicalMemory);
    // ScanDate is filled even when the options hold Base alone.
    EXPECT_EQ(items.ScanDate, kTodayOle);
    // The call counts prove that no registry connection, name lookup or WMI connection happened.
    // statuses stays empty because nothing was reported.
    EXPECT_EQ(lab.script().count("RegConnectRegistry"), 0u);
    EXPECT_EQ(lab.script().count("gethostbyname"), 0u);
    EXPECT_EQ(lab.script().count("WmiConnect"), 0u);
    EXPECT_TRUE(statuses.empty());

    // Update and refresh connect whatever the options.
    const CollectionSources sources = OpenCollectionSources("PC01", bits(DataContent::Base), true);
    EXPECT_TRUE(sources.reached());
    EXPECT_NE(sources.accessor(), nullptr);
    EXPECT_EQ(lab.script().count("RegConnectRegistry", "PC01"), 1u);
}

TEST_F(InventoryTest, AnUnreachableComputerOnlyHasItsDescriptionAttempted) {
    richComputer(lab);
    lab.computer("PC01").faults()["registry"] = "refused";
    lab.computer("PC02");  // reachable, without a server comment
    open();

    // PC01 refuses its registry, so opening fails: the options gain the Unreachable bit, root
    // stays 0 and no accessor is made.
    CollectionSources sources = OpenCollectionSources("\\\\PC01", kAllOptionsValue, false);
    EXPECT_FALSE(sources.reached());
    EXPECT_EQ(sources.options(), kAllOptionsValue | DataContent::Unreachable);
    EXPECT_EQ(sources.root(), 0u);
    EXPECT_EQ(sources.accessor(), nullptr);
    // Clearing the calls means the counts below cover CollectItems only.
    lab.script().clearCalls();
    const CollectedItems items = CollectItems(sources, "\\\\PC01");
    EXPECT_EQ(items.Description, "");
    EXPECT_FALSE(items.TimeOfDay);
    EXPECT_EQ(items.BIOSSerialNumber, "");
    EXPECT_EQ(items.CurrentUsers, "");
    // No call of any kind reaches PC01 and no name is looked up, so every item stays empty.
    EXPECT_EQ(lab.script().count("*", "PC01"), 0u);
    EXPECT_EQ(lab.script().count("gethostbyname"), 0u);

    // PC02 answers but has no srvcomment, so Description is empty while OSVersion is still read.
    const CollectedItems reachable =
        collect(DataContent::Base | DataContent::Description | DataContent::OSVersion, "PC02");
    EXPECT_EQ(reachable.Description, "");
    EXPECT_EQ(reachable.OSVersion, "5.1");
}

TEST_F(InventoryTest, MissingRegistryValuesLeaveTheirItemsEmpty) {
    auto& pc = lab.computer("PC02");
    // A build number of "not a number" leaves BuildNumber empty instead of failing.
    pc.version("5.1", "not a number");
    pc.json()["transports"] = {
        {{"name", "\\Device\\NetbiosSmb"}, {"address", "000000000000"}},
        {{"name", "\\Device\\NetBT_Tcpip_{7A1E4D3C}"}, {"address", "000C293A115F"}, {"qos", 65535}}};
    open();

    const CollectedItems items = collect(kAllButWmi, "PC02");
    EXPECT_EQ(items.OSVersion, "5.1");
    // The expected address is the NetBT transport's, written as byte pairs joined by dashes.
    EXPECT_EQ(items.MACAddress, "00-0C-29-3A-11-5F");  // the transports' address without WMI
    for (const auto* empty : {&items.Description, &items.ProductID, &items.ServicePack, &items.OSType,
                              &items.Processor, &items.CurrentUsers, &items.InstalledApps})
        EXPECT_EQ(*empty, "");
    EXPECT_FALSE(items.InstallDate);
    EXPECT_FALSE(items.BuildNumber);
    // Missing registry values leave items empty without recording problems.
    EXPECT_TRUE(items.problems.empty());

    // Without the CurrentVersion key the values read through it stay empty; the rest is read.
    lab.script().addHook([](const platform::lab::LabCall& call) -> std::optional<platform::Status> {
        // Status 5 on the CurrentVersion key makes only the values read through that key
        // unavailable.
        if (call.call == "RegOpenKeyEx" && call.subject.ends_with("Windows NT\\CurrentVersion")) return 5;
        return std::nullopt;
    });
    const CollectionSources sources = OpenCollectionSources("PC02", kAllButWmi, false);
    EXPECT_TRUE(sources.reached());
    EXPECT_EQ(sources.accessor(), nullptr);
    const CollectedItems withoutKey = CollectItems(sources, "\\\\PC02");
    // OSVersion is read through the refused key and stays empty; the transport-based MAC is
    // unaffected.
    EXPECT_EQ(withoutKey.OSVersion, "");
    EXPECT_EQ(withoutKey.MACAddress, "00-0C-29-3A-11-5F");
}

TEST(CommaText, QuotesNamesWithBlanksCommasOrQuotes) {
    // A name is quoted when it holds a blank, comma or quote, and inner quotes are doubled; plain
    // names and the empty list need no quoting.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"Administrator", "jdoe"}, "Administrator,jdoe"},
        {{"John Doe", "x,y", "say \"hi\"", "plain"}, "\"John Doe\",\"x,y\",\"say \"\"hi\"\"\",plain"},
    };
    for (const auto& [names, text] : cases) EXPECT_EQ(CommaText(names), text);
}

// ---- writing records ----------------------------------------------------------------------

class WriteRecordTest : public InventoryTest {
protected:
    // Each writing test starts from one lab computer and a fresh, empty machine table.
    void SetUp() override {
        lab.computer("PC01");
        open();
        table = NewMachineDataTable();
    }
    const zyn::FieldValue& cell(std::size_t row, MachineColumn column) const {
        return table.value(row, column);
    }
    // Any cell that holds no string, including a null one, reads as "(null)".
    std::string text(std::size_t row, MachineColumn column) const {
        const auto* t = std::get_if<std::string>(&cell(row, column));
        return t ? *t : "(null)";
    }
    std::int64_t flags(std::size_t row) const {
        // std::get throws if the flag cell holds no integer, which fails the test.
        return std::get<std::int64_t>(cell(row, colDataContentFlag));
    }

    zyn::MemTable table;
};

TEST_F(WriteRecordTest, AppendWithBaseOptionsStoresNamesAndDatesOnly) {
    CollectedItems items;
    items.ScanDate = kTodayOle;
    // A record ahead of it puts the new one at row 1, so the returned row is proven to be an index
    // and not always 0.
    table.append();  // some record before it
    table.post();
    const auto row = WriteMachineRecord(table, WriteMode::Append, 0, "Microsoft Windows Network", "CORP",
                                        "PC01", bits(DataContent::Base), items);
    ASSERT_EQ(row, std::optional<std::size_t>(1));
    EXPECT_EQ(table.recNo(), 1u);
    // The stored flag equals the options, here Base alone, which is 1.
    EXPECT_EQ(flags(1), 1);
    EXPECT_EQ(text(1, colProviderName), "Microsoft Windows Network");
    EXPECT_EQ(text(1, colDomainName), "CORP");
    EXPECT_EQ(text(1, colMachineName), "PC01");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(cell(1, colNode)));
    // Every item column from colDescription to colInstalledApps stays null except ScanDate;
    // colNode is null as well.
    for (std::size_t column = colDescription; column <= colInstalledApps; ++column) {
        if (column == colScanDate) continue;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(cell(1, static_cast<MachineColumn>(column))))
            << table.fields()[column].name;
    }
    EXPECT_EQ(std::get<double>(cell(1, colScanDate)), kTodayOle);
    // LastUpdateDateTime comes from the lab clock, not from the collected items.
    EXPECT_NEAR(std::get<double>(cell(1, colLastUpdateDateTime)), kNowOle, 1e-6);
}

TEST_F(WriteRecordTest, MergeKeepsStoredValuesThatWereNotReadReplaceClearsThem) {
    const std::uint32_t stored =
        DataContent::Base | DataContent::Description | DataContent::IPAddress | DataContent::Unreachable;
    CollectedItems old;
    old.Description = "Typed by hand";
    old.IPAddress = "10.0.0.5";
    old.OSVersion = "5.0";
    old.ScanDate = kTodayOle - 40;

    CollectedItems fresh;  // this scan read no address and no description
    fresh.OSVersion = "5.1";
    fresh.ScanDate = kTodayOle;
    const std::uint32_t options = DataContent::Base | DataContent::IPAddress | DataContent::OSVersion;

    struct Case {
        WriteMode mode;
        std::uint32_t options;
        std::string description, address, version;
        std::int64_t flags;
    };
    // Merge keeps the stored description and address because this scan read neither, and takes the
    // new OSVersion. Its flags are the stored ones with the scan's options added, and Unreachable
    // stays only if the options carry it. Replace keeps the description, which it was not asked
    // for, clears the address it was asked for but got empty, and stores exactly the options as
    // flags.
    const Case cases[] = {
        {WriteMode::Merge, options, "Typed by hand", "10.0.0.5", "5.1",
         DataContent::Base | DataContent::Description | DataContent::IPAddress | DataContent::OSVersion},
        {WriteMode::Merge, options | DataContent::Unreachable, "Typed by hand", "10.0.0.5", "5.1",
         DataContent::Base | DataContent::Description | DataContent::IPAddress | DataContent::OSVersion |
             DataContent::Unreachable},
        {WriteMode::Replace, options, "Typed by hand", "(null)", "5.1", options},
    };
    for (const auto& c : cases) {
        table.emptyTable();
        // Each case re-creates the record from old, and its fresh ID is read from the table.
        WriteMachineRecord(table, WriteMode::Append, 0, "P", "CORP", "PC01", stored, old);
        const auto id = std::get<std::int64_t>(cell(0, colID));
        // A blank record after it forces the rewrite to find its record by ID; row 0 must still
        // come back.
        table.append();
        table.post();
        ASSERT_EQ(WriteMachineRecord(table, c.mode, id, "ignored", "ignored", "ignored", c.options, fresh),
                  std::optional<std::size_t>(0));
        EXPECT_EQ(text(0, colDescription), c.description);
        EXPECT_EQ(text(0, colIPAddress), c.address);
        EXPECT_EQ(text(0, colOSVersion), c.version);
        // The names passed as "ignored" do not overwrite the stored ones.
        EXPECT_EQ(text(0, colMachineName), "PC01");
        EXPECT_EQ(flags(0), c.flags);
        EXPECT_EQ(std::get<double>(cell(0, colScanDate)), kTodayOle);
    }

    // A description that was read replaces the stored one.
    fresh.Description = "Reception";
    const auto id = std::get<std::int64_t>(cell(0, colID));
    // Replace with Description among the options takes the description that was read.
    WriteMachineRecord(table, WriteMode::Replace, id, "", "", "", options | DataContent::Description, fresh);
    EXPECT_EQ(text(0, colDescription), "Reception");
}

TEST_F(WriteRecordTest, AnUnknownIdWritesNothing) {
    CollectedItems items;
    items.OSVersion = "5.1";
    WriteMachineRecord(table, WriteMode::Append, 0, "P", "CORP", "PC01", bits(DataContent::Base), items);
    // ID 999 matches no record, so both modes return nullopt and leave the only record unchanged.
    for (const auto mode : {WriteMode::Replace, WriteMode::Merge})
        EXPECT_EQ(WriteMachineRecord(table, mode, 999, "P", "CORP", "PC01",
                                     DataContent::Base | DataContent::OSVersion, items),
                  std::nullopt);
    EXPECT_EQ(table.recordCount(), 1u);
    EXPECT_EQ(text(0, colOSVersion), "5.1");
    EXPECT_EQ(flags(0), 1);
}

}  // namespace
}  // namespace qs::discovery
