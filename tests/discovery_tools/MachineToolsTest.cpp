// The machine tools over small labs: administrator rights, the disconnected-machines list with
// its refresh and its four-echo ping, and the add-active-machines ping.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/ActiveMachinesPing.h"
#include "discovery/AdminRightsCheck.h"
#include "discovery/DisconnectedMachines.h"
#include "discovery/MachineData.h"
#include "discovery/PingCycle.h"
#include "queue/MachineQueue.h"
#include "support/LabFixture.h"

namespace qs::discovery {
namespace {

using test::LabFixture;

// Records each callback a tool window makes so tests can check both values and order; busy and
// cancel-button changes share the one events list, so a test can pin their relative order, as in
// busy on, cancel shown, busy off, cancel hidden.
class RecordingView final : public ProcessedMachinesView {
public:
    void busyState(bool busy) override { events.push_back(busy ? "busy on" : "busy off"); }
    // Only the percent is kept and textShown is dropped, so no test here can check whether the
    // progress text was shown.
    void progress(int percent, bool textShown) override {
        progresses.push_back(percent);
        (void)textShown;
    }
    void statusText(const std::string& text) override { statuses.push_back(text); }
    // Keeps only the latest records text, so tests compare the final count text and not its
    // history.
    void recordsText(const std::string& text) override { records = text; }
    void cancelButtonVisible(bool visible) override {
        events.push_back(visible ? "cancel shown" : "cancel hidden");
    }
    // Row indices are kept in the order the window reports them, which lets a test check that
    // machines were answered one after another.
    void rowChanged(std::size_t row) override { changed.push_back(row); }

    std::vector<std::string> events;
    std::vector<int> progresses;
    std::vector<std::string> statuses;
    std::string records;
    std::vector<std::size_t> changed;
};

// The operator CORP\admin (a Domain Admin) last logged on to ADMIN01.
void operatorLoggedOn(LabFixture& lab) {
    // Writes a .reg-style fragment into ADMIN01's Winlogon key, giving the default user and
    // domain; tests call it before the lab platform is installed.
    lab.computer("ADMIN01").reg(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
        "\"DefaultUserName\"=\"admin\"\n\"DefaultDomainName\"=\"CORP\"\n");
}

// Pumps the queued UI port in 5 ms waits until busy() turns false, giving up after 3000 rounds.
// The final runPending delivers results posted just before busy dropped, so the view holds them
// before the caller's expectations run.
template <typename Busy>
void drain(zyn::QueuedUiPort& port, Busy busy) {
    for (int i = 0; i < 3000 && busy(); ++i) port.waitAndRun(std::chrono::milliseconds(5));
    // A gtest ASSERT in a void helper returns only from drain; the calling test carries on and
    // still runs its own checks.
    ASSERT_FALSE(busy());
    port.runPending();
}

// ---- administrator rights ---------------------------------------------------------------------

TEST(AdminRights, NoMachineOpensNothing) {
    // There is no lab and no ScopedPlatform here, so opening an empty machine list must answer
    // false and leave both the table and the records text empty.
    zyn::QueuedUiPort port;
    RecordingView view;
    AdminRightsWindow window(port, view);
    EXPECT_FALSE(window.Open({}));
    EXPECT_EQ(view.records, "");
    EXPECT_EQ(window.table().recordCount(), 0u);
}

TEST(AdminRights, EachMachineGetsItsAnswerInTurn) {
    LabFixture lab;
    operatorLoggedOn(lab);
    lab.computer("PC01");
    lab.computer("WG01").workgroup("WORKGROUP");
    // GONE is kept offline by a lab fault, while WG01 sits in a workgroup rather than the CORP
    // domain; the expected answers are true for PC01 and false for both of the others.
    lab.computer("GONE").faults()["offline"] = true;
    platform::ScopedPlatform scope(lab.platform());
    zyn::QueuedUiPort port;
    RecordingView view;
    AdminRightsWindow window(port, view);
    ASSERT_TRUE(window.Open({{1, "Microsoft Windows Network", "CORP", "PC01"},
                             {2, "Microsoft Windows Network", "WORKGROUP", "WG01"},
                             {3, "Microsoft Windows Network", "CORP", "GONE"}}));
    EXPECT_EQ(view.records, "3 Records");
    // Before Start every row's rights are unset, so an empty optional means "not yet checked",
    // which is distinct from a false answer.
    for (std::size_t row = 0; row < 3; ++row) EXPECT_FALSE(window.rights(row).has_value());

    window.Start();
    // busy is already true right after Start, before any pumping, so the checks run away from the
    // test thread and the port must be drained.
    EXPECT_TRUE(window.busy());
    drain(port, [&] { return window.busy(); });
    EXPECT_EQ(window.rights(0), std::optional<bool>(true));
    EXPECT_EQ(window.rights(1), std::optional<bool>(false));
    EXPECT_EQ(window.rights(2), std::optional<bool>(false));
    EXPECT_EQ(view.changed, (std::vector<std::size_t>{0, 1, 2}));
    // Each machine name appears in UNC form wrapped in RED tags; the trailing empty status clears
    // the line once the work is done.
    const std::vector<std::string> processing = {"Processing: <RED>\\\\PC01</RED>",
                                                 "Processing: <RED>\\\\WG01</RED>",
                                                 "Processing: <RED>\\\\GONE</RED>", ""};
    EXPECT_EQ(view.statuses, processing);
    // Progress rounds each finished share of three: 1/3 gives 33, 2/3 gives 67, then 100, and the
    // final 0 resets the bar.
    EXPECT_EQ(view.progresses, (std::vector<int>{33, 67, 100, 0}));
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"busy on", "cancel shown", "busy off", "cancel hidden"}));
}

