/*
 * Empties the machine table and refills it from a machine-level network enumeration. Each name
 * that passes the name check is collected and appended; each refused name is reported and still
 * counted as done.
 */
#include "discovery/NetworkScan.h"

#include <algorithm>

#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/ZynEnumNet.h"

namespace qs::discovery {

void LoadDataSetThread::DoExecute() {
    auto& table = frame_.machineTable();
    table.emptyTable();
    noteRecords();
    postNetworkText("");
    zyn::ZynEnumNet net;
    net.Enumerate(zyn::ZynEnumNet::kMachineLevel);
    done_ = 0;
    // A negative count is clamped to 0 instead of wrapping to a huge unsigned total.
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

}  // namespace qs::discovery
