// The connection analysis of the machine queue over small labs: one result per way a check can
// fail, the operating-system labels, alternate credentials, the ping time, repeated runs,
// stopping, and the start and finishing steps as a window sees them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/RemoteConnectionCheck.h"
#include "queue/MachineQueue.h"
#include "support/LabFixture.h"
#include "zyn/Dialogs.h"

namespace qs::engine {
namespace {

using queue::MachineQueue;
using queue::QueueRow;
using test::LabFixture;

// Every call the analysis makes on the window, in order.
class RecordingView final : public ConnectionAnalysisView {
public:
    // Each override appends a short text to events, so a test can compare the whole sequence of
    // window calls with one vector.
    void statusPaneText(const std::string& text) override { events.push_back("pane " + text); }
    // Only the flags that are true appear in the text: busy=true, gridDisabled=true, reApply=false
    // is recorded as "busy on grid".
    void busyState(bool busy, bool gridDisabled, bool reApply) override {
        events.push_back(std::string("busy ") + (busy ? "on" : "off") + (gridDisabled ? " grid" : "") +
                         (reApply ? " reapply" : ""));
    }
    void queueGridEnabled(bool enabled) override { events.push_back(enabled ? "grid on" : "grid off"); }
    void clearQueueSelection() override { events.push_back("clear selection"); }
    // A running check enables the stop command; otherwise the check command is enabled again.
    void checkCommands(bool running) override {
        events.push_back(running ? "stop enabled" : "check enabled");
    }
    // Row positions are kept apart from events, so tests can check which queue positions got a
    // result and in what order.
    void rowWritten(std::size_t position) override { written.push_back(position); }

    std::vector<std::string> events;
    std::vector<std::size_t> written;
};

// Stands in for the options dialog. It counts showings and keeps a copy of the options it was
// shown. When check_ is true it overwrites them with chosen_ and answers true. When check_ is
// false it leaves them untouched and answers false, which acts as a cancel.
class ScriptedDialog final : public ConnectionCheckDialog {
public:
    explicit ScriptedDialog(bool check, ConnectionCheckOptions chosen = {})
        : check_(check), chosen_(chosen) {}
    bool execute(ConnectionCheckOptions& options) override {
        ++shown;
        seen = options;
        if (check_) options = chosen_;
        return check_;
    }
    int shown = 0;
    ConnectionCheckOptions seen;

private:
    bool check_;
    ConnectionCheckOptions chosen_;
};

// Each test gets one lab, one queue, a queued UI port and a recording view. The settings and
// credentials fields are read by analyze() at the moment it runs, so tests change them between
// runs.
class AnalysisTest : public ::testing::Test {
protected:
    // Rows start with an unknown status and empty OS and description texts, so any value seen
    // there afterwards was written by a run.
    void add(const std::string& machine, const std::string& domain = "CORP") {
        queue.AppendQueueRow(queue::kDefaultProvider, domain, machine, queue::kStatusUnknown, "", "");
    }

    // Runs the analysis to its end with the given settings and options.
    void analyze(int pingSeconds = 3) {
        // The platform scope is declared before the analysis, so it outlives it and every check of
        // the run sees the lab.
        platform::ScopedPlatform scope(lab.platform());
        RemoteConnectionAnalysis analysis(port, queue.table(), view);
        // The lambda captures this, so each run reads settings as they stand when the analysis
        // asks, not as they were when analyze was called.
        analysis.setSettingsSource([this] { return settings; });
        // An empty CredentialSource is not passed on.
        if (credentials) analysis.setCredentialSource(credentials);
        // The second field is disableQueue; this helper always runs with the grid disabled.
        analysis.setOptions({pingSeconds, true});
        ASSERT_TRUE(analysis.Start());
        drain(analysis);
    }

    void drain(RemoteConnectionAnalysis& analysis) {
        // Polls at most 2000 times with 10 ms waits, which is about 20 s. Each wait also runs UI
        // work the worker has posted. runPending then delivers what was posted after the last
        // poll, so the finishing calls reach the view before the test inspects it.
        for (int i = 0; i < 2000 && analysis.running(); ++i) port.waitAndRun(std::chrono::milliseconds(10));
        ASSERT_FALSE(analysis.running());
        port.runPending();
    }

