#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/ThreadPriority.h"

namespace qs::platform::host {

bool LowerCurrentThreadPriority() {
#if defined(__linux__)
    // On Linux a nice value belongs to one thread (its task ID), not to the whole process.
    const auto task = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, task);
    if (current == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, task, current + 5) == 0;
#else
    return false;
#endif
}

}  // namespace qs::platform::host
