#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

struct Echo {
    std::uint32_t replies = 0;
    EchoReply reply;
    std::uint32_t lastError = 0;
};

Echo echo(LiveIcmp& icmp, const std::string& destination, std::uint32_t timeoutMs,
          const std::vector<std::uint8_t>& payload = std::vector<std::uint8_t>(32, 'X')) {
    Echo e;
    IcmpHandle handle = 0;
    EXPECT_EQ(icmp.icmpCreateFile(handle), 0u);
    e.replies = icmp.icmpSendEcho(handle, destination, payload, timeoutMs, e.reply);
    e.lastError = GetLastOsError();
    EXPECT_EQ(icmp.icmpCloseHandle(handle), 0u);
    return e;
}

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
    for (const char* destination :
         {"", "PC01", "300.1.1.1", "0.0.0.0", "255.255.255.255", "224.0.0.1", "127.0.0.1 ", "1.2.3"}) {
        SCOPED_TRACE(destination);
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
    EXPECT_EQ(icmp.icmpSendEcho(handle + 1000, "127.0.0.1", {}, 500, reply), 0u);
    EXPECT_EQ(reply.status, kIpGeneralFailure);
    EXPECT_EQ(icmp.icmpCloseHandle(handle), 0u);
    EXPECT_EQ(icmp.icmpCloseHandle(handle), kErrorInvalidHandle);
    EXPECT_EQ(icmp.icmpSendEcho(handle, "127.0.0.1", {}, 500, reply), 0u);
}

TEST(LiveIcmpTest, IcmpErrorsMapToTheIpStatusCodes) {
    struct Case {
        std::uint8_t type, code;
        std::uint32_t status;
    };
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
    std::unique_ptr<test::NetNamespaces> net = std::make_unique<test::NetNamespaces>("icmp");
    std::string client = net->add("c");

    IcmpNetwork() {
        const std::string target = net->add("t");
        net->link(client, "10.231.0.1/24", target, "10.231.0.2/24");
        net->exec(client, "ip route add 10.232.0.0/16 via 10.231.0.2");
        net->exec(client, "ip route add unreachable 10.233.0.0/24");
        net->exec(client, "sysctl -qw 'net.ipv4.ping_group_range=0 2147483647'");
        net->exec(target, "sysctl -qw net.ipv4.ip_forward=1");
        net->exec(target, "sysctl -qw net.ipv4.icmp_ratelimit=0");
        net->exec(target, "ip addr add 10.232.1.2/32 dev lo");
        net->exec(target, "ip addr add 10.232.1.3/32 dev lo");
        net->exec(target, "ip route add blackhole 10.232.2.0/24");
        net->exec(target, "ip route add unreachable 10.232.3.0/24");
    }

    template <typename F>
    auto inClient(F f) {
        return test::NetNamespaces::runIn(client, f);
    }
};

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
            if (c.replies) {
                EXPECT_EQ(e.reply.data, std::vector<std::uint8_t>(32, 'X'));
            } else {
                EXPECT_EQ(e.lastError, c.status);
            }
        }
    }
}

TEST_F(IcmpNamespaceTest, TheAutomaticKindFallsBackToRawWhereDatagramsAreNotAllowed) {
    network_->net->exec(client_, "sysctl -qw 'net.ipv4.ping_group_range=1 0'");
    const auto [kind, e] = inClient([] {
        LiveIcmp icmp;
        return std::make_pair(LiveIcmp::availableKind(), echo(icmp, "10.232.1.2", 1000));
    });
    EXPECT_EQ(kind, IcmpSocketKind::Raw);  // the tests run as root
    EXPECT_EQ(e.replies, 1u);
    // A forced datagram socket there is refused at once, with what to change.
    const auto refused = inClient([] {
        LiveIcmp icmp(IcmpSocketKind::Datagram);
        IcmpHandle handle = 0;
        const Status status = icmp.icmpCreateFile(handle);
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
            for (auto& r : results) failed += r.get() ? 0 : 1;
            return failed;
        });
        EXPECT_EQ(failures, 0);
    }
}

TEST_F(IcmpNamespaceTest, AHardCancelEndsTheWaitLongBeforeTheTimeOut) {
    for (const auto kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
        SCOPED_TRACE(kindName(kind));
        AbandonToken token;
        std::thread canceller([token] {
            std::this_thread::sleep_for(200ms);
            token.abandon();
        });
        const auto started = std::chrono::steady_clock::now();
        const Echo e = inClient([&] {
            AbandonScope scope(token);
            LiveIcmp icmp(kind);
            return echo(icmp, "10.232.2.9", 30000);
        });
        const auto took = std::chrono::steady_clock::now() - started;
        canceller.join();
        EXPECT_EQ(e.replies, 0u);
        EXPECT_EQ(e.reply.status, kIpReqTimedOut);
        EXPECT_LT(took, 10s);  // the time-out was 30 s; the cancel came after 0.2 s
    }
}

}  // namespace
}  // namespace qs::platform::live
