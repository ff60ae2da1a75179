#pragma once
// The drag of machines from the machine tree to the queue: the tree (discovery/ui) sends it
// and the queue's grid (here) takes it. It lives with the queue, the lower of the two, so both
// reach it by including downwards.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace qs::queue::ui {

// The drag data of machine IDs: 64-bit numbers, big-endian, one after the other.
inline constexpr const char* kMachineIdsMimeType = "application/x-quillsend-machine-ids";

QByteArray encodeMachineIds(const std::vector<std::int64_t>& ids);
// A trailing part shorter than one ID is left out.
std::vector<std::int64_t> decodeMachineIds(const QByteArray& data);

}  // namespace qs::queue::ui
