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

#include "platform/LastOsError.h"
#include "platform/Platform.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"

namespace qs::discovery {

namespace {

const std::string& textOf(const zyn::FieldValue& value) {
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : empty;
}

std::string textAt(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    return textOf(table.value(row, column));
}

std::optional<double> numberOf(const zyn::FieldValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    return std::nullopt;
}

std::int64_t integerAt(const zyn::MemTable& table, std::size_t row, MachineColumn column) {
    const auto* value = std::get_if<std::int64_t>(&table.value(row, column));
    return value ? *value : 0;
}

int percentOf(std::uint32_t done, std::uint32_t total) {
    if (done == 0 || total == 0) return 0;
    return static_cast<int>(std::min<std::uint64_t>(100, std::uint64_t{done} * 100 / total));
}

}  // namespace

// ---- texts, rules and queries ----------------------------------------------------------------

std::string MachineCounterText(std::size_t records) {
    char text[48];
    std::snprintf(text, sizeof text, "Machines: %2zu", records);
    return text;
}

bool ScanDateOlderThan(const zyn::FieldValue& scanDate, double today, int days) {
    const auto date = numberOf(scanDate);
    if (!date) return true;
    return today > *date + days;
}

ScanDatesRange ScanDatesDialogRange(double today) {
    return {today - kScanAgeDays, today};
}

int DaysBeforeToday(double today, double chosenDate) {
    return static_cast<int>(std::trunc(today - std::min(chosenDate, today)));
}

EnumerateDomainChoice EnumerateDomainDialogChoice(const EnumTreeListData& data) {
    EnumerateDomainChoice choice;
    choice.providers = data.ProviderNames();
    choice.domains = data.DomainNames();
    choice.provider = zyn::GetLanmanProviderName();
    return choice;
}

bool EnumerateDomainOkEnabled(std::string_view provider, std::string_view domain) {
    return !provider.empty() && !domain.empty();
}

void DomainMachinesQuery::Open(const zyn::MemTable& table, std::string_view domainName) {
    rows_.clear();
    byName_.clear();
    const std::string wanted = zyn::FoldCase(domainName);
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        if (zyn::FoldCase(textAt(table, row, colDomainName)) != wanted) continue;
        rows_.push_back({integerAt(table, row, colID), textAt(table, row, colMachineName),
                         table.value(row, colScanDate), static_cast<NodeId>(integerAt(table, row, colNode))});
        byName_.try_emplace(zyn::FoldCase(rows_.back().machineName), rows_.size() - 1);
    }
}

const DomainMachinesQuery::Row* DomainMachinesQuery::FindMachine(std::string_view machineName) const {
    const auto found = byName_.find(zyn::FoldCase(machineName));
    return found == byName_.end() ? nullptr : &rows_[found->second];
}

std::vector<FetchedMachine> FetchedMachinesSince(const zyn::MemTable& table, double lastUpdateDateTime) {
    std::vector<FetchedMachine> rows;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        const auto written = numberOf(table.value(row, colLastUpdateDateTime));
        if (!written || *written < lastUpdateDateTime) continue;
        rows.push_back({textAt(table, row, colProviderName), textAt(table, row, colDomainName),
                        textAt(table, row, colMachineName), textAt(table, row, colDescription)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const FetchedMachine& a, const FetchedMachine& b) {
        return std::tie(a.providerName, a.domainName, a.machineName) <
               std::tie(b.providerName, b.domainName, b.machineName);
    });
    return rows;
}

// ---- the thread ---------------------------------------------------------------------------------

struct BaseDataSetThread::Shared {
    explicit Shared(zyn::UiPort& p) : port(p) {}

    zyn::UiPort& port;
    platform::AbandonToken token;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<std::size_t> records{0};

    // Main thread only (the owner and the tasks the worker posts).
    EnumTreeList* frame = nullptr;
    bool dropReports = false;

