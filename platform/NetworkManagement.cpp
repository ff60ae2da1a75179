/*
 * Models how Win32 enumerations fill a bounded buffer with names, and gives the two queries beyond
 * netapi32 a default that answers not supported.
 */
#include "platform/NetworkManagement.h"

namespace qs::platform {

Status FillNameBatch(const std::vector<std::string>& all, std::uint32_t preferredMaxLength,
                     std::uint32_t batchSize, NameBatch& result) {
    result.names.clear();
    result.totalEntries = static_cast<std::uint32_t>(all.size());
    std::uint64_t used = 0;
    for (const auto& n : all) {
        // Each entry costs a 4-byte pointer plus two bytes per name byte and its NUL: "ADMIN"
        // costs 4 + 2 * 6 = 16.
        const std::uint64_t cost = 4 + 2 * (n.size() + 1);
        // With preferredMaxLength 40 and three five-byte names, two fit (32 bytes), the third
        // would reach 48, so the loop stops and 234 is answered.
        if (preferredMaxLength != 0xFFFFFFFF && used + cost > preferredMaxLength) break;
        if (batchSize && result.names.size() >= batchSize) break;
        used += cost;
        result.names.push_back(n);
    }
    return result.names.size() < all.size() ? kErrorMoreData : 0;
}

Status NetworkManagement::callerIsAdministrator(const std::string&, bool& administrator) {
    administrator = false;
    return kErrorNotSupported;
}

Status NetworkManagement::domainComputers(const std::string&, DomainComputerList& computers) {
    computers = {};
    return kErrorNotSupported;
}

}  // namespace qs::platform
