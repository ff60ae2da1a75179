/*
 * Gathers a machine's inventory items from its remote registry, WMI and network calls, and stores
 * them in tbMachineData rows. OpenCollectionSources connects the remote HKLM root once and tries
 * to open the CurrentVersion key on it; the resulting CollectionSources owns what it opened and
 * closes it. CollectItems reads each item that the option flags ask for, each inside readItem, so
 * one item's exception becomes a problems entry and the other items are still read. WMI items go
 * through queryWmi, which turns connect, query and empty-result failures into the text the item
 * stores. WriteMachineRecord then appends, replaces or merges the collected values into a record.
 */
#include "discovery/Inventory.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/Platform.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/OsKind.h"
#include "zyn/Security.h"

namespace qs::discovery {
namespace {

using platform::HKey;

constexpr const char* kCentralProcessorKeyNt = "Hardware\\Description\\System\\CentralProcessor";
constexpr const char* kWmiNamespace = "root\\cimv2";
constexpr const char* kBiosQuery = "Select * from Win32_BIOS where PrimaryBIOS = true";
constexpr const char* kMonitorQuery = "Select * from Win32_DesktopMonitor";
constexpr const char* kComputerSystemQuery = "Select * from Win32_ComputerSystem";
constexpr const char* kNetworkAdapterQuery =
    "SELECT * FROM Win32_NetworkAdapter WHERE AdapterType = 'Ethernet 802.3' ";
constexpr const char* kComputerSystemProductQuery = "Select * from Win32_ComputerSystemProduct";
constexpr std::uint32_t kWbemFlagConnectUseMaxWait = 128;
constexpr std::size_t kBiosSerialLimit = 80;
constexpr std::int64_t kMegabyte = 1048576;
constexpr double kUnixEpochAsOleDay = 25569.0;

// Strips spaces, tabs, CR and LF from both ends. Empty or all-blank text gives "".
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A whole decimal number, or 0.
std::int64_t numberOrZero(std::string_view text) {
    // from_chars must consume the whole text. So "12x", "", " 12", "+12" and out-of-range values
    // all give 0.
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end ? value : 0;
}

// An accessor on a root someone else owns: it opens keys below the root and leaves the root open.
class BorrowedRoot {
public:
    explicit BorrowedRoot(HKey root) : registry_(platform::kKeyRead) { registry_.SetRootKey(root); }
    // Release(false) leaves the borrowed root open for its owner to close.
    ~BorrowedRoot() { registry_.Release(false); }
    BorrowedRoot(const BorrowedRoot&) = delete;
    BorrowedRoot& operator=(const BorrowedRoot&) = delete;
    zyn::ZynRegistry* operator->() { return &registry_; }
    zyn::ZynRegistry& get() { return registry_; }

private:
    zyn::ZynRegistry registry_;
};

// A failed read gives "", so a missing value and an empty value look the same to callers.
std::string readText(zyn::ZynRegistry& registry, const char* name) {
    std::string text;
    if (!registry.ReadStringEX(name, text)) return {};
    return text;
}

// Strings pass through unchanged, integers become decimal text and booleans become "True" or
// "False". A null value or any other kind gives "".
std::string wmiValueText(const platform::WmiValue* value) {
    if (!value) return {};
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(value)) return std::to_string(*number);
    if (const auto* flag = std::get_if<bool>(value)) return *flag ? "True" : "False";
    return {};
}

// A null value or any kind other than an integer or text gives 0, as does text that is not a whole
// number.
std::int64_t wmiValueNumber(const platform::WmiValue* value) {
    if (!value) return 0;
    if (const auto* number = std::get_if<std::int64_t>(value)) return *number;
    // 64-bit CIM integers reach scripts as texts.
    if (const auto* text = std::get_if<std::string>(value)) return numberOrZero(trimmed(*text));
    return 0;
}

// The two known WBEM statuses get names. Any other status shows as hex, for example 255 gives
// "Error 0x000000FF".
std::string wbemMessage(std::uint32_t status) {
    switch (status) {
        case platform::kWbemInvalidClass:
            return "Invalid class";
        case platform::kWbemInvalidQuery:
            return "Invalid query";
        default:
            return zyn::formatText("Error 0x%08X", status);
    }
}

// The outcome of one WMI query: the object, or the text the item then carries.
struct WmiAnswer {
    bool ok = false;
    platform::WmiObject object;
    std::string errorText;
    bool queryFailed = false;  // connected, but the query itself was refused
};

// Connect options depend on the local OS kind. NT4 and W2K get an empty password. XP through Win7
// also get flag 128. Other kinds set neither. Failures are checked in order (connect, query, no
// object); each records its text as the last error, and only a refused query sets queryFailed.
WmiAnswer queryWmi(const std::string& name, const std::string& query) {
    WmiAnswer answer;
    platform::WmiConnectOptions connect;
    switch (zyn::GetLocalOsKind()) {
        case zyn::osNT4:
        case zyn::osW2K:
            connect.password = std::string();
            break;
        case zyn::osXP:
        case zyn::osW2K3:
        case zyn::osVista:
        case zyn::osWin7:
            connect.password = std::string();
            connect.securityFlags = kWbemFlagConnectUseMaxWait;
            break;
        default:
            break;  // server and namespace only: the default password applies
    }
    const auto result =
        platform::current().wmi.queryFirst(zyn::ExcludeUncPrefix(name), kWmiNamespace, query, connect);
    if (result.connectStatus != 0) {
        // An empty connect error gives the generic not-available text instead of "<WMI >".
        answer.errorText = result.connectError.empty() ? std::string(kWmiNotAvailableText)
                                                       : "<WMI " + result.connectError + ">";
    } else if (result.queryStatus != 0) {
        answer.errorText = "<WMI " + wbemMessage(result.queryStatus) + ">";
        answer.queryFailed = true;
    } else if (!result.first) {
        answer.errorText = kWmiItemNotAvailableText;
    } else {
        answer.ok = true;
        answer.object = *result.first;
        return answer;
    }
    zyn::RecordErrorMessage(answer.errorText);
    return answer;
}

// Runs the reading of one item; whatever it throws stays with that item.
template <typename Read>
void readItem(CollectedItems& items, const char* item, Read&& read) {
    // Only std::exception is caught; it is stored as "Item: message". Other throws still leave
    // CollectItems.
    try {
        read();
    } catch (const std::exception& e) {
        items.problems.push_back(std::string(item) + ": " + e.what());
    }
}

struct CpuInfo {
    std::string Identifier;
    std::string ProcessorNameString;
    std::string VendorIdentifier;
    std::int32_t FeatureSet = 0;
    std::int32_t UpdateStatus = 0;
    int Rate = 0;
};

// A missing value and a failed read both give 0.
std::int32_t readIntegerOrZero(zyn::ZynRegistry& registry, const char* name) {
    std::int32_t value = 0;
    if (!registry.ValueExists(name) || !registry.ReadIntegerEX(name, value)) return 0;
    return value;
}

// Fills cpus with one entry per subkey of the processor key; the NT path is used on NT platforms.
// A missing processor key records file-not-found. If any subkey fails to open, the whole list is
// cleared and false is returned, so a partial list never reaches the caller. A GetKeyNames failure
// returns false without recording an error.
bool readCpuInfos(HKey root, std::vector<CpuInfo>& cpus) {
    BorrowedRoot registry(root);
    const char* key = zyn::IsLocalNtPlatform() ? kCentralProcessorKeyNt : kCentralProcessorKey;
    if (!registry->OpenKeyReadOnly(key)) {
        zyn::RecordErrorCode(platform::kErrorFileNotFound);
        return false;
    }
    std::vector<std::string> subKeys;
    if (!registry->GetKeyNames(subKeys)) return false;
    const std::string base = std::string("\\") + key + "\\";
    for (const auto& sub : subKeys) {
        if (!registry->OpenKeyReadOnly(base + sub)) {
            cpus.clear();
            return false;
        }
        CpuInfo cpu;
        cpu.Identifier = trimmed(readText(registry.get(), "Identifier"));
        cpu.ProcessorNameString = trimmed(readText(registry.get(), "ProcessorNameString"));
        cpu.VendorIdentifier = trimmed(readText(registry.get(), "VendorIdentifier"));
        cpu.FeatureSet = readIntegerOrZero(registry.get(), "FeatureSet");
        cpu.UpdateStatus = readIntegerOrZero(registry.get(), "Update Status");
        cpu.Rate = RoundedClockRate(readIntegerOrZero(registry.get(), "~MHz"));
        cpus.push_back(std::move(cpu));
    }
    return true;
}

// Builds entries of the form "DisplayName (DisplayVersion)" joined by CRLF, for example "Editor
// (2.1)\r\nViewer". Subkeys that fail to open or have a blank name are skipped. The GetKeyNames
// result is ignored, so a failure just yields "".
std::string installedApplications(HKey root) {
    BorrowedRoot registry(root);
    if (!registry->OpenKeyReadOnly(kUninstallKey)) return {};
    std::vector<std::string> subKeys;
    registry->GetKeyNames(subKeys);
    std::string text;
    for (const auto& sub : subKeys) {
        if (!registry->OpenKeyReadOnly(std::string("\\") + kUninstallKey + "\\" + sub)) continue;
        const std::string name = trimmed(readText(registry.get(), "DisplayName"));
        if (name.empty()) continue;
        std::string entry = name;
        if (registry->ValueExists("DisplayVersion"))
            entry += " (" + readText(registry.get(), "DisplayVersion") + ")";
        if (!text.empty()) text += "\r\n";
        text += entry;
    }
    return text;
}

// Empty text becomes a null field. WriteMachineRecord's Merge mode treats a null field as "nothing
// collected" and keeps the stored value.
zyn::FieldValue textOrNull(const std::string& text) {
    return text.empty() ? zyn::FieldValue{} : zyn::FieldValue{text};
}
template <typename T>
zyn::FieldValue optionalOrNull(const std::optional<T>& value) {
    return value ? zyn::FieldValue{*value} : zyn::FieldValue{};
}

// The item columns of tbMachineData with the collected value of each, in field order.
std::vector<std::pair<MachineColumn, zyn::FieldValue>> itemValues(const CollectedItems& items) {
    // One pair per item column. WriteMachineRecord writes them in this order.
    return {
        {colDescription, textOrNull(items.Description)},
        {colIPAddress, textOrNull(items.IPAddress)},
        {colTimeOfDay, optionalOrNull(items.TimeOfDay)},
        {colProductID, textOrNull(items.ProductID)},
        {colOSVersion, textOrNull(items.OSVersion)},
        {colServicePack, textOrNull(items.ServicePack)},
        {colInstallDate, optionalOrNull(items.InstallDate)},
        {colBuildNumber, optionalOrNull(items.BuildNumber)},
        {colOSType, textOrNull(items.OSType)},
        {colBIOSSerialNumber, textOrNull(items.BIOSSerialNumber)},
        {colMonitorType, textOrNull(items.MonitorType)},
        {colPhysicalMemory, optionalOrNull(items.PhysicalMemory)},
        {colMACAddress, textOrNull(items.MACAddress)},
        {colComputerSystemProductName, textOrNull(items.ComputerSystemProductName)},
        {colProcessor, textOrNull(items.Processor)},
        {colCurrentUsers, textOrNull(items.CurrentUsers)},
        {colInstalledApps, textOrNull(items.InstalledApps)},
    };
}

}  // namespace

