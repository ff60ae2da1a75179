#include "discovery/ProcessedMachines.h"

#include <cmath>
#include <utility>

namespace qs::discovery {

std::string ProcessingText(const std::string& machine) {
    return "Processing: <RED>\\\\" + machine + "</RED>";
}

std::string RecordsText(std::size_t count) {
    return std::to_string(count) + " Records";
}

int ProgressPercent(std::size_t done, std::size_t total) {
    if (total == 0) return 0;
    return static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

std::string SaveAsExtension(int filterIndex) {
    switch (filterIndex) {
        case 2:
            return "html";
        case 3:
            return "xml";
        case 4:
            return "xls";
        default:
            return "txt";
    }
}

std::string WithSaveAsExtension(const std::string& fileName, int filterIndex) {
    const std::size_t name = fileName.find_last_of("\\/");
    const std::size_t dot = fileName.rfind('.');
    const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
    return (hasExtension ? fileName.substr(0, dot) : fileName) + "." + SaveAsExtension(filterIndex);
}

// One worker thread. Its reports are tasks on the port that reach the window only while it
// is still the window's worker.
class ProcessedMachinesWindow::Worker final {
public:
    struct Shared final : ProcessContext {
        explicit Shared(zyn::UiPort& p) : port(p) {}
        bool terminated() const override { return stop; }
        void status(const std::string& text) override {
            post([this, text] {
                if (view) view->statusText(text);
            });
        }
        void progress(int percent) override {
            post([this, percent] {
                if (view) view->progress(percent, percent > 0);
            });
        }
        void post(std::function<void()> task) override {
            port.post([self = self.lock(), task = std::move(task)] {
                if (self && self->attached) task();
            });
        }

        zyn::UiPort& port;
        std::weak_ptr<Shared> self;
        std::atomic<bool> stop{false};
        // Main thread only.
        bool attached = true;
        ProcessedMachinesView* view = nullptr;
    };

    Worker(zyn::UiPort& port, ProcessedMachinesView& view) : shared(std::make_shared<Shared>(port)) {
        shared->self = shared;
        shared->view = &view;
    }
    ~Worker() {
        shared->attached = false;
        shared->stop = true;
        if (thread.joinable()) thread.join();
    }

    std::shared_ptr<Shared> shared;
    std::jthread thread;
};

ProcessedMachinesWindow::ProcessedMachinesWindow(zyn::UiPort& port, ProcessedMachinesView& view)
    : port_(port), view_(view) {}

ProcessedMachinesWindow::~ProcessedMachinesWindow() {
    worker_.reset();
}

void ProcessedMachinesWindow::setBusy(bool busy) {
    view_.busyState(busy);
}

void ProcessedMachinesWindow::startWorker(std::function<void(ProcessContext&)> body,
                                          std::function<void()> onEnd) {
    worker_ = std::make_unique<Worker>(port_, view_);
    auto shared = worker_->shared;
    Worker* started = worker_.get();
    shared->attached = true;
    view_.cancelButtonVisible(true);
    worker_->thread = std::jthread([shared, body = std::move(body), onEnd = std::move(onEnd), started, this] {
        body(*shared);
        shared->post([this, started, onEnd] {
            if (worker_.get() != started) return;
            worker_.reset();  // joins a thread that is returning
            finishingStep();
            if (onEnd) onEnd();
        });
    });
}

void ProcessedMachinesWindow::finishingStep() {
    setBusy(false);
    view_.progress(0, false);
    view_.clearSelection();
    view_.cancelButtonVisible(false);
    view_.statusText("");
}

void ProcessedMachinesWindow::CancelButton() {
    if (worker_) worker_->shared->stop = true;
    stopPacedWork();
    view_.statusText("");
}

void ProcessedMachinesWindow::waitForWorker() {
    if (!worker_) return;
    worker_->shared->stop = true;
    worker_.reset();
    finishingStep();
}

bool ProcessedMachinesWindow::CloseQuery(const ConfirmQuestion& confirm) {
    if (!busy()) return true;
    if (!confirm || !confirm(stopQuestion())) return false;
    stopPacedWork();
    waitForWorker();
    return true;
}

}  // namespace qs::discovery
