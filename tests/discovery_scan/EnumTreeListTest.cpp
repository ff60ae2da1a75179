/*
 * Tests EnumTreeList scans run inside a ScanLab: network, domain and IP-range loads, fetches of
 * new or aged machines, updates and refreshes of selected nodes, and normal, hard and destructor
 * cancels. Each test starts a scan and asserts finish() before it reads the records, flags, tree
 * nodes and the recording view's texts. Hooks on the lab script make chosen calls throw, wait at a
 * CallGate, or wait on the worker's abandon token, so that cancels land on a machine in progress.
 * The fixture's today anchors every scan date, and ScanAgeMode decides which records a fetch or
 * update takes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "discovery/EnumTreeList.h"
#include "discovery_scan/ScanLab.h"
#include "platform/Abandon.h"
#include "platform/lab/LabScript.h"

namespace qs::discovery::test {
namespace {

using platform::lab::LabCall;
using platform::lab::LabScript;

// Base plus IP address and OS version. The tests take OS version "5.1" in a row as the sign that
// the machine was actually read.
constexpr std::uint32_t kSomeOptions = DataContent::Base | DataContent::IPAddress | DataContent::OSVersion;

// ---- texts and rules ---------------------------------------------------------------------------

TEST(ScanTexts, MachineCounterPadsToTwoDigits) {
    // The count is right-aligned to a width of two, so 0 and 5 get an extra space while 42 and
    // 1234 do not.
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "Machines:  0"}, {5, "Machines:  5"}, {42, "Machines: 42"}, {1234, "Machines: 1234"}};
    for (const auto& [records, text] : cases) EXPECT_EQ(MachineCounterText(records), text) << records;
}

TEST(ScanTexts, ScanDateAgeAndTheScanDatesDialog) {
    const double today = 46000;
    struct Case {
        zyn::FieldValue scanDate;
        int days;
        bool older;
    };
    // By these cases, a date is older when it falls before today minus days: 31 days back with a
    // limit of 30 is older, while exactly 30 is not. A missing date always counts as older. With
    // days -1, today is older and tomorrow is not.
    const std::vector<Case> cases = {
        {today - 31, 30, true}, {today - 30, 30, false}, {zyn::FieldValue{}, 30, true}, {today, -1, true},
        {today + 1, -1, false}, {today - 11, 10, true},  {today - 10, 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanDateOlderThan(c.scanDate, today, c.days), c.older)
            << (std::holds_alternative<double>(c.scanDate) ? std::get<double>(c.scanDate) - today : -999)
            << " " << c.days;
    }
    // The dialog starts thirty days back and cannot go past today.
    const ScanDatesRange range = ScanDatesDialogRange(today);
    EXPECT_EQ(range.initial, today - 30);
    EXPECT_EQ(range.latest, today);
    EXPECT_EQ(DaysBeforeToday(today, today - 10), 10);
    EXPECT_EQ(DaysBeforeToday(today, today - 10.5), 10);  // whole days, truncated
    EXPECT_EQ(DaysBeforeToday(today, today + 3), 0);      // nothing after today can be picked
}

// ---- the load scans -------------------------------------------------------------------------------

class NetworkScanTest : public ScanTest {};

TEST_F(NetworkScanTest, EmptiesTheTableFirstAndKeepsAMachineListedTwiceTwice) {
    // PC01 is listed twice by the browse.
    browseDomain("CORP", {"PC01", "PC02", "PC01"});
    browseDomain("WORK", {"PC03"});
    open();
    // This hand-typed record exists before the scan and is gone after it, because the network scan
    // empties the table first.
    addRecord("CORP", "TYPED", DataContent::Base | DataContent::Description, today - 3,
              {{colDescription, std::string("typed by hand")}});

    ASSERT_TRUE(frame->ScanNetwork(kSomeOptions));
    EXPECT_TRUE(frame->IsBusy());
    EXPECT_FALSE(frame->ScanNetwork(kSomeOptions));  // one scan at a time
    ASSERT_TRUE(finish());

    // The duplicate PC01 stays twice. Order follows the browse: each domain in turn, with its
    // machines as listed.
    EXPECT_EQ(records(), (std::vector<std::string>{"CORP/PC01", "CORP/PC02", "CORP/PC01", "WORK/PC03"}));
    for (std::size_t row = 0; row < table().recordCount(); ++row) {
        EXPECT_EQ(flags(row), kSomeOptions) << row;
        EXPECT_EQ(text(row, colOSVersion), "5.1") << row;
        EXPECT_EQ(text(row, colProviderName), kProvider) << row;
        // Every row gets the lab's today as its scan date.
        EXPECT_EQ(table().value(row, colScanDate), zyn::FieldValue(today)) << row;
    }
    EXPECT_EQ(text(*rowOf("WORK", "PC03"), colIPAddress), lab.computer("PC03").address());

    EXPECT_EQ(view.started, 1);
    // For a whole-network scan, the network text is set once, to empty.
    EXPECT_EQ(view.networkTexts, std::vector<std::string>{""});
    ASSERT_FALSE(view.statusTexts.empty());
    EXPECT_EQ(view.statusTexts.front(), "Processing Machine: <RED>\\\\PC01</RED> starting...");
    ASSERT_FALSE(view.progresses.empty());
    // Nothing done once the walk has told how many there are; then a quarter per machine.
    ASSERT_GE(view.progresses.size(), 2u);
    EXPECT_EQ(view.progresses[0].percent, 0);
    EXPECT_EQ(view.progresses[0].total, 4u);
    // With four machines each one adds 25 percent: 0 when the total is known, 25 after the first,
    // and finally 100 with done at 4.
    EXPECT_EQ(view.progresses[1].percent, 25);
    EXPECT_EQ(view.progresses.back().percent, 100);
    EXPECT_EQ(view.progresses.back().done, 4u);
    EXPECT_EQ(view.ended, std::vector<std::string>{"Machines:  4"});
    // fetched stays unset because only a fetch fills it.
    EXPECT_FALSE(view.fetched);
    EXPECT_TRUE(view.failures.empty());

    // The tree is built once, from the table, when the scan ends.
    EXPECT_NE(machineNode("WORK", "PC03"), kNoNode);
    // CORP has three children, one per record, so the duplicated PC01 gets two nodes.
    EXPECT_EQ(tree().childCount(tree().findChild(tree().findTopLevel(kProvider), "CORP")), 3u);
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_FALSE(tree().updating());
    // try_lock succeeding shows the worker released the table lock when it ended. The unlock hands
    // it back.
    EXPECT_TRUE(table().lock().try_lock());
    table().lock().unlock();
}

TEST(BrowseNames, ANameTheGuardRefusesNeverBecomesAMachine) {
    struct Case {
        const char* name;
        std::function<bool(EnumTreeList&)> start;
    };
    const std::vector<Case> cases = {
        {"network scan", [](EnumTreeList& f) { return f.ScanNetwork(kSomeOptions); }},
        {"domain scan", [](EnumTreeList& f) { return f.ScanDomain(kProvider, "CORP", kSomeOptions); }},
        {"fetch",
         [](EnumTreeList& f) { return f.FetchNewFrom(kProvider, "", ScanAgeMode::New, kSomeOptions); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLab t;
        t.browseDomain("CORP", {"PC01"});
        // ..\PC02 is pushed into the first browse domain after PC01, so each kind of start sees
        // one valid name and one name the guard refuses.
        t.lab.labJson()["browse"][0]["domains"][0]["machines"].push_back("..\\PC02");
        t.open();
        ASSERT_TRUE(c.start(*t.frame));
        ASSERT_TRUE(t.finish());
        EXPECT_EQ(t.records(), std::vector<std::string>{"CORP/PC01"});
        ASSERT_EQ(t.view.refused.size(), 1u);
        EXPECT_EQ(t.view.refused[0].name, "..\\PC02");
        // Only the reason's prefix is fixed. The refusal goes to the view and is also kept in
        // LastSummary.
        EXPECT_NE(t.view.refused[0].reason.find("Invalid machine name"), std::string::npos)
            << t.view.refused[0].reason;
        EXPECT_EQ(t.frame->LastSummary().refused.size(), 1u);
        // The refused name is never connected to, so the guard runs before collection.
        EXPECT_EQ(t.lab.script().count("RegConnectRegistry", "..\\PC02"), 0u);
    }
}

TEST_F(NetworkScanTest, AMachineWhoseCollectionRaisesDoesNotEndTheScan) {
    browseDomain("CORP", {"PC01", "PC02", "PC03", "PC04"});
    // PC04 stores its installation date as text: that item fails, the others are read.
    lab.computer("PC04").reg(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
        "NT\\CurrentVersion]\n\"InstallDate\"=\"yesterday\"\n");
    open();
    // Throwing from the hook makes RegConnectRegistry raise for PC02 alone, and the scan still
    // goes on to PC03 and PC04.
    lab.script().addHook([](const LabCall& call) -> std::optional<platform::Status> {
        if (call.call == "RegConnectRegistry" && call.computer == "PC02")
            throw std::runtime_error("the remote procedure call raised");
        return std::nullopt;
    });

    ASSERT_TRUE(frame->ScanNetwork(kSomeOptions | DataContent::InstallDate));
    ASSERT_TRUE(finish());

    EXPECT_EQ(records(), (std::vector<std::string>{"CORP/PC01", "CORP/PC02", "CORP/PC03", "CORP/PC04"}));
    // PC02 keeps its place with its names only and no scan date, so the next update takes it.
    const std::size_t pc02 = *rowOf("CORP", "PC02");
    EXPECT_EQ(flags(pc02), DataContent::Base);
    EXPECT_EQ(table().value(pc02, colScanDate), zyn::FieldValue{});
    EXPECT_EQ(text(*rowOf("CORP", "PC03"), colOSVersion), "5.1");
    const std::size_t pc04 = *rowOf("CORP", "PC04");
    EXPECT_EQ(text(pc04, colOSVersion), "5.1");
    EXPECT_EQ(table().value(pc04, colInstallDate), zyn::FieldValue{});

    // Both failures are reported in scan order, with the raised message or the failing item's
    // name. The summary lists them while done still reaches four and error stays empty.
    ASSERT_EQ(view.failures.size(), 2u);
    EXPECT_EQ(view.failures[0].machine, "PC02");
    EXPECT_NE(view.failures[0].reason.find("the remote procedure call raised"), std::string::npos);
    EXPECT_EQ(view.failures[1].machine, "PC04");
    EXPECT_NE(view.failures[1].reason.find("InstallDate"), std::string::npos) << view.failures[1].reason;
    EXPECT_EQ(frame->LastSummary().failed.size(), 2u);
    EXPECT_EQ(frame->LastSummary().done, 4u);
    EXPECT_TRUE(frame->LastSummary().error.empty());
    EXPECT_EQ(view.ended, std::vector<std::string>{"Machines:  4"});
}

TEST_F(NetworkScanTest, DomainScanReplacesTheFoundMachinesAndKeepsEveryOtherRecord) {
    browseDomain("WORK", {"PC01", "PC02"});
    open();
    // This WORK/PC01 is replaced by a fresh record: its description goes and its flags become
    // exactly the scan options.
    addRecord("WORK", "PC01", DataContent::Base | DataContent::Description, today - 5,
              {{colDescription, std::string("old")}});
    addRecord("WORK", "PC09", bits(DataContent::Base), today - 5);  // not listed by the walk any more
    addRecord("CORP", "PC01", bits(DataContent::Base), today - 5);
    addRecord("work", "PC02", bits(DataContent::Base), today - 5);  // another domain: names compare exactly

    ASSERT_TRUE(frame->ScanDomain(kProvider, "WORK", kSomeOptions));
    ASSERT_TRUE(finish());

    // WORK/PC09 is kept even though the walk no longer lists it, because only machines that are
    // found are replaced. The kept records keep their order, and the scanned WORK machines are
    // appended after them.
    EXPECT_EQ(records(),
              (std::vector<std::string>{"WORK/PC09", "CORP/PC01", "work/PC02", "WORK/PC01", "WORK/PC02"}));
    EXPECT_EQ(flags(*rowOf("WORK", "PC01")), kSomeOptions);
    EXPECT_EQ(text(*rowOf("WORK", "PC01"), colDescription), "");
    EXPECT_EQ(flags(*rowOf("WORK", "PC09")), DataContent::Base);
    // For a domain scan the network text names the provider, which here gives "Network" twice in a
    // row.
    EXPECT_EQ(view.networkTexts,
              std::vector<std::string>{"Building Microsoft Windows Network Network Information"});
    EXPECT_EQ(view.ended, std::vector<std::string>{"Machines:  5"});
    // The tree rebuilt at the end still shows the kept PC09.
    EXPECT_NE(machineNode("WORK", "PC09"), kNoNode);
}

TEST_F(NetworkScanTest, DomainScanOfAnUnknownDomainSaysSoAndChangesNothing) {
    browseDomain("CORP", {"PC01"});
    open();
    addRecord("CORP", "PC01", bits(DataContent::Base), today);
    // A scan of an unknown domain starts and finishes normally. The problem shows only in
    // LastSummary().error, which names the domain, and the table is left untouched.
    ASSERT_TRUE(frame->ScanDomain(kProvider, "NOWHERE", kSomeOptions));
    ASSERT_TRUE(finish());
    EXPECT_EQ(records(), std::vector<std::string>{"CORP/PC01"});
    EXPECT_NE(frame->LastSummary().error.find("NOWHERE"), std::string::npos) << frame->LastSummary().error;
}

TEST_F(NetworkScanTest, AddressRangeScanEmptiesTheTableAndSkipsIgnoredAddresses) {
    browseDomain("CORP", {"PC01", "PC02", "PC03"});  // 10.0.0.12 .. 10.0.0.14
    lab.labJson()["dns"]["reverse"]["10.0.0.14"] = "pc03.corp.example";
    open();
    addRecord("CORP", "OLD", bits(DataContent::Base), today);
    IgnoreList ignore;
    ignore.Add("10.0.0.13");

    ASSERT_TRUE(frame->ScanIpRange(kProvider, "BRANCH", kSomeOptions, ignore, "10.0.0.14", "10.0.0.12"));
    ASSERT_TRUE(finish());

    EXPECT_EQ(records(), (std::vector<std::string>{"BRANCH/PC01", "BRANCH/PC03"}));
    EXPECT_EQ(lab.script().count("gethostbyaddr", "10.0.0.13"), 0u);
    EXPECT_EQ(view.networkTexts,
              std::vector<std::string>{"Building Microsoft Windows Network Network Information"});
    EXPECT_EQ(view.statusTexts.front(),
              "Processing Machine: <RED>10.0.0.12</RED> refreshing via IP Range...");
    EXPECT_NE(machineNode("BRANCH", "PC03"), kNoNode);
}

// ---- cancelling ----------------------------------------------------------------------------------

class CancelTest : public ScanTest {
protected:
    // Five machines leave later machines untouched when a cancel lands mid-scan.
    CancelTest() { browseDomain("CORP", {"PC01", "PC02", "PC03", "PC04", "PC05"}); }

    // The first connection to `machine` waits inside the lab until `wait` lets it go.
    void holdConnection(const std::string& machine, std::function<std::optional<platform::Status>()> wait) {
        // The once_flag is held through a shared_ptr so every copy of the hook shares it, and only
        // the first matching connection waits.
        lab.script().addHook([machine, wait, once = std::make_shared<std::once_flag>()](
                                 const LabCall& call) -> std::optional<platform::Status> {
            std::optional<platform::Status> answer;
            // Every other call, and any later connection to the machine, gets an empty answer from
            // this hook.
            if (call.call == "RegConnectRegistry" && call.computer == machine)
                std::call_once(*once, [&] { answer = wait(); });
            return answer;
        });
    }
};

TEST_F(CancelTest, NormalCancelStopsAfterTheMachineInProgress) {
    open();
    CallGate gate;
    // PC02's connection waits at the gate, so the cancel arrives while PC02 is being collected.
    holdConnection("PC02", [&gate]() -> std::optional<platform::Status> {
        gate.enter();
        return std::nullopt;
    });
    ASSERT_TRUE(frame->ScanNetwork(kSomeOptions));
    ASSERT_TRUE(gate.waitEntered());
    // A normal cancel only makes a request. The scan stays busy until the gate lets PC02 finish.
    frame->CancelScan(false);
    EXPECT_TRUE(frame->IsBusy());
    gate.release();
    ASSERT_TRUE(finish());

    // PC03 and the machines after it are never started, so the table holds PC01 and PC02, both
    // fully read.
    EXPECT_EQ(records(), (std::vector<std::string>{"CORP/PC01", "CORP/PC02"}));
    EXPECT_EQ(flags(1), kSomeOptions);  // the machine in progress was finished, not cut short
    EXPECT_TRUE(frame->LastSummary().cancelled);
    EXPECT_FALSE(frame->LastSummary().hardCancelled);
    EXPECT_EQ(view.ended, std::vector<std::string>{"Machines:  2"});
    // The tree shows the machines collected so far.
    EXPECT_NE(machineNode("CORP", "PC02"), kNoNode);
    EXPECT_EQ(lab.script().count("RegConnectRegistry", "PC03"), 0u);
}

TEST_F(CancelTest, HardCancelEndsTheScanAtOnceAndTheWorkerWritesNothingMore) {
    open();
    std::atomic<bool> inside{false};
    // PC03's connection waits on the worker's abandon token, so within 30 seconds only a hard
    // cancel can free it.
    holdConnection("PC03", [&inside]() -> std::optional<platform::Status> {
        inside = true;
        // Only a hard cancel ends this wait: the abandoned call answers "operation aborted".
        const auto token = platform::boundAbandonToken();
        if (token && !token->waitFor(std::chrono::seconds(30))) return 995;
        return std::nullopt;
    });
    ASSERT_TRUE(frame->ScanNetwork(kSomeOptions));
    // Pumps the UI port until the worker is inside PC03, for at most 30 seconds. It then runs
    // whatever is still pending, so the count of statuses taken before the cancel is complete.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!inside && std::chrono::steady_clock::now() < end) port.waitAndRun(std::chrono::milliseconds(5));
    ASSERT_TRUE(inside);
    port.runPending();
    const std::size_t statusesBefore = view.statusTexts.size();

    // The hard cancel reports the end at once with the two machines collected, clears
    // CurrentThread and sets hardCancelled, yet it refuses a new scan until the worker leaves.
    frame->CancelScan(true);
    // The scan has ended for the window at once, without a rebuild.
    EXPECT_EQ(view.ended, std::vector<std::string>{"Machines:  2"});
    EXPECT_EQ(frame->CurrentThread(), nullptr);
    EXPECT_TRUE(frame->LastSummary().hardCancelled);
    EXPECT_FALSE(frame->ScanNetwork(kSomeOptions));  // busy until the worker has left the table

    ASSERT_TRUE(finish());
    // workersLeft shows the abandoned worker left once. No second end, no new status and no
    // further record followed the cancel.
    EXPECT_EQ(view.workersLeft, 1);
    EXPECT_EQ(view.ended.size(), 1u);  // the end is reported once
    EXPECT_EQ(view.statusTexts.size(), statusesBefore);
    EXPECT_EQ(records(), (std::vector<std::string>{"CORP/PC01", "CORP/PC02"}));
    EXPECT_FALSE(table().isEditing());
    // The tree is not rebuilt after a hard cancel, so it stays empty.
    EXPECT_TRUE(tree().empty());
    EXPECT_FALSE(tree().updating());
    EXPECT_EQ(lab.script().count("RegConnectRegistry", "PC04"), 0u);
    // try_lock succeeding shows the abandoned worker let go of the table lock.
    ASSERT_TRUE(table().lock().try_lock());
    table().lock().unlock();

    // The frame is usable again.
    ASSERT_TRUE(frame->ScanNetwork(bits(DataContent::Base)));
    ASSERT_TRUE(finish());
    EXPECT_EQ(table().recordCount(), 5u);
}

TEST_F(CancelTest, DestroyingTheFrameDuringAScanWaitsForTheWorker) {
    open();
    std::atomic<bool> inside{false};
    holdConnection("PC02", [&inside]() -> std::optional<platform::Status> {
        inside = true;
        const auto token = platform::boundAbandonToken();
        if (token && !token->waitFor(std::chrono::seconds(30))) return 995;
        return std::nullopt;
    });
    ASSERT_TRUE(frame->ScanNetwork(kSomeOptions));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Sleeps instead of pumping the port, so nothing the worker posts runs before the frame is
    // destroyed.
    while (!inside && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(inside);
    // The frame is destroyed while its worker is blocked. What the worker had posted runs
    // afterwards and reports no end to the view.
    frame.reset();
    port.runPending();  // what the worker posted finds no frame
    EXPECT_TRUE(view.ended.empty());
}

// ---- fetch ------------------------------------------------------------------------------------------

class FetchTest : public ScanTest {};

TEST_F(FetchTest, ADomainWhoseMachinesAreAllKnownAddsNothing) {
    browseDomain("CORP", {"PC01", "PC02"});
    open();
    // Records 400 days old still count as known for a New fetch, because only being absent from
    // the table makes a machine new.
    addRecord("CORP", "PC01", bits(DataContent::Base), today - 400);
    // Named in lower case.
    addRecord("corp", "pc02", bits(DataContent::Base),
              today - 400);  // domain and machine compare without case
    // Builds the tree from the records so a domain node can be passed to FetchNew.
    frame->RebuildTree();

    const NodeId domainNode = tree().findChild(tree().findTopLevel(kProvider), "CORP");
    ASSERT_TRUE(frame->FetchNew(domainNode, ScanAgeMode::New, kSomeOptions));
    ASSERT_TRUE(finish());

    EXPECT_EQ(table().recordCount(), 2u);
    ASSERT_TRUE(view.fetched);
    EXPECT_TRUE(view.fetched->empty());
    EXPECT_EQ(view.fetchedRecordsText, "0 Records");
    // With nothing new, no machine is connected to, and the fetch reports an empty list as "0
    // Records".
    EXPECT_EQ(lab.script().count("RegConnectRegistry"), 0u);
    EXPECT_TRUE(view.progresses.empty());  // the fetch sends no percentages
    EXPECT_EQ(view.ended, std::vector<std::string>{"Machines:  2"});
}

TEST_F(FetchTest, NewMachinesOfEveryDomainOfAProviderAreAddedWithTheirNodes) {
    browseDomain("CORP", {"PC01", "PC02"});
    browseDomain("WORK", {"PC03"});
    open();
    addRecord("CORP", "PC01", bits(DataContent::Base), today);
    frame->RebuildTree();

    // Fetching from the provider node walks each domain under it and skips the known PC01.
    ASSERT_TRUE(frame->FetchNew(tree().findTopLevel(kProvider), ScanAgeMode::New, kSomeOptions));
    ASSERT_TRUE(finish());

    EXPECT_EQ(records(), (std::vector<std::string>{"CORP/PC01", "CORP/PC02", "WORK/PC03"}));
    ASSERT_TRUE(view.fetched);
    // Each fetched row lists provider, domain and machine, with an empty fourth field.
    EXPECT_EQ(*view.fetched, (std::vector<FetchedMachine>{{kProvider, "CORP", "PC02", ""},
                                                          {kProvider, "WORK", "PC03", ""}}));
    EXPECT_EQ(view.fetchedRecordsText, "2 Records");
    const NodeId pc03 = machineNode("WORK", "PC03");
    ASSERT_NE(pc03, kNoNode);
    // A new machine gets a normal machine node, and the record's colNode holds that node's id.
    EXPECT_EQ(tree().image(pc03), kImageMachine);
    EXPECT_EQ(std::get<std::int64_t>(table().value(*rowOf("WORK", "PC03"), colNode)), pc03);
}

TEST_F(FetchTest, AgedFetchCollectsOnlyMachinesScannedLongerAgoThanTheAge) {
    struct Case {
        const char* name;
        ScanAgeMode mode;
        std::optional<double> chosenDaysAgo;  // the custom date, in days before today
        std::vector<std::string> fetched;
    };
    // Thirty days takes scan dates more than 30 days back, plus missing ones: PC31 and PCNONE. A
    // custom date ten days back takes anything before it, which leaves out PC10 on that day. New
    // takes none, since all five are known.
    const std::vector<Case> cases = {
        {"thirty days", ScanAgeMode::ThirtyDays, std::nullopt, {"PC31", "PCNONE"}},
        {"custom date D", ScanAgeMode::Custom, 10, {"PC11", "PC30", "PC31", "PCNONE"}},
        {"new only", ScanAgeMode::New, std::nullopt, {}},
    };
    // Each case in a lab of its own: the records are rewritten by the fetch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLab t;
        t.browseDomain("CORP", {"PC10", "PC11", "PC30", "PC31", "PCNONE"});
        t.open();
        t.addRecord("CORP", "PC10", bits(DataContent::Base), t.today - 10);
        t.addRecord("CORP", "PC11", bits(DataContent::Base), t.today - 11);
        t.addRecord("CORP", "PC30", bits(DataContent::Base), t.today - 30);
        t.addRecord("CORP", "PC31", bits(DataContent::Base), t.today - 31);
        t.addRecord("CORP", "PCNONE", bits(DataContent::Base), std::nullopt);
        t.frame->RebuildTree();
        // scanDateAnswer is what the dialog returns, here ten days before today for the custom
        // case.
        if (c.chosenDaysAgo) t.view.scanDateAnswer = t.today - *c.chosenDaysAgo;

        ASSERT_TRUE(t.frame->FetchNewFrom(kProvider, "CORP", c.mode, kSomeOptions));
        ASSERT_TRUE(t.finish());

        std::vector<std::string> fetched;
        for (const auto& row : *t.view.fetched) fetched.push_back(row.machineName);
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(t.frame->machineTable().recordCount(), 5u);  // updated in place, none added
        for (const auto& name : c.fetched) {
            const std::size_t row = *t.rowOf("CORP", name);
            EXPECT_EQ(t.frame->machineTable().value(row, colScanDate), zyn::FieldValue(t.today)) << name;
            // The old node went, a new one carries the record.
            const NodeId node =
                static_cast<NodeId>(std::get<std::int64_t>(t.frame->machineTable().value(row, colNode)));
            EXPECT_EQ(t.tree().caption(node), name);
        }
        // CORP still has five children, so each old node was replaced and not duplicated.
        EXPECT_EQ(t.tree().childCount(t.tree().findChild(t.tree().findTopLevel(kProvider), "CORP")), 5u);
        // Only the custom mode asks for a date, and it uses its own caption.
        EXPECT_EQ(t.view.scanDateCaptions, c.mode == ScanAgeMode::Custom
                                               ? std::vector<std::string>{"Fetch with Scan Dates"}
                                               : std::vector<std::string>{});
    }
}

TEST_F(FetchTest, CancellingTheScanDatesDialogStartsNothing) {
    browseDomain("CORP", {"PC01"});
    open();
    // An empty answer is the dialog being cancelled.
    view.scanDateAnswer.reset();
    EXPECT_FALSE(frame->FetchNewFrom(kProvider, "CORP", ScanAgeMode::Custom, kSomeOptions));
    EXPECT_FALSE(frame->UpdateSelected(ScanAgeMode::Custom, kSomeOptions));
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_EQ(view.started, 0);
    // The fetch and the update each asked with their own caption, and neither started a scan.
    EXPECT_EQ(view.scanDateCaptions,
              (std::vector<std::string>{"Fetch with Scan Dates", "Update with Scan Dates"}));
    ASSERT_EQ(view.scanDateRanges.size(), 2u);
    // The first dialog opened thirty days back and ended at today.
    EXPECT_EQ(view.scanDateRanges[0].initial, today - 30);
    EXPECT_EQ(view.scanDateRanges[0].latest, today);
}

// ---- update and refresh --------------------------------------------------------------------------

// Selects the machine nodes of these machines of CORP.
void selectMachines(ScanLab& lab, const std::vector<std::string>& machines) {
    // Clears the selection first, so it holds exactly these machines. A failed ASSERT returns from
    // this helper only.
    lab.tree().clearSelection();
    for (const auto& machine : machines)
        ASSERT_TRUE(lab.tree().addToSelection(lab.machineNode("CORP", machine))) << machine;
}

class UpdateTest : public ScanTest {};

TEST_F(UpdateTest, AnUnreachableMachineIsLeftAsItWasByAnUpdateAndMarkedRedByARefresh) {
    browseDomain("CORP", {"PCOFF"});
    // The offline fault makes PCOFF unreachable.
    lab.computer("PCOFF").faults()["offline"] = true;
    open();
    const std::uint32_t stored = DataContent::Base | DataContent::IPAddress | DataContent::OSVersion;
    addRecord("CORP", "PCOFF", stored, today - 40,
              {{colIPAddress, std::string("10.9.9.9")}, {colOSVersion, std::string("5.0")}});
    frame->RebuildTree();

    selectMachines(*this, {"PCOFF"});
    // The update tries one connection and, when it fails, leaves the flags, address, date and node
    // image as stored.
    ASSERT_TRUE(frame->UpdateSelected(ScanAgeMode::All, kSomeOptions));
    ASSERT_TRUE(finish());
    std::size_t row = *rowOf("CORP", "PCOFF");
    EXPECT_EQ(flags(row), stored);
    EXPECT_EQ(text(row, colIPAddress), "10.9.9.9");
    EXPECT_EQ(table().value(row, colScanDate), zyn::FieldValue(today - 40));
    EXPECT_EQ(tree().image(machineNode("CORP", "PCOFF")), kImageMachine);
    EXPECT_EQ(lab.script().count("RegConnectRegistry", "PCOFF"), 1u);

    selectMachines(*this, {"PCOFF"});
    // A refresh replaces the record instead: the stored fields are cleared, the flags become the
    // options plus Unreachable, the date becomes today, and the node turns red with no children.
    ASSERT_TRUE(frame->RefreshSelected(kSomeOptions));
    ASSERT_TRUE(finish());
    row = *rowOf("CORP", "PCOFF");
    EXPECT_EQ(flags(row), kSomeOptions | DataContent::Unreachable);
    EXPECT_EQ(text(row, colIPAddress), "");
    EXPECT_EQ(text(row, colOSVersion), "");
    EXPECT_EQ(table().value(row, colScanDate), zyn::FieldValue(today));
    const NodeId node = machineNode("CORP", "PCOFF");
    EXPECT_EQ(tree().image(node), kImageRedMachine);
    EXPECT_EQ(tree().childCount(node), 0u);
    // Each of the two scans ends with its own counter text.
    EXPECT_EQ(view.ended, (std::vector<std::string>{"Machines:  1", "Machines:  1"}));
}

TEST_F(UpdateTest, UpdateMergesWhatItReadsAndTheModeChoosesTheMachines) {
    struct Case {
        const char* name;
        ScanAgeMode mode;
        std::optional<int> chosenDaysAgo;
        std::vector<std::string> updated;
    };
    // Even All leaves PCFUTURE, dated two days ahead, untouched. Thirty days takes dates more than
    // 30 days back or missing. The custom date ten days back takes anything before it, so PC10 is
    // left out.
    const std::vector<Case> cases = {
        {"all selected", ScanAgeMode::All, std::nullopt, {"PC00", "PC10", "PC11", "PC31", "PCNONE"}},
        {"thirty days", ScanAgeMode::ThirtyDays, std::nullopt, {"PC31", "PCNONE"}},
        {"custom date D", ScanAgeMode::Custom, 10, {"PC11", "PC31", "PCNONE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanLab t;
        const std::vector<std::string> machines = {"PC00", "PC10", "PC11", "PC31", "PCNONE", "PCFUTURE"};
        t.browseDomain("CORP", machines);
        t.open();
        const std::vector<std::optional<double>> dates = {t.today,      t.today - 10, t.today - 11,
                                                          t.today - 31, std::nullopt, t.today + 2};
        for (std::size_t i = 0; i < machines.size(); ++i)
            t.addRecord("CORP", machines[i], DataContent::Base | DataContent::Description, dates[i],
                        {{colDescription, std::string("kept")}, {colIPAddress, std::string("1.2.3.4")}});
        t.frame->RebuildTree();
        selectMachines(t, machines);
        if (c.chosenDaysAgo) t.view.scanDateAnswer = t.today - *c.chosenDaysAgo;

        ASSERT_TRUE(t.frame->UpdateSelected(c.mode, DataContent::Base | DataContent::OSVersion));
        ASSERT_TRUE(t.finish());

        std::vector<std::string> updated;
        for (const auto& machine : machines) {
            const std::size_t row = *t.rowOf("CORP", machine);
            // A machine counts as updated only when its date became today and OS version 5.1 was
            // read.
            if (t.table().value(row, colScanDate) == zyn::FieldValue(t.today) &&
                t.text(row, colOSVersion) == "5.1")
                updated.push_back(machine);
        }
        EXPECT_EQ(updated, c.updated);
        for (const auto& machine : c.updated) {
            const std::size_t row = *t.rowOf("CORP", machine);
            // Merged: the stored description and address stay, the flags add up.
            EXPECT_EQ(t.text(row, colDescription), "kept") << machine;
            EXPECT_EQ(t.text(row, colIPAddress), "1.2.3.4") << machine;
            EXPECT_EQ(t.flags(row), DataContent::Base | DataContent::Description | DataContent::OSVersion)
                << machine;
        }
        // When no machine is chosen the last progress is 0, otherwise it is 100.
        EXPECT_EQ(t.view.progresses.back().percent, c.updated.empty() ? 0 : 100);
    }
}

TEST_F(UpdateTest, RefreshMachineRewritesOneRecordOnTheCallingThread) {
    browseDomain("CORP", {"PC01", "PCOFF"});
    lab.computer("PCOFF").faults()["offline"] = true;
    open();
    const std::int64_t pc01 =
        addRecord("CORP", "PC01", DataContent::Base | DataContent::Description, today - 9,
                  {{colDescription, std::string("desk")}, {colIPAddress, std::string("1.1.1.1")}});
    const std::int64_t off = addRecord("CORP", "PCOFF", bits(DataContent::Base), today - 9);
    const std::int64_t treeless = addRecord("CORP", "PC77", bits(DataContent::Base), today - 9);
    frame->RebuildTree();
    // Removing PC77 through the frame and adding it again leaves a record with no tree node. Its
    // key is read back from autoIncValue.
    frame->RemoveMachine(treeless);
    addRecord("CORP", "PC77", bits(DataContent::Base), today - 9);  // a record the tree does not show
    const std::int64_t orphan = table().autoIncValue();

    // Runs synchronously, without finish(). The address and OS version are read fresh, and the
    // description, which these options do not read, stays as it was.
    EXPECT_TRUE(frame->RefreshMachine(pc01, kSomeOptions));
    std::size_t row = *rowOf("CORP", "PC01");
    EXPECT_EQ(text(row, colOSVersion), "5.1");
    EXPECT_EQ(text(row, colIPAddress), lab.computer("PC01").address());
    EXPECT_EQ(text(row, colDescription), "desk");  // replace mode writes a description only when read
    EXPECT_EQ(tree().image(machineNode("CORP", "PC01")), kImageMachine);

    // An unreachable machine returns false but is still written as unreachable and shown red.
    EXPECT_FALSE(frame->RefreshMachine(off, kSomeOptions));
    row = *rowOf("CORP", "PCOFF");
    EXPECT_EQ(flags(row), kSomeOptions | DataContent::Unreachable);
    EXPECT_EQ(tree().image(machineNode("CORP", "PCOFF")), kImageRedMachine);

    // A record with no node and an unknown key both return false, and neither adds a record.
    EXPECT_FALSE(frame->RefreshMachine(orphan, kSomeOptions));
    EXPECT_FALSE(frame->RefreshMachine(999, kSomeOptions));
    EXPECT_EQ(table().recordCount(), 3u);
}

// ---- dialogs -----------------------------------------------------------------------------------------

TEST_F(FetchTest, EnumerateDomainDialogOffersTheTablesNamesAndTheLanProvider) {
    open();
    addRecord("CORP", "PC01", bits(DataContent::Base), today);
    addRecord("WORK", "PC02", bits(DataContent::Base), today);
    addRecord("CORP", "PC03", bits(DataContent::Base), today);
    // Row 2 (PC03) gets another provider, so the provider list gains it while the LAN provider
    // stays the default. Domains are de-duplicated in first-seen order.
    table().setValue(2, colProviderName, std::string("Other Network"));
    const EnumerateDomainChoice choice = EnumerateDomainDialogChoice(*frame);
    EXPECT_EQ(choice.providers, (std::vector<std::string>{kProvider, "Other Network"}));
    EXPECT_EQ(choice.domains, (std::vector<std::string>{"CORP", "WORK"}));
    EXPECT_EQ(choice.provider, kProvider);
    EXPECT_EQ(choice.domain, "");
}

}  // namespace
}  // namespace qs::discovery::test