    EnumTreeList* reportTarget() const { return dropReports ? nullptr : frame; }
};

BaseDataSetThread::BaseDataSetThread(EnumTreeList& frame, std::uint32_t options, ScanKind kind)
    : frame_(frame), options_(options), kind_(kind), shared_(std::make_shared<Shared>(frame.port_)) {
    shared_->frame = &frame;
}

BaseDataSetThread::~BaseDataSetThread() {
    shared_->frame = nullptr;
    join();
}

bool BaseDataSetThread::isLoadThread() const {
    return kind_ == ScanKind::Network || kind_ == ScanKind::Domain || kind_ == ScanKind::IpRange;
}

void BaseDataSetThread::start() {
    thread_ = std::jthread([this] { Execute(); });
}

void BaseDataSetThread::requestStop() {
    shared_->stop = true;
}

void BaseDataSetThread::abandon() {
    shared_->dropReports = true;
    shared_->stop = true;
    shared_->token.abandon();
}

bool BaseDataSetThread::abandoned() const {
    return shared_->dropReports;
}

bool BaseDataSetThread::ended() const {
    return shared_->ended;
}

void BaseDataSetThread::join() {
    if (thread_.joinable()) thread_.join();
}

bool BaseDataSetThread::stopRequested() const {
    return shared_->stop;
}

void BaseDataSetThread::Execute() {
    const std::shared_ptr<Shared> shared = shared_;
    {
        platform::AbandonScope scope(shared->token);
        std::unique_lock lock(frame_.tbMachineData().lock());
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
        noteRecords();
    }
    shared->ended = true;
    // Delivered also for an abandoned worker: that is how the frame learns it has left the table.
    BaseDataSetThread* self = this;
    shared->port.post([shared, self] {
        if (shared->frame) shared->frame->onWorkerEnded(self);
    });
}

void BaseDataSetThread::postNetworkText(const std::string& provider) {
    shared_->port.post([shared = shared_, text = BuildingNetworkText(provider)] {
        if (EnumTreeList* frame = shared->reportTarget()) frame->view_.networkText(text);
    });
}

void BaseDataSetThread::postNote(const std::string& text) {
    shared_->port.post([shared = shared_, text] {
        if (EnumTreeList* frame = shared->reportTarget()) frame->view_.networkText(text);
    });
}

void BaseDataSetThread::postStatus(int index, const std::string& text) {
    shared_->port.post([shared = shared_, line = ProcessingMachineText(index, text)] {
        if (EnumTreeList* frame = shared->reportTarget()) frame->view_.statusText(line);
    });
}

void BaseDataSetThread::postProgress() {
    const std::uint32_t done = done_;
    const std::uint32_t total = total_;
    shared_->port.post([shared = shared_, done, total] {
        if (EnumTreeList* frame = shared->reportTarget()) {
            frame->summary_.done = done;
            frame->summary_.total = total;
            frame->view_.progress(percentOf(done, total), done, total);
        }
    });
}

void BaseDataSetThread::postFailure(const std::string& machine, const std::string& reason) {
    shared_->port.post([shared = shared_, problem = MachineProblem{machine, reason}] {
        if (EnumTreeList* frame = shared->reportTarget()) {
            frame->summary_.failed.push_back(problem);
            frame->view_.machineFailed(problem);
        }
    });
}

void BaseDataSetThread::postRefused(const RefusedName& refused) {
    zyn::LogMessage("Name not used as a machine", refused.name, refused.reason);
    shared_->port.post([shared = shared_, refused] {
        if (EnumTreeList* frame = shared->reportTarget()) {
            frame->summary_.refused.push_back(refused);
            frame->view_.nameRefused(refused);
        }
    });
}

void BaseDataSetThread::postError(const std::string& text) {
    shared_->port.post([shared = shared_, text] {
        if (EnumTreeList* frame = shared->reportTarget()) frame->summary_.error = text;
    });
}

