#pragma once
// How workers reach the main thread. A worker never touches a table or a window itself: it posts
// a callable, and the main thread runs it. Callables of one producer run in the order they were
// posted; the interleaving of different producers is not fixed. The desktop program implements
// the port with queued calls into its event loop; the command line and the tests use
// QueuedUiPort and drain it in their own loop.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace qs::zyn {

class UiPort {
public:
    using Task = std::function<void()>;

    virtual ~UiPort() = default;
    // Safe from any thread; never blocks for long and never runs the task on the caller's thread.
    virtual void post(Task task) = 0;
};

// One queue for every producer, so the order of each producer is kept. The thread that owns the
// port runs the tasks; tasks may post further tasks.
class QueuedUiPort final : public UiPort {
public:
    void post(Task task) override;

    // Runs the tasks queued now and those they post, until the queue is empty; answers how many ran.
    std::size_t runPending();
    // Waits up to `timeout` for a task to arrive, then runs what is queued; answers how many ran.
    std::size_t waitAndRun(std::chrono::milliseconds timeout);
    bool empty() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Task> tasks_;
};

}  // namespace qs::zyn
