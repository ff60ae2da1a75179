/*
 * Holds the shared work of the scan threads. Each scan runs DoExecute on a WorkerThread while
 * holding the machine table's lock. Every change to the window goes through worker_.report as a
 * task, which also updates frame_.summary_. The collect helpers open sources, collect items, write
 * a record, fall back to a names-only record when collecting throws, and rebuild the machine's
 * tree node. done_, total_ and records_ are the counters that the progress reports snapshot.
 */
#include "discovery/ScanThread.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_set>

#include "platform/Platform.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"

namespace qs::discovery {

namespace {

int percentOf(std::uint32_t done, std::uint32_t total) {
    // Example: 3 of 4 gives 75 and 1 of 3 gives 33, by truncating integer division. Done above
    // total is capped at 100, and the 64-bit product cannot overflow.
    if (done == 0 || total == 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(100, std::uint64_t{done} * 100 / total));
}

}  // namespace

BaseDataSetThread::BaseDataSetThread(EnumTreeList& frame, std::uint32_t options, ScanKind kind)
    : frame_(frame), options_(options), kind_(kind), worker_(frame.port_) {}

bool BaseDataSetThread::isLoadThread() const {
    // Network, domain and IP range scans count as loads; update and refresh do not.
    return kind_ == ScanKind::Network || kind_ == ScanKind::Domain || kind_ == ScanKind::IpRange;
}

void BaseDataSetThread::start() {
    // The end task hands this thread back to frame_ on the window's thread.
    worker_.start([this](zyn::WorkerThread&) { Execute(); }, [this] { frame_.onWorkerEnded(this); });
}

void BaseDataSetThread::requestStop() {
    worker_.requestStop();
}

bool BaseDataSetThread::stopRequested() const {
    return worker_.stopRequested();
}

void BaseDataSetThread::abandon() {
    worker_.abandon();
}

void BaseDataSetThread::join() {
    worker_.join();
}

void BaseDataSetThread::Execute() {
    // The table's lock is held for the whole of DoExecute and the final record count.
    std::unique_lock lock(frame_.machineTable().lock());
    startTime_ = NowAsOleDateTime();
    try {
        DoExecute();
    } catch (const std::exception& e) {
        zyn::LogMessage("Scan ended early", e.what());
        postError(e.what());
    } catch (...) {
        // Nothing is known of an exception of no standard type; the scan is reported as failed.
        zyn::LogMessage("Scan ended early by an unknown exception");
        postError("unknown exception");
    }
    // This runs after an exception too, so records_ matches the table however the scan ended.
    noteRecords();
}

void BaseDataSetThread::postNetworkText(const std::string& provider) {
    // The text is built now, and an empty provider gives an empty network text.
    worker_.report(
        [&frame = frame_, text = BuildingNetworkText(provider)] { frame.view_.networkText(text); });
}

void BaseDataSetThread::postNote(const std::string& text) {
    worker_.report([&frame = frame_, text] { frame.view_.networkText(text); });
}

void BaseDataSetThread::postStatus(MachineStatus status, const std::string& text) {
    worker_.report(
        [&frame = frame_, line = ProcessingMachineText(status, text)] { frame.view_.statusText(line); });
}

void BaseDataSetThread::postProgress() {
    // done_ and total_ are copied now because the task runs later and must report the values of
    // this moment.
    const std::uint32_t done = done_;
    const std::uint32_t total = total_;
    worker_.report([&frame = frame_, done, total] {
        frame.summary_.done = done;
        frame.summary_.total = total;
        frame.view_.progress(percentOf(done, total), done, total);
    });
}

void BaseDataSetThread::postFailure(const std::string& machine, const std::string& reason) {
    worker_.report([&frame = frame_, problem = MachineProblem{machine, reason}] {
        frame.summary_.failed.push_back(problem);
        frame.view_.machineFailed(problem);
    });
}

void BaseDataSetThread::postRefused(const RefusedName& refused) {
    zyn::LogMessage("Name not used as a machine", refused.name, refused.reason);
    worker_.report([&frame = frame_, refused] {
        frame.summary_.refused.push_back(refused);
        frame.view_.nameRefused(refused);
    });
}

void BaseDataSetThread::postError(const std::string& text) {
    worker_.report([&frame = frame_, text] { frame.summary_.error = text; });
}

StatusSink BaseDataSetThread::statusSink() {
    // The sink captures this, so it must not be called after the scan thread is gone.
    return [this](MachineStatus status, const std::string& text) { postStatus(status, text); };
}

void BaseDataSetThread::noteRecords() {
    records_ = frame_.machineTable().recordCount();
}

void BaseDataSetThread::reportProblems(const std::string& machine, const CollectedItems& items) {
    if (items.problems.empty()) return;
    std::string reason;
    // Problems are joined with "; ", so {"a","b"} gives "a; b".
    for (const auto& problem : items.problems) reason += (reason.empty() ? "" : "; ") + problem;
    zyn::LogMessage("Collection incomplete", machine, reason);
    postFailure(machine, reason);
}

// Only standard exceptions are caught. The answer tells the caller whether work ran without
// throwing, and that choice decides the names-only fallback.
bool BaseDataSetThread::guarded(const std::string& machine, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        zyn::LogMessage("Collection failed", machine, e.what());
        postFailure(machine, e.what());
        return false;
    }
}