// ---- connection -------------------------------------------------------------------------

CollectionSources::~CollectionSources() {
    close();
}

// The source is left with root 0 and no accessor, so its close() does nothing.
CollectionSources::CollectionSources(CollectionSources&& other) noexcept
    : options_(other.options_), root_(std::exchange(other.root_, 0)), accessor_(std::move(other.accessor_)) {}

CollectionSources& CollectionSources::operator=(CollectionSources&& other) noexcept {
    // The self-move guard keeps close() from shutting the root that is about to be kept.
    if (this != &other) {
        close();
        options_ = other.options_;
        root_ = std::exchange(other.root_, 0);
        accessor_ = std::move(other.accessor_);
    }
    return *this;
}

void CollectionSources::close() {
    // An accessor that opened its key owns the root and closes both.
    if (accessor_) {
        accessor_.reset();
    } else if (root_ != 0 && !platform::isPredefinedKey(root_)) {
        zyn::CloseRegistryRoot(root_);
    }
    root_ = 0;
}

// alwaysConnect adds Base to the options. An incoming Unreachable flag is dropped, so only a
// failed connection sets it. Asking for nothing but Base, without alwaysConnect, skips the
// connection entirely. On connect failure there is no root and every wanted item is skipped.
CollectionSources OpenCollectionSources(const std::string& name, std::uint32_t options, bool alwaysConnect) {
    CollectionSources sources;
    if (alwaysConnect) options |= DataContent::Base;
    sources.options_ = options & ~static_cast<std::uint32_t>(DataContent::Unreachable);
    if (!alwaysConnect && options == DataContent::Base) return sources;

    HKey root = 0;
    if (zyn::ConnectRegistryRoot(name, platform::kHkeyLocalMachine, root) != 0) {
        sources.options_ |= DataContent::Unreachable;
        return sources;
    }
    sources.root_ = root;
    auto accessor = std::make_unique<zyn::ZynRegistry>(platform::kKeyRead);
    accessor->SetRootKey(root);
    if (accessor->OpenKeyReadOnly(kCurrentVersionKey))
        sources.accessor_ = std::move(accessor);
    else
        accessor->Release(false);
    return sources;
}

