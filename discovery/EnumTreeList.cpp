/*
 * Runs the machine tree frame: it starts scans one worker at a time and gathers their ends. Every
 * Scan, Fetch, Update and Refresh command refuses while busy. StartThread then freezes the tree
 * and the table, resets the summary and starts the worker. A worker's end arrives through
 * onWorkerEnded, which joins it, fills the summary and reports the record count. A hard cancel
 * moves the worker to abandoned_ and reports at once, but painting resumes only when the last
 * abandoned worker has left.
 */
#include "discovery/EnumTreeList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "discovery/DomainScan.h"
#include "discovery/FetchScan.h"
#include "discovery/IpRangeScan.h"
#include "discovery/NetworkScan.h"
#include "discovery/RefreshScan.h"
#include "discovery/ScanThread.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"

namespace qs::discovery {

namespace {

// Date and number cells may hold a double or an integer. Any other value gives nothing.
std::optional<double> numberOf(const zyn::FieldValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    return std::nullopt;
}

}  // namespace

// ---- texts, rules and queries ----------------------------------------------------------------

std::string MachineCounterText(std::size_t records) {
    char text[48];
    // The count is padded to two characters, so 5 records give "Machines:  5".
    std::snprintf(text, sizeof text, "Machines: %2zu", records);
    return text;
}

bool ScanDateOlderThan(const zyn::FieldValue& scanDate, double today, int days) {
    const auto date = numberOf(scanDate);
    // A row without a scan date counts as old, so it is always taken. Otherwise, with today 45000,
    // a date of 44960 and 30 days, 45000 > 44990 holds, so the row is older.
    if (!date) return true;
    return today > *date + days;
}

ScanDatesRange ScanDatesDialogRange(double today) {
    return {today - kScanAgeDays, today};
}

int DaysBeforeToday(double today, double chosenDate) {
    // A chosen date later than today counts as today and gives 0. Fractions are cut: 45000.75 -
    // 44990.5 = 10.25 gives 10.
    return static_cast<int>(std::trunc(today - std::min(chosenDate, today)));
}

EnumerateDomainChoice EnumerateDomainDialogChoice(const EnumTreeListData& data) {
    EnumerateDomainChoice choice;
    choice.providers = data.ProviderNames();
    choice.domains = data.DomainNames();
    // The dialog lists the tree's providers and domains, and the LanMan provider is the
    // preselected one.
    choice.provider = zyn::GetLanmanProviderName();
    return choice;
}

std::vector<FetchedMachine> FetchedMachinesSince(const zyn::MemTable& table, double lastUpdateDateTime) {
    std::vector<FetchedMachine> rows;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        const auto written = numberOf(table.value(row, colLastUpdateDateTime));
        // Only rows written at or after the given time are listed. Rows without an update time are
        // skipped.
        if (!written || *written < lastUpdateDateTime) continue;
        rows.push_back({MachineText(table, row, colProviderName), MachineText(table, row, colDomainName),
                        MachineText(table, row, colMachineName), MachineText(table, row, colDescription)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const FetchedMachine& a, const FetchedMachine& b) {
        return std::tie(a.providerName, a.domainName, a.machineName) <
               std::tie(b.providerName, b.domainName, b.machineName);
    });
    return rows;
}

// ---- the frame -----------------------------------------------------------------------------------

EnumTreeList::EnumTreeList(zyn::UiPort& port, ScanView& view) : port_(port), view_(view) {}

EnumTreeList::~EnumTreeList() {
    // Every wait of the workers is cut short first, so they leave together; nothing they still
    // report arrives once they are destroyed, after their threads have been joined.
    std::vector<std::unique_ptr<BaseDataSetThread>> threads = std::move(abandoned_);
    if (current_) threads.push_back(std::move(current_));
    // The abandoned workers are listed before the current one.
    for (auto& thread : threads) thread->abandon();
    for (auto& thread : threads) thread->join();
}

bool EnumTreeList::IsBusy() const {
    // Abandoned workers still count as busy, so no scan starts while one of them may still touch
    // the tree.
    return current_ != nullptr || !abandoned_.empty();
}

DomainMachinesQuery& EnumTreeList::DomainQuery() {
    // The query is created on first use and then reused by every later fetch.
    if (!domainQuery_) domainQuery_ = std::make_unique<DomainMachinesQuery>();
    return *domainQuery_;
}

bool EnumTreeList::StartThread(std::unique_ptr<BaseDataSetThread> thread) {
    if (IsBusy()) return false;
    tree_.beginUpdate();
    table_.disableControls();
    summary_ = ScanSummary{};
    // The summary is taken while the thread is still owned here. current_ is set before start(),
    // so the worker's end post finds it as the current worker.
    summary_.kind = thread->kind();
    summary_.total = thread->Total();
    current_ = std::move(thread);
    view_.threadStarted();
    current_->start();
    return true;
}

bool EnumTreeList::ScanNetwork(std::uint32_t options) {
    if (IsBusy()) return false;
    return StartThread(std::make_unique<LoadDataSetThread>(*this, options));
}

bool EnumTreeList::ScanDomain(const std::string& provider, const std::string& domain, std::uint32_t options) {
    if (IsBusy()) return false;
    return StartThread(std::make_unique<LoadSpecificDomainDataSetThread>(*this, options, provider, domain));
}

bool EnumTreeList::ScanIpRange(const std::string& provider, const std::string& domain, std::uint32_t options,
                               const IgnoreList& ignore, const std::string& toAddress,
                               const std::string& fromAddress) {
    if (IsBusy()) return false;
    // The table is emptied only after the busy check, so a refused scan keeps the existing rows.
    table_.emptyTable();
    return StartThread(std::make_unique<LoadViaIPRangeDataSetThread>(*this, options, provider, domain,
                                                                     fromAddress, toAddress, ignore));
}

std::optional<int> EnumTreeList::AskDays(ScanAgeMode mode, const char* caption) {
    // Only the custom mode asks for a date; every other mode uses kScanAgeDays. A cancelled dialog
    // gives nothing, and the caller then starts no scan.
    if (mode != ScanAgeMode::Custom) return kScanAgeDays;
    const double today = TodayAsOleDate();
    const ScanDatesRange range = ScanDatesDialogRange(today);
    const auto chosen = view_.askScanDate(caption, range);
    if (!chosen) return std::nullopt;
    return DaysBeforeToday(today, *chosen);
}

bool EnumTreeList::FetchNew(NodeId node, ScanAgeMode mode, std::uint32_t options) {
    if (IsBusy() || !tree_.valid(node)) return false;
    // A level-1 node is a domain, and its parent gives the provider. A level-0 node is a provider
    // and is fetched with an empty domain. Deeper nodes start nothing.
    if (tree_.level(node) == 1)
        return FetchNewFrom(std::string(tree_.caption(tree_.parent(node))), std::string(tree_.caption(node)),
                            mode, options);
    if (tree_.level(node) == 0) return FetchNewFrom(std::string(tree_.caption(node)), "", mode, options);
    return false;
}

bool EnumTreeList::FetchNewFrom(const std::string& provider, const std::string& domain, ScanAgeMode mode,
                                std::uint32_t options) {
    if (IsBusy()) return false;
    const auto days = AskDays(mode, kFetchWithScanDatesCaption);
    if (!days) return false;
    return StartThread(std::make_unique<FetchDataSetThread>(*this, options, provider, domain, DomainQuery(),
                                                            mode != ScanAgeMode::New, *days));
}

bool EnumTreeList::UpdateSelected(ScanAgeMode mode, std::uint32_t options) {
    if (IsBusy()) return false;
    // With a limit of -1, a row qualifies when its date is earlier than tomorrow. So a mode other
    // than ThirtyDays or Custom updates every selected row that has a date up to today.
    int limit = -1;
    if (mode == ScanAgeMode::ThirtyDays) limit = kScanAgeDays;
    if (mode == ScanAgeMode::Custom) {
        const auto days = AskDays(mode, kUpdateWithScanDatesCaption);
        if (!days) return false;
        limit = *days;
    }
    return StartRefresh(true, limit, options);
}

bool EnumTreeList::RefreshSelected(std::uint32_t options) {
    if (IsBusy()) return false;
    // A refresh does not merge, so the limit of 0 is never consulted.
    return StartRefresh(false, 0, options);
}

bool EnumTreeList::StartRefresh(bool merge, int limit, std::uint32_t options) {
    const std::vector<std::int64_t> ids = CollectSelectedIds(true);
    std::unordered_map<std::int64_t, std::size_t> rows;
    rows.reserve(table_.recordCount());
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        rows.emplace(MachineInteger(table_, row, colID), row);
    const double today = TodayAsOleDate();
    std::vector<RefreshDataSetThread::WorkEntry> work;
    for (const std::int64_t id : ids) {
        const auto found = rows.find(id);
        if (found == rows.end()) continue;
        const std::size_t row = found->second;
        if (merge && !ScanDateOlderThan(table_.value(row, colScanDate), today, limit)) continue;
        const auto node = static_cast<NodeId>(MachineInteger(table_, row, colNode));
        // The tree node is used only while it still carries this record's ID. Otherwise the
        // machine name from the table is used, with no node.
        const bool nodeOfRecord = tree_.valid(node) && tree_.data(node) == id;
        work.push_back(
            {nodeOfRecord ? std::string(tree_.caption(node)) : MachineText(table_, row, colMachineName),
             nodeOfRecord ? node : kNoNode, id});
    }
    return StartThread(std::make_unique<RefreshDataSetThread>(*this, options, merge, std::move(work)));
}

void EnumTreeList::CancelScan(bool hard) {
    if (!current_) return;
    if (!hard) {
        // A soft cancel only asks the worker to stop. Its end still arrives through onWorkerEnded.
        current_->requestStop();
        return;
    }
    // A hard cancel snapshots the counts now and reports the end at once with a null thread. That
    // skips the tree rebuild and the painting resume until the abandoned worker has left.
    current_->abandon();
    summary_.hardCancelled = true;
    summary_.done = current_->Done();
    summary_.total = current_->Total();
    const std::size_t records = current_->records();
    abandoned_.push_back(std::move(current_));
    ThreadEnded(nullptr, records);
}

void EnumTreeList::ResumeAfterScan() {
    tree_.endUpdate();
    table_.enableControls();
}

void EnumTreeList::ThreadEnded(BaseDataSetThread* thread, std::size_t records) {
    // Only load threads rebuild the tree.
    if (thread && thread->isLoadThread()) RebuildTree();
    // After a hard cancel painting resumes only once the abandoned worker has left the tree.
    if (thread) ResumeAfterScan();
    current_.reset();
    summary_.records = records;
    view_.threadEnded(MachineCounterText(records));
    if (thread && thread->kind() == ScanKind::Fetch) {
        // After a fetch, the view gets the machines written since the fetch started, sorted by
        // provider, domain and machine.
        const auto rows = FetchedMachinesSince(table_, thread->StartTime());
        view_.fetchedMachines(rows, RecordCountText(rows.size()));
    }
}

void EnumTreeList::onWorkerEnded(BaseDataSetThread* thread) {
    // An end from a thread other than the current one comes from an abandoned worker.
    if (!current_ || current_.get() != thread) {
        onAbandonedWorkerLeft(thread);
        return;
    }
    // The worker posted this as its last act; the join returns at once.
    current_->join();
    std::unique_ptr<BaseDataSetThread> ended = std::move(current_);
    summary_.done = ended->Done();
    summary_.total = ended->Total();
    summary_.startTime = ended->StartTime();
    // Cancelled is true only when a soft stop was asked; a hard cancel is marked in CancelScan.
    summary_.cancelled = ended->stopRequested();
    current_ = nullptr;
    ThreadEnded(ended.get(), table_.recordCount());
}

void EnumTreeList::onAbandonedWorkerLeft(BaseDataSetThread* thread) {
    const auto it = std::find_if(abandoned_.begin(), abandoned_.end(),
                                 [thread](const auto& owned) { return owned.get() == thread; });
    if (it == abandoned_.end()) return;
    (*it)->join();
    abandoned_.erase(it);
    // Painting resumes only after the last abandoned worker has been joined and removed.
    if (!abandoned_.empty()) return;
    ResumeAfterScan();
    view_.abandonedWorkerLeft();
}

bool EnumTreeList::RefreshMachine(std::int64_t id, std::uint32_t options) {
    if (IsBusy()) return false;
    // The table stays locked for the whole refresh, and nothing runs while a scan is busy.
    std::scoped_lock lock(table_.lock());
    const auto row = RowOfId(id);
    if (!row) return false;
    const std::string machine = MachineText(table_, *row, colMachineName);
    const std::string domain = MachineText(table_, *row, colDomainName);
    // An invalid machine name fails before any source is opened.
    if (!zyn::CheckMachineName(machine)) return false;
    const std::string unc = zyn::IncludeUncPrefix(machine);
    CollectionSources sources = OpenCollectionSources(unc, options, true);

    NodeId domainNode = kNoNode;
    // The first provider with a domain node of this name wins.
    for (const NodeId provider : tree_.children(kNoNode)) {
        domainNode = tree_.findChild(provider, domain);
        if (domainNode != kNoNode) break;
    }
    if (domainNode == kNoNode) return false;
    const NodeId machineNode = tree_.findChild(domainNode, machine);
    if (machineNode == kNoNode) return false;

    // The record written is the one the machine's tree node points to. Its node is added again
    // under the domain node of the written record, and the old node is freed. The answer tells
    // whether the sources reached the machine.
    const std::int64_t nodeRecord = tree_.data(machineNode);
    const auto target = RowOfId(nodeRecord);
    if (!target) return false;
    const CollectedItems items = CollectItems(sources, unc);
    const auto written = WriteMachineRecord(
        table_, WriteMode::Replace, nodeRecord, MachineText(table_, *target, colProviderName),
        MachineText(table_, *target, colDomainName), MachineText(table_, *target, colMachineName),
        sources.options(), items);
    if (!written) return false;
    const DomainNodes nodes = FindOrAddDomainNode(*written);
    AddMachineNode(*written, nodes.domain);
    tree_.freeNode(machineNode);
    return sources.reached();
}

}  // namespace qs::discovery
