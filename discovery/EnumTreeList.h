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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "discovery/EnumTreeListData.h"
#include "discovery/Inventory.h"
#include "discovery/IpRange.h"
#include "platform/Abandon.h"
#include "zyn/MemTable.h"
#include "zyn/UiPort.h"
#include "zyn/ZynEnumNet.h"

namespace qs::discovery {

inline constexpr const char* kFetchWithScanDatesCaption = "Fetch with Scan Dates";
inline constexpr const char* kUpdateWithScanDatesCaption = "Update with Scan Dates";
inline constexpr const char* kScanDatesLabel = "Scan Dates earlier than:";
inline constexpr const char* kEnumerateDomainCaption = "Enumerate Domain";
inline constexpr const char* kFetchedMachinesHeader = "Fetched computers";
inline constexpr const char* kFetchedMachinesSubHeader = "List of all network computers that where fetched.";
// The age of "&Scan Age > 30 days" and the start of the scan-dates picker.
inline constexpr int kScanAgeDays = 30;
// The pause at the end of every scan thread, through the program's clock.
inline constexpr std::chrono::milliseconds kScanEndPause{200};

// The modes of FetchNew and UpdateSelected.
enum ScanAgeMode : int { amNew = 0, amAll = 0, amThirtyDays = 1, amCustom = 2 };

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
bool EnumerateDomainOkEnabled(std::string_view provider, std::string_view domain);

// The machines of one domain (domain names compared upper-cased), as the fetch looks them up.
class DomainMachinesQuery {
public:
    static constexpr const char* kSql =
        "SELECT ID, MachineName, ScanDate, Node from MachineData WHERE UPPER(DomainName) = "
        "UPPER(:DomainName)";

    struct Row {
        std::int64_t id = 0;
        std::string machineName;
        zyn::FieldValue scanDate;
        NodeId node = kNoNode;
    };

    // Runs the query anew over the table's current records.
    void Open(const zyn::MemTable& table, std::string_view domainName);
    const std::vector<Row>& Rows() const { return rows_; }
    // The first row whose MachineName equals the name ignoring case.
    const Row* FindMachine(std::string_view machineName) const;

private:
    std::vector<Row> rows_;
    // Folded machine name -> first row with it: a fetch looks up every name of a domain.
    std::unordered_map<std::string, std::size_t> byName_;
};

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

class EnumTreeList;

// A scan thread: holds the machine table's lock for its run, counts Done against Total, and
// looks at its stop request between machines.
class BaseDataSetThread {
public:
    BaseDataSetThread(EnumTreeList& frame, std::uint32_t options, ScanKind kind);
    virtual ~BaseDataSetThread();
    BaseDataSetThread(const BaseDataSetThread&) = delete;
    BaseDataSetThread& operator=(const BaseDataSetThread&) = delete;

    ScanKind kind() const { return kind_; }
    std::uint32_t Options() const { return options_; }
    std::uint32_t Done() const { return done_; }
    std::uint32_t Total() const { return total_; }
    double StartTime() const { return startTime_; }
    bool isLoadThread() const;

    // Main thread only.
    void start();
    void requestStop();
    void abandon();
    bool abandoned() const;
    bool ended() const;
    void join();

protected:
    virtual void DoExecute() = 0;

    bool stopRequested() const;
    // The per-machine step of the load threads: collect and append a record.
    void CollectAndAppend(std::uint32_t options, const std::string& provider, const std::string& name,
                          const std::string& domain);
    // Collect and append (no ID) or replace the record with the ID, then build its node.
    void CollectAndWrite(const std::string& provider, const std::string& domain,
                         std::optional<std::int64_t> id, const std::string& name, NodeId oldNode = kNoNode);
    // Records of (domain, name), compared exactly, removed before the names are appended again.
    void DeleteMatchingRecords(const std::string& domain, const std::vector<std::string>& names);
    // The names that may become machines; the others are reported.
    std::vector<std::string> AcceptedNames(const std::vector<std::string>& names);
    void EndPause();

    // Reports, carried to the main thread.
    void postNetworkText(const std::string& provider);
    // A line of its own in the network text (which source a scan used, say).
    void postNote(const std::string& text);
    void postStatus(int index, const std::string& text);
    void postProgress();
    void postFailure(const std::string& machine, const std::string& reason);
    void postRefused(const RefusedName& refused);
    void postError(const std::string& text);
    StatusSink statusSink();
    void reportProblems(const std::string& machine, const CollectedItems& items);
    // The record count as the worker leaves the table, for a hard cancel's counter text.
    void noteRecords();
    // A machine whose collection failed keeps its place in the list: names only, no scan date.
    std::optional<std::size_t> AppendNamesOnly(const std::string& provider, const std::string& domain,
                                               const std::string& machine);
    // The record's node anew; the old one (when it still is that record's machine node) goes.
    void ReplaceNode(std::size_t row, NodeId oldNode);