// ---- single items -------------------------------------------------------------------------

int RoundedClockRate(int megahertz) {
    // Rounds to a quarter-hundred using these thresholds. For example, 812 gives 800, 1733 gives
    // 1725, 1666 gives 1675 and 2394 gives 2400.
    const int r = megahertz % 100;
    const int h = megahertz - r;
    if (r < 14) return h;
    if (r < 39) return h + 25;
    if (r < 64) return h + 50;
    if (r < 89) return h + 75;
    return h + 100;
}

// Connects its own root and closes it afterwards unless it is predefined. Each CPU becomes "~MHz:
// 2400 name (vendor), identifier", and multiple CPUs are joined by ", ". A connect failure records
// its status.
bool GetProcessorText(const std::string& name, std::string& text) {
    text.clear();
    HKey root = 0;
    if (const auto status = zyn::ConnectRegistryRoot(name, platform::kHkeyLocalMachine, root); status != 0) {
        zyn::RecordErrorCode(status);
        return false;
    }
    std::vector<CpuInfo> cpus;
    const bool read = readCpuInfos(root, cpus);
    if (!platform::isPredefinedKey(root)) zyn::CloseRegistryRoot(root);
    if (!read) return false;
    for (const auto& cpu : cpus) {
        if (!text.empty()) text += ", ";
        text += zyn::formatText("~MHz: %d %s (%s), %s", cpu.Rate, cpu.ProcessorNameString.c_str(),
                                cpu.VendorIdentifier.c_str(), cpu.Identifier.c_str());
    }
    return true;
}

