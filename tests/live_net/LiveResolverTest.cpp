/*
 * Exercises the Linux host resolver. It checks the mapping from getaddrinfo failures to Windows
 * Sockets codes, and forward and reverse lookups inside a network namespace with no route out. It
 * checks that an abandoned worker is answered at once, and that workgroup server names are
 * resolved by NetBIOS broadcast in the live lab. NetBIOS answers are built byte by byte by
 * nbAnswer. They are fed straight to parseNetBiosAnswer, or sent by RogueNameServer from a second
 * namespace joined to the client's by a veth link. Each lookup runs on a thread moved into its
 * namespace by NetNamespaces::runIn.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "live_net/NetNamespaces.h"
#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveResolver.h"
#include "support/LiveLab.h"

namespace qs::platform::live {
namespace {

TEST(LiveResolverTest, ResolverFailuresAnswerWindowsSocketsCodes) {
    struct Case {
        int gai;
        int sysErrno;
        Status expected;
    };
    // EAI_SYSTEM is the one case where errno decides the answer: ENOMEM maps to not enough memory,
    // and any other errno such as EIO maps to no recovery.
    const Case cases[] = {
        {0, 0, 0},
        {EAI_NONAME, 0, kWsaHostNotFound},
        {EAI_AGAIN, 0, kWsaTryAgain},
        {EAI_NODATA, 0, kWsaNoData},
        {EAI_ADDRFAMILY, 0, kWsaNoData},
        {EAI_FAIL, 0, kWsaNoRecovery},
        {EAI_MEMORY, 0, kErrorNotEnoughMemory},
        {EAI_SYSTEM, ENOMEM, kErrorNotEnoughMemory},
        {EAI_SYSTEM, EIO, kWsaNoRecovery},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gai);
        EXPECT_EQ(wsaCodeOfGaiError(c.gai, c.sysErrno), c.expected);
    }
}

// Every lookup runs in a namespace of its own with no route off this computer: the system
// resolver's name server is out of reach, so no query leaves the box.
class ResolverNamespaceTest : public ::testing::Test {
protected:
    // Each test gets a fresh set of namespaces tagged "dns" with one member, "i", that has only
    // loopback. Without root the test skips.
    void SetUp() override {
        if (!test::NetNamespaces::available()) GTEST_SKIP() << "network namespaces need root";
        net_ = std::make_unique<test::NetNamespaces>("dns");
        isolated_ = net_->add("i");
    }
    std::unique_ptr<test::NetNamespaces> net_;
    std::string isolated_;
};

TEST_F(ResolverNamespaceTest, ForwardLookups) {
    struct Answer {
        Status status = 0;
        std::vector<std::string> addresses;
        Status lastError = 0;
    };
    struct Case {
        const char* name;
        Status status;
        const char* firstAddress;
    };
    const Case cases[] = {
        {"127.0.0.1", 0, "127.0.0.1"},               // a dotted address is its own answer
        {"10.20.30.40", 0, "10.20.30.40"},           // also one nobody has
        {"localhost", 0, "127.0.0.1"},               // the hosts file
        {"", kWsaHostNotFound, nullptr},             // no name at all
        {"no-such-host-q7", kWsaTryAgain, nullptr},  // the name server cannot be reached
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup runs on a thread inside the isolated namespace. The last error is zeroed
        // first, so lastError shows only what getHostByName set.
        const Answer a = test::NetNamespaces::runIn(isolated_, [&] {
            Answer answer;
            SetLastOsError(0);
            answer.status = LiveResolver().getHostByName(c.name, answer.addresses);
            answer.lastError = GetLastOsError();
            return answer;
        });
        EXPECT_EQ(a.status, c.status);
        if (c.firstAddress) {
            ASSERT_FALSE(a.addresses.empty());
            EXPECT_EQ(a.addresses.front(), c.firstAddress);
            // The first address must appear only once, so the resolver does not list the same
            // address twice.
            EXPECT_EQ(std::count(a.addresses.begin(), a.addresses.end(), a.addresses.front()), 1);
        } else {
            EXPECT_TRUE(a.addresses.empty());
            // On failure the resolver also leaves its own return code as the last OS error.
            EXPECT_EQ(a.lastError, c.status);
        }
    }
}

TEST_F(ResolverNamespaceTest, ReverseLookups) {
    struct Case {
        const char* address;
        Status status;
        const char* name;
    };
    const Case cases[] = {
        {"127.0.0.1", 0, "localhost"},
        {"10.20.30.40", kWsaTryAgain, ""},  // the reverse zone's server cannot be reached
        {"PC01", kWsaInvalidArgument, ""},
        {"10.1.2", kWsaInvalidArgument, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto [status, name] = test::NetNamespaces::runIn(isolated_, [&] {
            // host starts as "stale", so each case also proves that a failed reverse lookup clears
            // the name to "" instead of keeping old text.
            std::string host = "stale";
            const Status s = LiveResolver().getHostByAddr(c.address, host);
            return std::make_pair(s, host);
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(ResolverNamespaceTest, AnAbandonedWorkerDoesNotWaitForTheResolver) {
    const auto [status, addresses] = test::NetNamespaces::runIn(isolated_, [] {
        // The token is abandoned before the scope binds it, so even localhost, which the hosts
        // file answers, returns kWsaInterrupted with no addresses.
        AbandonToken token;
        token.abandon();
        AbandonScope scope(token);
        std::vector<std::string> found;
        const Status s = LiveResolver().getHostByName("localhost", found);
        return std::make_pair(s, found);
    });
    EXPECT_EQ(status, kWsaInterrupted);
    EXPECT_TRUE(addresses.empty());
    // Bound but not abandoned: the lookup runs and answers.
    const auto answered = test::NetNamespaces::runIn(isolated_, [] {
        AbandonToken token;
        AbandonScope scope(token);
        std::vector<std::string> found;
        LiveResolver().getHostByName("localhost", found);
        return found;
    });
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered.front(), "127.0.0.1");
}

// Computer names of a workgroup without DNS: the servers' name service answers the broadcast.
class NetBiosResolverTest : public test::LiveLabTest {};

TEST_F(NetBiosResolverTest, ServerNamesResolveByBroadcastInTheClientNetwork) {
    struct Answer {
        std::string error;
        std::vector<std::pair<Status, std::vector<std::string>>> found;
        Status unknown = 0;
    };
    Answer a;
    // The lookups run on a thread of their own that first enters the client network. If that
    // fails, error carries why, and the assertions after join stop there.
    std::thread client([&] {
        if (!lab().enterClientNetwork(a.error)) return;
        LiveResolver resolver;
        for (const auto& server : lab().servers()) {
            std::vector<std::string> addresses;
            const Status s = resolver.getHostByName(server.name, addresses);
            a.found.emplace_back(s, addresses);
        }
        std::vector<std::string> none;
        a.unknown = resolver.getHostByName("NOSUCHPC-Q7", none);
    });
    client.join();
    ASSERT_TRUE(a.error.empty()) << a.error;
    ASSERT_EQ(a.found.size(), lab().servers().size());
    for (std::size_t i = 0; i < a.found.size(); ++i) {
        SCOPED_TRACE(lab().servers()[i].name);
        EXPECT_EQ(a.found[i].first, 0u);
        // Each server must answer exactly one address, the one the lab lists for it, in the lab's
        // server order.
        EXPECT_EQ(a.found[i].second, std::vector<std::string>{lab().servers()[i].address});
    }
    EXPECT_NE(a.unknown, 0u);
}

// ---- NetBIOS answers from anyone on the subnet ---------------------------------------------------

// A positive answer to `id` for `name` with one NB record holding `address`; type and result code
// as given, so a test can spoil one part at a time.
std::vector<std::uint8_t> nbAnswer(std::uint16_t id, const std::string& name, const char* address,
                                   std::uint8_t type = kNetBiosTypeNb, std::uint8_t result = 0) {
    // The 12-byte header carries id with its high byte first and result in the fourth byte. The
    // encoded name follows, then the record fields with type and class, and a 16-bit length of 6
    // covering two zero bytes and the four address bytes.
    std::vector<std::uint8_t> a = {static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id),
                                   0x85,
                                   result,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,
                                   0};
    const auto encoded = netBiosEncodedName(name);
    a.insert(a.end(), encoded.begin(), encoded.end());
    a.insert(a.end(), {0, type, 0, kNetBiosClassIn, 0, 0, 0x0e, 0x10, 0, 6, 0, 0});
    in_addr in{};
    ::inet_pton(AF_INET, address, &in);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&in.s_addr);
    a.insert(a.end(), bytes, bytes + 4);
    return a;
}

TEST(NetBiosAnswerTest, OnlyAPositiveAnswerToTheQueryAndNameCounts) {
    const std::uint16_t id = 0x4d2a;
    const auto good = nbAnswer(id, "live-pc1", "10.1.2.3");
    auto compressed = nbAnswer(id, "LIVE-PC1", "10.1.2.3");
    // The encoded name fills the 34 bytes after the 12-byte header. Replacing it with a two-byte
    // pointer gives a compressed name, which the parser must refuse.
    compressed.erase(compressed.begin() + 12, compressed.begin() + 12 + 34);
    compressed.insert(compressed.begin() + 12, {0xC0, 0x0C});
    auto longer = good;  // a second NB record after the first
    // Byte 12+34+9 is the low byte of the record-data length. Raising it from 6 to 12 and
    // appending a second 6-byte entry makes a datagram with two NB entries, whose first address
    // still counts.
    longer[12 + 34 + 9] = 12;
    longer.insert(longer.end(), {0, 0, 10, 9, 9, 9});
    auto cut = good;
    // One byte short of the last address byte.
    cut.resize(cut.size() - 1);
    auto query = good;
    query[2] = 0x01;  // the question itself, echoed back
    auto lying = good;
    lying[12 + 34 + 9] = 200;  // an NB length beyond the datagram
    struct Case {
        const char* what;
        std::vector<std::uint8_t> datagram;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"the answer", good, "10.1.2.3"},
        {"two NB records", longer, "10.1.2.3"},
        {"another ID", nbAnswer(id + 1, "LIVE-PC1", "10.1.2.3"), std::nullopt},
        {"another name", nbAnswer(id, "LIVE-PC2", "10.1.2.3"), std::nullopt},
        {"a status record", nbAnswer(id, "LIVE-PC1", "10.1.2.3", 0x21), std::nullopt},
        {"a negative answer", nbAnswer(id, "LIVE-PC1", "10.1.2.3", kNetBiosTypeNb, 3), std::nullopt},
        {"no address", nbAnswer(id, "LIVE-PC1", "0.0.0.0"), std::nullopt},
        {"a name pointer", compressed, std::nullopt},
        {"cut short", cut, std::nullopt},
        {"a query", query, std::nullopt},
        {"a record longer than the datagram", lying, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected name is "LIVE-PC1" while good was built from "live-pc1", so the lower-case
        // answer must still count.
        EXPECT_EQ(parseNetBiosAnswer(c.datagram.data(), c.datagram.size(), id, "LIVE-PC1"), c.address);
    }
}

// A computer of the subnet that answers every name query broadcast with the datagrams a test
// gives it, from a namespace of its own beside the resolver's.
class RogueNameServer {
public:
    using Answers = std::function<std::vector<std::vector<std::uint8_t>>(std::uint16_t id)>;

    // Starts the serving thread inside the namespace ns. It blocks until serve has set listening_,
    // which happens after the bind attempt whether or not the bind succeeded.
    RogueNameServer(const std::string& ns, Answers answers) : answers_(std::move(answers)) {
        thread_ = std::thread([this, ns] { test::NetNamespaces::runIn(ns, [this] { return serve(); }); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return listening_; });
    }
    ~RogueNameServer() {
        // serve reads stop_ once per 50 ms poll, so join returns within about one slice.
        stop_ = true;
        thread_.join();
    }
    std::vector<std::uint16_t> queryIds() {
        std::lock_guard lock(mutex_);
        return ids_;
    }

private:
    int serve() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(137);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
        {
            std::lock_guard lock(mutex_);
            listening_ = true;
        }
        ready_.notify_all();
        // Bounded: the test ends it, and no test runs for a minute.
        for (int slice = 0; bound && !stop_ && slice < 1200; ++slice) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::uint8_t query[576];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got =
                ::recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Datagrams shorter than a 12-byte header, or with the top bit of byte 2 set (as the
            // 0x85 nbAnswer writes there has), are skipped, so the server reacts only to queries.
            if (got < 12 || (query[2] & 0x80)) continue;
            // The query id is read high byte first and recorded under the lock before answering,
            // so queryIds sees every query the server received.
            const std::uint16_t id = static_cast<std::uint16_t>(query[0] << 8 | query[1]);
            {
                std::lock_guard lock(mutex_);
                ids_.push_back(id);
            }
            // Each datagram the test supplies for this id goes back to the sender's own address
            // and port.
            for (const auto& answer : answers_(id))
                ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
        if (fd >= 0) ::close(fd);
        return 0;
    }

    Answers answers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    // Guarded by mutex_ and signalled through ready_; the constructor waits on it.
    bool listening_ = false;
    std::vector<std::uint16_t> ids_;
};

class NetBiosRogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::NetNamespaces::available()) GTEST_SKIP() << "network namespaces need root";
        net_ = std::make_unique<test::NetNamespaces>("nb");
        client_ = net_->add("c");
        rogue_ = net_->add("r");
        net_->link(client_, "10.77.7.1/24", rogue_, "10.77.7.2/24");
    }
    // Resolves name from inside the client namespace and returns the status together with the
    // addresses found.
    std::pair<Status, std::vector<std::string>> lookUp(const std::string& name) {
        return test::NetNamespaces::runIn(client_, [&] {
            std::vector<std::string> found;
            const Status s = LiveResolver().getHostByName(name, found);
            return std::make_pair(s, found);
        });
    }
    std::unique_ptr<test::NetNamespaces> net_;
    std::string client_;
    std::string rogue_;
};

TEST_F(NetBiosRogueTest, AnswersForAnotherNameQueryOrKindAreIgnored) {
    RogueNameServer rogue(rogue_, [](std::uint16_t id) {
        return std::vector<std::vector<std::uint8_t>>{
            nbAnswer(static_cast<std::uint16_t>(id + 1), "TARGET-PC", "10.66.0.1"),
            nbAnswer(id, "OTHER-PC", "10.66.0.2"),
            nbAnswer(id, "TARGET-PC", "10.66.0.3", 0x21),
            nbAnswer(id, "TARGET-PC", "10.66.0.4", kNetBiosTypeNb, 3),
            nbAnswer(id, "TARGET-PC", "10.66.0.9"),
        };
    });
    const auto [status, addresses] = lookUp("target-pc");
    EXPECT_EQ(status, 0u);
    // Only the last datagram has the query's id, the target's name, the NB type and result 0; the
    // other four are ignored. The lower-case "target-pc" still matches "TARGET-PC".
    EXPECT_EQ(addresses, std::vector<std::string>{"10.66.0.9"});
}

TEST_F(NetBiosRogueTest, OnlyWrongAnswersLeaveTheNameUnknownAndEveryQueryHasAFreshId) {
    RogueNameServer rogue(rogue_, [](std::uint16_t id) {
        return std::vector<std::vector<std::uint8_t>>{
            nbAnswer(static_cast<std::uint16_t>(id + 1), "TARGET-PC", "10.66.0.1"),
            nbAnswer(static_cast<std::uint16_t>(id - 1), "TARGET-PC", "10.66.0.1"),
            nbAnswer(id, "TARGET-PC2", "10.66.0.2"),
        };
    });
    // Each lookup must fail: the three answers have a neighbouring id or another name.
    for (int lookup = 0; lookup < 2; ++lookup) {
        const auto [status, addresses] = lookUp("TARGET-PC");
        EXPECT_NE(status, 0u);
        EXPECT_TRUE(addresses.empty());
    }
    // Three tries per lookup keep their ID; the next lookup's must not follow from it.
    const auto ids = rogue.queryIds();
    // Two lookups of three tries each give six ids. The difference is cast to 16 bits so that a
    // wrap such as 0xFFFF to 0x0000 also counts as 1.
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(ids[3], ids[5]);
    EXPECT_NE(static_cast<std::uint16_t>(ids[3] - ids[0]), 1u);
}

}  // namespace
}  // namespace qs::platform::live
