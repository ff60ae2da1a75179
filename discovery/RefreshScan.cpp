/*
 * Collects each work entry's machine again, one at a time in list order, and writes the result
 * over its record by ID. An update merges the result and a refresh replaces the record. After a
 * record is written, the machine's tree node is rebuilt from the row. A stop request is checked
 * only between machines.
 */
#include "discovery/RefreshScan.h"

#include <optional>
#include <utility>

#include "platform/Abandon.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"

namespace qs::discovery {

RefreshDataSetThread::RefreshDataSetThread(EnumTreeList& frame, std::uint32_t options, bool mergeMode,
                                           std::vector<WorkEntry> work)
    : BaseDataSetThread(frame, options, mergeMode ? ScanKind::Update : ScanKind::Refresh),
      MergeMode(mergeMode),
      WorkList(std::move(work)) {
    // total_ is fixed at construction, so progress is reported as entries done out of entries
    // given.
    total_ = static_cast<std::uint32_t>(WorkList.size());
}

void RefreshDataSetThread::DoExecute() {
    std::uint32_t i = 0;
    for (const auto& entry : WorkList) {
        if (stopRequested()) return;
        ++i;
        const std::string unc = zyn::IncludeUncPrefix(entry.caption);
        postStatus(MachineStatus::Starting, unc);
        RefreshOne(unc, entry);
        done_ = i;
        noteRecords();
        postProgress();
    }
    EndPause();
}

void RefreshDataSetThread::RefreshOne(const std::string& name, const WorkEntry& entry) {
    const std::string machine = zyn::ExcludeUncPrefix(name);
    // A refused name is reported here, but DoExecute still counts it as done.
    if (!zyn::CheckMachineName(machine)) {
        postRefused({"", machine, zyn::LastErrorText()});
        return;
    }
    auto& table = frame_.machineTable();
    std::optional<std::size_t> row;
    guarded(machine, [&] {
        CollectionSources sources = OpenCollectionSources(name, options_, true);
        // An update leaves a machine it cannot reach exactly as it was.
        if (!sources.reached() && MergeMode) return;
        const CollectedItems items = CollectItems(sources, name, statusSink());
        if (platform::currentThreadAbandoned()) return;
        // The row is found by ID only after collecting; an ID with no row leaves nothing written
        // and no node replaced.
        const auto at = frame_.RowOfId(entry.id);
        if (!at) return;
        row = WriteMachineRecord(table, MergeMode ? WriteMode::Merge : WriteMode::Replace, entry.id,
                                 MachineText(table, *at, colProviderName),
                                 MachineText(table, *at, colDomainName),
                                 MachineText(table, *at, colMachineName), sources.options(), items);
        reportProblems(machine, items);
    });
    if (row) guarded(machine, [&] { ReplaceNode(*row, entry.node); });
}

}  // namespace qs::discovery
