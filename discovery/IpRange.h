#pragma once
// Finding computers by address: the walk over an IPv4 range (a box of four segment ranges),
// the ignore list of the scan dialog, the enabling rules of both range dialogs, and the logic
// of the window that adds the computers of a range to the machine tree as red machines.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/MemTable.h"
#include "zyn/UiPort.h"
#include "zyn/WorkerThread.h"

namespace qs::discovery {

// The four segments of an address field as typed (a segment may exceed 255: the address is
// then invalid).
using IpSegments = std::array<int, 4>;

// "%d.%d.%d.%d" of the four segments.
std::string AddressFromSegments(const IpSegments& segments);
std::string AddressFromSegments(int first, int second, int third, int fourth);
// Four decimal segments of 0..255 each; anything else is no address.
std::optional<IpSegments> ParseDottedAddress(std::string_view text);

// Addresses to skip, kept sorted as text, without duplicates.
class IgnoreList {
public:
    // Throws DuplicateAddressError ("Dulicate IP Addresses not allowed") when already listed.
    void Add(const std::string& address);
    // False when it was not listed.
    bool Remove(const std::string& address);
    bool Contains(std::string_view address) const;
    const std::vector<std::string>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<std::string> items_;
};

class DuplicateAddressError : public std::runtime_error {
public:
    DuplicateAddressError() : std::runtime_error("Dulicate IP Addresses not allowed") {}
};

// A name a reverse lookup answered that cannot be a machine name; reported, never used.
struct RefusedName {
    std::string address;
    std::string name;
    std::string reason;
};

struct IpRangeWalk {
    // Each address about to be looked up (not the ignored ones).
    std::function<void(const std::string& address)> reporter;
    // Each machine name found: the reverse name up to its first ".", upper case.
    std::function<void(const std::string& name)> target;
    // Names the machine-name guard refused.
    std::function<void(const RefusedName& refused)> refused;
    // Asked before each address; true ends the walk (successfully, with what was found).
    std::function<bool()> stopRequested;
};

// Visits every address a.b.c.d with each segment between its From and To values (bounds
// included, first segment outermost); a segment whose To is below its From visits nothing.
// False, visiting nothing, when From or To is no valid address.
bool WalkIpRange(std::string_view from, std::string_view to, const IgnoreList* ignore,
                 const IpRangeWalk& walk);

// The machine name a reverse lookup's host name stands for ("pc07.corp.example" -> "PC07").
std::string MachineNameFromHostName(std::string_view hostName);

// ---- enabling rules of the range dialogs -----------------------------------------------

bool IsZeroAddress(const IpSegments& segments);
// The address fields and groups: while Provider and Domain/Workgroup both hold text.
bool RangeFieldsEnabled(std::string_view provider, std::string_view domain);
// "OK" of the scan dialog and "Get Host Name(s)" of the add window.
bool RangeStartEnabled(const IpSegments& from, const IpSegments& to);
bool AddToIgnoreEnabled(bool groupsEnabled, const IpSegments& ignoreField);
bool RemoveFromIgnoreEnabled(bool groupsEnabled, bool entrySelected);

// The Provider and Domain/Workgroup choices of a range dialog: the distinct non-empty names of
// the machine table, in table order.
struct ProviderDomainChoice {
    std::vector<std::string> providers;
    std::vector<std::string> domains;
    std::string provider;
    std::string domain;
};
// Scan dialog: Provider preset with the LAN provider's name, Domain/Workgroup empty.
ProviderDomainChoice ScanDialogChoice(const zyn::MemTable& machineData);
// Add window: the names of the focused record (when there is one); an empty Provider gets the
// LAN provider's name, added to the list.
ProviderDomainChoice AddWindowChoice(const zyn::MemTable& machineData, std::optional<std::size_t> focusedRow);

// ---- "Add Computer(s) via IP Range" ----------------------------------------------------

// The window's own table: ID, ProviderName ("Provider"), DomainName ("Domain"), MachineName ("Machine").
zyn::MemTable NewIpRangeMachinesTable();
// "Processing: <RED>\\%s</RED>" with the address.
std::string AddWindowStatusText(const std::string& address);
// "%d Records".
std::string RecordCountText(std::size_t count);

// What the add window shows; called on the thread that drains the UI port.
class IpRangeAddView {
public:
    virtual ~IpRangeAddView() = default;
    virtual void statusText(const std::string& text) = 0;
    virtual void recordCountText(const std::string& text) = 0;
    virtual void nameRefused(const RefusedName& refused) = 0;
    // The worker has ended; the window leaves its busy state.
    virtual void workerEnded() = 0;
};

class IpRangeAddWindow {
public:
    IpRangeAddWindow(zyn::UiPort& port, IpRangeAddView& view);
    // Asks a running worker to stop and waits for it.
    ~IpRangeAddWindow();
    IpRangeAddWindow(const IpRangeAddWindow&) = delete;
    IpRangeAddWindow& operator=(const IpRangeAddWindow&) = delete;

    // Rows found so far; written only on the port's thread.
    const zyn::MemTable& table() const;

    // "Get Host Name(s)": empties the table and starts the worker over the range. Refused
    // (false) while a worker runs.
    bool GetHostNames(const std::string& provider, const std::string& domain, const std::string& from,
                      const std::string& to);
    // The status pane's cancel: the worker stops before its next address.
    void RequestStop();
    // "Terminate - Hard": the lookup in progress is abandoned as well, so the worker ends at
    // once; the names found so far stay listed.
    void RequestHardStop();
    // From GetHostNames until the worker's end has reached the port's thread.
    bool IsBusy() const;
    bool OkEnabled() const;

    // "OK": appends every row whose (ProviderName, DomainName, MachineName) the machine table
    // does not hold yet as a red machine; answers how many were added.
    std::size_t AppendToMachineData(zyn::MemTable& machineData) const;

private:
    zyn::UiPort& port_;
    IpRangeAddView& view_;
    // Written only on the port's thread, by the worker's reports.
    zyn::MemTable table_;
    bool busy_ = false;
    std::unique_ptr<zyn::WorkerThread> worker_;
};

// The OK step on its own: rows of an add-window table appended to tbMachineData as red
// machines (DataContentFlag 0x80001, LastUpdateDateTime now), exact duplicates skipped.
std::size_t AppendRedMachines(const zyn::MemTable& rows, zyn::MemTable& machineData);

}  // namespace qs::discovery
