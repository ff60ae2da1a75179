#pragma once
// ScanKind::Network: the table emptied and filled anew with every machine of every provider and
// domain the network enumeration walks.

#include "discovery/ScanThread.h"

namespace qs::discovery {

class LoadDataSetThread : public BaseDataSetThread {
public:
    LoadDataSetThread(EnumTreeList& frame, std::uint32_t options, ScanKind kind = ScanKind::Network)
        : BaseDataSetThread(frame, options, kind) {}

protected:
    void DoExecute() override;
};

}  // namespace qs::discovery
