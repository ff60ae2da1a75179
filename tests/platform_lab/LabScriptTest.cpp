// The lab's script: the journal of calls, scripted answers, hooks and the behaviours a lab
// folder cannot describe. Run it under the tsan preset too.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/lab/LabScript.h"
#include "support/LabFixture.h"

using namespace qs::platform;
using qs::platform::lab::LabCall;
using qs::platform::lab::LabScript;
using qs::test::LabFixture;

namespace {

// The key path is used to open the key. The first test also expects it as the subject of the open
// entry and as the detail of each query entry in the journal.
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Opens HKLM\...\CurrentVersion of `machine` and reads "CurrentVersion" `times` times; the
// statuses of the reads.
std::vector<Status> readVersion(Platform& p, const std::string& machine, int times) {
    std::vector<Status> out;
    HKey root = 0, key = 0;
    // When the connect fails, the result is a one-element vector holding that status, so callers
    // can compare it with a single-status vector. No query runs and nothing is left open.
    if (Status s = p.registry.connectRegistry(machine, kHkeyLocalMachine, root)) return {s};
    // When the open fails, the root handle is closed before returning, so the lab's open-handle
    // count stays balanced.
    if (Status s = p.registry.openKey(root, kCurrentVersion, kKeyRead, key)) {
        p.registry.closeKey(root);
        return {s};
    }
    // Each query is its own call. It gets its own journal entry and uses up one scripted answer,
    // which is what the answer-counting tests rely on.
    for (int i = 0; i < times; ++i) {
        RegValue v;
        out.push_back(p.registry.queryValue(key, "CurrentVersion", v));
    }
    // The subkey is closed before the root that it was opened from.
    p.registry.closeKey(key);
    p.registry.closeKey(root);
    return out;
}

}  // namespace

TEST(LabScript, TheJournalTellsWhichCallReachedWhichComputerAndWhatItAskedFor) {
    LabFixture lab;
    lab.computer("PC01");
    auto& p = lab.platform();
    auto& script = lab.script();
    // A lower-case name with leading backslashes still reaches the lab computer "PC01".
    EXPECT_EQ(readVersion(p, "\\\\pc01", 1), std::vector<Status>{0});
    HKey none = 0;
    // GHOST is not a lab computer, so the connect fails. The failed call is still written to the
    // journal.
    EXPECT_EQ(p.registry.connectRegistry("\\\\GHOST", kHkeyLocalMachine, none), kErrorBadNetpath);

    const auto connects = script.calls("RegConnectRegistry");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[0].machine, "\\\\pc01");
    EXPECT_EQ(connects[0].computer, "PC01");
    EXPECT_EQ(connects[0].subject, "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(connects[1].computer, "");  // no such lab computer: matched by the name it was given
    // The computer filter ignores case and the leading backslashes of the name given: "\\\\GHOST"
    // is found with "ghost".
    EXPECT_EQ(script.count("RegConnectRegistry", "ghost"), 1u);
    // Call names are compared without case too.
    EXPECT_EQ(script.count("regconnectregistry", "Pc01"), 1u);
    // The two closeKey calls are not among the three entries, so closing a key adds nothing to
    // PC01's count.
    EXPECT_EQ(script.count(LabScript::kAny, "PC01"), 3u);  // connect, open, query

    // The second argument narrows the list to calls that reached PC01.
    const auto queries = script.calls("RegQueryValueEx", "PC01");
    ASSERT_EQ(queries.size(), 1u);
    // A query entry names the value as its subject and carries, as its detail, the path that the
    // key handle was opened at.
    EXPECT_EQ(queries[0].subject, "CurrentVersion");
    EXPECT_EQ(queries[0].detail, kCurrentVersion);
    EXPECT_EQ(script.calls("RegOpenKeyEx")[0].subject, kCurrentVersion);

    // clearCalls only empties the journal. The lab computers and any answers are untouched.
    script.clearCalls();
    EXPECT_TRUE(script.calls().empty());
    // With recording off, calls still run but leave no entries, even though readVersion here is
    // given the bare name "PC01".
    script.setRecording(false);
    readVersion(p, "PC01", 1);
    EXPECT_TRUE(script.calls().empty());
}