double UnixSecondsToOleDateTime(std::int64_t seconds) {
    // Days since the OLE date base. For example, 86400 seconds gives 25570.0 and 43200 gives
    // 25569.5.
    return kUnixEpochAsOleDay + static_cast<double>(seconds) / 86400.0;
}

bool WmiQueryFirst(const std::string& name, const std::string& query, platform::WmiObject& object) {
    // The error text is dropped here, but queryWmi has already recorded it as the last error.
    WmiAnswer answer = queryWmi(name, query);
    if (!answer.ok) return false;
    object = std::move(answer.object);
    return true;
}

// ---- the collection -----------------------------------------------------------------------

CollectedItems CollectItems(std::uint32_t options, const std::string& name, HKey root,
                            zyn::ZynRegistry* accessor, const StatusSink& status) {
    // An item is wanted only when its flag is set and Unreachable is not. Status posts come only
    // before the slower steps (IP address, first WMI query, applications).
    CollectedItems items;
    const bool unreachable = (options & DataContent::Unreachable) != 0;
    const auto wanted = [&](DataContent flag) { return (options & flag) != 0 && !unreachable; };
    const auto post = [&](MachineStatus step) {
        if (status) status(step, name);
    };
    // A WMI item: the answer's object, or the error text the item shows.
    const auto wmiItem = [&](const char* item, const char* query, auto&& fromObject) {
        const WmiAnswer answer = queryWmi(name, query);
        // Only a refused query becomes a problem entry. Connect failures and empty results show
        // only in the item's text.
        if (answer.queryFailed) items.problems.push_back(std::string(item) + ": " + answer.errorText);
        return answer.ok ? fromObject(answer.object) : answer.errorText;
    };

    // Description tests its flag directly rather than through wanted. With no root it simply stays
    // empty.
    if (options & DataContent::Description) {
        readItem(items, "Description", [&] {
            if (root == 0) return;
            BorrowedRoot registry(root);
            if (registry->OpenKeyReadOnly(kLanmanServerParametersKey) && registry->ValueExists("srvcomment"))
                items.Description = CutToField(colDescription, readText(registry.get(), "srvcomment"));
        });
    }
    if (wanted(DataContent::IPAddress)) {
        readItem(items, "IPAddress", [&] {
            post(MachineStatus::FetchingExtra);
            std::vector<std::string> addresses;
            // Only the first resolved address is kept.
            if (platform::current().resolver.getHostByName(zyn::ExcludeUncPrefix(name), addresses) == 0 &&
                !addresses.empty())
                items.IPAddress = CutToField(colIPAddress, addresses.front());
        });
    }
    if (wanted(DataContent::TimeOfDay)) {
        readItem(items, "TimeOfDay", [&] {
            double time = 0;
            if (zyn::GetRemoteTime(name, time)) items.TimeOfDay = time;
        });
    }
    if (accessor) {
        if (wanted(DataContent::ProductID))
            readItem(items, "ProductID",
                     [&] { items.ProductID = CutToField(colProductID, readText(*accessor, "ProductId")); });
        if (wanted(DataContent::OSVersion))
            readItem(items, "OSVersion", [&] {
                items.OSVersion = CutToField(colOSVersion, readText(*accessor, "CurrentVersion"));
            });
        if (wanted(DataContent::ServicePack))
            readItem(items, "ServicePack", [&] {
                if (accessor->ValueExists("CSDVersion"))
                    items.ServicePack = CutToField(colServicePack, readText(*accessor, "CSDVersion"));
            });
        if (wanted(DataContent::InstallDate))
            readItem(items, "InstallDate", [&] {
                if (!accessor->ValueExists("InstallDate")) return;
                std::int32_t seconds = 0;
                if (accessor->ReadIntegerEX("InstallDate", seconds))
                    items.InstallDate = UnixSecondsToOleDateTime(static_cast<std::uint32_t>(seconds));
                else
                    items.problems.push_back("InstallDate: " + zyn::LastErrorText());
            });
        if (wanted(DataContent::BuildNumber))
            readItem(items, "BuildNumber", [&] {
                // A build of 0, or text that is not a whole number, leaves BuildNumber unset.
                if (const auto build = numberOrZero(readText(*accessor, "CurrentBuildNumber")); build != 0)
                    items.BuildNumber = build;
            });
    }
    if (wanted(DataContent::OSType)) {
        readItem(items, "OSType", [&] {
            std::string type;
            if (zyn::GetMachineType(name, type)) items.OSType = CutToField(colOSType, type);
        });
    }
    if (wanted(DataContent::BIOSSerialNumber)) {
        readItem(items, "BIOSSerialNumber", [&] {
            post(MachineStatus::FetchingWmi);
            const std::string serial =
                wmiItem("BIOSSerialNumber", kBiosQuery, [](const platform::WmiObject& o) {
                    // The serial is cut to 80 characters before the field's own cut.
                    return wmiValueText(o.find("SerialNumber")).substr(0, kBiosSerialLimit);
                });
            items.BIOSSerialNumber = CutToField(colBIOSSerialNumber, serial);
        });
    }
    if (wanted(DataContent::MonitorType)) {
        readItem(items, "MonitorType", [&] {
            items.MonitorType = CutToField(
                colMonitorType, wmiItem("MonitorType", kMonitorQuery, [](const platform::WmiObject& o) {
                    return wmiValueText(o.find("MonitorType"));
                }));
        });
    }
    if (wanted(DataContent::PhysicalMemory)) {
        readItem(items, "PhysicalMemory", [&] {
            std::int64_t size = 0;
            if (options & DataContent::UseWMI) {
                const WmiAnswer answer = queryWmi(name, kComputerSystemQuery);
                if (answer.queryFailed) items.problems.push_back("PhysicalMemory: " + answer.errorText);
                if (answer.ok) {
                    const std::int64_t bytes = wmiValueNumber(answer.object.find("TotalPhysicalMemory"));
                    // The byte count is rounded up to whole megabytes and then divided by 1024.
                    // For example, 1500000 bytes gives 2 × 1048576 / 1024 = 2048.
                    if (bytes > 0) size = (bytes + kMegabyte - 1) / kMegabyte * kMegabyte / 1024;
                }
            } else {
                std::uint32_t megabytes = 0;
                if (zyn::GetPhysicalMemoryMB(name, megabytes)) size = megabytes;
            }
            // A size of zero leaves PhysicalMemory unset, so it is stored as null.
            if (size != 0) items.PhysicalMemory = size;
        });
    }
    if (wanted(DataContent::MACAddress)) {
        readItem(items, "MACAddress", [&] {
            if (options & DataContent::UseWMI) {
                items.MACAddress = CutToField(
                    colMACAddress,
                    wmiItem("MACAddress", kNetworkAdapterQuery,
                            [](const platform::WmiObject& o) { return wmiValueText(o.find("MACAddress")); }));
            } else {
                std::string address;
                if (zyn::GetMacAddress(name, true, address))
                    items.MACAddress = CutToField(colMACAddress, address);
            }
        });
    }
    if (wanted(DataContent::ComputerSystemProductName)) {
        readItem(items, "ComputerSystemProductName", [&] {
            items.ComputerSystemProductName =
                CutToField(colComputerSystemProductName,
                           wmiItem("ComputerSystemProductName", kComputerSystemProductQuery,
                                   [](const platform::WmiObject& o) {
                                       // The vendor is trimmed and followed by a space. An empty
                                       // vendor gives the name alone.
                                       std::string text = trimmed(wmiValueText(o.find("Vendor")));
                                       if (!text.empty()) text += ' ';
                                       return text + wmiValueText(o.find("Name"));
                                   }));
        });
    }
    if (wanted(DataContent::Processor)) {
        readItem(items, "Processor", [&] {
            std::string text;
            if (GetProcessorText(name, text)) items.Processor = CutToField(colProcessor, text);
        });
    }
    if (wanted(DataContent::CurrentUsers)) {
        readItem(items, "CurrentUsers", [&] {
            std::vector<std::string> users;
            if (zyn::GetProfileUserNames(name, users, false, kExcludedUserNames))
                items.CurrentUsers = CutToField(colCurrentUsers, CommaText(users));
        });
    }
    // ScanDate is set whatever was collected, including for an unreachable machine.
    items.ScanDate = TodayAsOleDate();
    if (wanted(DataContent::InstalledApps)) {
        readItem(items, "InstalledApps", [&] {
            post(MachineStatus::CollectingApps);
            // Applications are read through the caller's root, not the CurrentVersion accessor.
            if (root != 0) items.InstalledApps = installedApplications(root);
        });
    }
    return items;
}

