/*
 * Sends one ICMP echo request per call on a fresh non-blocking socket, either the kernel's ICMP
 * datagram socket or a raw ICMP socket, and waits for the matching reply or error. echo builds the
 * request key (destination, identifier, sequence, payload), sends the checksummed packet, then
 * polls in short slices; each message that arrives goes through receive or receiveError and is
 * classified by matchIcmpMessage as our reply, an error about our request, or unrelated traffic.
 * ICMP errors are mapped to IP status codes by ipStatusOfIcmpError and local send failures by
 * statusOfSendError. Handles are only numbers kept in a mutex-guarded set, and icmpSendEcho checks
 * the handle before echoing.
 */
#include "platform/live/LiveIcmp.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"

namespace qs::platform::live {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestUnreachable = 3;
constexpr std::uint8_t kSourceQuench = 4;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::uint8_t kParameterProblem = 12;
constexpr std::size_t kIcmpHeader = 8;
// echo refuses larger payloads with a general failure before opening a socket.
constexpr std::size_t kMaxPayload = 65500;
// Upper bound of one poll call, and so of how long an abandoned thread keeps waiting.
constexpr auto kSlice = std::chrono::milliseconds(50);

// Closes the socket however the echo ends.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

int openSocket(IcmpSocketKind kind) {
    const int type = kind == IcmpSocketKind::Raw ? SOCK_RAW : SOCK_DGRAM;
    return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// One's-complement sum of big-endian 16-bit words, with an odd last byte padded by a zero low byte
// and carries folded back in. For the bytes 08 00 00 00 the sum is 0x0800, which gives the result
// 0xF7FF.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::uint16_t read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::string dotted(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Turns the errno of a failed send, or of a local error from the error queue, into an IP status;
// unlisted errors become a general failure.
std::uint32_t statusOfSendError(int error) {
    switch (error) {
        case ENETUNREACH:
            return kIpDestNetUnreachable;
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return kIpDestHostUnreachable;
        case EMSGSIZE:
            return kIpPacketTooBig;
        case EACCES:  // a broadcast address
            return kIpBadDestination;
        default:
            return kIpGeneralFailure;
    }
}

std::string dotted(std::uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    return dotted(a);
}

// A message from the socket's queue: the raw socket's carry their IP header.
IcmpOutcome receive(int fd, const EchoRequestKey& request, EchoReply& reply) {
    // Large enough for any IPv4 datagram, so recvfrom never truncates a message.
    std::uint8_t buffer[65536];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t got =
        ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    // Nothing to read, including EAGAIN on this non-blocking socket, counts as unrelated, and the
    // wait goes on.
    if (got <= 0) return IcmpOutcome::Unrelated;
    const std::span<const std::uint8_t> message(buffer, static_cast<std::size_t>(got));
    // The datagram socket delivers the ICMP message without its IP header; the raw socket delivers
    // the whole datagram.
    if (!request.raw) return matchIcmpMessage(request, message, from.sin_addr.s_addr, reply);
    return matchIpDatagram(request, message, from.sin_addr.s_addr, reply);
}

// An error the kernel queued on the datagram socket: an ICMP error about our request, or
// a local failure (no route, neighbour not found).
IcmpOutcome receiveError(int fd, EchoReply& reply) {
    std::uint8_t data[576];
    std::uint8_t control[512];
    sockaddr_in from{};
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_ERRQUEUE reads one queued error: the data holds the request it concerns, and the control
    // buffer holds the extended error.
    if (::recvmsg(fd, &message, MSG_ERRQUEUE) < 0) return IcmpOutcome::Unrelated;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err error{};
        // The error is copied out of the control data rather than read in place.
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        // ICMP origin means a router or host answered; its address is reported in place of the
        // destination. Any other origin is a local failure whose errno is mapped instead.
        if (error.ee_origin == SO_EE_ORIGIN_ICMP) {
            const auto* offender = reinterpret_cast<const sockaddr_in*>(
                SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))));
            sockaddr_in address{};
            std::memcpy(&address, offender, sizeof address);
            reply.address = dotted(address.sin_addr);
            reply.status = ipStatusOfIcmpError(error.ee_type, error.ee_code);
        } else {
            reply.status = statusOfSendError(static_cast<int>(error.ee_errno));
        }
        // The first IP_RECVERR message ends the echo as failed.
        return IcmpOutcome::Failed;
    }
    return IcmpOutcome::Unrelated;
}

