#include <gtest/gtest.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <memory>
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
            EXPECT_EQ(std::count(a.addresses.begin(), a.addresses.end(), a.addresses.front()), 1);
        } else {
            EXPECT_TRUE(a.addresses.empty());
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
        EXPECT_EQ(a.found[i].second, std::vector<std::string>{lab().servers()[i].address});
    }
    EXPECT_NE(a.unknown, 0u);
}

}  // namespace
}  // namespace qs::platform::live
