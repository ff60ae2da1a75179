/*
 * Tests LiveServiceControl against a ScriptedServer that speaks svcctl over FakePipes. The
 * fixture's opener records each open as "host|pipe" and fails with openerStatus when that is set;
 * otherwise it hands out a pipe to the one server. The scripted OpenServiceW tells services apart
 * by name and gives each one a distinct handle. The tests check that one manager connection
 * carries every call over a single pipe, which codes failures return, and that a buffer too small
 * for the dependent services is asked for again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "live_rpc/FakePipe.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveServiceControl.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/Svcctl.h"

namespace qs::platform::live {
namespace {

using test::Bytes;
using test::handleAnswer;
using test::ScriptedServer;
using test::statusAnswer;
namespace svcctl = rpc::svcctl;

// A service status answer: seven words with the given state in the second, followed by the call's
// status.
Bytes serviceStatusAnswer(std::uint32_t state, std::uint32_t status) {
    Bytes b;
    for (std::uint32_t v : {0x10u, state, 1u, 0u, 0u, 0u, 0u, status}) test::putLe(b, v, 4);
    return b;
}

struct ServiceFixture : ::testing::Test {
    ScriptedServer server;
    Status openerStatus = 0;
    std::vector<std::string> opened;
    LiveServiceControl scm{[this](const std::string& host, const std::string& pipe,
                                  std::unique_ptr<rpc::RpcTransport>& transport) -> Status {
        opened.push_back(host + "|" + pipe);
        if (openerStatus != 0) return openerStatus;
        transport = std::make_unique<test::FakePipe>(server.handler());
        return 0;
    }};

    void SetUp() override {
        server.operations[svcctl::kOpenSCManagerW] = [](const Bytes&) { return handleAnswer(1); };
        server.operations[svcctl::kCloseServiceHandle] = [](const Bytes&) { return handleAnswer(0); };
        // Spooler gets handle 2 and Disabled gets handle 3. Any other name fails with
        // kErrorServiceDoesNotExist and a zeroed handle.
        server.operations[svcctl::kOpenServiceW] = [](const Bytes& request) {
            rpc::NdrReader r(request);
            r.contextHandle();
            const std::string name = r.conformantVaryingString();
            if (name == "Spooler") return handleAnswer(2);
            if (name == "Disabled") return handleAnswer(3);
            return handleAnswer(0, kErrorServiceDoesNotExist);
        };
        server.operations[svcctl::kStartServiceW] = [](const Bytes& request) {
            // Byte 4 of the request is the number handleAnswer stored in the handle, so starting
            // the service opened as Disabled (3) fails with kErrorServiceDisabled.
            return statusAnswer(request[4] == 3 ? kErrorServiceDisabled : 0);
        };
        server.operations[svcctl::kControlService] = [](const Bytes&) {
            return serviceStatusAnswer(kServiceStopPending, 0);
        };
    }
};

TEST_F(ServiceFixture, StartsAndStopsAServiceOverOnePipe) {
    ScHandle manager = 0, spooler = 0;
    ASSERT_EQ(scm.openSCManager("\\\\PC01", kScManagerConnect, manager), 0u);
    // The leading backslashes are stripped from the pipe's host.
    EXPECT_EQ(opened, std::vector<std::string>{"PC01|svcctl"});
    {
        // The OpenSCManagerW request still carries the machine name as the caller wrote it, after
        // the pointer that comes before it.
        rpc::NdrReader r(server.calls.at(0).second);
        r.pointer();
        EXPECT_EQ(r.conformantVaryingString(), "\\\\PC01");
    }
    ASSERT_EQ(scm.openService(manager, "Spooler", kServiceAllAccess, spooler), 0u);
    EXPECT_EQ(scm.startService(spooler), 0u);
    ServiceStatus status;
    EXPECT_EQ(scm.controlService(spooler, kServiceControlStop, status), 0u);
    EXPECT_EQ(status.currentState, kServiceStopPending);
    EXPECT_EQ(scm.closeServiceHandle(spooler), 0u);
    EXPECT_EQ(scm.closeServiceHandle(manager), 0u);
    EXPECT_EQ(scm.openHandleCount(), 0u);
    // Every call, from the first open to the last close, went over the one pipe.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ServiceFixture, FailuresAnswerTheCodesOfTheWindowsCalls) {
    ScHandle manager = 0, disabled = 0;
    ASSERT_EQ(scm.openSCManager("PC01", kScManagerConnect, manager), 0u);
    ASSERT_EQ(scm.openService(manager, "Disabled", kServiceStart, disabled), 0u);
    // The handle starts nonzero so the final check shows that the failed open reset it.
    ScHandle none = 42;
    ServiceStatus status;
    struct Case {
        const char* name;
        std::function<Status()> call;
        Status expected;
    };
    const std::vector<Case> cases = {
        {"no such service", [&] { return scm.openService(manager, "Nope", kServiceStart, none); },
         kErrorServiceDoesNotExist},
        {"disabled service", [&] { return scm.startService(disabled); }, kErrorServiceDisabled},
        {"service handle used as manager", [&] { return scm.openService(disabled, "Spooler", 1, none); },
         kErrorInvalidHandle},
        {"unknown handle", [&] { return scm.queryServiceStatus(9999, status); }, kErrorInvalidHandle},
        {"operation the server does not implement", [&] { return scm.queryServiceStatus(disabled, status); },
         1745},
        {"local computer", [&] { return scm.openSCManager("", kScManagerConnect, none); },
         kErrorNotSupported},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(none, 0u);
    // The manager and the disabled service's handle stay open, and the failed calls added none.
    EXPECT_EQ(scm.openHandleCount(), 2u);
}

TEST_F(ServiceFixture, ManagerOfAComputerThatCannotBeReached) {
    // A missing computer or pipe becomes kRpcServerUnavailable, while access, logon and abort
    // failures keep their own code.
    const std::pair<Status, Status> cases[] = {
        {kErrorBadNetpath, kRpcServerUnavailable},        {kErrorFileNotFound, kRpcServerUnavailable},
        {kErrorAccessDenied, kErrorAccessDenied},         {kErrorLogonFailure, kErrorLogonFailure},
        {kErrorOperationAborted, kErrorOperationAborted},
    };
    for (const auto& [opener, expected] : cases) {
        openerStatus = opener;
        ScHandle manager = 7;
        EXPECT_EQ(scm.openSCManager("PC09", kScManagerConnect, manager), expected) << opener;
        EXPECT_EQ(manager, 0u);
        // The error detail names the pipe path the opener was asked for.
        EXPECT_NE(TakeLastOsErrorDetail().find("\\\\PC09\\IPC$\\svcctl"), std::string::npos);
    }
}

TEST_F(ServiceFixture, DependentServicesAreAskedAgainWithTheSizeNeeded) {
    std::vector<std::uint32_t> sizes;
    // The request carries the handle, then the state filter, then the buffer size the client
    // offers.
    server.operations[svcctl::kEnumDependentServicesW] = [&sizes](const Bytes& request) {
        rpc::NdrReader r(request);
        r.contextHandle();
        r.u32();
        const std::uint32_t size = r.u32();
        sizes.push_back(size);
        // A 36-byte entry whose first word, 36, points just past it to where the UTF-16 name Fax
        // is appended. The other offsets stay 0, and the display name comes back empty.
        Bytes buffer(36, 0);
        buffer[0] = 36;
        for (char16_t c : std::u16string(u"Fax") + u'\0') test::putLe(buffer, c, 2);
        // Any offer under 5000 gets an empty buffer, 5000 as the size needed and kErrorMoreData.
        if (size < 5000) {
            Bytes b;
            test::putLe(b, 0, 4);
            test::putLe(b, 5000, 4);
            test::putLe(b, 0, 4);
            test::putLe(b, kErrorMoreData, 4);
            return b;
        }
        // With enough room, the answer holds the buffer, its size as the bytes needed, a count of
        // one service and status 0.
        Bytes b;
        test::putLe(b, buffer.size(), 4);
        b.insert(b.end(), buffer.begin(), buffer.end());
        test::putLe(b, buffer.size(), 4);
        test::putLe(b, 1, 4);
        test::putLe(b, 0, 4);
        return b;
    };
    ScHandle manager = 0, spooler = 0;
    ASSERT_EQ(scm.openSCManager("PC01", kScManagerConnect, manager), 0u);
    ASSERT_EQ(scm.openService(manager, "Spooler", kServiceEnumerateDependents, spooler), 0u);
    std::vector<EnumServiceStatus> services;
    ASSERT_EQ(scm.enumDependentServices(spooler, kServiceStateAll, services), 0u);
    // 4096 is the client's first offer, and the second request uses the 5000 the server asked for.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{4096, 5000}));
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].serviceName, "Fax");
    EXPECT_EQ(services[0].displayName, "");
}

}  // namespace
}  // namespace qs::platform::live
