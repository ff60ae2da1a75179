#include "platform/host/Memory.h"

// Any C library header defines __GLIBC__ (through <features.h>); tested before one is
// included, the test is always false and the function silently does nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qs::platform::host {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // No block is mapped apart (it would be unmapped when freed), and the free top of the
    // heap is trimmed only beyond 1 GB.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Small freed blocks merge with their neighbours at once instead of waiting in the
    // per-size lists: a large table frees about a million of them together, which kept there
    // were merged in one long pass at the next large request and handed out again in
    // scattered order, so the next table was built and read all over memory.
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace qs::platform::host
