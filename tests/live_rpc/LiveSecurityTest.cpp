/*
 * Tests how LiveSecurity's account lookup turns pipe failures, policy refusals and oversized names
 * into the codes of the security API. Each case builds its own ScriptedServer with lsarpc answers
 * and a LiveSecurity whose opener either fails with the case's status or hands out a FakePipe to
 * that server. The test then checks the returned code and that the lookup result's name was
 * cleared.
 */
#include <gtest/gtest.h>

#include "live_rpc/FakePipe.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveSecurity.h"
#include "platform/live/rpc/Lsarpc.h"

namespace qs::platform::live {
namespace {

using test::Bytes;
namespace lsarpc = rpc::lsarpc;

// A LookupNames answer that maps nothing.
Bytes noneMapped() {
    // Four zero words, followed by kStatusNoneMapped as the call's status.
    Bytes b;
    for (std::uint32_t v : {0u, 0u, 0u, 0u, lsarpc::kStatusNoneMapped}) test::putLe(b, v, 4);
    return b;
}

TEST(LiveSecurityTest, FailuresAnswerTheCodesOfTheSecurityApi) {
    struct Case {
        const char* name;
        Status opener;
        std::uint32_t openPolicyStatus;
        std::string system;
        Status expected;
    };
    const std::vector<Case> cases = {
        {"unknown account", 0, 0, "\\\\PC01", kErrorNoneMapped},
        {"policy refused", 0, kStatusAccessDenied, "PC01", kErrorAccessDenied},
        {"unreachable computer", kErrorBadNetpath, 0, "PC01", kRpcServerUnavailable},
        {"wrong password", kErrorLogonFailure, 0, "PC01", kErrorLogonFailure},
        {"local computer", 0, 0, "", kErrorNotSupported},
        {"local computer by dot", 0, 0, ".", kErrorNotSupported},
        {"name that would change the pipe path", 0, 0, "PC01/x", kRpcServerUnavailable},
    };
    for (const auto& c : cases) {
        test::ScriptedServer server;
        // OpenPolicy2 answers with handle 1, or with a zeroed handle when the case sets a nonzero
        // status.
        server.operations[lsarpc::kOpenPolicy2] = [&c](const Bytes&) {
            return test::handleAnswer(1, c.openPolicyStatus);
        };
        server.operations[lsarpc::kLookupNames] = [](const Bytes&) { return noneMapped(); };
        server.operations[lsarpc::kClose] = [](const Bytes&) { return test::handleAnswer(0); };
        LiveSecurity security(
            [&](const std::string&, const std::string&, std::unique_ptr<rpc::RpcTransport>& t) {
                // A nonzero opener status acts as a pipe that could not be opened.
                if (c.opener) return c.opener;
                t = std::make_unique<test::FakePipe>(server.handler());
                return Status{0};
            });
        AccountLookup a;
        // A stale name that the failed lookup must clear.
        a.name = "stale";
        EXPECT_EQ(security.lookupAccountName(c.system, "jdoe", a), c.expected) << c.name;
        EXPECT_EQ(a.name, "") << c.name;
    }
    // A name the protocol's 16-bit lengths cannot carry never reaches a server.
    LiveSecurity security([](const std::string&, const std::string&, std::unique_ptr<rpc::RpcTransport>&) {
        // The opener fails the test if it is ever called, which proves the oversized name is
        // refused before any pipe is opened.
        ADD_FAILURE() << "no pipe may be opened";
        return kErrorBadNetpath;
    });
    AccountLookup a;
    // 40000 characters exceed the 16-bit lengths, and the refusal is reported as an unmapped name.
    EXPECT_EQ(security.lookupAccountName("PC01", std::string(40000, 'u'), a), kErrorNoneMapped);
}

}  // namespace
}  // namespace qs::platform::live
