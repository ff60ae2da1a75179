#include "zyn/WorkerThread.h"

#include <atomic>
#include <utility>

#include "platform/Abandon.h"

namespace qs::zyn {

// Shared by the owner, the thread and every task posted for them: a task may run after the
// worker object has gone, and then finds it detached.
struct WorkerThread::State {
    State(UiPort& p, OnAbandon o) : port(p), onAbandon(o) {}

    bool reportsArrive() const {
        return attached && !(token.abandoned() && onAbandon != OnAbandon::KeepReports);
    }

    // On the port's thread; the first call delivers, any later one finds nothing to deliver.
    void complete() {
        if (!attached) return;
        if (auto notice = std::exchange(completion, nullptr)) notice();
    }

    UiPort& port;
    const OnAbandon onAbandon;
    platform::AbandonToken token;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> attached{true};
    std::function<void()> completion;  // the port's thread only, once the thread runs
};

WorkerThread::WorkerThread(UiPort& port, OnAbandon onAbandon)
    : state_(std::make_shared<State>(port, onAbandon)) {}

WorkerThread::~WorkerThread() {
    detach();
    requestStop();
    join();
}

void WorkerThread::start(Body body, std::function<void()> completion) {
    state_->completion = std::move(completion);
    thread_ = std::jthread([this, state = state_, body = std::move(body)] {
        {
            const platform::AbandonScope scope(state->token);
            body(*this);
        }
        state->port.post([state] { state->complete(); });
        state->ended = true;
    });
}

void WorkerThread::requestStop() {
    state_->stop = true;
}

bool WorkerThread::stopRequested() const {
    return state_->stop;
}

void WorkerThread::abandon() {
    if (abandoned()) return;
    state_->stop = true;
    state_->token.abandon();
    if (state_->onAbandon == OnAbandon::EndAtOnce) state_->port.post([state = state_] { state->complete(); });
}

bool WorkerThread::abandoned() const {
    return state_->token.abandoned();
}

void WorkerThread::detach() {
    state_->attached = false;
}

bool WorkerThread::ended() const {
    return state_->ended;
}

void WorkerThread::join() {
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::report(UiPort::Task task) {
    state_->port.post([state = state_, task = std::move(task)] {
        if (state->reportsArrive()) task();
    });
}

}  // namespace qs::zyn
