#pragma once
// One worker thread with what every owner of one needs around it: a stop request the body looks
// at, an abandon token bound to the thread for "Terminate - Hard", reports carried to the owner's
// thread through the UI port, and one completion notice. Scans, machine tools, the connection
// analysis and the action run's workers all run on it, so the rules below hold for each of them:
//
// - The body runs once, on a thread of its own, with the worker's AbandonToken bound
//   (platform::AbandonScope): the backend calls it makes give up once the worker is abandoned.
// - report() may be called from any thread. The task runs on the port's thread, in the order
//   reported, unless by then the owner has detached the worker, or has abandoned it under a
//   policy that drops an abandoned worker's reports.
// - The completion runs on the port's thread exactly once, after every report the body made,
//   unless the owner detaches the worker first. It is posted when the body has returned, or, for
//   a worker abandoned under OnAbandon::EndAtOnce, by abandon() itself.
// - Destroying the worker detaches it, asks it to stop and waits for the thread. It does not
//   abandon it: an owner that wants the waits cut short abandons first.
//
// start, abandon and detach belong to the owner, on the thread that drains the port; the
// questions and report() are safe from any thread. The body must not throw: it catches what its
// work may raise, as a thread function must.

#include <functional>
#include <memory>
#include <thread>

#include "platform/Abandon.h"
#include "zyn/UiPort.h"

namespace qs::zyn {

class WorkerThread {
public:
    // What an abandoned worker still tells its owner.
    enum class OnAbandon {
        // Its reports keep arriving, and the completion once the thread has left: what it found
        // before the abandon still counts.
        KeepReports,
        // Reports not yet delivered are dropped (an abandoned call's answer is not the truth);
        // the completion arrives once the thread has left, so the owner learns that it no longer
        // holds what it worked on.
        DropReports,
        // Reports are dropped and abandon() posts the completion at once: the owner is done with
        // the worker now, and ended() tells when its thread has gone.
        EndAtOnce,
    };

    using Body = std::function<void(WorkerThread& self)>;

    // The port must outlive every task the worker posts, also after an abandon.
    explicit WorkerThread(UiPort& port, OnAbandon onAbandon = OnAbandon::DropReports);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Once per worker.
    void start(Body body, std::function<void()> completion = {});

    // Looked at by the body between its pieces of work.
    void requestStop();
    bool stopRequested() const;
    // Stops the worker, cuts its backend waits short and applies the OnAbandon policy. A second
    // call does nothing.
    void abandon();
    bool abandoned() const;
    // Nothing the worker still reports, and not its completion, reaches the owner any more.
    void detach();
    // True once the body has returned and the completion is posted; joining then is immediate.
    bool ended() const;
    void join();

    void report(UiPort::Task task);

private:
    struct State;
    std::shared_ptr<State> state_;
    std::jthread thread_;
};

}  // namespace qs::zyn
