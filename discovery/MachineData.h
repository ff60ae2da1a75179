#pragma once
// The machine data table `tbMachineData` behind the machine tree, its content flags and the
// collection options whose bits the flags share. One record per discovered computer; every
// scan, add and edit of the machine tree works on this table, and the enumerate file (.nml)
// is this table in the binary table format.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "zyn/MemTable.h"

namespace qs::discovery {

// Content flags of DataContentFlag. Bits 1 to 18 are the collection options in option order.
enum class DataContent : std::uint32_t {
    Base = 0x1,
    Description = 0x2,
    IPAddress = 0x4,
    TimeOfDay = 0x8,
    ProductID = 0x10,
    OSVersion = 0x20,
    ServicePack = 0x40,
    InstallDate = 0x80,
    BuildNumber = 0x100,
    MACAddress = 0x200,
    OSType = 0x400,
    BIOSSerialNumber = 0x800,
    MonitorType = 0x1000,
    PhysicalMemory = 0x2000,
    ComputerSystemProductName = 0x4000,
    Processor = 0x8000,
    CurrentUsers = 0x10000,
    InstalledApps = 0x20000,
    UseWMI = 0x40000,
    Unreachable = 0x80000,
};

// DataContentFlag is an integer field and the options travel as a plain set of bits, so the
// flags combine with such a set, and with each other, into one.
constexpr std::uint32_t bits(DataContent flag) {
    return static_cast<std::uint32_t>(flag);
}
constexpr std::uint32_t operator|(DataContent a, DataContent b) {
    return bits(a) | bits(b);
}
constexpr std::uint32_t operator|(std::uint32_t set, DataContent flag) {
    return set | bits(flag);
}
constexpr std::uint32_t operator|(DataContent flag, std::uint32_t set) {
    return bits(flag) | set;
}
constexpr std::uint32_t operator&(std::uint32_t set, DataContent flag) {
    return set & bits(flag);
}
constexpr std::uint32_t operator~(DataContent flag) {
    return ~bits(flag);
}
constexpr std::uint32_t& operator|=(std::uint32_t& set, DataContent flag) {
    return set |= bits(flag);
}
constexpr bool operator==(std::uint32_t set, DataContent flag) {
    return set == bits(flag);
}

// Bits 1..16: the items that give a machine node its "Scan Date" row.
inline constexpr std::uint32_t kScanDateItemBits = 0x1FFFE;
// A machine added by hand through an address range: known, never reached.
inline constexpr std::uint32_t kRedMachineFlags = DataContent::Base | DataContent::Unreachable;

// Field names of tbMachineData, in table order.
namespace field {
inline constexpr const char* ID = "ID";
inline constexpr const char* Node = "Node";
inline constexpr const char* DataContentFlag = "DataContentFlag";
inline constexpr const char* ProviderName = "ProviderName";
inline constexpr const char* DomainName = "DomainName";
inline constexpr const char* MachineName = "MachineName";
inline constexpr const char* Description = "Description";
inline constexpr const char* IPAddress = "IPAddress";
inline constexpr const char* TimeOfDay = "TimeOfDay";
inline constexpr const char* ProductID = "ProductID";
inline constexpr const char* OSVersion = "OSVersion";
inline constexpr const char* ServicePack = "ServicePack";
inline constexpr const char* InstallDate = "InstallDate";
inline constexpr const char* BuildNumber = "BuildNumber";
inline constexpr const char* OSType = "OSType";
inline constexpr const char* BIOSSerialNumber = "BIOSSerialNumber";
inline constexpr const char* MonitorType = "MonitorType";
inline constexpr const char* PhysicalMemory = "PhysicalMemory";
inline constexpr const char* MACAddress = "MACAddress";
inline constexpr const char* ComputerSystemProductName = "ComputerSystemProductName";
inline constexpr const char* Processor = "Processor";
inline constexpr const char* CurrentUsers = "CurrentUsers";
inline constexpr const char* ScanDate = "ScanDate";
inline constexpr const char* InstalledApps = "InstalledApps";
inline constexpr const char* LastUpdateDateTime = "LastUpdateDateTime";
}  // namespace field

// Column positions in tbMachineData (the order of the fields above).
enum MachineColumn : std::size_t {
    colID = 0,
    colNode,
    colDataContentFlag,
    colProviderName,
    colDomainName,
    colMachineName,
    colDescription,
    colIPAddress,
    colTimeOfDay,
    colProductID,
    colOSVersion,
    colServicePack,
    colInstallDate,
    colBuildNumber,
    colOSType,
    colBIOSSerialNumber,
    colMonitorType,
    colPhysicalMemory,
    colMACAddress,
    colComputerSystemProductName,
    colProcessor,
    colCurrentUsers,
    colScanDate,
    colInstalledApps,
    colLastUpdateDateTime,
    kMachineColumnCount
};

// Name of the table; the queries of the tools call it by this alias.
inline constexpr const char* kMachineDataAlias = "MachineData";

// An empty tbMachineData: 25 fields with their types, widths and display names; texts longer
// than a field's width are cut when stored through StoreText.
zyn::MemTable NewMachineDataTable();

// A record's text or integer field; "" or 0 when the field is empty (or holds another kind).
// Inline: a tree rebuild reads several fields of every record.
inline const std::string& MachineText(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    static const std::string kEmpty;
    const auto* text = std::get_if<std::string>(&table.value(row, column));
    return text ? *text : kEmpty;
}
inline std::int64_t MachineInteger(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    const auto* value = std::get_if<std::int64_t>(&table.value(row, column));
    return value ? *value : 0;
}

// Width in characters of a text field of tbMachineData (0 for the memo and non-text fields).
int MachineFieldWidth(MachineColumn column);
// The text cut to the field's width, on a character boundary of the UTF-8 text.
std::string CutToField(MachineColumn column, std::string_view text);

// One data row of a machine node: the item's flag, its column and its caption in the tree,
// in the order the rows appear under a machine.
struct MachineDataRow {
    DataContent flag;
    MachineColumn column;
    const char* caption;
};
inline constexpr std::array<MachineDataRow, 15> kMachineDataRows{{
    {DataContent::IPAddress, colIPAddress, "IP Address"},
    {DataContent::TimeOfDay, colTimeOfDay, "Time Of Day"},
    {DataContent::ProductID, colProductID, "Product ID"},
    {DataContent::OSVersion, colOSVersion, "OS-Version"},
    {DataContent::ServicePack, colServicePack, "Service Pack"},
    {DataContent::InstallDate, colInstallDate, "Install Date"},
    {DataContent::BuildNumber, colBuildNumber, "Build Number"},
    {DataContent::OSType, colOSType, "Type"},
    {DataContent::BIOSSerialNumber, colBIOSSerialNumber, "Computer Serial"},
    {DataContent::MonitorType, colMonitorType, "Monitor Type"},
    {DataContent::PhysicalMemory, colPhysicalMemory, "Physical Memory"},
    {DataContent::MACAddress, colMACAddress, "MACAddress"},
    {DataContent::ComputerSystemProductName, colComputerSystemProductName, "Computer Product Info"},
    {DataContent::Processor, colProcessor, "Processor"},
    {DataContent::CurrentUsers, colCurrentUsers, "Current Users"},
}};
inline constexpr const char* kScanDateCaption = "Scan Date";
inline constexpr const char* kInstalledAppsCaption = "Installed Apps";

// ---------------------------------------------------------------------------
// Collection options (tbOptions): 18 switches in bit order 1..18.
struct CollectionOption {
    DataContent flag;
    const char* field;    // the option field's name, also the flag's name
    const char* caption;  // as the options editor shows it
};
inline constexpr std::array<CollectionOption, 18> kCollectionOptions{{
    {DataContent::Description, "dcDescription", "Description"},
    {DataContent::IPAddress, "dcIPAddress", "IP Address"},
    {DataContent::TimeOfDay, "dcTimeOfDay", "Time Of Day"},
    {DataContent::ProductID, "dcProductID", "Produc tID"},
    {DataContent::OSVersion, "dcOSVersion", "OS Version"},
    {DataContent::ServicePack, "dcServicePack", "Service Pack"},
    {DataContent::InstallDate, "dcInstallDate", "Install Date"},
    {DataContent::BuildNumber, "dcBuildNumber", "Build Number"},
    {DataContent::MACAddress, "dcMACAddress", "MAC Address"},
    {DataContent::OSType, "dcOSType", "OS Type"},
    {DataContent::BIOSSerialNumber, "dcBIOSSerialNumber", "BIOS Serial Number"},
    {DataContent::MonitorType, "dcMonitorType", "Monitor Type"},
    {DataContent::PhysicalMemory, "dcPhysicalMemory", "Physical Memory"},
    {DataContent::ComputerSystemProductName, "dcComputerSystemProductName", "System Product Name"},
    {DataContent::Processor, "dcProcessor", "Processor"},
    {DataContent::CurrentUsers, "dcCurrentUsers", "Current Users"},
    {DataContent::InstalledApps, "dcInstalledApps", "Installed Apps"},
    {DataContent::UseWMI, "dcUseWMI", "Use WMI"},
}};
// Every option on: what `--options all` of the command line asks for.
inline constexpr std::uint32_t kAllOptionsValue = 0x7FFFF;

// The options record tbOptions: at most one record of 18 booleans; empty reads all false.
zyn::MemTable NewOptionsTable();
// DataContent::Base plus the bit of every option field that is true.
std::uint32_t OptionsValue(const zyn::MemTable& options);
// "&Check All" / "&Uncheck All": every field of the one record set to `on` (the record is
// created when the table is empty).
void SetAllOptions(zyn::MemTable& options, bool on);
// The options value for a comma list of option names ("dcIPAddress,dcProcessor"; the "dc" may
// be left out; "all" turns every option on). Throws std::invalid_argument naming an unknown one.
std::uint32_t OptionsValueFromList(std::string_view list);

// ---------------------------------------------------------------------------
// The program's clock (platform::current().local.now(), so a lab or a test sets it) in the
// tables' date-time form: OLE days since 30 December 1899, the time of day as the fraction.
double NowAsOleDateTime();
// Today at midnight in the same form: what ScanDate stores.
double TodayAsOleDate();

}  // namespace qs::discovery