StatusSink BaseDataSetThread::statusSink() {
    return [this](int index, const std::string& text) { postStatus(index, text); };
}

void BaseDataSetThread::noteRecords() {
    shared_->records = frame_.tbMachineData().recordCount();
}

void BaseDataSetThread::reportProblems(const std::string& machine, const CollectedItems& items) {
    if (items.problems.empty()) return;
    std::string reason;
    for (const auto& problem : items.problems) reason += (reason.empty() ? "" : "; ") + problem;
    zyn::LogMessage("Collection incomplete", machine, reason);
    postFailure(machine, reason);
}

template <typename Work>
bool BaseDataSetThread::guarded(const std::string& machine, Work&& work) {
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
    auto& table = frame_.tbMachineData();
    if (table.isEditing()) table.cancel();
    table.append();
    table.setField(field::DataContentFlag, std::int64_t{dcBase});
    table.setField(field::ProviderName, CutToField(colProviderName, provider));
    table.setField(field::DomainName, CutToField(colDomainName, domain));
    table.setField(field::MachineName, CutToField(colMachineName, machine));
    table.setField(field::LastUpdateDateTime, NowAsOleDateTime());
    table.post();
    return table.recordCount() - 1;
}

void BaseDataSetThread::ReplaceNode(std::size_t row, NodeId oldNode) {
    MachineTree& tree = frame_.tlMachineList();
    const std::int64_t id = integerAt(frame_.tbMachineData(), row, colID);
    const DomainNodes nodes = frame_.FindOrAddDomainNode(row);
    frame_.AddMachineNode(row, nodes.domain);
    // A Node field read back from a file or left from an older tree may name any node.
    if (oldNode != kNoNode && tree.valid(oldNode) && IsMachineImage(tree.image(oldNode)) &&
        tree.data(oldNode) == id)
        tree.freeNode(oldNode);
}

void BaseDataSetThread::CollectAndAppend(std::uint32_t options, const std::string& provider,
                                         const std::string& name, const std::string& domain) {
    if (stopRequested()) return;
    const std::string unc = zyn::IncludeUncPrefix(name);
    postStatus(stStarting, unc);
    auto& table = frame_.tbMachineData();
    const bool stored = guarded(name, [&] {
        CollectionSources sources = OpenCollectionSources(unc, options, false);
        const CollectedItems items = CollectItems(sources, unc, statusSink());
        // An abandoned worker's calls gave up: what it read is not the machine's state.
        if (platform::currentThreadAbandoned()) return;
        WriteMachineRecord(table, WriteMode::Append, 0, provider, domain, name, sources.options(), items);
        reportProblems(name, items);
    });
    if (!stored && !platform::currentThreadAbandoned())
        guarded(name, [&] { AppendNamesOnly(provider, domain, name); });
    ++done_;
    noteRecords();
    postProgress();
}

void BaseDataSetThread::CollectAndWrite(const std::string& provider, const std::string& domain,
                                        std::optional<std::int64_t> id, const std::string& name,
                                        NodeId oldNode) {
    const std::string unc = zyn::IncludeUncPrefix(name);
    auto& table = frame_.tbMachineData();
    std::optional<std::size_t> row;
    const bool stored = guarded(name, [&] {
        CollectionSources sources = OpenCollectionSources(unc, options_, false);
        const CollectedItems items = CollectItems(sources, unc, statusSink());
        if (platform::currentThreadAbandoned()) return;
        row = WriteMachineRecord(table, id ? WriteMode::Replace : WriteMode::Append, id.value_or(0), provider,
                                 domain, name, sources.options(), items);
        reportProblems(name, items);
    });
    // A new machine keeps its place in the list; a known one keeps its record as it was.
    if (!stored && !id && !platform::currentThreadAbandoned())
        guarded(name, [&] { row = AppendNamesOnly(provider, domain, name); });
    if (row) guarded(name, [&] { ReplaceNode(*row, oldNode); });
    noteRecords();
}

