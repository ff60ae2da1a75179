/*
 * Holds text helpers for the tools' panes and the base window's worker handling. startWorker
 * builds a WorkerThread on the UI port and hands the body a Context, whose status and progress
 * calls travel back as tasks posted through that worker. The end callback, closing and waiting all
 * restore the window through finishingStep. Whether worker_ is set is what busy() reads, together
 * with the paced flag.
 */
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
    // Rounds to the nearest value: 1 of 3 gives 33 and 2 of 3 gives 67.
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
    // A dot counts as an extension only after the last slash or backslash, so "C:\a.b\file" with
    // filter 1 becomes "C:\a.b\file.txt".
    const std::size_t name = fileName.find_last_of("\\/");
    const std::size_t dot = fileName.rfind('.');
    const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
    return (hasExtension ? fileName.substr(0, dot) : fileName) + "." + SaveAsExtension(filterIndex);
}

// What the tools' work sees of its worker: the stop request, and reports that reach the window
// only while the worker is still the window's.
class ProcessedMachinesWindow::Context final : public ProcessContext {
public:
    Context(zyn::WorkerThread& worker, ProcessedMachinesView& view) : worker_(worker), view_(view) {}

    bool terminated() const override { return worker_.stopRequested(); }
    void status(const std::string& text) override {
        // The text is captured by value because the task runs later on the window's thread, while
        // the view is captured by reference.
        post([&view = view_, text] { view.statusText(text); });
    }
    void progress(int percent) override {
        // A progress of 0 hides the percentage text.
        post([&view = view_, percent] { view.progress(percent, percent > 0); });
    }
    void post(std::function<void()> task) override { worker_.report(std::move(task)); }

private:
    zyn::WorkerThread& worker_;
    ProcessedMachinesView& view_;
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
    worker_ = std::make_unique<zyn::WorkerThread>(port_);
    view_.cancelButtonVisible(true);
    worker_->start(
        [body = std::move(body), this](zyn::WorkerThread& self) {
            Context context(self, view_);
            body(context);
        },
        [this, onEnd = std::move(onEnd)] {
            // Resetting worker_ before finishingStep makes workerRunning() false by the time onEnd
            // runs.
            worker_.reset();  // joins a thread that is returning
            finishingStep();
            if (onEnd) onEnd();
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
    if (worker_) worker_->requestStop();
    stopPacedWork();
    view_.statusText("");
}

void ProcessedMachinesWindow::waitForWorker() {
    if (!worker_) return;
    // Because the end task is no longer delivered, finishingStep is called here directly.
    worker_.reset();  // stops it and waits; its end is no longer delivered
    finishingStep();
}

bool ProcessedMachinesWindow::CloseQuery(const ConfirmQuestion& confirm) {
    if (!busy()) return true;
    // A missing confirm or a No answer keeps the window open with its work still running.
    if (!confirm || !confirm(stopQuestion())) return false;
    stopPacedWork();
    waitForWorker();
    return true;
}

}  // namespace qs::discovery
