/*
 * Tests LiveIcmp, the echo-request layer, at three levels: against loopback where an ICMP socket
 * is allowed, against hand-built ICMP messages and IPv4 datagrams fed straight to matchIcmpMessage
 * and matchIpDatagram with no network involved, and inside a pair of network namespaces set up to
 * produce each outcome (reply, silence, host or network unreachable, a send that fails at once).
 * The echo helper wraps the create, send and close sequence that every socket test uses. Namespace
 * tests need root and skip otherwise. Loopback and handle tests skip where availableKind reports
 * Automatic, which they take to mean no ICMP socket is allowed.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "live_net/NetNamespaces.h"
#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveIcmp.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

// Copies the characters as raw bytes with no terminating zero, so "abcd" gives four bytes.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The result of one echo: replies is the count icmpSendEcho returned, reply its answer or failure
// status, and lastError the OS error read right after the send.
struct Echo {
    std::uint32_t replies = 0;
    EchoReply reply;
    std::uint32_t lastError = 0;
};

// Opens a handle, sends one echo and closes the handle. The payload defaults to 32 'X' bytes,
// which the namespace tests expect to see echoed back. Create and close are checked as non-fatal
// expectations, so a failure there marks the test but the result is still returned.
Echo echo(LiveIcmp& icmp, const std::string& destination, std::uint32_t timeoutMs,
          const std::vector<std::uint8_t>& payload = std::vector<std::uint8_t>(32, 'X')) {
    Echo e;
    IcmpHandle handle = 0;
    EXPECT_EQ(icmp.icmpCreateFile(handle), 0u);
    e.replies = icmp.icmpSendEcho(handle, destination, payload, timeoutMs, e.reply);
    // Read before icmpCloseHandle, so a later call cannot replace the send's error.
    e.lastError = GetLastOsError();
    EXPECT_EQ(icmp.icmpCloseHandle(handle), 0u);
    return e;
}

// Labels a socket kind for trace messages; anything other than Raw or Datagram prints as
// automatic.
const char* kindName(IcmpSocketKind kind) {
    return kind == IcmpSocketKind::Raw ? "raw" : kind == IcmpSocketKind::Datagram ? "datagram" : "automatic";
}

TEST(LiveIcmpTest, LoopbackAnswersWithThePayloadEchoed) {
    if (LiveIcmp::availableKind() == IcmpSocketKind::Automatic) GTEST_SKIP() << "no ICMP socket allowed here";
    LiveIcmp icmp;
    const auto payload = bytes("Quillsend echo payload 0123456789");
    const Echo e = echo(icmp, "127.0.0.1", 2000, payload);
    ASSERT_EQ(e.replies, 1u) << e.reply.status;
    EXPECT_EQ(e.reply.status, kIpSuccess);
    EXPECT_EQ(e.reply.address, "127.0.0.1");
    EXPECT_EQ(e.reply.data, payload);
    EXPECT_LT(e.reply.roundTripTime, 2000u);
}

TEST(LiveIcmpTest, DestinationsThatNameNoSingleComputerAreRefusedUnsent) {
    if (LiveIcmp::availableKind() == IcmpSocketKind::Automatic) GTEST_SKIP() << "no ICMP socket allowed here";
    // None of these names one computer: empty, a bare name, an octet above 255, the unspecified,
    // broadcast and multicast addresses, a trailing space and a three-part address. Each one needs
    // both the reply status and the last OS error to be kIpBadDestination.
    for (const char* destination :
         {"", "PC01", "300.1.1.1", "0.0.0.0", "255.255.255.255", "224.0.0.1", "127.0.0.1 ", "1.2.3"}) {
        SCOPED_TRACE(destination);
        // A fresh object with the default kind for each destination, so one refusal cannot affect
        // the next.
        LiveIcmp automatic;
        const Echo e = echo(automatic, destination, 5000);
        EXPECT_EQ(e.replies, 0u);
        EXPECT_EQ(e.reply.status, kIpBadDestination);
        EXPECT_EQ(e.lastError, kIpBadDestination);
    }
}

TEST(LiveIcmpTest, HandlesAreCheckedAndClosedOnce) {
    if (LiveIcmp::availableKind() == IcmpSocketKind::Automatic) GTEST_SKIP() << "no ICMP socket allowed here";
    LiveIcmp icmp;
    IcmpHandle handle = 0;
    ASSERT_EQ(icmp.icmpCreateFile(handle), 0u);
    EchoReply reply;
    // handle + 1000 names no handle opened here; the send returns no reply and reports a general
    // failure.
    EXPECT_EQ(icmp.icmpSendEcho(handle + 1000, "127.0.0.1", {}, 500, reply), 0u);
    EXPECT_EQ(reply.status, kIpGeneralFailure);
    EXPECT_EQ(icmp.icmpCloseHandle(handle), 0u);
    // A second close of the same handle is refused, and a send on the closed handle gets no reply.
    EXPECT_EQ(icmp.icmpCloseHandle(handle), kErrorInvalidHandle);
    EXPECT_EQ(icmp.icmpSendEcho(handle, "127.0.0.1", {}, 500, reply), 0u);
}

TEST(LiveIcmpTest, IcmpErrorsMapToTheIpStatusCodes) {
    struct Case {
        std::uint8_t type, code;
        std::uint32_t status;
    };
    // Type 3 codes 0 to 5 map one to one, codes 6 and 7 fold into net and host unreachable, and
    // code 13 folds into host unreachable. Types 4, 11 and 12 have their own statuses, and type 5
    // falls to general failure.
    const Case cases[] = {
        {3, 0, kIpDestNetUnreachable},  {3, 1, kIpDestHostUnreachable}, {3, 2, kIpDestProtUnreachable},
        {3, 3, kIpDestPortUnreachable}, {3, 4, kIpPacketTooBig},        {3, 5, kIpBadRoute},
        {3, 6, kIpDestNetUnreachable},  {3, 7, kIpDestHostUnreachable}, {3, 13, kIpDestHostUnreachable},
        {4, 0, kIpSourceQuench},        {11, 0, kIpTtlExpiredTransit},  {11, 1, kIpTtlExpiredReassem},
        {12, 0, kIpParamProblem},       {5, 0, kIpGeneralFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code));
        EXPECT_EQ(ipStatusOfIcmpError(c.type, c.code), c.status);
    }
}

// ICMP messages as a socket receives them, built byte by byte.
std::vector<std::uint8_t> icmpMessage(std::uint8_t type, std::uint16_t id, std::uint16_t seq,
                                      const std::vector<std::uint8_t>& rest) {
    // Layout: type, code 0, a checksum of zero, then identifier and sequence big-endian, so id
    // 0x1234 gives bytes 0x12, 0x34. The "our reply" case still expects Replied with the zero
    // checksum, so matching does not check it.
    std::vector<std::uint8_t> m{type,
                                0,
                                0,
                                0,
                                static_cast<std::uint8_t>(id >> 8),
                                static_cast<std::uint8_t>(id),
                                static_cast<std::uint8_t>(seq >> 8),
                                static_cast<std::uint8_t>(seq)};
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
}

// The 20-byte IPv4 header of an ICMP datagram from `from` to `to` (network byte order).
std::vector<std::uint8_t> ipHeader(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint8_t> h(20, 0);
    // 0x45 is IPv4 with a header length of five 32-bit words, 20 bytes; every other field except
    // the protocol stays zero.
    h[0] = 0x45;
    h[9] = 1;  // ICMP
    // from and to are copied as given, already in network byte order.
    std::memcpy(&h[12], &from, 4);
    std::memcpy(&h[16], &to, 4);
    return h;
}

// Returns the address as s_addr holds it, in network byte order, so it can be copied straight into
// a header or compared with key.destination.
std::uint32_t address(const char* dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// An error from `router` about the echo request (id, seq) this host sent to `target`.
std::vector<std::uint8_t> icmpError(std::uint8_t type, std::uint8_t code, std::uint32_t target,
                                    std::uint16_t id, std::uint16_t seq) {
    std::vector<std::uint8_t> quoted = ipHeader(address("10.1.1.1"), target);
    const auto request = icmpMessage(8, id, seq, {});
    quoted.insert(quoted.end(), request.begin(), request.end());
    auto m = icmpMessage(type, 0, 0, quoted);
    // Set afterwards because icmpMessage always writes code 0; the outer identifier and sequence
    // stay zero.
    m[1] = code;
    return m;
}

TEST(LiveIcmpTest, OnlyOurOwnReplyOrAnErrorAboutOurRequestEndsTheWait) {
    const std::vector<std::uint8_t> payload = bytes("abcdefgh");
    const std::uint32_t target = address("10.232.1.2");
    const std::uint32_t stranger = address("10.232.1.99");
    // The last byte of the quoted request is dropped, so only seven of its eight header bytes
    // remain and the error cannot be tied to a request.
    std::vector<std::uint8_t> cutShort = icmpError(3, 1, target, 0x1234, 7);
    cutShort.pop_back();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> message;
        std::uint32_t from;
        IcmpOutcome datagram;  // on the datagram socket
        IcmpOutcome raw;       // on the raw socket
        std::uint32_t status;  // of a reply or an error
    };
    const std::vector<Case> cases = {
        {"our reply", icmpMessage(0, 0x1234, 7, payload), target, IcmpOutcome::Replied, IcmpOutcome::Replied,
         kIpSuccess},
        {"a reply from another address", icmpMessage(0, 0x1234, 7, payload), stranger, IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated, 0},
        {"another identifier", icmpMessage(0, 0x1235, 7, payload), target, IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated, 0},
        {"another sequence", icmpMessage(0, 0x1234, 8, payload), target, IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated, 0},
        {"another payload", icmpMessage(0, 0x1234, 7, bytes("abcdefgX")), target, IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated, 0},
        {"a shortened payload", icmpMessage(0, 0x1234, 7, bytes("abcd")), target, IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated, 0},
        {"a longer payload", icmpMessage(0, 0x1234, 7, bytes("abcdefgh!")), target, IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated, 0},
        {"a header alone", icmpMessage(0, 0x1234, 7, {}), target, IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated, 0},
        {"less than a header",
         {0, 0, 0, 0, 0x12, 0x34, 0},
         target,
         IcmpOutcome::Unrelated,
         IcmpOutcome::Unrelated,
         0},
        // Errors come from routers; the datagram socket gets its own through the error queue.
        {"host unreachable about our request", icmpError(3, 1, target, 0x1234, 7), stranger,
         IcmpOutcome::Unrelated, IcmpOutcome::Failed, kIpDestHostUnreachable},
        {"an error about another request", icmpError(3, 1, target, 0x1234, 6), stranger,
         IcmpOutcome::Unrelated, IcmpOutcome::Unrelated, 0},
        {"an error about a request to elsewhere", icmpError(11, 0, stranger, 0x1234, 7), stranger,
         IcmpOutcome::Unrelated, IcmpOutcome::Unrelated, 0},
        {"an error cut short", cutShort, stranger, IcmpOutcome::Unrelated, IcmpOutcome::Unrelated, 0},
    };
    for (const auto& c : cases) {
        for (const bool raw : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (raw ? " (raw)" : " (datagram)"));
            EchoRequestKey key;
            key.destination = target;
            key.identifier = 0x1234;
            key.sequence = 7;
            key.payload = payload;
            key.raw = raw;
            EchoReply reply;
            const IcmpOutcome expected = raw ? c.raw : c.datagram;
            EXPECT_EQ(matchIcmpMessage(key, c.message, c.from, reply), expected);
            // Status is checked only for outcomes that end the wait; what an Unrelated match
            // leaves in reply is not checked.
            if (expected != IcmpOutcome::Unrelated) {
                EXPECT_EQ(reply.status, c.status);
            }
            if (expected == IcmpOutcome::Replied) {
                EXPECT_EQ(reply.data, payload);
                EXPECT_EQ(reply.address, "10.232.1.2");
            }
            if (!raw) continue;
            // The raw socket's messages come with their IP header.
            std::vector<std::uint8_t> datagram = ipHeader(c.from, address("10.232.1.1"));
            datagram.insert(datagram.end(), c.message.begin(), c.message.end());
            EchoReply again;
            EXPECT_EQ(matchIpDatagram(key, datagram, c.from, again), expected);
        }
    }
}

TEST(LiveIcmpTest, DatagramsWithABrokenIpHeaderAreNobodysReply) {
    const std::vector<std::uint8_t> payload = bytes("x");
    EchoRequestKey key;
    key.destination = address("10.232.1.2");
    key.identifier = 1;
    key.sequence = 1;
    key.payload = payload;
    key.raw = true;
    std::vector<std::uint8_t> datagram = ipHeader(key.destination, address("10.232.1.1"));
    const auto reply = icmpMessage(0, 1, 1, payload);
    datagram.insert(datagram.end(), reply.begin(), reply.end());
    EchoReply out;
    // A well-formed datagram matches first, so each later Unrelated result comes from the altered
    // header alone.
    ASSERT_EQ(matchIpDatagram(key, datagram, key.destination, out), IcmpOutcome::Replied);
    // 0x44 claims a 16-byte header, below the 20-byte minimum; 0x4F claims 60 bytes, more than
    // this 29-byte datagram (20 + 8 + 1) holds.
    for (std::uint8_t first : {0x44, 0x4F}) {  // a header shorter than 20 bytes, longer than the datagram
        datagram[0] = first;
        EXPECT_EQ(matchIpDatagram(key, datagram, key.destination, out), IcmpOutcome::Unrelated) << int(first);
    }
    // Nineteen bytes cannot hold even the fixed IPv4 header.
    EXPECT_EQ(matchIpDatagram(key, std::vector<std::uint8_t>(19, 0x45), key.destination, out),
              IcmpOutcome::Unrelated);
}

// A client namespace C and a target namespace T on one veth. C routes 10.232.0.0/16 to T,
// which forwards and answers:
//   10.232.1.2, 10.232.1.3  its own addresses: echo replies
//   10.232.2.0/24           blackhole: silence, so the echo times out
//   10.232.3.0/24           unreachable route: ICMP host unreachable
//   10.232.5.0/24           no route at all: ICMP network unreachable
// and C itself has an unreachable route for 10.233.0.0/24 (the send fails at once).
// The kernel sends at most five routing errors to one peer in a burst (a limit that is not
// per namespace), so a test that needs more makes a fresh network.
struct IcmpNetwork {
    // Members are initialized in declaration order: net must exist before client and target take
    // the namespace names that add returns.
    std::unique_ptr<test::NetNamespaces> net = std::make_unique<test::NetNamespaces>("icmp");
    std::string client = net->add("c");
    std::string target = net->add("t");

    IcmpNetwork() {
        net->link(client, "10.231.0.1/24", target, "10.231.0.2/24");
        net->exec(client, "ip route add 10.232.0.0/16 via 10.231.0.2");
        net->exec(client, "ip route add unreachable 10.233.0.0/24");
        // A group range from 0 to 2147483647 lets every group open datagram ICMP sockets in the
        // client.
        net->exec(client, "sysctl -qw 'net.ipv4.ping_group_range=0 2147483647'");
        net->exec(target, "sysctl -qw net.ipv4.ip_forward=1");
        // Removes the target's ICMP rate limit; the burst limit described above still holds.
        net->exec(target, "sysctl -qw net.ipv4.icmp_ratelimit=0");
        net->exec(target, "ip addr add 10.232.1.2/32 dev lo");
        net->exec(target, "ip addr add 10.232.1.3/32 dev lo");
        net->exec(target, "ip route add blackhole 10.232.2.0/24");
        net->exec(target, "ip route add unreachable 10.232.3.0/24");
    }

    // Passes f to NetNamespaces::runIn for the client namespace and returns what it returns.
    template <typename F>
    auto inClient(F f) {
        return test::NetNamespaces::runIn(client, f);
    }
};

// Each test builds its own network in SetUp. network_ is optional so that a test can rebuild it
// with emplace, which destroys the old network first.
class IcmpNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NetNamespaces::available()) GTEST_SKIP() << "network namespaces need root";
        network_.emplace();
        client_ = network_->client;
    }

    template <typename F>
    auto inClient(F f) {
        return network_->inClient(f);
    }

    std::optional<IcmpNetwork> network_;
    std::string client_;
};

TEST_F(IcmpNamespaceTest, EachSocketKindAnswersEveryOutcome) {
    struct Case {
        const char* destination;
        std::uint32_t replies;
        std::uint32_t status;
        const char* answeredBy;  // the address the reply or the error came from
    };
    const Case cases[] = {
        {"10.232.1.2", 1, kIpSuccess, "10.232.1.2"},
        {"10.231.0.2", 1, kIpSuccess, "10.231.0.2"},
        {"10.232.2.7", 0, kIpReqTimedOut, "10.232.2.7"},
        {"10.232.3.7", 0, kIpDestHostUnreachable, "10.231.0.2"},
        {"10.232.5.7", 0, kIpDestNetUnreachable, "10.231.0.2"},
        {"10.233.0.7", 0, kIpDestHostUnreachable, "10.233.0.7"},
    };
    for (const auto kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw, IcmpSocketKind::Automatic}) {
        // The datagram kind uses the network from SetUp. Raw and automatic each get a fresh one,
        // as the burst limit above requires when a test needs more routing errors.
        if (kind != IcmpSocketKind::Datagram) network_.emplace();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + " " + c.destination);
            const Echo e = inClient([&] {
                LiveIcmp icmp(kind);
                return echo(icmp, c.destination, 400);
            });
            EXPECT_EQ(e.replies, c.replies);
            EXPECT_EQ(e.reply.status, c.status);
            EXPECT_EQ(e.reply.address, c.answeredBy);
            // A reply must carry the default payload back. A failure must also leave the status as
            // the last OS error.
            if (c.replies) {
                EXPECT_EQ(e.reply.data, std::vector<std::uint8_t>(32, 'X'));
            } else {
                EXPECT_EQ(e.lastError, c.status);
            }
        }
    }
}

TEST_F(IcmpNamespaceTest, TheAutomaticKindFallsBackToRawWhereDatagramsAreNotAllowed) {
    // A range from 1 to 0 is empty, so no group may open a datagram ICMP socket in the client.
    network_->net->exec(client_, "sysctl -qw 'net.ipv4.ping_group_range=1 0'");
    const auto [kind, e] = inClient([] {
        LiveIcmp icmp;
        return std::make_pair(LiveIcmp::availableKind(), echo(icmp, "10.232.1.2", 1000));
    });
    // With datagrams refused, the automatic kind settles on raw, which root may open, and the echo
    // still gets its reply.
    EXPECT_EQ(kind, IcmpSocketKind::Raw);  // the tests run as root
    EXPECT_EQ(e.replies, 1u);
    // A forced datagram socket there is refused at once, with what to change.
    const auto refused = inClient([] {
        LiveIcmp icmp(IcmpSocketKind::Datagram);
        IcmpHandle handle = 0;
        const Status status = icmp.icmpCreateFile(handle);
        // The detail is taken inside the same namespace call, right after the failed create.
        return std::make_pair(status, TakeLastOsErrorDetail());
    });
    EXPECT_EQ(refused.first, kErrorAccessDenied);
    EXPECT_NE(refused.second.find("ping_group_range"), std::string::npos);
}

TEST_F(IcmpNamespaceTest, ConcurrentEchoesEachGetTheirOwnAnswer) {
    for (const auto kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
        SCOPED_TRACE(kindName(kind));
        LiveIcmp icmp(kind);
        const int failures = inClient([&] {
            const char* destinations[] = {"10.232.1.2", "10.232.1.3", "10.232.2.9", "10.232.1.2"};
            std::vector<std::future<bool>> results;
            for (int i = 0; i < 24; ++i) {
                // i is captured by value because the loop variable changes before the thread reads
                // it.
                results.push_back(std::async(std::launch::async, [&, i] {
                    // Each thread sends its own payload; with raw sockets every thread
                    // sees every reply, so a mix-up shows as foreign data or address.
                    const std::string destination = destinations[i % 4];
                    const auto payload = bytes("thread " + std::to_string(i) + " payload");
                    const Echo e = echo(icmp, destination, 600, payload);
                    if (destination == "10.232.2.9")
                        return e.replies == 0 && e.reply.status == kIpReqTimedOut;
                    return e.replies == 1 && e.reply.address == destination && e.reply.data == payload;
                }));
            }
            int failed = 0;
            // get() waits for each thread, so every echo has ended before the namespace call
            // returns the count of failures.
            for (auto& r : results) failed += r.get() ? 0 : 1;
            return failed;
        });
        EXPECT_EQ(failures, 0);
    }
}

// Anyone on the path who sees our echo request can send back a reply with its identifier,
// sequence and payload. A forger in the target namespace answers each request to the
// blackholed 10.232.2.0/24 itself: for 10.232.2.7 from another address (not the computer
// asked: the echo times out), for 10.232.2.8 from that very address (taken, which shows the
// forged replies do reach the socket).
TEST_F(IcmpNamespaceTest, AReplyFromAnotherAddressThanTheOneAskedIsNoReply) {
    // The process id in the name keeps concurrent runs of the test from sharing a directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("qs-icmp-forger-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The script listens to IPv4 packets in the target namespace for up to 40 seconds. For each
    // echo request to one of its two addresses, it sends back an echo reply with a recomputed
    // checksum, from the source its table assigns, to the asker. It creates the ready file once
    // its sockets are open.
    std::ofstream(dir / "forger.py") << R"(import socket, struct, sys, time
forged_source = {"10.232.2.7": "10.232.9.9", "10.232.2.8": "10.232.2.8"}
def checksum(b):
    if len(b) % 2: b += b"\0"
    s = sum(struct.unpack("!%dH" % (len(b) // 2), b))
    s = (s >> 16) + (s & 0xffff); s += s >> 16
    return ~s & 0xffff
sniff = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
sniff.settimeout(0.2)
out = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
open(sys.argv[1], "w").close()
end = time.time() + 40
while time.time() < end:
    try:
        packet = sniff.recv(65535)
    except socket.timeout:
        continue
    header = (packet[0] & 15) * 4
    asker, asked = socket.inet_ntoa(packet[12:16]), socket.inet_ntoa(packet[16:20])
    icmp = bytearray(packet[header:])
    if packet[9] != 1 or not icmp or icmp[0] != 8 or asked not in forged_source:
        continue
    icmp[0] = 0
    icmp[2:4] = b"\0\0"
    icmp[2:4] = struct.pack("!H", checksum(bytes(icmp)))
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(icmp), 0, 0, 64, 1, 0,
                     socket.inet_aton(forged_source[asked]), socket.inet_aton(asker))
    out.sendto(ip + bytes(icmp), (asker, 0))
)";
    const auto ready = dir / "ready";
    // Runs the script in the background inside the target namespace, under a 60-second timeout,
    // and saves its pid for the kill at the end.
    const std::string start = "ip netns exec " + network_->target + " timeout 60 python3 " +
                              (dir / "forger.py").string() + " " + ready.string() + " & echo $! > " +
                              (dir / "pid").string();
    ASSERT_EQ(std::system(start.c_str()), 0);
    // Waits up to 100 × 50 ms, five seconds, for the ready file.
    for (int i = 0; i < 100 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the forger did not start";
    for (const auto kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
        SCOPED_TRACE(kindName(kind));
        const auto [spoofed, genuine] = inClient([&] {
            LiveIcmp icmp(kind);
            return std::make_pair(echo(icmp, "10.232.2.7", 600), echo(icmp, "10.232.2.8", 600));
        });
        EXPECT_EQ(spoofed.replies, 0u) << spoofed.reply.address;
        EXPECT_EQ(spoofed.reply.status, kIpReqTimedOut);
        EXPECT_EQ(genuine.replies, 1u);
        EXPECT_EQ(genuine.reply.address, "10.232.2.8");
        EXPECT_EQ(genuine.reply.data, std::vector<std::uint8_t>(32, 'X'));
    }
    // Stops the script by its saved pid; otherwise its own timeout ends it.
    std::system(("kill $(cat " + (dir / "pid").string() + ") 2>/dev/null").c_str());
    std::filesystem::remove_all(dir);
}

TEST_F(IcmpNamespaceTest, AHardCancelEndsTheWaitLongBeforeTheTimeOut) {
    for (const auto kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
        SCOPED_TRACE(kindName(kind));
        AbandonToken token;
        // The canceller holds its own copy of the token and abandons after 200 ms, while the echo
        // waits under a 30-second timeout.
        std::thread canceller([token] {
            std::this_thread::sleep_for(200ms);
            token.abandon();
        });
        const auto started = std::chrono::steady_clock::now();
        const Echo e = inClient([&] {
            // The scope is opened inside the namespace call, where the echo runs, so the abandon
            // applies to that wait.
            AbandonScope scope(token);
            LiveIcmp icmp(kind);
            return echo(icmp, "10.232.2.9", 30000);
        });
        const auto took = std::chrono::steady_clock::now() - started;
        canceller.join();
        // A cancelled wait reports a timeout, the same as silence.
        EXPECT_EQ(e.replies, 0u);
        EXPECT_EQ(e.reply.status, kIpReqTimedOut);
        EXPECT_LT(took, 10s);  // the time-out was 30 s; the cancel came after 0.2 s
    }
}

}  // namespace
}  // namespace qs::platform::live
