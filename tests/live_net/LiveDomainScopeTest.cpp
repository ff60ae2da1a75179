// Where an alternate credential of the live test domain may go when only the browse list put a
// computer under the domain: decided through the domain's own DNS (the forward zone and the
// reverse zone on its controller). The decision runs in a child process inside the domain's
// client namespace, whose only name server is the controller: this program again, with one
// test chosen, printing a line per computer for the parent to check.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/CredentialScope.h"
#include "platform/Platform.h"
#include "platform/live/LiveNetwork.h"
#include "support/LiveDomain.h"

namespace qs::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChildSwitch = "QS_LIVE_DOMAIN_SCOPE_IN_CLIENT";

// Runs only as the child the test below starts: QS_SCOPE_DOMAIN names the credential's domain,
// QS_SCOPE_MACHINES the computers (comma-separated), each taken as queued under that domain by
// the browse list alone.
TEST(LiveDomainScopeChild, DecideForEachComputer) {
    if (!std::getenv(kChildSwitch)) GTEST_SKIP() << "runs only inside the live domain's client namespace";
    const std::string domain = std::getenv("QS_SCOPE_DOMAIN");
    platform::live::LiveNetwork network;
    platform::ScopedPlatform installed(network.platform());
    std::istringstream machines(std::getenv("QS_SCOPE_MACHINES"));
    for (std::string machine; std::getline(machines, machine, ',');) {
        const auto decision =
            engine::ScopeAlternateCredentialFor(machine, domain, engine::DomainSource::BrowseList, nullptr);
        std::printf("SCOPE %s dns=%s offer=%d reason=%s\n", machine.c_str(),
                    engine::ConfirmedDnsName(machine).c_str(), decision.offer ? 1 : 0,
                    decision.reason.c_str());
    }
}

class LiveDomainScopeTest : public LiveDomainTest {};

TEST_F(LiveDomainScopeTest, OnlyTheDomainsDnsLetsACredentialFollowTheBrowseList) {
    const std::string member = lab().member();
    const std::string memberAddress = lab().value("MEMBER_ADDRESS");
    const std::string falsePtr = lab().value("FALSE_PTR_ADDRESS");
    const std::string stale = lab().staleComputer();
    const std::string memberDns = "live-mem1." + lab().dnsDomain();
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto r =
        lab().runInClient({"env", std::string(kChildSwitch) + "=1", "QS_SCOPE_DOMAIN=" + lab().domain(),
                           "QS_SCOPE_MACHINES=" + member + "," + memberAddress + "," + falsePtr + "," + stale,
                           self, "--gtest_filter=LiveDomainScopeChild.DecideForEachComputer"},
                          120s);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string withheld = ": the " + lab().domain() + " credential is not offered to it\n";
    const std::string byBrowseListAlone = " is under " + lab().domain() + " by the browse list alone";
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        // Its name leads to its address, which leads back to its name under the domain's suffix.
        {"a member by name", "SCOPE " + member + " dns=" + memberDns + " offer=1 reason=\n"},
        {"a member by address", "SCOPE " + memberAddress + " dns=" + memberDns + " offer=1 reason=\n"},
        // The reverse zone claims the member's name, but that name leads to another address.
        {"a reverse name that does not lead back",
         "SCOPE " + falsePtr + " dns= offer=0 reason=" + falsePtr + byBrowseListAlone},
        // A computer account that no DNS record names.
        {"a name the DNS does not know",
         "SCOPE " + stale + " dns= offer=0 reason=" + stale + byBrowseListAlone},
    };
    for (const auto& c : cases) EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(withheld), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qs::test
