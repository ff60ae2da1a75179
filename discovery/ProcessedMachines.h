#pragma once
// What the machine tools' windows share: a grid of machines, a progress bar, a status pane with
// <RED> markup, a "%d Records" pane with a cancel button, and at most one worker at a time whose
// status texts, progress and end reach the window through the UI port. The windows themselves
// only show this state; the tools (administrator rights, disconnected machines) build on it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zyn/UiPort.h"
#include "zyn/WorkerThread.h"

namespace qs::discovery {

// A machine handed to a tool, as the machine tree knows it.
struct ToolMachine {
    std::int64_t id = 0;  // the tree row
    std::string provider;
    std::string domain;
    std::string machine;
};

// "Processing: <RED>\\PC01</RED>"
std::string ProcessingText(const std::string& machine);
// "%d Records"
std::string RecordsText(std::size_t count);
// round(done / total x 100); 0 for an empty total.
int ProgressPercent(std::size_t done, std::size_t total);

inline constexpr const char* kStopProcessQuestion = "Stop process?";
inline constexpr const char* kSaveAsFilter =
    "Text Document|*.txt|HTML Document|*.html|XML Document|*.xml|Microsoft Excel Worksheet|*.xls";

// "Save &As...": the default extension of the chosen type (1 text, 2 HTML, 3 XML, 4 Excel; any
// other index reads as text), and the file name with that extension in place of its own.
std::string SaveAsExtension(int filterIndex);
std::string WithSaveAsExtension(const std::string& fileName, int filterIndex);

// What the tools change in their window; every call comes on the main thread.
class ProcessedMachinesView {
public:
    virtual ~ProcessedMachinesView() = default;
    // Busy pointer; "Save &As...", "&Print..." and "P&rint Preview" disabled while busy.
    virtual void busyState(bool busy) { (void)busy; }
    // The percentage text shows only above 0.
    virtual void progress(int percent, bool textShown) {
        (void)percent;
        (void)textShown;
    }
    virtual void statusText(const std::string& text) { (void)text; }
    virtual void recordsText(const std::string& text) { (void)text; }
    virtual void cancelButtonVisible(bool visible) { (void)visible; }
    virtual void clearSelection() {}
    // A row of the window's list changed (the grid repaints it).
    virtual void rowChanged(std::size_t row) { (void)row; }
};

// What a worker may do from its thread.
class ProcessContext {
public:
    virtual ~ProcessContext() = default;
    virtual bool terminated() const = 0;
    virtual void status(const std::string& text) = 0;
    virtual void progress(int percent) = 0;
    // A task for the window's thread; dropped once the window has let the worker go.
    virtual void post(std::function<void()> task) = 0;
};

// Asks a confirmation (Yes answers true).
using ConfirmQuestion = std::function<bool(const std::string& question)>;

// The base window's behaviour: busy state, the worker's life, cancelling and closing.
class ProcessedMachinesWindow {
public:
    ProcessedMachinesWindow(zyn::UiPort& port, ProcessedMachinesView& view);
    // Asks a running worker to stop and waits for it.
    virtual ~ProcessedMachinesWindow();
    ProcessedMachinesWindow(const ProcessedMachinesWindow&) = delete;
    ProcessedMachinesWindow& operator=(const ProcessedMachinesWindow&) = delete;

    bool busy() const { return worker_ != nullptr || pacedBusy_; }
    bool workerRunning() const { return worker_ != nullptr; }

    // The cancel button: the worker is asked to stop; the status pane empties.
    virtual void CancelButton();
    // Closing: while busy, `confirm` is asked the window's stop question; Yes stops the work
    // and waits for it. Answers whether the window may close.
    bool CloseQuery(const ConfirmQuestion& confirm);

protected:
    // Runs `body` on a worker thread; its end runs the finishing step, then `onEnd`.
    void startWorker(std::function<void(ProcessContext&)> body, std::function<void()> onEnd = {});
    // The question closing asks while busy.
    virtual std::string stopQuestion() const { return kStopProcessQuestion; }
    // Stops paced work that is not a worker (a timer); the base has none.
    virtual void stopPacedWork() {}
    void setBusy(bool busy);
    void setPacedBusy(bool busy) { pacedBusy_ = busy; }
    // Busy off, progress 0, selection cleared, cancel button hidden, status pane emptied.
    void finishingStep();
    void waitForWorker();

    zyn::UiPort& port_;
    ProcessedMachinesView& view_;

private:
    class Context;
    std::unique_ptr<zyn::WorkerThread> worker_;
    bool pacedBusy_ = false;
};

}  // namespace qs::discovery
