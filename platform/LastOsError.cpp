/*
 * Keeps a per-thread error code and detail text, and hands each non-empty detail to one
 * process-wide observer as it is set.
 */
#include "platform/LastOsError.h"

#include <atomic>
#include <utility>

namespace qs::platform {

namespace {
thread_local std::uint32_t lastOsError = 0;
thread_local std::string lastOsErrorDetail;
// Atomic because one observer is shared by every thread, so installing or removing it can happen
// while worker threads set details without a data race.
std::atomic<OsErrorDetailObserver> detailObserver{nullptr};
}  // namespace

void SetLastOsError(std::uint32_t code) {
    lastOsError = code;
}

std::uint32_t GetLastOsError() {
    return lastOsError;
}

void SetLastOsErrorDetail(const std::string& text) {
    lastOsErrorDetail = text;
    // Empty text only clears the detail and does not notify the observer.
    if (text.empty()) return;
    if (const auto observer = detailObserver.load()) observer(text);
}

std::string TakeLastOsErrorDetail() {
    return std::exchange(lastOsErrorDetail, std::string());
}

void SetOsErrorDetailObserver(OsErrorDetailObserver observer) {
    detailObserver.store(observer);
}

}  // namespace qs::platform