    // Returns the row by value, a snapshot at the time of the call.
    QueueRow row(std::size_t i) const { return queue.row(i); }

    LabFixture lab;
    MachineQueue queue;
    zyn::QueuedUiPort port;
    RecordingView view;
    RunSettings settings;
    CredentialSource credentials;
};

// The status is asserted present before it is dereferenced. SCOPED_TRACE puts the machine name on
// any failure reported from here.
void expectResult(const QueueRow& row, int status, const std::string& os, const std::string& text) {
    SCOPED_TRACE(row.machine);
    ASSERT_TRUE(row.status.has_value());
    EXPECT_EQ(*row.status, status);
    EXPECT_EQ(row.operatingSystem, os);
    EXPECT_EQ(row.descriptions, text);
}

// A ping failure on the middle computer must not change its neighbours' results, and results must
// be written in table order, 0, 1, 2.
TEST_F(AnalysisTest, SecondComputerWithoutPingFailsAloneInTableOrder) {
    lab.computer("PC01");
    lab.computer("PC02").json()["icmp"] = {{"answers", false}};
    lab.computer("PC03");
    add("PC01");
    add("PC02");
    add("PC03");
    analyze();
    expectResult(row(0), 0, "Windows XP", "OK");
    expectResult(row(1), 1, "Unknown", "Failed to Ping");
    expectResult(row(2), 0, "Windows XP", "OK");
    EXPECT_EQ(view.written, (std::vector<std::size_t>{0, 1, 2}));
}

// One computer per outcome; the label is only learnt once every check has passed.
TEST_F(AnalysisTest, EachFailureAndEachOperatingSystemGivesItsRow) {
    // make configures the lab computer for one case, and the remaining fields are the row that
    // case expects.
    struct Case {
        const char* machine;
        std::function<void(LabFixture::Computer&)> make;
        int status;
        const char* os;
        const char* text;
    };
    // An unconfigured lab computer reports as Windows XP. Version 6.1 passes every check yet gets
    // the label "Unknown", because no label is expected for that version.
    const std::vector<Case> cases = {
        {"XP01", [](auto&) {}, 0, "Windows XP", "OK"},
        {"W2K01", [](auto& c) { c.version("5.0", "2195"); }, 0, "Windows 2000", "OK"},
        {"W2K301", [](auto& c) { c.version("5.2", "3790"); }, 0, "Windows 2003", "OK"},
        {"VISTA01", [](auto& c) { c.version("6.0", "6002"); }, 0, "Windows Vista", "OK"},
        {"NT401", [](auto& c) { c.version("4.0", "1381"); }, 0, "Windows NT4", "OK"},
        {"WIN701", [](auto& c) { c.version("6.1", "7601"); }, 0, "Unknown", "OK"},
        {"OFFLINE", [](auto& c) { c.faults()["offline"] = true; }, 1, "Unknown", "Failed to Ping"},
        {"NOSHARE", [](auto& c) { c.faults()["adminShares"] = false; }, 1, "Unknown",
         "Failed to Connect to ADMIN$ Share"},
        {"REFUSED", [](auto& c) { c.faults()["registry"] = "refused"; }, 1, "Unknown",
         "Failed to Connect to HKLM Registry Key"},
        {"UNREACH", [](auto& c) { c.faults()["registry"] = "unreachable"; }, 1, "Unknown",
         "Failed to Connect to HKLM Registry Key"},
    };
    // Each computer is configured before its row is queued, so the table order matches the order
    // of cases.
    for (const auto& c : cases) {
        c.make(lab.computer(c.machine));
        add(c.machine);
    }
    analyze();
    for (std::size_t i = 0; i < cases.size(); ++i)
        expectResult(row(i), cases[i].status, cases[i].os, cases[i].text);
}

// Each pass uses a fresh lab, so a RemoteRegistry service started in the first pass cannot already
// be running in the second. The port and view are shared between passes.
TEST_F(AnalysisTest, StoppedRemoteRegistryIsStartedOnlyWhenTheSettingIsOn) {
    for (bool start : {true, false}) {
        SCOPED_TRACE(start);
        LabFixture fresh;
        auto& c = fresh.computer("PC01");
        c.json()["services"] = {
            {{"name", "RemoteRegistry"},
             {"display", "Remote Registry"},
             {"state", "stopped"},
             {"start", "manual"}},
            {{"name", "LanmanServer"}, {"display", "Server"}, {"state", "running"}, {"start", "auto"}}};
        MachineQueue q;
        q.AppendQueueRow(queue::kDefaultProvider, "CORP", "PC01", queue::kStatusUnknown, "", "");
        platform::ScopedPlatform scope(fresh.platform());
        RemoteConnectionAnalysis analysis(port, q.table(), view);
        RunSettings s;
        s.startRegistryService = start;
        analysis.setSettingsSource([s] { return s; });
        ASSERT_TRUE(analysis.Start());
        drain(analysis);
        if (start)
            expectResult(q.row(0), 0, "Windows XP", "OK");
        else
            expectResult(q.row(0), 1, "Unknown", "Failed to Connect to HKLM Registry Key");
        // With the setting on, StartService must be called exactly once for PC01; with it off, it
        // must never be called.
        EXPECT_EQ(fresh.script().count("StartService", "PC01"), start ? 1u : 0u);
    }
}

// A workgroup computer that lets only its own Administrator in: the credential of WORKGROUP is
// found for a row of "workgroup", used, and its connection cancelled after the row.
TEST_F(AnalysisTest, CredentialOfTheDomainIsFoundWithoutCaseAndUsed) {
    auto& c = lab.computer("WG01").workgroup("WORKGROUP");
    c.json()["credentials"] = {{{"user", "WG01\\Administrator"}, {"password", "lab-secret"}}};
    add("WG01", "workgroup");
    std::vector<std::string> asked;
    // Every domain the analysis asks about is recorded. Only a domain that case-folds to
    // "workgroup" gets the credential, so a row queued as "workgroup" matches the computer's
    // WORKGROUP.
    credentials = [&asked](const std::string& domain) -> std::optional<WorkerCredential> {
        asked.push_back(domain);
        if (zyn::FoldCase(domain) != "workgroup") return std::nullopt;
        return WorkerCredential("WG01\\Administrator", "lab-secret");
    };

    // With alternate credentials off, the source must not even be consulted.
    settings.useAltCredentials = false;
    analyze();
    expectResult(row(0), 1, "Unknown", "Failed to Connect to HKLM Registry Key");
    EXPECT_TRUE(asked.empty());

    settings.useAltCredentials = true;
    analyze();
    expectResult(row(0), 0, "Windows XP", "OK");
    EXPECT_EQ(asked, std::vector<std::string>{"workgroup"});
    // The last connection made to WG01 must use the credential's user, and at least one cancel
    // must follow.
    const auto connections = lab.script().calls("WNetAddConnection2", "WG01");
    ASSERT_FALSE(connections.empty());
    EXPECT_EQ(connections.back().subject, "WG01\\Administrator");
    EXPECT_GE(lab.script().count("WNetCancelConnection2", "WG01"), 1u);
    // No connection of the row outlives it: a check without the credential fails again.
    settings.useAltCredentials = false;
    analyze();
    expectResult(row(0), 1, "Unknown", "Failed to Connect to HKLM Registry Key");
}

// The browse list shows WG01 in WORKGROUP: queued under OFFICE, it is not OFFICE's to be given
// OFFICE's credential, and the checks run without it.
TEST_F(AnalysisTest, ACredentialIsWithheldFromAComputerListedInAnotherDomain) {
    auto& c = lab.computer("WG01").workgroup("WORKGROUP");
    c.json()["credentials"] = {{{"user", "WG01\\Administrator"}, {"password", "lab-secret"}}};
    // The browse list places WG01 in WORKGROUP. The OFFICE row is therefore not given the
    // credential, even though the source below answers for every domain.
    lab.labJson()["browse"] = nlohmann::json::parse(R"([{"provider": "Microsoft Windows Network",
        "domains": [{"name": "WORKGROUP", "machines": ["WG01"]}]}])");
    add("WG01", "OFFICE");
    add("WG01", "WORKGROUP");
    credentials = [](const std::string&) -> std::optional<WorkerCredential> {
        return WorkerCredential("WG01\\Administrator", "lab-secret");
    };
    analyze();
    expectResult(row(0), 1, "Unknown", "Failed to Connect to HKLM Registry Key");
    expectResult(row(1), 0, "Windows XP", "OK");
    // Only one connection was made to WG01, and it belonged to the WORKGROUP row.
    EXPECT_EQ(lab.script().calls("WNetAddConnection2", "WG01").size(), 1u) << "only the WORKGROUP row's";
}

