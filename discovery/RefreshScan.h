#pragma once
// ScanKind::Update and ScanKind::Refresh: the selected machines collected anew, merged into their
// records (update) or replacing them (refresh).

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/ScanThread.h"

namespace qs::discovery {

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

}  // namespace qs::discovery
