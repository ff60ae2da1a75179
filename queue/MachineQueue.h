#pragma once
// The machine queue `tbServiceInstall`: the computers the next action runs on, in row order.
// Rows arrive from the machine tree, typed names, address ranges, queue files and the failed
// computers of a run; they can be pruned by connection status, deleted, cleared, saved to and
// loaded from ".mqd" files (binary table format).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/MemTable.h"

namespace qs::queue {

inline constexpr const char* kDefaultProvider = "Microsoft Windows Network";
inline constexpr const char* kQueueFileExtension = ".mqd";
inline constexpr const char* kQueueFileFilter = "Machine Queue Data|*.mqd";

// Connection status kept in ImageIndex; an empty status reads as Online.
inline constexpr int kStatusOnline = 0;
inline constexpr int kStatusOffline = 1;
inline constexpr int kStatusUnknown = 2;

inline constexpr int kQueueProviderNameSize = 60;
inline constexpr int kQueueDomainNameSize = 60;
inline constexpr int kQueueMachineNameSize = 60;
inline constexpr int kQueueOperatingSystemSize = 35;
inline constexpr int kQueueDescriptionsSize = 255;

// Texts of the queue's messages and questions (\r ends a line, as the message dialogs take them).
inline constexpr const char* kQueueHintText = "Drag 'n Drop Machines from Machine Tree";
inline constexpr const char* kDeleteRecordsCaption = "Delete Records";
inline constexpr const char* kDeleteRecordsQuestion = "Continue deleting the selected items?";
inline constexpr const char* kClearRecordsCaption = "Clear Records";
inline constexpr const char* kClearRecordsQuestion = "Continue clearing all items?";

// An empty table with the fields of tbServiceInstall: ID, ImageIndex, ProviderName, DomainName,
// MachineName, OperatingSystem, Descriptions.
zyn::MemTable NewServiceInstallTable();

// One queue row as plain values.
struct QueueRow {
    std::int64_t id = 0;
    std::optional<int> status;  // ImageIndex; nothing when empty
    std::string provider;
    std::string domain;
    std::string machine;
    std::string operatingSystem;
    std::string descriptions;
    bool operator==(const QueueRow&) const = default;
};

// What RefreshQueueCounter shows: the status pane text, the hint panel over an empty grid and
// the "Execute Action" button.
struct QueueCounterState {
    std::string text;  // "Queued: %d"
    bool hintVisible = false;
    bool executeActionEnabled = false;
};

// A queue file that could not be read or written. For a read that broke off, `rowsRead` tells how
// many rows came before the fault (they are in the queue).
class QueueFileError : public std::runtime_error {
public:
    QueueFileError(const std::string& text, std::size_t rowsRead);
    std::size_t rowsRead() const { return rowsRead_; }

private:
    std::size_t rowsRead_;
};

class MachineQueue {
public:
    MachineQueue();
    MachineQueue(const MachineQueue&) = delete;
    MachineQueue& operator=(const MachineQueue&) = delete;

    zyn::MemTable& table() { return table_; }  // tbServiceInstall
    const zyn::MemTable& table() const { return table_; }
    std::size_t rowCount() const { return table_.recordCount(); }
    bool empty() const { return table_.recordCount() == 0; }

    // Appends one row (ID from the table's counter); texts longer than their fields are cut.
    // Answers the new row's position.
    std::size_t AppendQueueRow(const std::string& provider, const std::string& domain,
                               const std::string& machine, std::optional<int> status,
                               const std::string& operatingSystem, const std::string& descriptions);
    // True when a row has exactly this DomainName and MachineName (with case).
    bool QueueContains(std::string_view domain, std::string_view machine) const;

    QueueCounterState RefreshQueueCounter() const;

    QueueRow row(std::size_t position) const;
    std::vector<QueueRow> rows() const;
    // The row's status with an empty one read as 0.
    int statusOf(std::size_t position) const;

    // Deletes every row whose status (empty read as 0) equals `status`, then makes the first row
    // current. Answers how many rows went.
    std::size_t RemoveByStatus(int status);
    // Deletes the rows at these positions (the caller has asked kDeleteRecordsQuestion), then
    // makes the last row current. Positions out of range are ignored; answers how many went.
    std::size_t DeleteSelected(std::vector<std::size_t> positions);
    // Deletes every row (the caller has asked kClearRecordsQuestion).
    void Clear();

    // Load List: the file's rows replace the queue. The file is read before anything changes, so
    // a file that cannot be opened or holds no queue leaves the queue as it was; a file that
    // breaks off replaces the queue with the rows read before the fault and throws.
    void LoadList(const std::string& fileName);
    // Merge List: the file's rows are appended (no duplicate test); rows read before a fault stay.
    // A row whose ID is already used gets the next free one.
    void MergeList(const std::string& fileName);
    // Save List: the whole queue, replacing the file only once it is completely written.
    void SaveList(const std::string& fileName) const;

private:
    std::size_t appendFileRows(const zyn::MemTable& loaded);

    zyn::MemTable table_;
};

// A file name typed without an extension gets ".mqd".
std::string WithQueueFileExtension(const std::string& fileName);

}  // namespace qs::queue