void BaseDataSetThread::DeleteMatchingRecords(const std::string& domain,
                                              const std::vector<std::string>& names) {
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    auto& table = frame_.tbMachineData();
    for (std::size_t row = table.recordCount(); row-- > 0;) {
        if (textAt(table, row, colDomainName) == domain && wanted.count(textAt(table, row, colMachineName)))
            table.deleteRow(row);
    }
    noteRecords();
}

// ---- the threads ---------------------------------------------------------------------------------

void LoadDataSetThread::DoExecute() {
    auto& table = frame_.tbMachineData();
    table.emptyTable();
    noteRecords();
    postNetworkText("");
    zyn::ZynEnumNet net;
    net.Enumerate(zyn::ZynEnumNet::kMachineLevel);
    done_ = 0;
    total_ = static_cast<std::uint32_t>(std::max(0, net.MachineCount()));
    postProgress();
    zyn::EnumNetCursor cursor;
    bool more = net.FindFirst(cursor);
    while (more && !stopRequested()) {
        if (zyn::CheckMachineName(cursor.Machine)) {
            CollectAndAppend(options_, cursor.Provider, cursor.Machine, cursor.Domain);
        } else {
            postRefused({"", cursor.Machine, zyn::LastErrorText()});
            ++done_;
            postProgress();
        }
        more = net.FindNext(cursor);
    }
    net.FindClose(cursor);
    EndPause();
}

void LoadSpecificDomainDataSetThread::DoExecute() {
    postNetworkText(Provider);
    zyn::ZynEnumNet net;
    net.EnumerateDomain(Provider, Domain);
    std::vector<std::string> names;
    // The browse list is where a domain's computers come from; only another source is named.
    const bool browsed = net.GetMachines(Provider, Domain, names) && !names.empty();
    if (!browsed && !ComputersFromController(net.LastError(), names)) return;
    total_ += static_cast<std::uint32_t>(names.size());
    postProgress();
    if (stopRequested()) return;
    names = AcceptedNames(names);
    DeleteMatchingRecords(Domain, names);
    for (const auto& name : names) {
        if (stopRequested()) break;
        CollectAndAppend(options_, Provider, name, Domain);
    }
    EndPause();
}

// An Active Directory domain has no browse service, nor has any network without SMB1: where the
// browse list names no computer of the domain, the computer accounts its controller holds
// stand in.
bool LoadSpecificDomainDataSetThread::ComputersFromController(const std::string& browseError,
                                                              std::vector<std::string>& names) {
    platform::DomainComputerList listed;
    platform::TakeLastOsErrorDetail();
    const platform::Status status = platform::current().netapi.domainComputers(Domain, listed);
    const std::string detail = platform::TakeLastOsErrorDetail();
    if (status == 0 && !listed.names.empty()) {
        postNote("Computers of " + Domain + " from " + listed.source + " (the network browse list has none)");
        if (!listed.unresolved.empty()) {
            std::string left;
            for (const auto& name : listed.unresolved) left += (left.empty() ? "" : ", ") + name;
            postNote("Computer accounts of " + Domain + " that the DNS does not resolve, left out: " + left);
        }
        names = listed.names;
        return true;
    }
    std::string text = "No computers of " + Domain + " (" + Provider + ") in the network browse list";
    // The browse walk leaves the success text where it found nothing wrong: never report that.
    if (!browseError.empty() && browseError != zyn::SystemMessageText(0)) text += ": " + browseError;
    if (status == 0)
        text += "; " + listed.source + " lists no computer that the DNS resolves";
    else if (status != platform::kErrorNotSupported)
        text +=
            "; nor from its domain controller: " + (detail.empty() ? zyn::SystemMessageText(status) : detail);
    postError(text);
    return false;
}

