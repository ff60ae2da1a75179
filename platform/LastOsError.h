#pragma once
// The calling thread's last operating-system result code, in Win32 numbering.
// Every backend sets it when an operation fails (the lab backend simulates Win32 codes,
// the live backend maps what it gets), so the library reads one value whatever runs below it.

#include <cstdint>

namespace qs::platform {

void SetLastOsError(std::uint32_t code);
std::uint32_t GetLastOsError();

}  // namespace qs::platform
