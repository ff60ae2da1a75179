#pragma once
// The commands of the failed-computers list `tbFailedComputers`: its ".fcl" files (binary table
// format), delete selected, clear, and Re-Apply, which puts the failed computers back into the
// machine queue for their action to run again.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "queue/MachineQueue.h"
#include "zyn/MemTable.h"

namespace qs::engine {

inline constexpr const char* kFailedComputersFileFilter = "Failed Computers List|*.fcl";
inline constexpr const char* kFailedComputersFileExtension = ".fcl";
inline constexpr const char* kReApplyFailedCaption = "Failed To Assign";
inline constexpr const char* kReApplyFailedText = "Failed to assign failed computers to machine queue!\r";

// A failed-computers file that could not be read or written. For a read that broke off,
// `rowsRead` tells how many rows came before the fault (they are in the list).
class FailedListFileError : public std::runtime_error {
public:
    FailedListFileError(const std::string& text, std::size_t rowsRead);
    std::size_t rowsRead() const { return rowsRead_; }

private:
    std::size_t rowsRead_;
};

// "&Load List": the file's rows replace the list. The file is read first: one that cannot be
// opened or holds no list leaves the list as it was; one that breaks off leaves the rows read
// before the fault and throws.
void LoadFailedComputers(zyn::MemTable& failedComputers, const std::string& fileName);
// "&Merge List": the file's rows are appended; rows read before a fault stay. A row whose ID is
// already used gets the next free one.
void MergeFailedComputers(zyn::MemTable& failedComputers, const std::string& fileName);
// "&Save List": the file is replaced only once it is completely written.
void SaveFailedComputers(const zyn::MemTable& failedComputers, const std::string& fileName);

// "Delete Selected" (after the question): deletes the rows at these positions and makes the
// last row current. Positions out of range are ignored; answers how many rows went.
std::size_t DeleteSelectedFailedComputers(zyn::MemTable& failedComputers, std::vector<std::size_t> positions);
// "Clear All" (after the question).
void ClearFailedComputers(zyn::MemTable& failedComputers);

// "Re-Apply" is offered while the list has rows and no run is active.
bool ReApplyEnabled(const zyn::MemTable& failedComputers, bool actionRunning);

// Thrown by ReApplyFailedComputers; what() is kReApplyFailedText.
class ReApplyError : public std::runtime_error {
public:
    ReApplyError();
};

// Empties the queue and appends every failed computer in list order (its provider, domain and
// machine, status Unknown, empty operating system and connection status). Answers the Action of
// the list's first row: the caller then issues the create ("CREATESHORTCUT"), remove
// ("REMOVESHORTCUT") or Fetch Variables ("FETCHVARIABLES") command; any other value starts
// nothing. The failed list itself is left as it is. An empty list throws ReApplyError and
// leaves the queue as it was, so a Re-Apply never throws a queue away for nothing.
std::string ReApplyFailedComputers(const zyn::MemTable& failedComputers, queue::MachineQueue& queue);

}  // namespace qs::engine