void LoadViaIPRangeDataSetThread::DoExecute() {
    postNetworkText(Provider);
    std::vector<std::string> names;
    IpRangeWalk walk;
    walk.reporter = [this](const std::string& address) { postStatus(stRefreshingViaIpRange, address); };
    walk.target = [&names](const std::string& name) { names.push_back(name); };
    walk.refused = [this](const RefusedName& refused) { postRefused(refused); };
    walk.stopRequested = [this] { return stopRequested(); };
    if (!WalkIpRange(FromAddress, ToAddress, &Ignored, walk)) {
        postError("The address range " + FromAddress + " - " + ToAddress +
                  " cannot be walked: " + zyn::LastErrorText());
        return;
    }
    if (stopRequested()) return;
    total_ += static_cast<std::uint32_t>(names.size());
    postProgress();
    DeleteMatchingRecords(Domain, names);
    for (const auto& name : names) {
        if (stopRequested()) break;
        CollectAndAppend(options_, Provider, name, Domain);
    }
    EndPause();
}

void FetchDataSetThread::DoExecute() {
    zyn::ZynEnumNet net;
    if (!Domain.empty()) {
        net.EnumerateDomain(Provider, Domain);
        FetchDomain(net, Domain);
        return;
    }
    net.EnumerateProvider(Provider, zyn::ZynEnumNet::kMachineLevel);
    std::vector<std::string> domains;
    if (!net.GetDomains(Provider, domains)) return;
    for (const auto& domain : domains) {
        if (stopRequested()) return;
        FetchDomain(net, domain);
    }
}

void FetchDataSetThread::FetchDomain(zyn::ZynEnumNet& net, const std::string& domain) {
    Query.Open(frame_.tbMachineData(), domain);
    std::vector<std::string> names;
    if (!net.GetMachines(Provider, domain, names)) return;
    total_ += static_cast<std::uint32_t>(names.size());
    const double today = TodayAsOleDate();
    for (const auto& name : names) {
        if (stopRequested()) return;
        if (!zyn::CheckMachineName(name)) {
            postRefused({"", name, zyn::LastErrorText()});
            ++done_;
            continue;
        }
        postStatus(stStarting, zyn::IncludeUncPrefix(name));
        const DomainMachinesQuery::Row* found = Query.FindMachine(name);
        if (!found)
            CollectAndWrite(Provider, domain, std::nullopt, name);
        else if (Aged && ScanDateOlderThan(found->scanDate, today, Days))
            CollectAndWrite(Provider, domain, found->id, name, found->node);
        ++done_;
    }
}

RefreshDataSetThread::RefreshDataSetThread(EnumTreeList& frame, std::uint32_t options, bool mergeMode,
                                           std::vector<WorkEntry> work)
    : BaseDataSetThread(frame, options, mergeMode ? ScanKind::Update : ScanKind::Refresh),
      MergeMode(mergeMode),
      WorkList(std::move(work)) {
    total_ = static_cast<std::uint32_t>(WorkList.size());
}

void RefreshDataSetThread::DoExecute() {
    std::uint32_t i = 0;
    for (const auto& entry : WorkList) {
        if (stopRequested()) return;
        ++i;
        const std::string unc = zyn::IncludeUncPrefix(entry.caption);
        postStatus(stStarting, unc);
        RefreshOne(unc, entry);
        done_ = i;
        noteRecords();
        postProgress();
    }
    EndPause();
}

void RefreshDataSetThread::RefreshOne(const std::string& name, const WorkEntry& entry) {
    const std::string machine = zyn::ExcludeUncPrefix(name);
    if (!zyn::CheckMachineName(machine)) {
        postRefused({"", machine, zyn::LastErrorText()});
        return;
    }
    auto& table = frame_.tbMachineData();
    std::optional<std::size_t> row;
    guarded(machine, [&] {
        CollectionSources sources = OpenCollectionSources(name, options_, true);
        // An update leaves a machine it cannot reach exactly as it was.
        if (!sources.reached() && MergeMode) return;
        const CollectedItems items = CollectItems(sources, name, statusSink());
        if (platform::currentThreadAbandoned()) return;
        const auto at = frame_.RowOfId(entry.id);
        if (!at) return;
        row = WriteMachineRecord(table, MergeMode ? WriteMode::Merge : WriteMode::Replace, entry.id,
                                 textAt(table, *at, colProviderName), textAt(table, *at, colDomainName),
                                 textAt(table, *at, colMachineName), sources.options(), items);
        reportProblems(machine, items);
    });
    if (row) guarded(machine, [&] { ReplaceNode(*row, entry.node); });
}

