#pragma once
// Inventory of one computer: which items a scan reads (the collection options), where each
// comes from and the text it is stored as, the connection a scan opens per computer, and how
// a result becomes or updates a record of tbMachineData.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/MachineData.h"
#include "discovery/ScanStatus.h"
#include "platform/Win32.h"
#include "platform/Wmi.h"
#include "zyn/CommaText.h"
#include "zyn/MemTable.h"
#include "zyn/Registry.h"

namespace qs::discovery {

// What CollectItems read; an item that was not collected (option off, machine unreachable,
// nothing to read) is empty. Texts are already cut to their field widths.
struct CollectedItems {
    std::string Description;
    std::string IPAddress;
    std::optional<double> TimeOfDay;  // OLE date-time
    std::string ProductID;
    std::string OSVersion;
    std::string ServicePack;
    std::optional<double> InstallDate;        // OLE date-time
    std::optional<std::int64_t> BuildNumber;  // never 0
    std::string OSType;
    std::string BIOSSerialNumber;
    std::string MonitorType;
    std::optional<std::int64_t> PhysicalMemory;  // never 0
    std::string MACAddress;
    std::string ComputerSystemProductName;
    std::string Processor;
    std::string CurrentUsers;
    double ScanDate = 0;        // today, always
    std::string InstalledApps;  // one entry per line

    // Reads that failed in a way the item alone cannot show (a value of the wrong type, a WMI
    // query refused after connecting): "InstallDate: ..." texts for the scan's report. The
    // items concerned stay empty or carry their error text; the other items are unaffected.
    std::vector<std::string> problems;
};

// Key paths read by the collection.
inline constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr const char* kLanmanServerParametersKey =
    "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters";
inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kCentralProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";
// Accounts that are never shown as current users.
inline constexpr const char* kExcludedUserNames = "TSMADMIN,SMSLOGONSVC,ITSADM,MANAGEX";

// Texts a failed WMI item carries.
inline constexpr const char* kWmiNotAvailableText = "<WMI not available>";
inline constexpr const char* kWmiItemNotAvailableText = "<Item not available>";

// The per-computer connection of a scan: the computer's remote HKEY_LOCAL_MACHINE and an
// accessor opened read-only on its CurrentVersion key. Closes both when it goes.
class CollectionSources {
public:
    CollectionSources() = default;
    ~CollectionSources();
    CollectionSources(CollectionSources&& other) noexcept;
    CollectionSources& operator=(CollectionSources&& other) noexcept;
    CollectionSources(const CollectionSources&) = delete;
    CollectionSources& operator=(const CollectionSources&) = delete;

    // The options to collect and store with: DataContent::Unreachable set when the registry could not be
    // connected, cleared when it was.
    std::uint32_t options() const { return options_; }
    bool reached() const { return (options_ & DataContent::Unreachable) == 0; }
    platform::HKey root() const { return root_; }
    // Null when the CurrentVersion key did not open (or nothing was connected).
    zyn::ZynRegistry* accessor() const { return accessor_.get(); }

    void close();

private:
    friend CollectionSources OpenCollectionSources(const std::string& name, std::uint32_t options,
                                                   bool alwaysConnect);
    std::uint32_t options_ = bits(DataContent::Base);
    platform::HKey root_ = 0;
    std::unique_ptr<zyn::ZynRegistry> accessor_;
};

// name: the computer, bare or in \\NAME form. Without alwaysConnect (the load scans) options
// of exactly DataContent::Base connect nothing and the computer counts as reached. With alwaysConnect
// (update, refresh) the registry is connected whatever the options, and DataContent::Base is added.
CollectionSources OpenCollectionSources(const std::string& name, std::uint32_t options, bool alwaysConnect);

// Reads every item whose option bit is set in `options` from the computer `name` (\\NAME form).
// With DataContent::Unreachable only the Description is attempted. root and accessor come from
// OpenCollectionSources (either may be none). status receives the status index and `name`
// before the slow items. No failure of a single item throws: it leaves that item empty or
// gives it its error text.
CollectedItems CollectItems(std::uint32_t options, const std::string& name, platform::HKey root,
                            zyn::ZynRegistry* accessor, const StatusSink& status = {});
inline CollectedItems CollectItems(const CollectionSources& sources, const std::string& name,
                                   const StatusSink& status = {}) {
    return CollectItems(sources.options(), name, sources.root(), sources.accessor(), status);
}

// ---- the single items, for the collection and its tests ---------------------------------

// The marketing clock rate of a "~MHz" figure (1990 -> 2000, 2040 -> 2050).
int RoundedClockRate(int megahertz);
// One "~MHz: %d %s (%s), %s" line per processor of the computer, joined by ", ". False, with the
// reason recorded, when its registry cannot be read.
bool GetProcessorText(const std::string& name, std::string& text);
// The current users are stored in the library's comma-text form.
using zyn::CommaText;
// Seconds since 1 January 1970 as an OLE date-time, without time-zone correction.
double UnixSecondsToOleDateTime(std::int64_t seconds);

// The first object of a WMI query on the computer (bare or \\NAME), connected as the local
// system kind requires. False with "<WMI not available>", "<WMI message>" or
// "<Item not available>" recorded (ERR_CUSTOM_MESSAGE).
bool WmiQueryFirst(const std::string& name, const std::string& query, platform::WmiObject& object);

// ---- storing a result ------------------------------------------------------------------

enum class WriteMode { Append, Replace, Merge };

// Append: a new record (it becomes the current record). Replace / Merge: the record with that
// ID (nothing happens and the answer is empty when there is none). Answers the record's row.
std::optional<std::size_t> WriteMachineRecord(zyn::MemTable& table, WriteMode mode, std::int64_t id,
                                              const std::string& provider, const std::string& domain,
                                              const std::string& machine, std::uint32_t options,
                                              const CollectedItems& items);

}  // namespace qs::discovery
