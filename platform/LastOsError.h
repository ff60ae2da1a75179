#pragma once
// The calling thread's last operating-system result code, in Win32 numbering.
// Every backend sets it when an operation fails (the lab backend simulates Win32 codes,
// the live backend maps what it gets), so the library reads one value whatever runs below it.

#include <cstdint>
#include <string>

namespace qs::platform {

void SetLastOsError(std::uint32_t code);
std::uint32_t GetLastOsError();

// Why the current call fails, in the backend's own words, when the Windows code alone would
// mislead: a lab computer whose files are broken answers 53 like a computer that is not
// there, and says here which line of which file is wrong. Per thread. A backend sets it
// before answering and clears it (empty text) when a call reaches a computer that is fine,
// so a detail never outlives the call it belongs to by more than that.
void SetLastOsErrorDetail(const std::string& text);
// The detail, cleared by taking it (empty when there is none).
std::string TakeLastOsErrorDetail();

// Told of every detail as it is set, so the library can log it even when the caller never
// records the code the call answers. Installed once by the library; null removes it.
using OsErrorDetailObserver = void (*)(const std::string& text);
void SetOsErrorDetailObserver(OsErrorDetailObserver observer);

}  // namespace qs::platform
