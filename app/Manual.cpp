/*
 * Picks the manual folder: the executable's own "manual" folder, then ../share/quillsend/manual
 * beside it, whichever holds the index file first, else the source tree's folder fixed at build
 * time.
 */
#include "app/Manual.h"

#include <system_error>

#include "platform/host/HostSystem.h"

namespace qs::app {

namespace fs = std::filesystem;

fs::path BuiltInManual() {
    const std::string self = platform::host::ExecutablePath();
    if (!self.empty()) {
        const fs::path dir = fs::path(self).parent_path();
        std::error_code ec;
        for (const fs::path& candidate : {dir / "manual", dir / ".." / "share" / "quillsend" / "manual"}) {
            if (fs::is_regular_file(candidate / kManualIndexFile, ec)) return candidate.lexically_normal();
        }
    }
    return fs::path(QS_SOURCE_MANUAL_DIR);
}

}  // namespace qs::app