// ---- storing ------------------------------------------------------------------------------

std::optional<std::size_t> WriteMachineRecord(zyn::MemTable& table, WriteMode mode, std::int64_t id,
                                              const std::string& provider, const std::string& domain,
                                              const std::string& machine, std::uint32_t options,
                                              const CollectedItems& items) {
    // Append adds a record holding the names, the options and every item value, nulls included,
    // and answers the new row. Replace and Merge edit the record with the ID, and a missing ID
    // gives nullopt. Replace overwrites every item, except that an empty Description keeps the
    // stored one. Merge keeps stored values wherever nothing was collected.
    const auto& fields = table.fields();
    const auto set = [&](MachineColumn column, zyn::FieldValue value) {
        // Values are set by field name, looked up through the column's entry in the table's field
        // list.
        table.setField(fields.at(column).name, std::move(value));
    };
    const auto values = itemValues(items);

    if (mode == WriteMode::Append) {
        table.append();
        set(colDataContentFlag, static_cast<std::int64_t>(options));
        set(colProviderName, CutToField(colProviderName, provider));
        set(colDomainName, CutToField(colDomainName, domain));
        set(colMachineName, CutToField(colMachineName, machine));
        for (const auto& [column, value] : values) set(column, value);
        set(colScanDate, items.ScanDate);
        set(colLastUpdateDateTime, NowAsOleDateTime());
        table.post();
        return table.recNo();
    }

    if (!table.locate(field::ID, std::int64_t{id})) return std::nullopt;
    const std::size_t row = table.recNo();
    std::uint32_t flags = options;
    if (mode == WriteMode::Merge) {
        // A stored flag that is null or not an integer counts as 0.
        const auto* stored = std::get_if<std::int64_t>(&table.value(row, colDataContentFlag));
        const std::uint32_t storedFlags = stored ? static_cast<std::uint32_t>(*stored) : 0;
        // Unreachable comes only from the new options; all other bits are united. For example,
        // stored Base|IPAddress|Unreachable merged with Base|OSType gives Base|IPAddress|OSType.
        flags = ((options | storedFlags) & ~static_cast<std::uint32_t>(DataContent::Unreachable)) |
                (options & DataContent::Unreachable);
    }
    table.edit();
    set(colDataContentFlag, static_cast<std::int64_t>(flags));
    for (const auto& [column, value] : values) {
        const bool empty = std::holds_alternative<std::monostate>(value);
        if (mode == WriteMode::Merge && empty) continue;
        if (mode == WriteMode::Replace && column == colDescription && empty) continue;
        set(column, value);
    }
    set(colScanDate, items.ScanDate != 0 ? items.ScanDate : TodayAsOleDate());
    set(colLastUpdateDateTime, NowAsOleDateTime());
    table.post();
    return row;
}

}  // namespace qs::discovery