TEST(AdminRights, ClosingWhileWorkingAsksAndNoKeepsItWorking) {
    LabFixture lab;
    operatorLoggedOn(lab);
    std::vector<ToolMachine> machines;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "PC0" + std::to_string(i);
        lab.computer(name);
        machines.push_back({i, "Microsoft Windows Network", "CORP", name});
    }
    // The hook spins inside any lab call for PC01 until release is set, which holds the worker on
    // the first machine while CloseQuery is asked; returning nullopt lets the call then go on as
    // usual.
    std::atomic<bool> release{false};
    lab.script().addHook([&](const platform::lab::LabCall& call) -> std::optional<platform::Status> {
        if (call.computer == "PC01")
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::nullopt;
    });
    platform::ScopedPlatform scope(lab.platform());
    zyn::QueuedUiPort port;
    RecordingView view;
    AdminRightsWindow window(port, view);
    ASSERT_TRUE(window.Open(machines));
    window.Start();

    std::vector<std::string> asked;
    // Answering No makes CloseQuery refuse the close and leaves the work running.
    EXPECT_FALSE(window.CloseQuery([&](const std::string& q) {
        asked.push_back(q);
        return false;
    }));
    EXPECT_TRUE(window.busy());
    // The Yes callback sets release before it returns, so the held worker can leave PC01's call;
    // busy is already false once CloseQuery returns true.
    EXPECT_TRUE(window.CloseQuery([&](const std::string& q) {
        asked.push_back(q);
        release = true;
        return true;
    }));
    EXPECT_EQ(asked, (std::vector<std::string>{"Stop process?", "Stop process?"}));
    EXPECT_FALSE(window.busy());
    // Results posted before the stop are delivered here; row 2 still has no answer afterwards.
    port.runPending();
    EXPECT_FALSE(window.rights(2).has_value());  // stopped before the last machine
}

// ---- disconnected machines --------------------------------------------------------------------

