#include "platform/LastOsError.h"

namespace qs::platform {

namespace {
thread_local std::uint32_t lastOsError = 0;
}

void SetLastOsError(std::uint32_t code) { lastOsError = code; }

std::uint32_t GetLastOsError() { return lastOsError; }

}  // namespace qs::platform
