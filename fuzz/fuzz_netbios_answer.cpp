// Anyone on the subnet can answer a NetBIOS name query broadcast: the answer parser reads a
// datagram nobody vouches for and must never read past it. An address it finds must be a
// dotted IPv4 address.

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>

#include "platform/live/LiveResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The query id and name are the seeds' (0x1234, PC01); other ids and names are refused.
    const auto found = qs::platform::live::parseNetBiosAnswer(data, size, 0x1234, "PC01");
    if (found) {
        in_addr address{};
        if (::inet_pton(AF_INET, found->c_str(), &address) != 1) __builtin_trap();
    }
    return 0;
}