TEST(LabScript, ScriptedAnswersReplaceTheNextCallsThenTheLabAnswersAgain) {
    LabFixture lab;
    lab.computer("PC01");
    lab.computer("PC02");
    auto& p = lab.platform();
    auto& script = lab.script();
    // These are two answers for PC01's queries. The last argument is how many calls they replace.
    script.answer("RegQueryValueEx", "PC01", kRpcServerUnavailable, 2);
    // unusedAnswers counts the uses still left, not the number of answer() calls.
    EXPECT_EQ(script.unusedAnswers(), 2u);
    // A query to PC02 neither gets nor uses up PC01's answers.
    EXPECT_EQ(readVersion(p, "PC02", 1), std::vector<Status>{0});  // another computer
    // Three reads take the two scripted failures and then fall through to the lab, which answers
    // 0.
    EXPECT_EQ(readVersion(p, "PC01", 3),
              (std::vector<Status>{kRpcServerUnavailable, kRpcServerUnavailable, 0}));
    EXPECT_EQ(script.unusedAnswers(), 0u);
    // Scripted calls are in the journal like any other.
    EXPECT_EQ(script.count("RegQueryValueEx", "PC01"), 3u);

    // Answers are used in the order they were given; kAny matches every computer.
    script.answer("RegConnectRegistry", LabScript::kAny, kErrorAccessDenied);
    // Both answers fit PC02. The kAny one was given first, so it is used first, even though the
    // PC02 one names the computer exactly.
    script.answer("RegConnectRegistry", "PC02", kErrorBadNetpath);
    // A failed connect ends readVersion, so each of these three reads makes exactly one connect
    // call.
    EXPECT_EQ(readVersion(p, "PC02", 1), std::vector<Status>{kErrorAccessDenied});
    EXPECT_EQ(readVersion(p, "PC02", 1), std::vector<Status>{kErrorBadNetpath});
    EXPECT_EQ(readVersion(p, "PC02", 1), std::vector<Status>{0});

    // Calls that answer an NTSTATUS get the counterpart of the Windows code.
    script.answer("LsaOpenPolicy", "PC01", kErrorAccessDenied);
    LsaHandle policy = 0;
    // The answer is given as a Windows error code. The NTSTATUS-returning LSA call reports the
    // matching kStatus value instead.
    EXPECT_EQ(p.netapi.lsaOpenPolicy("PC01", kPolicyViewLocalInformation, policy), kStatusAccessDenied);

    // An answer of 0 is a success that brings nothing.
    script.answer("gethostbyname", "pc01", 0);
    // The vector starts non-empty to show that the scripted success clears it rather than leaving
    // old entries.
    std::vector<std::string> addresses{"stale"};
    EXPECT_EQ(p.resolver.getHostByName("PC01", addresses), 0u);
    EXPECT_TRUE(addresses.empty());
    // The one-use answer is spent, so the lab resolves the name to the computer's own address.
    EXPECT_EQ(p.resolver.getHostByName("PC01", addresses), 0u);
    EXPECT_EQ(addresses, std::vector<std::string>{lab.computer("PC01").address()});

    // Five unused answers are given only so that clearAnswers has something to discard.
    script.answer("OpenSCManager", "PC01", kErrorAccessDenied, 5);
    script.clearAnswers();
    EXPECT_EQ(script.unusedAnswers(), 0u);
}

