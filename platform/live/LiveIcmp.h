#pragma once
// ICMP echo from Linux. Each echo uses a socket of its own, so any number of threads may
// send at once and replies never reach the wrong caller:
// - the unprivileged ICMP datagram socket where net.ipv4.ping_group_range admits the
//   process's group (the kernel picks the identifier and hands each socket only the replies
//   and errors that carry it);
// - otherwise a raw ICMP socket (root or CAP_NET_RAW), which sees every ICMP message of the
//   host.
// Either way a reply counts only when it comes from the address asked and carries our
// identifier, sequence number and payload (matchIcmpMessage). Sequence numbers start at a
// random value, so a stranger cannot guess the next one from the process id.
// Neither available: icmpCreateFile answers 5 (access denied) and says what to change.
//
// The wait for a reply runs in slices of at most 50 ms that look at the abandon token of the
// calling thread, so a hard cancel ends it within a slice (no reply, 11010 like a time-out).
// Replies and ICMP errors are answered with the IP_STATUS codes of IcmpSendEcho: 11002 /
// 11003 / 11004 / 11005 destination network / host / protocol / port unreachable, 11009
// packet too big, 11012 bad route, 11013 / 11014 time to live expired in transit / in
// reassembly, 11015 parameter problem, 11016 source quench, 11010 timed out, 11018 bad
// destination, 11050 general failure.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <span>

#include "platform/IcmpEcho.h"

namespace qs::platform::live {

inline constexpr std::uint32_t kIpDestProtUnreachable = 11004;
inline constexpr std::uint32_t kIpDestPortUnreachable = 11005;
inline constexpr std::uint32_t kIpPacketTooBig = 11009;
inline constexpr std::uint32_t kIpBadRoute = 11012;
inline constexpr std::uint32_t kIpTtlExpiredTransit = 11013;
inline constexpr std::uint32_t kIpTtlExpiredReassem = 11014;
inline constexpr std::uint32_t kIpParamProblem = 11015;
inline constexpr std::uint32_t kIpSourceQuench = 11016;

enum class IcmpSocketKind {
    Automatic,  // the datagram socket when the system admits it, else the raw socket
    Datagram,
    Raw,
};

// The IP_STATUS of an ICMP error message (type, code) about one of our requests.
std::uint32_t ipStatusOfIcmpError(std::uint8_t type, std::uint8_t code);

// What tells our echo request apart from every other ICMP message a socket receives. Anyone
// on the network can send an echo reply, so a reply counts only when it comes from the
// address asked, with our identifier, sequence number and payload: on the raw socket, which
// sees every ICMP message of the host, and on the datagram socket too, where the kernel only
// filters on the identifier.
struct EchoRequestKey {
    std::uint32_t destination = 0;  // IPv4 address in network byte order
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::span<const std::uint8_t> payload;
    bool raw = false;  // ICMP errors arrive as messages only on the raw socket
};

enum class IcmpOutcome { Unrelated, Replied, Failed };

// An ICMP message (its header first) from `from` (network byte order): our reply (address,
// data and status set in `reply`), an error about our request (address and status set), or
// someone else's.
IcmpOutcome matchIcmpMessage(const EchoRequestKey& request, std::span<const std::uint8_t> icmp,
                             std::uint32_t from, EchoReply& reply);
// The same for what a raw socket receives: the IP datagram, its header first.
IcmpOutcome matchIpDatagram(const EchoRequestKey& request, std::span<const std::uint8_t> datagram,
                            std::uint32_t from, EchoReply& reply);

class LiveIcmp final : public IcmpEcho {
public:
    explicit LiveIcmp(IcmpSocketKind kind = IcmpSocketKind::Automatic);

    Status icmpCreateFile(IcmpHandle& handle) override;
    std::uint32_t icmpSendEcho(IcmpHandle handle, const std::string& destination,
                               const std::vector<std::uint8_t>& payload, std::uint32_t timeoutMs,
                               EchoReply& reply) override;
    Status icmpCloseHandle(IcmpHandle handle) override;

    // The kind the calling thread's network namespace allows now (Datagram or Raw), or
    // Automatic when neither socket can be opened.
    static IcmpSocketKind availableKind();

private:
    std::uint32_t echo(const std::string& destination, const std::vector<std::uint8_t>& payload,
                       std::uint32_t timeoutMs, EchoReply& reply);

    IcmpSocketKind kind_;
    std::mutex lock_;
    std::set<IcmpHandle> handles_;
    IcmpHandle nextHandle_ = 1;
    std::atomic<std::uint32_t> sequence_;
};

}  // namespace qs::platform::live