// analyze(0) gives a 0 ms timeout, which the 1 ms reply misses. analyze(1) gives 1000 ms, which it
// meets.
TEST_F(AnalysisTest, PingTimeIsSecondsTimesAThousand) {
    lab.computer("PC01").json()["icmp"] = {{"answers", true}, {"rttMs", 1}};
    add("PC01");
    analyze(0);  // 0 ms: the 1 ms answer comes too late
    expectResult(row(0), 1, "Unknown", "Failed to Ping");
    analyze(1);
    expectResult(row(0), 0, "Windows XP", "OK");

    struct Case {
        int seconds;
        std::uint32_t ms;
    };
    // The conversion is seconds×1000 clamped into uint32. 0 gives 0, 3 gives 3000, -2 clamps to 0,
    // and INT_MAX saturates at the largest uint32 instead of wrapping.
    for (const Case c : {Case{0, 0}, Case{3, 3000}, Case{-2, 0},
                         Case{std::numeric_limits<int>::max(), std::numeric_limits<std::uint32_t>::max()}})
        EXPECT_EQ(PingTimeoutMs(c.seconds), c.ms) << c.seconds;
}

TEST_F(AnalysisTest, SecondRunOverwritesTheFirstRowByRow) {
    lab.computer("PC01");
    lab.computer("PC02");
    add("PC01");
    add("PC02");
    // The scripted IcmpSendEcho answer makes only PC01's ping fail in this run. In the second run
    // row 0 turns OK, which shows the answer does not carry over.
    lab.script().answer("IcmpSendEcho", "PC01", 11010);
    analyze();
    expectResult(row(0), 1, "Unknown", "Failed to Ping");
    expectResult(row(1), 0, "Windows XP", "OK");
    lab.script().answer("IcmpSendEcho", "PC02", 11010);
    analyze();
    expectResult(row(0), 0, "Windows XP", "OK");
    expectResult(row(1), 1, "Unknown", "Failed to Ping");
}

