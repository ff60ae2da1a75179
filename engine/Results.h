#pragma once
// Where an action run leaves its results: the detailed results table `tbStatusQueue`, the live
// and multi-tasking lists, the Fetch Variables list and the failed computers `tbFailedComputers`.
// These are main-thread models: a run hands every report of its workers to the main thread,
// which adds it here with one of the Add operations (each adds exactly one row or line). A window
// shows them through thin adapters; nothing here knows about windows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zyn/MemTable.h"

namespace qs::engine {

// Field sizes of the two tables; longer texts are cut to them, in characters.
inline constexpr int kStatusMachineNameSize = 80;
inline constexpr int kStatusStatusSize = 80;
inline constexpr int kStatusDescriptionsSize = 600;
inline constexpr int kFailedProviderNameSize = 60;
inline constexpr int kFailedDomainNameSize = 60;
inline constexpr int kFailedMachineNameSize = 60;
inline constexpr int kFailedReasonSize = 255;
inline constexpr int kFailedActionSize = 50;

// The first `size` characters of a UTF-8 text (never a cut through a character).
std::string CutToFieldSize(const std::string& text, int size);

// Empty tables with the fields of `tbStatusQueue` (ID, MachineName, Status, Descriptions) and
// `tbFailedComputers` (ID, ProviderName, DomainName, MachineName, FailReason, Action).
zyn::MemTable NewStatusQueueTable();
zyn::MemTable NewFailedComputersTable();

// One line of a report-style list: the caption (first column), the sub-items (the other
// columns) and an image (0 progress or success, 1 failure). The run's lists hold the domain as
// caption and the computer and the text as sub-items; a list file may hold any number of sub-items.
// The queue panel's "Status" pane: "Results: %d" with the detailed results' row count after
// every post or delete there, "Status:      0" before the first.
inline constexpr const char* kResultsCounterInitialText = "Status:      0";
std::string ResultsCounterText(std::size_t rows);

struct ListViewLine {
    std::string caption;
    std::vector<std::string> subItems;
    std::int32_t imageIndex = 0;

    // The run's lines: domain, computer, text, image.
    static ListViewLine Of(const std::string& domain, const std::string& computer, const std::string& text,
                           std::int32_t image);
    const std::string& domain() const { return caption; }
    // Empty when the line has no such sub-item.
    const std::string& computer() const;
    const std::string& text() const;

    bool operator==(const ListViewLine&) const = default;
};

// A list of lines with change notifications for whoever shows it.
class ListViewModel {
public:
    const std::vector<ListViewLine>& lines() const { return lines_; }
    std::size_t lineCount() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }

    void addLine(ListViewLine line);
    // Replaces every line at once (a loaded file); one Reset notice.
    void assign(std::vector<ListViewLine> lines);
    void clear();

    int subscribe(std::function<void(const zyn::TableChange&)> listener);
    void unsubscribe(int id);

private:
    void notify(zyn::TableChange::Kind kind, std::size_t row);

    std::vector<ListViewLine> lines_;
    std::vector<std::pair<int, std::function<void(const zyn::TableChange&)>>> listeners_;
    int nextListenerId_ = 1;
};

// The four result stores of the main window and the Fetch Variables list.
class RunResults {
public:
    RunResults();
    RunResults(const RunResults&) = delete;
    RunResults& operator=(const RunResults&) = delete;

    zyn::MemTable& statusQueue() { return statusQueue_; }  // tbStatusQueue
    const zyn::MemTable& statusQueue() const { return statusQueue_; }
    zyn::MemTable& failedComputers() { return failedComputers_; }  // tbFailedComputers
    const zyn::MemTable& failedComputers() const { return failedComputers_; }
    ListViewModel& liveList() { return liveList_; }
    const ListViewModel& liveList() const { return liveList_; }
    ListViewModel& multiTaskingList() { return multiTaskingList_; }
    const ListViewModel& multiTaskingList() const { return multiTaskingList_; }
    // Lines of domain, computer, variable and data, all with image 0.
    ListViewModel& variablesList() { return variablesList_; }
    const ListViewModel& variablesList() const { return variablesList_; }

    void AddResultRow(const std::string& machine, const std::string& status, const std::string& descriptions);
    void AddLiveLine(const std::string& domain, const std::string& computer, const std::string& text,
                     std::int32_t image);
    void AddMultiTaskingLine(const std::string& domain, const std::string& computer, const std::string& text,
                             std::int32_t image);
    void AddFailedComputer(const std::string& provider, const std::string& domain, const std::string& machine,
                           const std::string& reason, const std::string& action);
    void AddVariableLine(const std::string& domain, const std::string& computer, const std::string& variable,
                         const std::string& data);

private:
    zyn::MemTable statusQueue_;
    zyn::MemTable failedComputers_;
    ListViewModel liveList_;
    ListViewModel multiTaskingList_;
    ListViewModel variablesList_;
};

// One row of tbFailedComputers as plain values.
struct FailedComputer {
    std::string provider;
    std::string domain;
    std::string machine;
    std::string reason;
    std::string action;
    bool operator==(const FailedComputer&) const = default;
};

std::vector<FailedComputer> FailedComputerRows(const zyn::MemTable& failedComputers);

// One row of tbStatusQueue as plain values.
struct ResultRow {
    std::string machine;
    std::string status;
    std::string descriptions;
    bool operator==(const ResultRow&) const = default;
};

std::vector<ResultRow> ResultRows(const zyn::MemTable& statusQueue);

}  // namespace qs::engine