// The echo identifier the kernel gave a datagram socket: its local "port".
bool boundIdentifier(int fd, std::uint16_t& identifier) {
    // On a datagram socket the kernel uses the socket's local port as the echo identifier, and
    // replies carry that value.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
        return false;
    identifier = ntohs(local.sin_port);
    return true;
}

// inet_pton accepts only dotted IPv4 text, so host names end as a bad destination.
bool parseDestination(const std::string& text, in_addr& address) {
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
    const std::uint32_t host = ntohl(address.s_addr);
    // No echo to "any", to the broadcast address or to a multicast group: none of them
    // names one computer, and Linux would answer "any" from this computer itself.
    return host != INADDR_ANY && host != INADDR_BROADCAST && (host >> 28) != 0xE;
}

}  // namespace

std::uint32_t ipStatusOfIcmpError(std::uint8_t type, std::uint8_t code) {
    switch (type) {
        case kDestUnreachable:
            switch (code) {
                case 0:   // network unreachable
                case 6:   // destination network unknown
                case 9:   // network administratively prohibited
                case 11:  // network unreachable for the type of service
                    return kIpDestNetUnreachable;
                case 2:
                    return kIpDestProtUnreachable;
                case 3:
                    return kIpDestPortUnreachable;
                case 4:  // fragmentation needed
                    return kIpPacketTooBig;
                case 5:  // source route failed
                    return kIpBadRoute;
                default:  // host unreachable, unknown, prohibited, filtered
                    return kIpDestHostUnreachable;
            }
        case kSourceQuench:
            return kIpSourceQuench;
        case kTimeExceeded:
            // Code 0 is expiry in transit; every other code of this type is reported as expiry
            // during reassembly.
            return code == 0 ? kIpTtlExpiredTransit : kIpTtlExpiredReassem;
        case kParameterProblem:
            return kIpParamProblem;
        default:
            return kIpGeneralFailure;
    }
}

IcmpOutcome matchIcmpMessage(const EchoRequestKey& request, std::span<const std::uint8_t> icmp,
                             std::uint32_t from, EchoReply& reply) {
    // A reply counts only when the sender, the identifier in bytes 4-5, the sequence in bytes 6-7
    // and the payload all match the request.
    if (icmp.size() < kIcmpHeader) return IcmpOutcome::Unrelated;
    const std::uint8_t type = icmp[0];
    if (type == kEchoReply) {
        if (from != request.destination || read16(&icmp[4]) != request.identifier ||
            read16(&icmp[6]) != request.sequence)
            return IcmpOutcome::Unrelated;
        const auto data = icmp.subspan(kIcmpHeader);
        // The payload must match in length as well as in content.
        if (!std::equal(data.begin(), data.end(), request.payload.begin(), request.payload.end()))
            return IcmpOutcome::Unrelated;
        reply.data.assign(data.begin(), data.end());
        reply.address = dotted(from);
        reply.status = kIpSuccess;
        return IcmpOutcome::Replied;
    }
    if (!request.raw)
        return IcmpOutcome::Unrelated;  // errors reach the datagram socket through its error queue
    if (type != kDestUnreachable && type != kSourceQuench && type != kTimeExceeded &&
        type != kParameterProblem)
        return IcmpOutcome::Unrelated;
    // The error quotes the IP header and the first 8 bytes of the request it is about.
    const auto inner = icmp.subspan(kIcmpHeader);
    if (inner.size() < 20) return IcmpOutcome::Unrelated;
    // The low nibble of the first byte counts 32-bit words: 0x45 gives a 20-byte header.
    const std::size_t innerHeader = static_cast<std::size_t>(inner[0] & 0x0F) * 4;
    // The quoted datagram must hold its whole header plus the quoted 8 ICMP bytes and carry ICMP,
    // or it cannot concern our echo.
    if (innerHeader < 20 || inner.size() < innerHeader + kIcmpHeader || inner[9] != IPPROTO_ICMP)
        return IcmpOutcome::Unrelated;
    std::uint32_t innerDestination = 0;
    // Bytes 16-19 of the quoted header are its destination in network byte order, compared as they
    // are with request.destination.
    std::memcpy(&innerDestination, &inner[16], 4);
    const auto quoted = inner.subspan(innerHeader);
    // The quoted message must be an echo request with our identifier and sequence.
    if (innerDestination != request.destination || quoted[0] != kEchoRequest ||
        read16(&quoted[4]) != request.identifier || read16(&quoted[6]) != request.sequence)
        return IcmpOutcome::Unrelated;
    reply.address = dotted(from);
    reply.status = ipStatusOfIcmpError(type, icmp[1]);
    return IcmpOutcome::Failed;
}

