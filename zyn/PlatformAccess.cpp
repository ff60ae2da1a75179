/*
 * Reads the computer name through the installed platform, recording the error code on failure.
 */
#include "zyn/PlatformAccess.h"

#include "zyn/LastError.h"

namespace qs::zyn {

bool ReadPlatformComputerName(std::string& name) {
    const platform::Status status = PlatformLocal().getComputerName(name);
    if (status == platform::kErrorSuccess) return true;
    RecordErrorCode(status);
    // Emptied so a caller that ignores the result never reads a name left from before the call.
    name.clear();
    return false;
}

}  // namespace qs::zyn
