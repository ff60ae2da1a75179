#pragma once
// Background workers yield to the thread that serves the user. A run or a scan may start
// dozens of workers; when they have work for the processor (a fast network, a lab without
// latency) they would otherwise take their equal share of it from the window's thread, whose
// event loop then stalls for hundreds of milliseconds at a time.

namespace qs::platform::host {

// Lowers the calling thread's scheduling priority a step below normal (Linux: nice +5 for
// this thread only; Windows: THREAD_PRIORITY_BELOW_NORMAL). Answers false when the system
// refused, which leaves the thread as it was.
bool LowerCurrentThreadPriority();

}  // namespace qs::platform::host
