#pragma once
// Ctrl+C for a long command: the first press asks the work to stop in an orderly way, a second
// one asks it to stop at once. Instead of ending the process, each press is counted, and the
// command's own loop looks at the count.

namespace qs::platform::host {

// From now on an interrupt (Ctrl+C, SIGINT) only adds one to the count. Idempotent.
void CountInterrupts();
// Interrupts counted since CountInterrupts (or the last reset).
int InterruptCount();
void ResetInterruptCount();
// Interrupts end the process again, as they did before CountInterrupts.
void StopCountingInterrupts();

}  // namespace qs::platform::host