    // Runs one machine's work; a failure is logged and reported and the scan goes on. Answers
    // whether the work finished.
    template <typename Work>
    bool guarded(const std::string& machine, Work&& work);

    EnumTreeList& frame_;
    std::uint32_t options_;
    std::atomic<std::uint32_t> done_{0};
    std::atomic<std::uint32_t> total_{0};
    double startTime_ = 0;

private:
    friend class EnumTreeList;
    struct Shared;
    void Execute();

    ScanKind kind_;
    std::shared_ptr<Shared> shared_;
    std::jthread thread_;
};

class LoadDataSetThread : public BaseDataSetThread {
public:
    LoadDataSetThread(EnumTreeList& frame, std::uint32_t options, ScanKind kind = ScanKind::Network)
        : BaseDataSetThread(frame, options, kind) {}

protected:
    void DoExecute() override;
};

class LoadSpecificDomainDataSetThread : public LoadDataSetThread {
public:
    LoadSpecificDomainDataSetThread(EnumTreeList& frame, std::uint32_t options, std::string provider,
                                    std::string domain)
        : LoadDataSetThread(frame, options, ScanKind::Domain),
          Provider(std::move(provider)),
          Domain(std::move(domain)) {}

    const std::string Provider;
    const std::string Domain;

protected:
    void DoExecute() override;

private:
    bool ComputersFromController(const std::string& browseError, std::vector<std::string>& names);
};

class LoadViaIPRangeDataSetThread : public LoadDataSetThread {
public:
    LoadViaIPRangeDataSetThread(EnumTreeList& frame, std::uint32_t options, std::string provider,
                                std::string domain, std::string fromAddress, std::string toAddress,
                                IgnoreList ignored)
        : LoadDataSetThread(frame, options, ScanKind::IpRange),
          Provider(std::move(provider)),
          Domain(std::move(domain)),
          FromAddress(std::move(fromAddress)),
          ToAddress(std::move(toAddress)),
          Ignored(std::move(ignored)) {}

    const std::string Provider;
    const std::string Domain;
    const std::string FromAddress;
    const std::string ToAddress;
    const IgnoreList Ignored;  // its own copy of the dialog's ignore list

protected:
    void DoExecute() override;
};

class FetchDataSetThread : public BaseDataSetThread {
public:
    FetchDataSetThread(EnumTreeList& frame, std::uint32_t options, std::string provider, std::string domain,
                       DomainMachinesQuery& query, bool aged, int days)
        : BaseDataSetThread(frame, options, ScanKind::Fetch),
          Provider(std::move(provider)),
          Domain(std::move(domain)),
          Query(query),
          Aged(aged),
          Days(days) {}

    const std::string Provider;
    const std::string Domain;
    DomainMachinesQuery& Query;
    const bool Aged;
    const int Days;

protected:
    void DoExecute() override;

private:
    void FetchDomain(zyn::ZynEnumNet& net, const std::string& domain);
};

class RefreshDataSetThread : public BaseDataSetThread {
public:
    struct WorkEntry {
        std::string caption;  // the machine node's caption
        NodeId node = kNoNode;
        std::int64_t id = 0;
    };

    RefreshDataSetThread(EnumTreeList& frame, std::uint32_t options, bool mergeMode,
                         std::vector<WorkEntry> work);

    const bool MergeMode;
    const std::vector<WorkEntry> WorkList;

protected:
    void DoExecute() override;

private:
    void RefreshOne(const std::string& name, const WorkEntry& entry);
};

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
    // node: a provider or domain node; mode amNew, amThirtyDays or amCustom (asks the view for
    // a date; Cancel starts nothing). False for any other node.
    bool FetchNew(NodeId node, int mode, std::uint32_t options);
    // The same for a provider (and domain) given by name; an empty domain fetches every domain
    // of the provider.
    bool FetchNewFrom(const std::string& provider, const std::string& domain, int mode,
                      std::uint32_t options);
    // Merge the selected machines anew: mode amAll (every selected machine not scanned in the
    // future), amThirtyDays or amCustom (asks the view).
    bool UpdateSelected(int mode, std::uint32_t options);
    // Replace the selected machines' records anew.
    bool RefreshSelected(std::uint32_t options);
    void CancelScan(bool hard);

    // One machine, on the calling thread, when no scan runs: true when it was found in table
    // and tree and was reached.
    bool RefreshMachine(std::int64_t id, std::uint32_t options);

    const BaseDataSetThread* CurrentThread() const { return current_.get(); }
    const ScanSummary& LastSummary() const { return summary_; }
    DomainMachinesQuery& DomainQuery();

private:
    friend class BaseDataSetThread;

    bool StartThread(std::unique_ptr<BaseDataSetThread> thread);
    bool StartRefresh(bool merge, int limit, std::uint32_t options);
    std::optional<int> AskDays(int mode, const char* caption);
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
