// ICMP messages reach an echo from anyone on the network. The reply matcher reads them as
// they come off the raw socket (IP header first) and the datagram socket (ICMP header first):
// it must never read past them, and only a reply from the address asked with our identifier,
// sequence number and payload may count as the answer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/live/LiveIcmp.h"

using namespace qs::platform;
using namespace qs::platform::live;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The request the seeds answer: to 10.232.1.2, identifier 0x1234, sequence 7, "abcdefgh".
    static const std::vector<std::uint8_t> payload{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    EchoRequestKey key;
    key.destination = 0x0201E80A;  // 10.232.1.2
    key.identifier = 0x1234;
    key.sequence = 7;
    key.payload = payload;
    key.raw = (data[0] & 1) != 0;
    // The second bit says the message came from the address asked, else from a neighbour.
    const std::uint32_t from = (data[0] & 2) ? key.destination : 0x6301E80A;
    const std::span<const std::uint8_t> message(data + 1, size - 1);
    EchoReply reply;
    const IcmpOutcome outcome =
        key.raw ? matchIpDatagram(key, message, from, reply) : matchIcmpMessage(key, message, from, reply);
    if (outcome == IcmpOutcome::Replied && (from != key.destination || reply.data != payload))
        __builtin_trap();
    if (!key.raw && outcome == IcmpOutcome::Failed) __builtin_trap();  // errors come through the error queue
    return 0;
}