IcmpOutcome matchIpDatagram(const EchoRequestKey& request, std::span<const std::uint8_t> datagram,
                            std::uint32_t from, EchoReply& reply) {
    if (datagram.size() < 20) return IcmpOutcome::Unrelated;
    // The header length comes from the same nibble as in matchIcmpMessage; a value shorter than 20
    // or longer than the datagram rejects it.
    const std::size_t header = static_cast<std::size_t>(datagram[0] & 0x0F) * 4;
    if (header < 20 || header > datagram.size()) return IcmpOutcome::Unrelated;
    return matchIcmpMessage(request, datagram.subspan(header), from, reply);
}

// Starts the sequence counter at a random value.
LiveIcmp::LiveIcmp(IcmpSocketKind kind) : kind_(kind), sequence_(std::random_device{}()) {}

IcmpSocketKind LiveIcmp::availableKind() {
    // The datagram socket is tried first, and each probe socket is closed at once.
    for (const auto kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
        const int fd = openSocket(kind);
        if (fd >= 0) {
            ::close(fd);
            return kind;
        }
    }
    return IcmpSocketKind::Automatic;
}

Status LiveIcmp::icmpCreateFile(IcmpHandle& handle) {
    handle = 0;
    // Only probes whether a socket can be opened; every echo opens its own socket later.
    const int fd = kind_ == IcmpSocketKind::Automatic ? -1 : openSocket(kind_);
    const bool usable =
        kind_ == IcmpSocketKind::Automatic ? availableKind() != IcmpSocketKind::Automatic : fd >= 0;
    if (fd >= 0) ::close(fd);
    if (!usable) {
        SetLastOsErrorDetail(
            "ICMP echo needs the process's group in net.ipv4.ping_group_range or the CAP_NET_RAW capability");
        SetLastOsError(kErrorAccessDenied);
        return kErrorAccessDenied;
    }
    std::lock_guard guard(lock_);
    // Handle numbers come from a counter under the lock, so concurrent calls get distinct handles.
    handle = nextHandle_++;
    handles_.insert(handle);
    return 0;
}

Status LiveIcmp::icmpCloseHandle(IcmpHandle handle) {
    std::lock_guard guard(lock_);
    if (handles_.erase(handle)) return 0;
    SetLastOsError(kErrorInvalidHandle);
    return kErrorInvalidHandle;
}

std::uint32_t LiveIcmp::icmpSendEcho(IcmpHandle handle, const std::string& destination,
                                     const std::vector<std::uint8_t>& payload, std::uint32_t timeoutMs,
                                     EchoReply& reply) {
    // Clears any previous reply and presets the destination, so every failure reports the address
    // that was asked.
    reply = {};
    reply.address = destination;
    bool known = false;
    {
        std::lock_guard guard(lock_);
        known = handles_.count(handle) != 0;
    }
    const std::uint32_t replies = known ? echo(destination, payload, timeoutMs, reply) : 0;
    if (!known) reply.status = kIpGeneralFailure;
    // A successful echo leaves the last OS error as it was.
    if (replies == 0) SetLastOsError(reply.status);  // IcmpSendEcho reports the IP status there
    return replies;
}

