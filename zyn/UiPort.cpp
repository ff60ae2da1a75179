#include "zyn/UiPort.h"

#include <utility>

namespace qs::zyn {

void QueuedUiPort::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    arrived_.notify_one();
}

std::size_t QueuedUiPort::runPending() {
    std::size_t ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ran;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Run outside the lock: a task may post, and workers must never wait for the main thread.
        if (task) task();
        ++ran;
    }
}

std::size_t QueuedUiPort::waitAndRun(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
    }
    return runPending();
}

bool QueuedUiPort::empty() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

}  // namespace qs::zyn