// ---- the frame -----------------------------------------------------------------------------------

EnumTreeList::EnumTreeList(zyn::UiPort& port, ScanView& view) : port_(port), view_(view) {}

EnumTreeList::~EnumTreeList() {
    std::vector<std::unique_ptr<BaseDataSetThread>> threads = std::move(abandoned_);
    if (current_) threads.push_back(std::move(current_));
    for (auto& thread : threads) {
        thread->shared_->frame = nullptr;
        thread->abandon();
    }
    for (auto& thread : threads) thread->join();
}

bool EnumTreeList::IsBusy() const {
    return current_ != nullptr || !abandoned_.empty();
}

DomainMachinesQuery& EnumTreeList::DomainQuery() {
    if (!domainQuery_) domainQuery_ = std::make_unique<DomainMachinesQuery>();
    return *domainQuery_;
}

bool EnumTreeList::StartThread(std::unique_ptr<BaseDataSetThread> thread) {
    if (IsBusy()) return false;
    tree_.beginUpdate();
    table_.disableControls();
    summary_ = ScanSummary{};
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
    table_.emptyTable();
    return StartThread(std::make_unique<LoadViaIPRangeDataSetThread>(*this, options, provider, domain,
                                                                     fromAddress, toAddress, ignore));
}

std::optional<int> EnumTreeList::AskDays(int mode, const char* caption) {
    if (mode != amCustom) return kScanAgeDays;
    const double today = TodayAsOleDate();
    const ScanDatesRange range = ScanDatesDialogRange(today);
    const auto chosen = view_.askScanDate(caption, range);
    if (!chosen) return std::nullopt;
    return DaysBeforeToday(today, *chosen);
}

bool EnumTreeList::FetchNew(NodeId node, int mode, std::uint32_t options) {
    if (IsBusy() || !tree_.valid(node)) return false;
    if (tree_.level(node) == 1)
        return FetchNewFrom(std::string(tree_.caption(tree_.parent(node))), std::string(tree_.caption(node)),
                            mode, options);
    if (tree_.level(node) == 0) return FetchNewFrom(std::string(tree_.caption(node)), "", mode, options);
    return false;
}

bool EnumTreeList::FetchNewFrom(const std::string& provider, const std::string& domain, int mode,
                                std::uint32_t options) {
    if (IsBusy()) return false;
    const auto days = AskDays(mode, kFetchWithScanDatesCaption);
    if (!days) return false;
    return StartThread(std::make_unique<FetchDataSetThread>(*this, options, provider, domain, DomainQuery(),
                                                            mode != amNew, *days));
}

bool EnumTreeList::UpdateSelected(int mode, std::uint32_t options) {
    if (IsBusy()) return false;
    int limit = -1;
    if (mode == amThirtyDays) limit = kScanAgeDays;
    if (mode == amCustom) {
        const auto days = AskDays(mode, kUpdateWithScanDatesCaption);
        if (!days) return false;
        limit = *days;
    }
    return StartRefresh(true, limit, options);
}

bool EnumTreeList::RefreshSelected(std::uint32_t options) {
    if (IsBusy()) return false;
    return StartRefresh(false, 0, options);
}