zyn::MemTable machineTable(
    const std::vector<std::tuple<std::int64_t, std::uint32_t, std::string, std::string, std::string>>& rows) {
    // Every column slot exists and unlisted fields stay default FieldValues; each Description is
    // "desc " plus the machine name, so a test can see that column carried into the list.
    zyn::MemTable table = NewMachineDataTable();
    for (const auto& [id, flags, provider, domain, machine] : rows) {
        std::vector<zyn::FieldValue> values(kMachineColumnCount);
        values[colID] = id;
        // Flags are widened to int64 because the flag column is read back as an int64.
        values[colDataContentFlag] = std::int64_t{flags};
        values[colProviderName] = provider;
        values[colDomainName] = domain;
        values[colMachineName] = machine;
        values[colDescription] = "desc " + machine;
        table.appendRecord(values);
    }
    return table;
}

TEST(DisconnectedMachines, QueryKeepsRedMachinesInProviderDomainMachineOrder) {
    const auto data = machineTable({
        {1, bits(DataContent::Base), "Microsoft Windows Network", "CORP", "GREEN"},
        {2, DataContent::Base | DataContent::Unreachable, "Microsoft Windows Network", "CORP", "ZED"},
        {3, kAllOptionsValue, "Microsoft Windows Network", "BRANCH", "ALL-OPTIONS"},
        {4, DataContent::Unreachable | DataContent::IPAddress, "Microsoft Windows Network", "BRANCH", "BR1"},
        {5, bits(DataContent::Unreachable), "A Provider", "ZZZ", "FIRST"},
        {6, DataContent::Base | DataContent::Unreachable, "Microsoft Windows Network", "CORP", "ALPHA"},
    });
    // Only rows 2, 4, 5 and 6 are expected back. Sorting by provider, then domain, then machine
    // gives the order 5 ("A Provider"), 4 (BRANCH), 6 (CORP/ALPHA), 2 (CORP/ZED).
    const auto list = QueryDisconnectedMachines(data, bits(DataContent::Unreachable));
    std::vector<std::int64_t> ids;
    for (std::size_t row = 0; row < list.recordCount(); ++row) {
        ids.push_back(std::get<std::int64_t>(list.value(row, list.requireField("ID"))));
        // Every kept row starts with ImageIndex 32 and an empty Ping Result before any refresh or
        // ping.
        EXPECT_EQ(std::get<std::int64_t>(list.value(row, list.requireField("ImageIndex"))), 32);
        EXPECT_EQ(std::get<std::string>(list.value(row, list.requireField("Ping Result"))), "");
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 4, 6, 2}));
    EXPECT_EQ(std::get<std::string>(list.value(0, list.requireField("Description"))), "desc FIRST");
}

TEST(DisconnectedMachines, CredentialsPromptNeedsBothFields) {
    struct Case {
        const char* user;
        const char* password;
        bool ok;
    };
    // Both fields must hold something other than blanks: blank-only user or password disables OK,
    // while padded but non-empty text such as " a " is accepted.
    for (const Case c : {Case{"admin", "pw", true}, Case{"", "pw", false}, Case{"admin", "", false},
                         Case{"  ", "pw", false}, Case{"admin", "   ", false}, Case{" a ", " p ", true}})
        EXPECT_EQ(CredentialsOkEnabled(c.user, c.password), c.ok) << c.user << "/" << c.password;
}

// The window's refresh callback logs each (id, options) pair under the mutex and answers from
// answers; an id missing from the map gets false, because operator[] inserts a default entry.
class DisconnectedTest : public ::testing::Test {
protected:
    void open(const std::vector<std::string>& names) {
        std::vector<std::tuple<std::int64_t, std::uint32_t, std::string, std::string, std::string>> rows;
        // IDs start at 10 in the order the names are given, so a test can map ids to machines even
        // after the window re-sorts its rows by name.
        std::int64_t id = 10;
        for (const auto& name : names)
            rows.emplace_back(id++, kRedMachineFlags, "Microsoft Windows Network", "CORP", name);
        window.Open(machineTable(rows));
    }
    // Both readers look at the window's own list, not the source table; std::get throws if the
    // field holds another type.
    std::string pingResult(std::size_t row) {
        return std::get<std::string>(window.list().value(row, window.list().requireField("Ping Result")));
    }
    std::int64_t image(std::size_t row) {
        return std::get<std::int64_t>(window.list().value(row, window.list().requireField("ImageIndex")));
    }
    // Asserts that the refresh was accepted, then pumps the port until the window is idle.
    void refreshAll(std::uint32_t options, CredentialsPrompt prompt = {}) {
        ASSERT_TRUE(window.RefreshCommand(window.allIds(), options, prompt));
        drain(port, [&] { return window.busy(); });
    }