std::vector<std::string> BaseDataSetThread::AcceptedNames(const std::vector<std::string>& names) {
    std::vector<std::string> accepted;
    accepted.reserve(names.size());
    for (const auto& name : names) {
        if (zyn::CheckMachineName(name)) {
            accepted.push_back(name);
        } else {
            postRefused({"", name, zyn::LastErrorText()});
            // A refused name counts as done, so progress can still reach the total.
            ++done_;
        }
    }
    return accepted;
}

void BaseDataSetThread::EndPause() {
    platform::current().local.sleep(kScanEndPause);
}

std::optional<std::size_t> BaseDataSetThread::AppendNamesOnly(const std::string& provider,
                                                              const std::string& domain,
                                                              const std::string& machine) {
    auto& table = frame_.machineTable();
    // A pending edit is cancelled so that append starts a fresh record.
    if (table.isEditing()) table.cancel();
    table.append();
    table.setField(field::DataContentFlag, std::int64_t{bits(DataContent::Base)});
    table.setField(field::ProviderName, CutToField(colProviderName, provider));
    table.setField(field::DomainName, CutToField(colDomainName, domain));
    table.setField(field::MachineName, CutToField(colMachineName, machine));
    table.setField(field::LastUpdateDateTime, NowAsOleDateTime());
    table.post();
    // The new record's row is taken to be the last one.
    return table.recordCount() - 1;
}

void BaseDataSetThread::ReplaceNode(std::size_t row, NodeId oldNode) {
    MachineTree& tree = frame_.machineTree();
    // The ID is read before the nodes are added, so oldNode can be checked against this record.
    const std::int64_t id = MachineInteger(frame_.machineTable(), row, colID);
    const DomainNodes nodes = frame_.FindOrAddDomainNode(row);
    frame_.AddMachineNode(row, nodes.domain);
    // A Node field read back from a file or left from an older tree may name any node.
    if (oldNode != kNoNode && tree.valid(oldNode) && IsMachineImage(tree.image(oldNode)) &&
        tree.data(oldNode) == id)
        tree.freeNode(oldNode);
}

void BaseDataSetThread::CollectAndAppend(std::uint32_t options, const std::string& provider,
                                         const std::string& name, const std::string& domain) {
    // A stop request skips the machine without counting it as done.
    if (stopRequested()) return;
    const std::string unc = zyn::IncludeUncPrefix(name);
    postStatus(MachineStatus::Starting, unc);
    auto& table = frame_.machineTable();
    const bool stored = guarded(name, [&] {
        CollectionSources sources = OpenCollectionSources(unc, options, false);
        const CollectedItems items = CollectItems(sources, unc, statusSink());
        // An abandoned worker's calls gave up: what it read is not the machine's state.
        if (platform::currentThreadAbandoned()) return;
        WriteMachineRecord(table, WriteMode::Append, 0, provider, domain, name, sources.options(), items);
        reportProblems(name, items);
    });
    // When collecting threw, the machine still gets a record holding its names only, unless the
    // worker was abandoned.
    if (!stored && !platform::currentThreadAbandoned())
        guarded(name, [&] { AppendNamesOnly(provider, domain, name); });
    // The machine is counted whether or not a full record was written.
    ++done_;
    noteRecords();
    postProgress();
}

void BaseDataSetThread::CollectAndWrite(const std::string& provider, const std::string& domain,
                                        std::optional<std::int64_t> id, const std::string& name,
                                        NodeId oldNode) {
    const std::string unc = zyn::IncludeUncPrefix(name);
    auto& table = frame_.machineTable();
    std::optional<std::size_t> row;
    // Unlike CollectAndAppend, this posts no starting status or progress itself.
    const bool stored = guarded(name, [&] {
        CollectionSources sources = OpenCollectionSources(unc, options_, false);
        const CollectedItems items = CollectItems(sources, unc, statusSink());
        if (platform::currentThreadAbandoned()) return;
        // A known ID is replaced in place, and no ID appends a new record.
        row = WriteMachineRecord(table, id ? WriteMode::Replace : WriteMode::Append, id.value_or(0), provider,
                                 domain, name, sources.options(), items);
        reportProblems(name, items);
    });
    // A new machine keeps its place in the list; a known one keeps its record as it was.
    if (!stored && !id && !platform::currentThreadAbandoned())
        guarded(name, [&] { row = AppendNamesOnly(provider, domain, name); });
    // Only a written row gets a node, so a failed or abandoned known machine keeps its old node.
    if (row) guarded(name, [&] { ReplaceNode(*row, oldNode); });
    noteRecords();
}

void BaseDataSetThread::DeleteMatchingRecords(const std::string& domain,
                                              const std::vector<std::string>& names) {
    // Names are matched exactly, and duplicate names collapse into one.
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    auto& table = frame_.machineTable();
    // Rows are walked from the last one down, so a deletion does not shift the rows still to be
    // checked.
    for (std::size_t row = table.recordCount(); row-- > 0;) {
        if (MachineText(table, row, colDomainName) == domain &&
            wanted.count(MachineText(table, row, colMachineName)))
            table.deleteRow(row);
    }
    noteRecords();
}

}  // namespace qs::discovery
