#pragma once
// The scans of the machine tree: the whole network, one domain, an address range, the fetch of
// new (or aged) computers and the update or refresh of selected machines, each on a worker
// thread of its own, one at a time. The worker owns tbMachineData (its lock is held for the
// whole run) and, for fetch and refresh, the tree's nodes; the main thread sees only what the
// worker posts through the UI port, and takes table and tree back when the worker has ended.
//
// Cancelling is two-level: a normal cancel is a request the worker looks at between machines;
// a hard cancel abandons the worker (its backend waits end early), ends the scan at once for
// the window, and drops everything the worker still reports. The abandoned worker writes
// nothing more and releases the table when it leaves, milliseconds later; until then the frame
// stays busy so no command touches what it may still hold.
//
// A machine whose collection fails does not end the scan: the failure is logged and reported
// with the machine, the machine keeps what could be stored, and the next one follows.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/EnumTreeListData.h"
#include "discovery/Inventory.h"
#include "discovery/IpRange.h"
#include "zyn/MemTable.h"
#include "zyn/UiPort.h"

namespace qs::discovery {

inline constexpr const char* kFetchWithScanDatesCaption = "Fetch with Scan Dates";
inline constexpr const char* kUpdateWithScanDatesCaption = "Update with Scan Dates";
// The age of "&Scan Age > 30 days" and the start of the scan-dates picker.
inline constexpr int kScanAgeDays = 30;

// The modes of FetchNew and UpdateSelected.
enum class ScanAgeMode : int { New = 0, All = New, ThirtyDays = 1, Custom = 2 };

// "Machines: %2d" with the table's record count.
std::string MachineCounterText(std::size_t records);

// Whether a record's ScanDate lies more than `days` whole days before today (today > ScanDate +
// days); an empty ScanDate counts as very old.
bool ScanDateOlderThan(const zyn::FieldValue& scanDate, double today, int days);

// "Fetch with Scan Dates": the picker starts at today - 30 and allows nothing after today; OK
// answers the whole days between the chosen date and today (truncated).
struct ScanDatesRange {
    double initial = 0;
    double latest = 0;
};
ScanDatesRange ScanDatesDialogRange(double today);
int DaysBeforeToday(double today, double chosenDate);

// "Enumerate Domain": both lists from the table's distinct non-empty names, Provider preset to
// the LAN provider's name, Domain/Workgroup empty; OK only while both hold text.
struct EnumerateDomainChoice {
    std::vector<std::string> providers;
    std::vector<std::string> domains;
    std::string provider;
    std::string domain;
};
EnumerateDomainChoice EnumerateDomainDialogChoice(const EnumTreeListData& data);

// "Fetched Machines": the records written since the fetch started, ordered by provider, domain
// and machine.
struct FetchedMachine {
    std::string providerName;
    std::string domainName;
    std::string machineName;
    std::string description;
    bool operator==(const FetchedMachine&) const = default;
};
std::vector<FetchedMachine> FetchedMachinesSince(const zyn::MemTable& table, double lastUpdateDateTime);

enum class ScanKind { Network, Domain, IpRange, Fetch, Update, Refresh };

// A machine whose collection went wrong, and why.
struct MachineProblem {
    std::string machine;
    std::string reason;
};

// What a scan did, kept by the frame for the scan running or last ended.
struct ScanSummary {
    ScanKind kind = ScanKind::Network;
    std::uint32_t done = 0;   // machines taken in hand
    std::uint32_t total = 0;  // machines the scan expected
    bool cancelled = false;   // a normal cancel stopped it early
    bool hardCancelled = false;
    std::vector<MachineProblem> failed;  // one entry per machine whose collection failed or was incomplete
    std::vector<RefusedName> refused;    // names that never became machines
    std::string error;                   // why the scan found nothing to do, when it could not start its walk
    double startTime = 0;                // OLE date-time the worker started (the fetch's StartTime)
    std::size_t records = 0;             // records of the table at the end
};

// What the main window shows of a scan. Every call comes on the thread that drains the port.
class ScanView {
public:
    virtual ~ScanView() = default;
    // The progress bar: percent of done against total (the fetch sends none).
    virtual void progress(int percent, std::uint32_t done, std::uint32_t total) {
        (void)percent;
        (void)done;
        (void)total;
    }
    // "Building %s Network Information", or empty to clear the status pane.
    virtual void networkText(const std::string& text) { (void)text; }
    // "Processing Machine: <RED>...</RED> <status>".
    virtual void statusText(const std::string& text) { (void)text; }
    virtual void threadStarted() {}
    // The scan has ended (normally or hard cancelled): the counter pane gets the text.
    virtual void threadEnded(const std::string& machineCounter) { (void)machineCounter; }
    // After a fetch: its rows and "%d Records".
    virtual void fetchedMachines(const std::vector<FetchedMachine>& rows, const std::string& recordsText) {
        (void)rows;
        (void)recordsText;
    }
    virtual void machineFailed(const MachineProblem& problem) { (void)problem; }
    virtual void nameRefused(const RefusedName& refused) { (void)refused; }
    // An abandoned worker has left the table: the frame is no longer busy.
    virtual void abandonedWorkerLeft() {}
    // "Fetch with Scan Dates" / "Update with Scan Dates": the chosen date (OLE), nothing for Cancel.
    virtual std::optional<double> askScanDate(const std::string& caption, const ScanDatesRange& range) {
        (void)caption;
        (void)range;
        return std::nullopt;
    }
};

// The scan threads (ScanThread.h and one file per ScanKind) and the fetch's query.
class BaseDataSetThread;
class DomainMachinesQuery;

class EnumTreeList : public EnumTreeListData {
public:
    // The port and the view must outlive the frame.
    EnumTreeList(zyn::UiPort& port, ScanView& view);
    // A running scan is abandoned and waited for; nothing it reports arrives any more.
    ~EnumTreeList() override;