    LabFixture lab;
    zyn::QueuedUiPort port;
    RecordingView view;
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::uint32_t>> refreshed;
    std::map<std::int64_t, bool> answers;
    DisconnectedMachinesWindow window{port, view, [this](std::int64_t id, std::uint32_t options) {
                                          std::lock_guard lock(mutex);
                                          refreshed.emplace_back(id, options);
                                          return answers[id];
                                      }};
};

TEST_F(DisconnectedTest, RefreshMarksTheRowsTheTreeReached) {
    lab.computer("PC01");
    lab.computer("PC02");
    platform::ScopedPlatform scope(lab.platform());
    open({"PC01", "PC02"});
    EXPECT_EQ(view.records, "2 Records");
    answers = {{10, false}, {11, true}};
    refreshAll(DataContent::Base | DataContent::IPAddress);
    // The callback receives the options as given, Base|IPAddress, which the test pins as 0x5, once
    // for each id in list order.
    EXPECT_EQ(refreshed, (std::vector<std::pair<std::int64_t, std::uint32_t>>{{10, 0x5}, {11, 0x5}}));
    // A false answer leaves image 32 as set by the query, and a true answer turns the row's image
    // to 1.
    EXPECT_EQ(image(0), 32);
    EXPECT_EQ(image(1), 1);
    EXPECT_EQ(view.statuses.front(), "Processing: <RED>\\\\PC01</RED>");
    EXPECT_EQ(lab.script().count("WNetAddConnection2"), 0u);  // no manual connection asked for
}

// With the box ticked, a machine whose registry refuses the operator is connected with the typed
// user first; the refresh runs only when that worked, and the connection goes afterwards.
TEST_F(DisconnectedTest, ManualConnectionOnlyWhereTheRegistryRefuses) {
    // LOCKED's registry admits only LOCKED\Administrator, which has a lab credential; WRONGPW
    // admits only WRONGPW\Administrator and has none, so the typed user cannot connect there.
    lab.computer("PC01");
    auto& locked = lab.computer("LOCKED");
    locked.json()["access"] = {{"registry", {"LOCKED\\Administrator"}}};
    locked.json()["credentials"] = {{{"user", "LOCKED\\Administrator"}, {"password", "right"}}};
    lab.computer("WRONGPW").json()["access"] = {{"registry", {"WRONGPW\\Administrator"}}};
    platform::ScopedPlatform scope(lab.platform());
    open({"PC01", "LOCKED", "WRONGPW"});
    answers = {{10, true}, {11, true}, {12, true}};
    window.setManualConnection(true);

    int prompts = 0;
    // The prompt returns nothing, so RefreshCommand answers false after exactly one prompt, with
    // no work started and no refresh called.
    EXPECT_FALSE(window.RefreshCommand(window.allIds(), bits(DataContent::Base),
                                       [&]() -> std::optional<TypedCredentials> {
                                           ++prompts;
                                           return std::nullopt;
                                       }));
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(refreshed.empty());

    refreshAll(bits(DataContent::Base), [] {
        return std::optional<TypedCredentials>(
            TypedCredentials{"LOCKED\\Administrator", qs::platform::host::SecretText("right")});
    });
    // In list order: LOCKED, PC01, WRONGPW.
    EXPECT_EQ(refreshed, (std::vector<std::pair<std::int64_t, std::uint32_t>>{
                             {11, bits(DataContent::Base)}, {10, bits(DataContent::Base)}}));
    // PC01's registry did not refuse the operator, so it gets no connection; LOCKED is connected
    // once and cancelled at least once afterwards.
    EXPECT_EQ(lab.script().count("WNetAddConnection2", "PC01"), 0u);
    EXPECT_EQ(lab.script().count("WNetAddConnection2", "LOCKED"), 1u);
    EXPECT_GE(lab.script().count("WNetCancelConnection2", "LOCKED"), 1u);
    EXPECT_EQ(image(0), 1);
    EXPECT_EQ(image(1), 1);
    // WRONGPW was never refreshed, so its image stays 32 even though answers holds true for id 12.
    EXPECT_EQ(image(2), 32);
}