TEST(LabScript, AHookDecidesTheCallsItChooses) {
    LabFixture lab;
    lab.computer("PC01");
    auto& p = lab.platform();
    auto& script = lab.script();
    // Every second query of PC01's version fails; the hook sees what each call asks for.
    std::atomic<int> seen{0};
    // addHook returns an id that removeHook needs. A hook that returns nullopt leaves the call to
    // the lab.
    const auto id = script.addHook([&](const LabCall& call) -> std::optional<Status> {
        if (call.call != "RegQueryValueEx" || call.computer != "PC01" || call.subject != "CurrentVersion")
            return std::nullopt;
        // Only matching calls move the counter. Odd counts pass and even counts fail, so four
        // reads give 0, fail, 0, fail.
        return ++seen % 2 == 0 ? std::optional<Status>(kErrorInvalidParameter) : std::nullopt;
    });
    EXPECT_EQ(readVersion(p, "PC01", 4),
              (std::vector<Status>{0, kErrorInvalidParameter, 0, kErrorInvalidParameter}));

    // Scripted answers come before hooks.
    script.answer("RegQueryValueEx", "PC01", kErrorAccessDenied);
    // The first read takes the scripted answer without asking the hook. The second goes to the
    // hook as its fifth call, which is odd, so it passes.
    EXPECT_EQ(readVersion(p, "PC01", 2), (std::vector<Status>{kErrorAccessDenied, 0}));
    // 5 = 4 earlier calls + 1. This shows the scripted call never reached the hook.
    EXPECT_EQ(seen.load(), 5);

    script.removeHook(id);
    // Once the hook is removed, no read reaches it and the counter stays at 5.
    EXPECT_EQ(readVersion(p, "PC01", 2), (std::vector<Status>{0, 0}));
    EXPECT_EQ(seen.load(), 5);
}

TEST(LabScript, SetUpCallsOfTheTestThreadStayOutOfTheScript) {
    LabFixture lab;
    lab.computer("PC01");
    auto& p = lab.platform();
    auto& script = lab.script();
    script.answer("RegConnectRegistry", "PC01", kErrorAccessDenied);
    {
        // While this object lives, the test thread's calls skip both the journal and the scripted
        // answers.
        LabScript::Unscripted quiet;
        EXPECT_EQ(readVersion(p, "PC01", 1), std::vector<Status>{0});
    }
    EXPECT_TRUE(script.calls().empty());
    // The connect inside the scope did not use up the access-denied answer.
    EXPECT_EQ(script.unusedAnswers(), 1u);
    // The fixture's registry edits use the same scope.
    lab.setText("PC01", "HKLM\\SOFTWARE\\Test", "A", "1");
    EXPECT_TRUE(script.calls().empty());
    EXPECT_EQ(readVersion(p, "PC01", 1), std::vector<Status>{kErrorAccessDenied});
}

TEST(LabScript, ConnectionsShowWhetherAPasswordWasGivenNeverWhichOne) {
    LabFixture lab;
    // PC01 accepts only this user with this password.
    lab.computer("PC01").json()["credentials"] = {
        {{"user", "PC01\\Administrator"}, {"password", "Tr0ub4dor"}}};
    auto& p = lab.platform();
    NetResource r;
    r.remoteName = "\\\\PC01";
    EXPECT_EQ(p.wnet.wnetAddConnection2(r, std::string("Tr0ub4dor"), std::string("PC01\\Administrator"), 0),
              0u);
    // The connection is cancelled so that the next add is a fresh logon attempt.
    EXPECT_EQ(p.wnet.wnetCancelConnection2("\\\\PC01", 0, true), 0u);
    // An empty password is not the same as no password: it is checked against the credentials and
    // fails.
    EXPECT_EQ(p.wnet.wnetAddConnection2(r, std::string(), std::string("PC01\\Administrator"), 0),
              kErrorLogonFailure);
    // nullopt for both password and user means default credentials, which succeed here.
    EXPECT_EQ(p.wnet.wnetAddConnection2(r, std::nullopt, std::nullopt, 0), 0u);
    std::vector<std::string> kinds;
    for (const auto& c : lab.script().calls("WNetAddConnection2")) {
        // The subject is the user name. The detail only says what kind of password was given.
        kinds.push_back(c.subject + ": " + c.detail);
        // The password text must not appear in any recorded field.
        EXPECT_EQ((c.machine + c.subject + c.detail).find("Tr0ub4dor"), std::string::npos);
    }
    // The default-credentials entry has an empty subject because no user was given.
    EXPECT_EQ(kinds, (std::vector<std::string>{"PC01\\Administrator: password",
                                               "PC01\\Administrator: empty password", ": default password"}));
}