bool EnumTreeList::StartRefresh(bool merge, int limit, std::uint32_t options) {
    const std::vector<std::int64_t> ids = CollectSelectedIds(true);
    std::unordered_map<std::int64_t, std::size_t> rows;
    rows.reserve(table_.recordCount());
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        rows.emplace(integerAt(table_, row, colID), row);
    const double today = TodayAsOleDate();
    std::vector<RefreshDataSetThread::WorkEntry> work;
    for (const std::int64_t id : ids) {
        const auto found = rows.find(id);
        if (found == rows.end()) continue;
        const std::size_t row = found->second;
        if (merge && !ScanDateOlderThan(table_.value(row, colScanDate), today, limit)) continue;
        const auto node = static_cast<NodeId>(integerAt(table_, row, colNode));
        const bool nodeOfRecord = tree_.valid(node) && tree_.data(node) == id;
        work.push_back({nodeOfRecord ? std::string(tree_.caption(node)) : textAt(table_, row, colMachineName),
                        nodeOfRecord ? node : kNoNode, id});
    }
    return StartThread(std::make_unique<RefreshDataSetThread>(*this, options, merge, std::move(work)));
}

void EnumTreeList::CancelScan(bool hard) {
    if (!current_) return;
    if (!hard) {
        current_->requestStop();
        return;
    }
    current_->abandon();
    summary_.hardCancelled = true;
    summary_.done = current_->Done();
    summary_.total = current_->Total();
    const std::size_t records = current_->shared_->records;
    abandoned_.push_back(std::move(current_));
    ThreadEnded(nullptr, records);
}

void EnumTreeList::ResumeAfterScan() {
    tree_.endUpdate();
    table_.enableControls();
}

void EnumTreeList::ThreadEnded(BaseDataSetThread* thread, std::size_t records) {
    if (thread && thread->isLoadThread()) RebuildTree();
    // After a hard cancel painting resumes only once the abandoned worker has left the tree.
    if (thread) ResumeAfterScan();
    current_.reset();
    summary_.records = records;
    view_.threadEnded(MachineCounterText(records));
    if (thread && thread->kind() == ScanKind::Fetch) {
        const auto rows = FetchedMachinesSince(table_, thread->StartTime());
        view_.fetchedMachines(rows, RecordCountText(rows.size()));
    }
}

void EnumTreeList::onWorkerEnded(BaseDataSetThread* thread) {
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
    if (!abandoned_.empty()) return;
    ResumeAfterScan();
    view_.abandonedWorkerLeft();
}

bool EnumTreeList::RefreshMachine(std::int64_t id, std::uint32_t options) {
    if (IsBusy()) return false;
    std::scoped_lock lock(table_.lock());
    const auto row = RowOfId(id);
    if (!row) return false;
    const std::string machine = textAt(table_, *row, colMachineName);
    const std::string domain = textAt(table_, *row, colDomainName);
    if (!zyn::CheckMachineName(machine)) return false;
    const std::string unc = zyn::IncludeUncPrefix(machine);
    CollectionSources sources = OpenCollectionSources(unc, options, true);

    NodeId domainNode = kNoNode;
    for (const NodeId provider : tree_.children(kNoNode)) {
        domainNode = tree_.findChild(provider, domain);
        if (domainNode != kNoNode) break;
    }
    if (domainNode == kNoNode) return false;
    const NodeId machineNode = tree_.findChild(domainNode, machine);
    if (machineNode == kNoNode) return false;

    const std::int64_t nodeRecord = tree_.data(machineNode);
    const auto target = RowOfId(nodeRecord);
    if (!target) return false;
    const CollectedItems items = CollectItems(sources, unc);
    const auto written =
        WriteMachineRecord(table_, WriteMode::Replace, nodeRecord, textAt(table_, *target, colProviderName),
                           textAt(table_, *target, colDomainName), textAt(table_, *target, colMachineName),
                           sources.options(), items);
    if (!written) return false;
    const DomainNodes nodes = FindOrAddDomainNode(*written);
    AddMachineNode(*written, nodes.domain);
    tree_.freeNode(machineNode);
    return sources.reached();
}

}  // namespace qs::discovery
