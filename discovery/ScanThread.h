#pragma once
// What every scan thread of the machine tree shares: it holds the machine table's lock for its
// run, counts Done against Total, looks at its stop request between machines, and carries its
// reports to the frame through the worker's port. The scans themselves are one file each,
// named after their ScanKind (NetworkScan, DomainScan, IpRangeScan, FetchScan, RefreshScan).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/EnumTreeList.h"
#include "discovery/Inventory.h"
#include "discovery/IpRange.h"
#include "discovery/MachineTree.h"
#include "zyn/WorkerThread.h"

namespace qs::discovery {

// The pause at the end of every scan thread, through the program's clock.
inline constexpr std::chrono::milliseconds kScanEndPause{200};

class BaseDataSetThread {
public:
    BaseDataSetThread(EnumTreeList& frame, std::uint32_t options, ScanKind kind);
    // The owner joins the thread first: a scan's own members go before this base's worker.
    // Nothing the scan still reports arrives once it is destroyed.
    virtual ~BaseDataSetThread() = default;
    BaseDataSetThread(const BaseDataSetThread&) = delete;
    BaseDataSetThread& operator=(const BaseDataSetThread&) = delete;

    ScanKind kind() const { return kind_; }
    std::uint32_t Done() const { return done_; }
    std::uint32_t Total() const { return total_; }
    double StartTime() const { return startTime_; }
    bool isLoadThread() const;
    // The record count as the worker last left the table.
    std::size_t records() const { return records_; }

    // Main thread only. An abandoned scan's reports are dropped, but its end still arrives: that
    // is how the frame learns it has released the table.
    void start();
    void requestStop();
    bool stopRequested() const;
    void abandon();
    void join();

protected:
    virtual void DoExecute() = 0;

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
    void postStatus(MachineStatus status, const std::string& text);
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
    bool guarded(const std::string& machine, const std::function<void()>& work);

    EnumTreeList& frame_;
    const std::uint32_t options_;
    std::atomic<std::uint32_t> done_{0};
    std::atomic<std::uint32_t> total_{0};
    double startTime_ = 0;

private:
    void Execute();

    const ScanKind kind_;
    std::atomic<std::size_t> records_{0};
    zyn::WorkerThread worker_;  // last: joined before anything the scan reads goes
};

}  // namespace qs::discovery