    // True while a scan runs, and until an abandoned one has left the table.
    bool IsBusy() const override;

    // Each starts its thread and answers true; false (nothing started) while busy. The network
    // scan empties the table first; so does the address-range command (before its thread).
    bool ScanNetwork(std::uint32_t options);
    bool ScanDomain(const std::string& provider, const std::string& domain, std::uint32_t options);
    bool ScanIpRange(const std::string& provider, const std::string& domain, std::uint32_t options,
                     const IgnoreList& ignore, const std::string& toAddress, const std::string& fromAddress);
    // node: a provider or domain node; mode New, ThirtyDays or Custom (asks the view for
    // a date; Cancel starts nothing). False for any other node.
    bool FetchNew(NodeId node, ScanAgeMode mode, std::uint32_t options);
    // The same for a provider (and domain) given by name; an empty domain fetches every domain
    // of the provider.
    bool FetchNewFrom(const std::string& provider, const std::string& domain, ScanAgeMode mode,
                      std::uint32_t options);
    // Merge the selected machines anew: mode All (every selected machine not scanned in the
    // future), ThirtyDays or Custom (asks the view).
    bool UpdateSelected(ScanAgeMode mode, std::uint32_t options);
    // Replace the selected machines' records anew.
    bool RefreshSelected(std::uint32_t options);
    void CancelScan(bool hard);

    // One machine, on the calling thread, when no scan runs: true when it was found in table
    // and tree and was reached.
    bool RefreshMachine(std::int64_t id, std::uint32_t options);

    const BaseDataSetThread* CurrentThread() const { return current_.get(); }
    const ScanSummary& LastSummary() const { return summary_; }

private:
    friend class BaseDataSetThread;

    DomainMachinesQuery& DomainQuery();

    bool StartThread(std::unique_ptr<BaseDataSetThread> thread);
    bool StartRefresh(bool merge, int limit, std::uint32_t options);
    std::optional<int> AskDays(ScanAgeMode mode, const char* caption);
    void ThreadEnded(BaseDataSetThread* thread, std::size_t records);
    void ResumeAfterScan();

    // Reports of the worker, on the main thread.
    void onWorkerEnded(BaseDataSetThread* thread);
    void onAbandonedWorkerLeft(BaseDataSetThread* thread);

    zyn::UiPort& port_;
    ScanView& view_;
    std::unique_ptr<BaseDataSetThread> current_;
    std::vector<std::unique_ptr<BaseDataSetThread>> abandoned_;
    std::unique_ptr<DomainMachinesQuery> domainQuery_;
    ScanSummary summary_;
};

}  // namespace qs::discovery