TEST_F(DisconnectedTest, FourEchoesPerMachineAndOneLineForAnUnknownHost) {
    lab.computer("PC01").json()["icmp"] = {{"answers", true}, {"rttMs", 3}};
    lab.computer("MUTE").json()["icmp"] = {{"answers", false}};
    platform::ScopedPlatform scope(lab.platform());
    open({"PC01", "NOWHERE", "MUTE"});  // the list is ordered: MUTE, NOWHERE, PC01
    // A ping command shows the preview pane and then runs step by step from the timer.
    ASSERT_TRUE(window.PingCommand(window.allIds()));
    EXPECT_TRUE(window.previewShown());
    // The test plays the timer: PingTimerStep answers true while work remains, each step pumps the
    // port once, and 5000 steps is the limit.
    int steps = 1;
    while (window.PingTimerStep()) {
        port.waitAndRun(std::chrono::milliseconds(5));
        ASSERT_LT(++steps, 5000);
    }
    const std::string timedOut = "Failed to ping host (10.0.0.13) : Request timed out";
    // Four timeout lines for MUTE are joined by CRLF with no trailing separator.
    EXPECT_EQ(pingResult(0), timedOut + "\r\n" + timedOut + "\r\n" + timedOut + "\r\n" + timedOut);
    // A name the lab cannot resolve gets one line with a trailing space and sends no echo.
    EXPECT_EQ(pingResult(1), "Unknown Host ");
    const std::string received = "Received 56 bytes from 10.0.0.12 in 3 msecs";
    EXPECT_EQ(pingResult(2), received + "\r\n" + received + "\r\n" + received + "\r\n" + received);
    // The preview turns each CRLF into ", ".
    EXPECT_EQ(PingResultPreview(pingResult(2)),
              received + ", " + received + ", " + received + ", " + received);
    // 8 echoes come from 4 per host for the two resolvable hosts, PC01 and MUTE.
    EXPECT_EQ(lab.script().count("IcmpSendEcho"), 8u);
    EXPECT_FALSE(window.busy());
    // The first progress is 33, which is one of the three machines.
    EXPECT_EQ(view.progresses.front(), 33);
    EXPECT_EQ(view.statuses.back(), "");
}

TEST_F(DisconnectedTest, PingOfTheSelectedRowsOnlyAndStopOnClose) {
    lab.computer("PC01");
    lab.computer("PC02");
    platform::ScopedPlatform scope(lab.platform());
    open({"PC01", "PC02"});
    // Only id 11, PC02 at row 1, is pinged, so row 0 keeps an empty result.
    ASSERT_TRUE(window.PingCommand({11}));
    std::vector<std::string> asked;
    // Answering No keeps the ping going, and the loop below runs it to its end.
    EXPECT_FALSE(window.CloseQuery([&](const std::string& q) {
        asked.push_back(q);
        return false;
    }));
    while (window.PingTimerStep()) port.waitAndRun(std::chrono::milliseconds(5));
    EXPECT_EQ(pingResult(0), "");
    const std::string second = pingResult(1);
    // Three newlines mean four echo lines for the one machine pinged.
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3);

    ASSERT_TRUE(window.PingCommand({10}));
    // Yes stops at once: pinging is false, later timer steps do nothing, and PC01 gets at most one
    // echo rather than four.
    EXPECT_TRUE(window.CloseQuery([&](const std::string& q) {
        asked.push_back(q);
        return true;
    }));
    EXPECT_FALSE(window.pinging());
    EXPECT_FALSE(window.PingTimerStep());
    EXPECT_EQ(asked, (std::vector<std::string>{"Stop Pinging process?", "Stop Pinging process?"}));
    EXPECT_LE(lab.script().count("IcmpSendEcho", "PC01"), 1u);
}