std::uint32_t LiveIcmp::echo(const std::string& destination, const std::vector<std::uint8_t>& payload,
                             std::uint32_t timeoutMs, EchoReply& reply) {
    EchoRequestKey request;
    request.payload = payload;
    in_addr address{};
    if (!parseDestination(destination, address)) {
        reply.status = kIpBadDestination;
        return 0;
    }
    if (payload.size() > kMaxPayload) {
        reply.status = kIpGeneralFailure;
        return 0;
    }
    IcmpSocketKind kind = kind_;
    int fd = -1;
    // Automatic picks a kind again on each echo: the datagram socket if it opens, otherwise the
    // raw one.
    if (kind == IcmpSocketKind::Automatic) {
        kind = IcmpSocketKind::Datagram;
        fd = openSocket(kind);
        if (fd < 0) {
            kind = IcmpSocketKind::Raw;
            fd = openSocket(kind);
        }
    } else {
        fd = openSocket(kind);
    }
    if (fd < 0) {
        reply.status = kIpGeneralFailure;
        return 0;
    }
    const Socket socket(fd);
    request.destination = address.s_addr;
    request.raw = kind == IcmpSocketKind::Raw;
    // A relaxed increment is enough because the counter only has to hand out distinct values.
    const std::uint32_t serial = sequence_.fetch_add(1, std::memory_order_relaxed);
    request.sequence = static_cast<std::uint16_t>(serial);
    // Raw sockets share every reply of the host: the identifier tells this process's
    // requests apart from other programs', the sequence this request from the others.
    request.identifier =
        static_cast<std::uint16_t>((static_cast<std::uint32_t>(::getpid()) + (serial >> 16)));

    if (request.raw) {
        icmp_filter filter{};
        // Set bits in the filter block a type, so the inverted mask lets only echo replies and the
        // four error types reach the socket.
        filter.data = ~((1U << kEchoReply) | (1U << kDestUnreachable) | (1U << kSourceQuench) |
                        (1U << kTimeExceeded) | (1U << kParameterProblem));
        ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    } else {
        // With IP_RECVERR, ICMP errors and local failures are queued on the error queue and
        // signalled as POLLERR.
        const int on = 1;
        ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    }

    // The vector starts zeroed, so the code and checksum bytes are zero while the checksum is
    // computed.
    std::vector<std::uint8_t> packet(kIcmpHeader + payload.size());
    packet[0] = kEchoRequest;
    packet[4] = static_cast<std::uint8_t>(request.identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(request.identifier);
    packet[6] = static_cast<std::uint8_t>(request.sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(request.sequence);
    std::copy(payload.begin(), payload.end(), packet.begin() + kIcmpHeader);
    const std::uint16_t sum = checksum(packet.data(), packet.size());
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    // Both the deadline and the round-trip time are measured from this moment, taken before the
    // send.
    const auto sent = Clock::now();
    if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) <
        0) {
        reply.status = statusOfSendError(errno);
        return 0;
    }
    // The datagram socket's identifier is the kernel's, given to the socket at the send.
    if (!request.raw && !boundIdentifier(fd, request.identifier)) {
        reply.status = kIpGeneralFailure;
        return 0;
    }

    const auto deadline = sent + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // An abandoned thread leaves the loop and gets the timed-out result.
        if (currentThreadAbandoned()) break;
        const auto now = Clock::now();
        // Rounding up keeps 0.2 ms left from becoming a zero-length poll.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // 120 ms left polls for 50 ms; a deadline already passed polls with 0 and does not block.
        const auto slice = std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(kSlice));
        pollfd wait{fd, static_cast<short>(POLLIN | POLLERR), 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(slice.count()));
        // EINTR falls through to the deadline check and the loop polls again.
        if (ready < 0 && errno != EINTR) {
            reply.status = kIpGeneralFailure;
            return 0;
        }
        if (ready > 0) {
            IcmpOutcome outcome = IcmpOutcome::Unrelated;
            // The error queue is read first; a message on the normal queue is read only when the
            // error was unrelated.
            if (wait.revents & POLLERR) outcome = receiveError(fd, reply);
            if (outcome == IcmpOutcome::Unrelated && (wait.revents & POLLIN))
                outcome = receive(fd, request, reply);
            if (outcome == IcmpOutcome::Failed) return 0;
            if (outcome == IcmpOutcome::Replied) {
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
                reply.roundTripTime = static_cast<std::uint32_t>(elapsed.count());
                return 1;
            }
            // Someone else's message: wait on for ours, but never past the time-out.
        }
        // Checked after handling any message, so a timeout of 0 still polls once.
        if (Clock::now() >= deadline) break;
    }
    // Reaching here, the echo timed out or was abandoned.
    reply.address = destination;
    reply.status = kIpReqTimedOut;
    return 0;
}

}  // namespace qs::platform::live