TEST(LabScript, TheLocalComputerCanReportAnotherWindowsFamily) {
    LabFixture lab;
    auto& p = lab.platform();
    EXPECT_EQ(p.local.getVersionEx().majorVersion, 5u);
    lab.script().setLocalVersion(OsVersionInfo{kVerPlatformWin32Windows, 4, 10, 1998});
    const OsVersionInfo v = p.local.getVersionEx();
    EXPECT_EQ(v.platformId, kVerPlatformWin32Windows);
    EXPECT_EQ(v.minorVersion, 10u);
    // nullopt removes the override, and getVersionEx goes back to the lab's own answer.
    lab.script().setLocalVersion(std::nullopt);
    EXPECT_EQ(p.local.getVersionEx().platformId, kVerPlatformWin32Nt);
}

TEST(LabScript, AServiceCanHangInItsStop) {
    LabFixture lab;
    lab.computer("PC01");
    auto& p = lab.platform();
    // The machine and service are given in another case and with backslashes. They still match
    // PC01 and LanmanServer when those are opened below.
    lab.script().hangServiceStops("\\\\pc01", "lanmanserver");
    ScHandle manager = 0, service = 0;
    ASSERT_EQ(p.services.openSCManager("PC01", kScManagerAllAccess, manager), 0u);
    ASSERT_EQ(p.services.openService(manager, "LanmanServer", kServiceAllAccess, service), 0u);
    ServiceStatus st;
    // The stop is accepted, but the service stays stop-pending instead of reaching stopped.
    ASSERT_EQ(p.services.controlService(service, kServiceControlStop, st), 0u);
    EXPECT_EQ(st.currentState, kServiceStopPending);
    // Repeated queries never move the stop forward: the checkpoint stays at 1 and the wait hint
    // stays at 2000.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(p.services.queryServiceStatus(service, st), 0u);
        EXPECT_EQ(st.currentState, kServiceStopPending);
        EXPECT_EQ(st.checkPoint, 1u);
        EXPECT_EQ(st.waitHint, 2000u);
    }
    EXPECT_EQ(p.services.controlService(service, kServiceControlStop, st),
              1061u);  // cannot accept the control
    // A stop-pending service counts as running for a start request.
    EXPECT_EQ(p.services.startService(service), kErrorServiceAlreadyRunning);
    // The two handles are the manager and the service.
    EXPECT_EQ(lab.network().openHandles().services, 2u);
    p.services.closeServiceHandle(service);
    p.services.closeServiceHandle(manager);
    EXPECT_EQ(lab.network().openHandles().total(), 0u);
}

// Workers that share a computer: a scripted answer for N calls is given exactly N times, and
// hooks come and go while calls run.
TEST(LabScript, AnswersAreCountedExactlyUnderManyWorkers) {
    LabFixture lab;
    lab.computer("PC01");
    auto& p = lab.platform();
    auto& script = lab.script();
    constexpr int kWorkers = 8;
    constexpr int kReads = 100;
    // There are 8 × 100 = 800 queries for only 150 answers, so every answer must be used exactly
    // once across the threads.
    script.answer("RegQueryValueEx", "PC01", kRpcServerUnavailable, 150);
    std::atomic<int> refused{0}, failedOtherwise{0};
    std::atomic<bool> stop{false};
    // This thread adds and removes a pass-through hook in a loop, so the hook list changes while
    // queries run.
    std::thread hooks([&] {
        while (!stop) {
            const auto id = script.addHook([](const LabCall&) { return std::optional<Status>(); });
            script.removeHook(id);
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            // Each worker opens its own root and key handles, so the workers share only the
            // computer and the script.
            for (Status s : readVersion(p, "PC01", kReads)) {
                if (s == kRpcServerUnavailable)
                    ++refused;
                else if (s != 0)
                    ++failedOtherwise;
            }
        });
    }
    for (auto& t : workers) t.join();
    // stop is set only after every worker has joined, so the hook churn overlaps every query.
    stop = true;
    hooks.join();
    EXPECT_EQ(refused.load(), 150);
    EXPECT_EQ(failedOtherwise.load(), 0);
    // All 800 queries are in the journal, both the scripted ones and the ones the lab answered.
    EXPECT_EQ(script.count("RegQueryValueEx", "PC01"), static_cast<std::size_t>(kWorkers * kReads));
    EXPECT_EQ(script.unusedAnswers(), 0u);
    // Every key that readVersion opened has been closed, including on the scripted failures.
    EXPECT_EQ(lab.network().openHandles().registryKeys, 0u);
}