// A trailing CRLF leaves a trailing ", " in the preview, and a count of zero still reads
// "Records".
TEST(PingLines, Texts) {
    EXPECT_EQ(ReceivedLine(56, "10.0.0.5", 1), "Received 56 bytes from 10.0.0.5 in 1 msecs");
    EXPECT_EQ(FailedPingLine("10.0.0.5", "Destination host unreachable"),
              "Failed to ping host (10.0.0.5) : Destination host unreachable");
    EXPECT_EQ(PingResultPreview("a\r\nb\r\n"), "a, b, ");
    EXPECT_EQ(RecordsText(0), "0 Records");
}

// ---- add active machines ----------------------------------------------------------------------

class RecordingActiveView final : public ActiveMachinesView {
public:
    // Each call adds one string that holds both the pinging state and whether OK is enabled.
    void pingingState(bool pinging, bool okEnabled) override {
        states.push_back(std::string(pinging ? "pinging" : "idle") + (okEnabled ? " ok" : ""));
    }
    std::vector<std::string> states;
};

TEST(ActiveMachines, SecondPingAsksOnlyTheMachinesThatDidNotAnswer) {
    LabFixture lab;
    lab.computer("PC01");
    lab.computer("LATE").json()["icmp"] = {{"answers", false}};
    platform::ScopedPlatform scope(lab.platform());
    zyn::QueuedUiPort port;
    RecordingActiveView view;
    std::vector<int> stored;
    // The loader hands back 500 and the saver logs every value stored; the accepted range is 10 to
    // 300.
    ActiveMachinesDialog dialog(
        port, view, {[] { return std::optional<int>(500); }, [&](int v) { stored.push_back(v); }});
    EXPECT_EQ(dialog.timeout(), 300);  // a stored value out of range is brought into it
    dialog.Open(
        {{7, "Microsoft Windows Network", "CORP", "PC01"}, {8, "Microsoft Windows Network", "CORP", "LATE"}});
    // OK stays disabled until a ping has run.
    EXPECT_FALSE(dialog.okEnabled());

    dialog.PingButton();
    EXPECT_EQ(dialog.buttonCaption(), "Stop Pinging");
    drain(port, [&] { return dialog.pinging(); });
    EXPECT_EQ(dialog.buttonCaption(), "Ping again...");
    EXPECT_TRUE(dialog.okEnabled());
    EXPECT_EQ(view.states, (std::vector<std::string>{"pinging", "idle ok"}));

    // The call log is cleared so the counts below cover only the second ping.
    lab.script().clearCalls();
    dialog.PingButton();
    drain(port, [&] { return dialog.pinging(); });
    // PC01 answered the first time and is skipped; LATE, still silent, gets one echo, since this
    // dialog sends one per machine.
    EXPECT_EQ(lab.script().count("IcmpSendEcho", "PC01"), 0u);
    EXPECT_EQ(lab.script().count("IcmpSendEcho", "LATE"), 1u);

    // Ok answers only the machines that replied, with their ids kept.
    const auto chosen = dialog.Ok();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].id, 7);
    EXPECT_EQ(chosen[0].machine, "PC01");

    // Leaving the field clamps the typed value to 10..300 (5 becomes 10, 301 becomes 300) and
    // stores the kept value each time, even when it is unchanged.
    for (const auto& [typed, kept] :
         std::vector<std::pair<int, int>>{{5, 10}, {10, 10}, {150, 150}, {301, 300}}) {
        dialog.TimeoutFieldLeft(typed);
        EXPECT_EQ(dialog.timeout(), kept);
    }
    EXPECT_EQ(stored, (std::vector<int>{10, 10, 150, 300}));
}

