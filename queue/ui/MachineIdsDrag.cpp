/*
 * Packs machine IDs into drag data and back. Each ID takes eight bytes, most significant first, so
 * ID 1 becomes seven zero bytes followed by a 1 on any machine.
 */
#include "queue/ui/MachineIdsDrag.h"

#include <QtEndian>

namespace qs::queue::ui {

QByteArray encodeMachineIds(const std::vector<std::int64_t>& ids) {
    QByteArray data(static_cast<qsizetype>(ids.size() * sizeof(std::int64_t)), Qt::Uninitialized);
    for (std::size_t i = 0; i < ids.size(); ++i)
        qToBigEndian(ids[i], data.data() + static_cast<qsizetype>(i * sizeof(std::int64_t)));
    return data;
}

std::vector<std::int64_t> decodeMachineIds(const QByteArray& data) {
    std::vector<std::int64_t> ids;
    // Integer division drops a trailing part, so 20 bytes give two IDs.
    const std::size_t count = static_cast<std::size_t>(data.size()) / sizeof(std::int64_t);
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(qFromBigEndian<std::int64_t>(data.constData() +
                                                   static_cast<qsizetype>(i * sizeof(std::int64_t))));
    return ids;
}

}  // namespace qs::queue::ui