TEST_F(AnalysisTest, StopIsHonouredBeforeTheNextRow) {
    for (const char* name : {"PC01", "PC02", "PC03"}) {
        lab.computer(name);
        add(name);
    }
    std::atomic<bool> inFirst{false};
    std::atomic<bool> release{false};
    // The hook holds PC01's ping until release is set and flags inFirst once it is inside. The
    // test can then act while the worker is known to be in row 0.
    lab.script().addHook([&](const platform::lab::LabCall& call) -> std::optional<platform::Status> {
        if (call.call == "IcmpSendEcho" && call.computer == "PC01") {
            inFirst = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    });
    platform::ScopedPlatform scope(lab.platform());
    RemoteConnectionAnalysis analysis(port, queue.table(), view);
    ASSERT_TRUE(analysis.Start());
    while (!inFirst) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A soft stop is asked for while row 0 is still mid-ping. It is set before release, so the
    // worker cannot reach row 1 first.
    analysis.Cancel(false);
    release = true;
    drain(analysis);
    expectResult(row(0), 0, "Windows XP", "OK");
    for (std::size_t i : {1u, 2u}) {
        // The later rows keep their unknown status and empty text, and PC02 is never pinged. The
        // last window call is the plain "busy off".
        EXPECT_EQ(row(i).status, queue::kStatusUnknown);
        EXPECT_EQ(row(i).descriptions, "");
    }
    EXPECT_EQ(lab.script().count("IcmpSendEcho", "PC02"), 0u);
    EXPECT_EQ(view.events.back(), "busy off");
}

// The grid may stay enabled during a run: a row deleted under it loses only its own result, and
// the rows after it get theirs where they now stand.
TEST_F(AnalysisTest, ResultsFollowTheRowIdentityWhenRowsMoveUnderTheRun) {
    for (const char* name : {"PC01", "PC02", "PC03"}) {
        lab.computer(name);
        add(name);
    }
    std::atomic<bool> inFirst{false};
    std::atomic<bool> release{false};
    lab.script().addHook([&](const platform::lab::LabCall& call) -> std::optional<platform::Status> {
        if (call.call == "IcmpSendEcho" && call.computer == "PC01") {
            inFirst = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    });
    platform::ScopedPlatform scope(lab.platform());
    RemoteConnectionAnalysis analysis(port, queue.table(), view);
    // disableQueue is false, so the grid stays usable during the run and the test may delete a row
    // under it.
    analysis.setOptions({3, false});
    ASSERT_TRUE(analysis.Start());
    while (!inFirst) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // PC01's row is deleted while its check is running. Its result must be dropped, and PC02 and
    // PC03 must get theirs at their new positions 0 and 1.
    EXPECT_EQ(queue.DeleteSelected({0}), 1u);
    release = true;
    drain(analysis);
    ASSERT_EQ(queue.rowCount(), 2u);
    EXPECT_EQ(row(0).machine, "PC02");
    expectResult(row(0), 0, "Windows XP", "OK");
    expectResult(row(1), 0, "Windows XP", "OK");
    EXPECT_EQ(view.written, (std::vector<std::size_t>{0, 1}));
}

TEST_F(AnalysisTest, HardStopEndsAtOnceAndWritesNothingMore) {
    // SLOW answers after 60 s once lab.open applies the latency with a factor of 1. A soft stop
    // would have to wait for that answer.
    auto& slow = lab.computer("SLOW");
    slow.json()["latencyMs"] = 60000;
    add("SLOW");
    add("PC01");
    lab.computer("PC01");
    auto options = LabFixture::zeroLatency();
    options.latencyFactor = 1;
    lab.open(options);
    platform::ScopedPlatform scope(lab.platform());
    RemoteConnectionAnalysis analysis(port, queue.table(), view);
    ASSERT_TRUE(analysis.Start());
    // The 20 ms pause gives the worker time to enter SLOW's first call before the hard stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Cancel(true) must return with the analysis already stopped, so no drain follows. runPending
    // delivers only what was posted, and no result write may be among it.
    analysis.Cancel(true);
    EXPECT_FALSE(analysis.running());
    port.runPending();
    EXPECT_TRUE(view.written.empty());
    EXPECT_EQ(row(0).descriptions, "");
    EXPECT_EQ(view.events.back(), "busy off");
}

// A step that raises ends its row only; the label reached so far is kept.
TEST_F(AnalysisTest, RaisedErrorGivesExceptionOccursAndTheNextRowGoesOn) {
    lab.computer("PC01");
    lab.computer("PC02");
    add("PC01", "BROKEN");
    add("PC02");
    // A throwing credential source stands in for a step that raises. Only row 0 becomes "Exception
    // Occurs", and row 1 is still checked normally.
    credentials = [](const std::string& domain) -> std::optional<WorkerCredential> {
        if (domain == "BROKEN") throw std::runtime_error("credential store gone");
        return std::nullopt;
    };
    analyze();
    expectResult(row(0), 1, "Unknown", "Exception Occurs");
    expectResult(row(1), 0, "Windows XP", "OK");
}

// With no rows, AnalyzeCommand shows a single warning and returns false before the options dialog.
// No window call is made.
TEST_F(AnalysisTest, EmptyQueueWarnsAndStartsNothing) {
    zyn::ScriptedDialogPresenter presenter;
    zyn::ScopedDialogPresenter installed(presenter);
    platform::ScopedPlatform scope(lab.platform());
    RemoteConnectionAnalysis analysis(port, queue.table(), view);
    ScriptedDialog dialog(true);
    EXPECT_FALSE(analysis.AnalyzeCommand(dialog));
    EXPECT_EQ(dialog.shown, 0);
    const auto requests = presenter.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Machine Queue is Empty");
    EXPECT_EQ(requests[0].message,
              "Machine Queue is Empty!\r\rBefore you can process this action you\rneed to add one or more "
              "computers to queue.\r");
    // remember is set on the warning request.
    EXPECT_TRUE(requests[0].remember);
    EXPECT_EQ(requests[0].icon, zyn::DialogIcon::Warning);
    EXPECT_TRUE(view.events.empty());
}

TEST_F(AnalysisTest, CancelledDialogStartsNothingAndCheckKeepsItsValues) {
    lab.computer("PC01");
    add("PC01");
    platform::ScopedPlatform scope(lab.platform());
    RemoteConnectionAnalysis analysis(port, queue.table(), view);
    // The defaults before any dialog are a 3 s ping and a disabled grid.
    EXPECT_EQ(analysis.options().pingSeconds, 3);
    EXPECT_TRUE(analysis.options().disableQueue);

    // A cancelled dialog starts nothing and writes nothing to the row.
    ScriptedDialog cancel(false);
    EXPECT_FALSE(analysis.AnalyzeCommand(cancel));
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(row(0).descriptions, "");

    // Options chosen in a confirmed dialog are kept by the analysis after the run. The next dialog
    // is shown them, as again.seen proves.
    ScriptedDialog check(true, {5, false});
    ASSERT_TRUE(analysis.AnalyzeCommand(check));
    drain(analysis);
    EXPECT_EQ(analysis.options().pingSeconds, 5);
    EXPECT_FALSE(analysis.options().disableQueue);
    ScriptedDialog again(false);
    analysis.AnalyzeCommand(again);
    EXPECT_EQ(again.seen.pingSeconds, 5);
}

// The window's side of a run: with the grid disabled, and with it left enabled.
TEST_F(AnalysisTest, StartAndFinishSwitchTheWindowInOrder) {
    lab.computer("PC01");
    add("PC01");
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable);
        // The same queue row is reused in both passes, so events are cleared to compare only this
        // pass.
        view.events.clear();
        platform::ScopedPlatform scope(lab.platform());
        RemoteConnectionAnalysis analysis(port, queue.table(), view);
        // While this source answers true, the final busy call is expected to carry reapply.
        analysis.setFailedComputersPresent([] { return true; });
        analysis.setOptions({3, disable});
        ASSERT_TRUE(analysis.Start());
        drain(analysis);
        std::vector<std::string> expected = {"clear selection"};
        if (disable) expected.push_back("grid off");
        expected.push_back("stop enabled");
        expected.push_back("pane Analyzing Remote Connection Status - Started!");
        expected.push_back(disable ? "busy on grid" : "busy on");
        expected.push_back(disable ? "busy on grid" : "busy on");  // re-asserted before the row
        if (disable) expected.push_back("grid on");
        expected.push_back("clear selection");
        expected.push_back("check enabled");
        expected.push_back("pane Analyzing Remote Connection Status - Finished!");
        expected.push_back("busy off reapply");
        EXPECT_EQ(view.events, expected);
    }
}

// Turning the option on is silent. Turning it off shows a single warning with remember set.
TEST(DisableQueueOption, UncheckingWarnsCheckingDoesNot) {
    zyn::ScriptedDialogPresenter presenter;
    zyn::ScopedDialogPresenter installed(presenter);
    DisableQueueOptionChanged(true);
    EXPECT_TRUE(presenter.requests().empty());
    DisableQueueOptionChanged(false);
    const auto requests = presenter.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Disable Machine Queue");
    EXPECT_EQ(
        requests[0].message,
        "Enable/Disable Machine Queue\r\rBy unchecking and enable machine queue grid to be active\rwhile "
        "executing the connection status check, please avoid to\rclick any line while the scan is in "
        "progress. You are only\rallowed to scroll up/down with the computer mouse.\r\rThank you.\r");
    EXPECT_TRUE(requests[0].remember);
    EXPECT_EQ(requests[0].icon, zyn::DialogIcon::Warning);
}

}  // namespace
}  // namespace qs::engine