TEST(ActiveMachines, TimeoutDecidesWhoAnswers) {
    LabFixture lab;
    lab.computer("FAST").json()["icmp"] = {{"answers", true}, {"rttMs", 5}};
    lab.computer("SLOW").json()["icmp"] = {{"answers", true}, {"rttMs", 50}};
    platform::ScopedPlatform scope(lab.platform());
    zyn::QueuedUiPort port;
    RecordingActiveView view;
    ActiveMachinesDialog dialog(port, view);
    // Without storage the timeout defaults to 10, which FAST's 5 ms round trip meets and SLOW's 50
    // ms misses; raising it to 100 lets both answer.
    EXPECT_EQ(dialog.timeout(), 10);
    dialog.Open({{1, "", "CORP", "FAST"}, {2, "", "CORP", "SLOW"}});
    dialog.PingButton();
    drain(port, [&] { return dialog.pinging(); });
    ASSERT_EQ(dialog.Ok().size(), 1u);
    EXPECT_EQ(dialog.Ok()[0].machine, "FAST");
    dialog.TimeoutFieldLeft(100);
    dialog.PingButton();
    drain(port, [&] { return dialog.pinging(); });
    EXPECT_EQ(dialog.Ok().size(), 2u);
}

// The queue compares with case, so pc01 in the queue does not keep PC01 out; a machine answered
// twice joins once.
TEST(ActiveMachines, QueueTakesTheActiveOnesItDoesNotHave) {
    queue::MachineQueue q;
    q.AppendQueueRow("Microsoft Windows Network", "WORK", "pc01", queue::kStatusUnknown, "", "");
    q.AppendQueueRow("Microsoft Windows Network", "WORK", "PC02", queue::kStatusUnknown, "", "");
    const std::vector<ToolMachine> active = {{1, "Microsoft Windows Network", "WORK", "PC01"},
                                             {2, "Microsoft Windows Network", "WORK", "PC02"},
                                             {3, "Microsoft Windows Network", "WORK", "PC03"},
                                             {3, "Microsoft Windows Network", "WORK", "PC03"}};
    // PC01 differs from pc01 only in case and still joins, the second PC03 is dropped, and the
    // answer is the 2 rows added.
    EXPECT_EQ(AppendActiveMachines(q, active), 2u);
    // New rows go after the two already queued, at rows 2 and 3.
    ASSERT_EQ(q.rowCount(), 4u);
    EXPECT_EQ(q.row(2).machine, "PC01");
    EXPECT_EQ(q.row(3).machine, "PC03");
    for (std::size_t row : {2u, 3u}) {
        // Added rows leave status unset rather than kStatusUnknown, with an empty operating system
        // and descriptions.
        EXPECT_FALSE(q.row(row).status.has_value());
        EXPECT_EQ(q.row(row).provider, "Microsoft Windows Network");
        EXPECT_EQ(q.row(row).domain, "WORK");
        EXPECT_EQ(q.row(row).operatingSystem, "");
        EXPECT_EQ(q.row(row).descriptions, "");
    }
}

TEST(SaveAs, ChosenTypeGivesTheExtension) {
    struct Case {
        const char* typed;
        int type;
        const char* saved;
    };
    // Type 1 gives .txt, 2 .html, 3 .xml, 4 .xls, and an unknown type gives .txt. Only the last
    // path part's extension is replaced, so the dots in out.v2 and a.b stay, with either
    // separator.
    for (const Case c : {Case{"rights", 1, "rights.txt"}, Case{"rights.txt", 2, "rights.html"},
                         Case{"C:\\out.v2\\rights", 3, "C:\\out.v2\\rights.xml"},
                         Case{"/tmp/a.b/list.xml", 4, "/tmp/a.b/list.xls"}, Case{"list", 9, "list.txt"}})
        EXPECT_EQ(WithSaveAsExtension(c.typed, c.type), c.saved) << c.typed;
}

}  // namespace
}  // namespace qs::discovery
