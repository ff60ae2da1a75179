#pragma once
// How the process treats memory it has freed. A table of 100,000 machines takes about 180 MB
// while it is saved or loaded; a C library that hands such blocks back to the system at once
// makes every later save and load fault its memory in anew, page by page, which cost more
// than the work itself. Programs call this once at start.

namespace qs::platform::host {

// Freed memory stays with the process for the next large table (up to about 1 GB kept), and
// small blocks freed together merge into large free stretches at once.
void KeepFreedMemoryForReuse();

}  // namespace qs::platform::host
