// The IP-range walk over a small lab's reverse zone, the ignore list, the range dialogs' rules,
// and the add-by-range window from "Get Host Name(s)" to the red machines it adds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>

#include "discovery/IpRange.h"
#include "discovery/MachineData.h"
#include "platform/Abandon.h"
#include "support/LabFixture.h"

namespace qs::discovery {
namespace {

using test::LabFixture;

// Drives WalkIpRange, IgnoreList, the range-dialog enabling rules and IpRangeAddWindow against a
// lab platform whose reverse-DNS table SetUp fills, then checks what each one reports. WalkLog
// turns the walk's three callbacks into string vectors, so one EXPECT_EQ can compare a whole run.
// The window tests pump a QueuedUiPort until the recording view sees workerEnded, so that what the
// worker posted has run on the test thread before the table is read. Hooks in the lab script stop
// or hang chosen gethostbyaddr calls to exercise the soft and hard stops.
constexpr const char* kLanman = "Microsoft Windows Network";

// Collects each callback of one walk in call order. walk() captures this, so the log must outlive
// the IpRangeWalk it returns.
struct WalkLog {
    std::vector<std::string> visited;
    std::vector<std::string> names;
    std::vector<std::string> refused;
    IpRangeWalk walk() {
        IpRangeWalk w;
        w.reporter = [this](const std::string& a) { visited.push_back(a); };
        w.target = [this](const std::string& n) { names.push_back(n); };
        w.refused = [this](const RefusedName& r) {
            // Refusals are flattened to "address name: reason" so the expected strings can be
            // compared directly.
            refused.push_back(r.address + " " + r.name + ": " + r.reason);
        };
        return w;
    }
};

class IpRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        lab.labJson()["dns"]["reverse"] = {
            {"10.1.0.1", "pc07.corp.example"}, {"10.1.0.2", "PC07.other.example"},
            {"10.1.0.3", "evil\\share.corp"},  {"10.1.0.4", "c:"},
            {"10.1.0.6", ".hidden"},           {"10.1.0.7", "pc08"}};
        // Created only after the reverse table is written, and held for the whole test by the
        // fixture.
        scope = std::make_unique<platform::ScopedPlatform>(lab.platform());
    }
    LabFixture lab;
    std::unique_ptr<platform::ScopedPlatform> scope;
};

TEST_F(IpRangeTest, TheRangeIsABoxOfFourSegmentRanges) {
    struct Case {
        const char* from;
        const char* to;
        bool ok;
        std::vector<std::string> visited;
    };
    const Case cases[] = {
        {"192.168.1.250", "192.168.2.10", true, {}},
        {"10.0.0.1", "10.0.1.2", true, {"10.0.0.1", "10.0.0.2", "10.0.1.1", "10.0.1.2"}},
        {"10.0.0.7", "10.0.0.7", true, {"10.0.0.7"}},
        {"10.0.0.9", "10.0.0.7", true, {}},
        {"11.0.0.1", "10.9.9.9", true, {}},
        {"0.0.0.5", "0.0.0.6", true, {"0.0.0.5", "0.0.0.6"}},
        {"10.0.0.256", "10.0.0.300", false, {}},
        {"10.0.0.1", "10.0.0.1000", false, {}},
        {"10.0.0", "10.0.0.9", false, {}},
        {"10.0.0.1", "a.b.c.d", false, {}},
        {"", "10.0.0.9", false, {}},
    };
    for (const auto& c : cases) {
        WalkLog log;
        // The range text is added to each failure message so the failing row can be found.
        EXPECT_EQ(WalkIpRange(c.from, c.to, nullptr, log.walk()), c.ok) << c.from << " - " << c.to;
        EXPECT_EQ(log.visited, c.visited) << c.from << " - " << c.to;
    }
}

TEST_F(IpRangeTest, ReverseNamesAreCutUpperCasedKeptTwiceAndGuarded) {
    WalkLog log;
    // All seven addresses are visited, including those whose lookup gives no usable name.
    ASSERT_TRUE(WalkIpRange("10.1.0.1", "10.1.0.7", nullptr, log.walk()));
    EXPECT_EQ(log.visited.size(), 7u);
    // 10.1.0.5 has no reverse entry and 10.1.0.6 names nothing before its first dot: both pass
    // without a word.
    EXPECT_EQ(log.names, (std::vector<std::string>{"PC07", "PC07", "PC08"}));
    // Names are cut at the first dot and upper-cased before the guard runs, so the refusals read
    // EVIL\SHARE and C:. PC07 from two domains is reported twice and is not de-duplicated.
    EXPECT_EQ(log.refused,
              (std::vector<std::string>{"10.1.0.3 EVIL\\SHARE: Invalid machine name: EVIL\\SHARE",
                                        "10.1.0.4 C:: Invalid machine name: C:"}));
}

TEST_F(IpRangeTest, IgnoredAddressesAreNeitherReportedNorLookedUp) {
    IgnoreList ignore;
    ignore.Add("10.1.0.2");
    ignore.Add("10.1.0.7");
    WalkLog log;
    ASSERT_TRUE(WalkIpRange("10.1.0.1", "10.1.0.7", &ignore, log.walk()));
    EXPECT_EQ(log.visited,
              (std::vector<std::string>{"10.1.0.1", "10.1.0.3", "10.1.0.4", "10.1.0.5", "10.1.0.6"}));
    EXPECT_EQ(log.names, std::vector<std::string>{"PC07"});
    // The lab script counts gethostbyaddr calls per address. This shows that an ignored address is
    // skipped before its lookup, not filtered out afterwards.
    EXPECT_EQ(lab.script().count("gethostbyaddr", "10.1.0.2"), 0u);
    EXPECT_EQ(lab.script().count("gethostbyaddr", "10.1.0.1"), 1u);
}

TEST_F(IpRangeTest, AStopEndsTheWalkBeforeTheNextAddress) {
    WalkLog log;
    IpRangeWalk walk = log.walk();
    // stopRequested is read before each address. It becomes true after the second visit, so the
    // third address is neither reported nor looked up, and the walk still returns true.
    walk.stopRequested = [&] { return log.visited.size() == 2; };
    EXPECT_TRUE(WalkIpRange("10.1.0.1", "10.1.0.7", nullptr, walk));
    EXPECT_EQ(log.visited, (std::vector<std::string>{"10.1.0.1", "10.1.0.2"}));
    EXPECT_EQ(log.names, (std::vector<std::string>{"PC07", "PC07"}));
    EXPECT_EQ(lab.script().count("gethostbyaddr"), 2u);
}

TEST(IgnoreList, SortedAsTextWithoutDuplicates) {
    IgnoreList list;
    for (const char* a : {"10.0.0.9", "10.0.0.10", "192.168.0.1", "10.0.0.100"}) list.Add(a);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"10.0.0.10", "10.0.0.100", "10.0.0.9", "192.168.0.1"}));
    // Adding an address that is already present throws DuplicateAddressError, and the list keeps
    // its four items.
    try {
        list.Add("10.0.0.9");
        ADD_FAILURE() << "a duplicate was accepted";
    } catch (const DuplicateAddressError& e) {
        EXPECT_STREQ(e.what(), "Dulicate IP Addresses not allowed");
    }
    EXPECT_EQ(list.Items().size(), 4u);
    // Remove reports whether the address was present, so the second call returns false.
    EXPECT_TRUE(list.Remove("10.0.0.100"));
    EXPECT_FALSE(list.Remove("10.0.0.100"));
    EXPECT_FALSE(list.Contains("10.0.0.100"));
    EXPECT_TRUE(list.Contains("10.0.0.9"));
}

TEST(IpRangeRules, AddressesAndEnablingRules) {
    // AddressFromSegments formats any values, even 300, while ParseDottedAddress rejects any
    // segment above 255.
    EXPECT_EQ(AddressFromSegments(192, 168, 1, 250), "192.168.1.250");
    EXPECT_EQ(AddressFromSegments({10, 0, 0, 300}), "10.0.0.300");
    EXPECT_EQ(ParseDottedAddress("10.0.0.300"), std::nullopt);
    EXPECT_EQ(ParseDottedAddress("255.255.255.255"), (IpSegments{255, 255, 255, 255}));

    struct Case {
        IpSegments from, to;
        bool start;
    };
    // By these cases, Start is enabled when neither endpoint is all zeros: {0,0,0,5} counts as set
    // and {0,0,0,0} does not. The size of each segment is not checked here.
    const Case ranges[] = {
        {{0, 0, 0, 5}, {10, 0, 0, 1}, true},   {{0, 0, 0, 0}, {10, 0, 0, 1}, false},
        {{10, 0, 0, 1}, {0, 0, 0, 0}, false},  {{10, 0, 0, 1}, {0, 0, 1, 0}, true},
        {{300, 0, 0, 0}, {10, 0, 0, 1}, true},  // enabled; the walk then finds the address invalid
    };
    for (const auto& c : ranges)
        EXPECT_EQ(RangeStartEnabled(c.from, c.to), c.start)
            << AddressFromSegments(c.from) << " " << AddressFromSegments(c.to);

    // The range fields need both a provider and a domain, and an empty one disables them.
    EXPECT_TRUE(RangeFieldsEnabled(kLanman, "CORP"));
    EXPECT_FALSE(RangeFieldsEnabled(kLanman, ""));
    EXPECT_FALSE(RangeFieldsEnabled("", "CORP"));
    // Add-to-ignore needs its flag set and an address that is not all zeros. Remove needs both of
    // its flags.
    EXPECT_TRUE(AddToIgnoreEnabled(true, {0, 0, 0, 5}));
    EXPECT_FALSE(AddToIgnoreEnabled(true, {0, 0, 0, 0}));
    EXPECT_FALSE(AddToIgnoreEnabled(false, {10, 0, 0, 1}));
    EXPECT_TRUE(RemoveFromIgnoreEnabled(true, true));
    EXPECT_FALSE(RemoveFromIgnoreEnabled(true, false));
    EXPECT_FALSE(RemoveFromIgnoreEnabled(false, true));
}

// Appends one posted record with the three name fields and returns its record number, which the
// test later passes to AddWindowChoice to focus that row.
std::size_t addMachine(zyn::MemTable& table, const std::string& provider, const std::string& domain,
                       const std::string& machine) {
    table.append();
    table.setField(field::ProviderName, provider);
    table.setField(field::DomainName, domain);
    table.setField(field::MachineName, machine);
    table.post();
    return table.recNo();
}

TEST_F(IpRangeTest, DialogChoicesComeFromTheMachineTable) {
    auto machines = NewMachineDataTable();
    addMachine(machines, kLanman, "CORP", "PC01");
    addMachine(machines, kLanman, "CORP", "PC02");
    addMachine(machines, "", "WORK", "W1");
    const std::size_t other = addMachine(machines, "Other Network", "NOVELL", "NW1");
    const std::size_t nameless = addMachine(machines, "", "", "LOOSE");

    // Providers and domains come back de-duplicated, in first-seen order, with empty names
    // dropped. The provider defaults to the LAN provider and the domain to empty.
    const auto scan = ScanDialogChoice(machines);
    EXPECT_EQ(scan.providers, (std::vector<std::string>{kLanman, "Other Network"}));
    EXPECT_EQ(scan.domains, (std::vector<std::string>{"CORP", "WORK", "NOVELL"}));
    EXPECT_EQ(scan.provider, kLanman);
    EXPECT_EQ(scan.domain, "");

    // A focused row supplies its own provider and domain as the defaults.
    const auto focused = AddWindowChoice(machines, other);
    EXPECT_EQ(focused.provider, "Other Network");
    EXPECT_EQ(focused.domain, "NOVELL");

    auto empty = NewMachineDataTable();
    // An empty table still offers the LAN provider, and a focused row with no provider falls back
    // to it.
    const auto fresh = AddWindowChoice(empty, std::nullopt);
    EXPECT_EQ(fresh.provider, kLanman);
    EXPECT_EQ(fresh.providers, std::vector<std::string>{kLanman});
    EXPECT_EQ(fresh.domain, "");
    EXPECT_EQ(AddWindowChoice(machines, nameless).provider, kLanman);
}

// ---- the add window ---------------------------------------------------------------------------

class RecordingView : public IpRangeAddView {
public:
    // Every view callback is kept in order so the tests can check the exact texts the window sent.
    std::vector<std::string> statuses, counts, refused;
    // Counts workerEnded calls, and runUntilEnded requires exactly one.
    int ended = 0;
    void statusText(const std::string& text) override { statuses.push_back(text); }
    void recordCountText(const std::string& text) override { counts.push_back(text); }
    void nameRefused(const RefusedName& r) override { refused.push_back(r.name); }
    void workerEnded() override { ++ended; }
};

void runUntilEnded(zyn::QueuedUiPort& port, const RecordingView& view) {
    // Runs queued UI work in slices of up to 25 ms, for at most 400 rounds (about ten seconds),
    // and stops as soon as the worker has ended.
    for (int i = 0; i < 400 && view.ended == 0; ++i) port.waitAndRun(std::chrono::milliseconds(25));
    ASSERT_EQ(view.ended, 1) << "the worker did not end";
}

TEST_F(IpRangeTest, AddWindowListsTheNamesAndAddsTheNewOnesAsRedMachines) {
    zyn::QueuedUiPort port;
    RecordingView view;
    IpRangeAddWindow window(port, view);
    EXPECT_FALSE(window.OkEnabled());

    // GetHostNames returns true when a worker starts, and a call made while that worker is busy is
    // refused.
    ASSERT_TRUE(window.GetHostNames(kLanman, "CORP", "10.1.0.1", "10.1.0.7"));
    EXPECT_TRUE(window.IsBusy());
    EXPECT_FALSE(window.OkEnabled());
    EXPECT_FALSE(window.GetHostNames(kLanman, "CORP", "10.1.0.1", "10.1.0.7"));  // one worker at a time
    runUntilEnded(port, view);

    EXPECT_FALSE(window.IsBusy());
    EXPECT_TRUE(window.OkEnabled());
    const auto& table = window.table();
    // Column 0 is not checked here. Columns 1 to 3 hold provider, domain and machine.
    EXPECT_EQ(table.fields()[1].label(), "Provider");
    EXPECT_EQ(table.fields()[2].label(), "Domain");
    EXPECT_EQ(table.fields()[3].label(), "Machine");
    ASSERT_EQ(table.recordCount(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(std::get<std::string>(table.value(r, 1)), kLanman);
        EXPECT_EQ(std::get<std::string>(table.value(r, 2)), "CORP");
    }
    EXPECT_EQ(std::get<std::string>(table.value(0, 3)), "PC07");
    EXPECT_EQ(std::get<std::string>(table.value(1, 3)), "PC07");
    EXPECT_EQ(std::get<std::string>(table.value(2, 3)), "PC08");
    // One status is sent per visited address in the seven-address range. The record count is
    // announced at zero and again after each of the three names.
    ASSERT_EQ(view.statuses.size(), 7u);
    EXPECT_EQ(view.statuses[0], "Processing: <RED>\\\\10.1.0.1</RED>");
    EXPECT_EQ(view.counts, (std::vector<std::string>{"0 Records", "1 Records", "2 Records", "3 Records"}));
    EXPECT_EQ(view.refused, (std::vector<std::string>{"EVIL\\SHARE", "C:"}));

    // OK: PC08 of CORP is known already; PC07 comes twice and is added once.
    auto machines = NewMachineDataTable();
    addMachine(machines, kLanman, "CORP", "PC08");
    addMachine(machines, kLanman, "WORK", "PC07");
    const double before = NowAsOleDateTime();
    // Domain is part of the match, since PC07 of WORK does not block PC07 of CORP. PC08 of CORP
    // already matches, and the duplicate PC07 in the list yields one record.
    EXPECT_EQ(window.AppendToMachineData(machines), 1u);
    ASSERT_EQ(machines.recordCount(), 3u);
    EXPECT_EQ(std::get<std::string>(machines.value(2, colMachineName)), "PC07");
    EXPECT_EQ(std::get<std::string>(machines.value(2, colDomainName)), "CORP");
    EXPECT_EQ(std::get<std::string>(machines.value(2, colProviderName)), kLanman);
    // The new record carries the fixed content flag 0x80001 and a timestamp no earlier than just
    // before the call, with a 1e-6 margin for rounding.
    EXPECT_EQ(std::get<std::int64_t>(machines.value(2, colDataContentFlag)), 0x80001);
    EXPECT_GE(std::get<double>(machines.value(2, colLastUpdateDateTime)), before - 1e-6);
    // Every data column from description to installed apps is left null, so only the names, flag
    // and date are set.
    for (std::size_t column = colDescription; column <= colInstalledApps; ++column)
        EXPECT_TRUE(std::holds_alternative<std::monostate>(machines.value(2, column))) << column;
    // A second OK adds nothing more.
    EXPECT_EQ(window.AppendToMachineData(machines), 0u);
}

TEST_F(IpRangeTest, AddWindowStopsOnRequestAndNewNamesReplaceTheOldList) {
    zyn::QueuedUiPort port;
    RecordingView view;
    IpRangeAddWindow window(port, view);
    // Stop as soon as the first address is reported: the worker checks before each address.
    lab.script().addHook([&window](const platform::lab::LabCall& call) -> std::optional<platform::Status> {
        // The hook fires during the first lookup, so the stop is seen before the second address:
        // one lookup and one record, PC07 from 10.1.0.1.
        if (call.call == "gethostbyaddr") window.RequestStop();
        return std::nullopt;
    });
    ASSERT_TRUE(window.GetHostNames(kLanman, "CORP", "10.1.0.1", "10.1.0.7"));
    runUntilEnded(port, view);
    EXPECT_EQ(lab.script().count("gethostbyaddr"), 1u);
    EXPECT_EQ(window.table().recordCount(), 1u);

    lab.script().clearAnswers();
    // Reset so that runUntilEnded waits for the new worker and not the one that has already ended.
    view.ended = 0;
    ASSERT_TRUE(window.GetHostNames(kLanman, "WORK", "10.1.0.7", "10.1.0.7"));
    runUntilEnded(port, view);
    // The second run's single result replaces the old list instead of adding to it: WORK/PC08 from
    // 10.1.0.7.
    ASSERT_EQ(window.table().recordCount(), 1u);
    EXPECT_EQ(std::get<std::string>(window.table().value(0, 2)), "WORK");
    EXPECT_EQ(std::get<std::string>(window.table().value(0, 3)), "PC08");
}

TEST_F(IpRangeTest, AHardStopAbandonsTheLookupInProgress) {
    zyn::QueuedUiPort port;
    RecordingView view;
    IpRangeAddWindow window(port, view);
    // The third lookup hangs until its worker is abandoned, as a lookup that waits on a dead
    // name server does.
    std::atomic<int> lookups{0};
    lab.script().addHook([&lookups](const platform::lab::LabCall& call) -> std::optional<platform::Status> {
        // Only the third gethostbyaddr call hangs. Since lookups counts every call, it also shows
        // that no fourth lookup follows the stop.
        if (call.call != "gethostbyaddr" || ++lookups != 3) return std::nullopt;
        const auto token = platform::boundAbandonToken();
        // Blocks on the abandon token bound to the worker for up to 30 seconds, and answers status
        // 995 when waitFor returns false.
        if (token && !token->waitFor(std::chrono::seconds(30))) return 995;
        return std::nullopt;
    });
    ASSERT_TRUE(window.GetHostNames(kLanman, "CORP", "10.1.0.1", "10.1.0.7"));
    // Pumps in 5 ms steps until the third lookup has begun, so the hard stop arrives while that
    // lookup is blocked.
    for (int i = 0; i < 400 && lookups < 3; ++i) port.waitAndRun(std::chrono::milliseconds(5));
    ASSERT_EQ(lookups, 3);
    window.RequestHardStop();
    // Without the abandon the lookup would hold the worker far longer than this waits.
    runUntilEnded(port, view);
    EXPECT_EQ(lookups, 3);
    EXPECT_EQ(window.table().recordCount(), 2u);  // what the first two lookups found stays
    EXPECT_FALSE(window.IsBusy());
}

TEST_F(IpRangeTest, AnInvalidRangeListsNothing) {
    zyn::QueuedUiPort port;
    RecordingView view;
    IpRangeAddWindow window(port, view);
    ASSERT_TRUE(window.GetHostNames(kLanman, "CORP", "10.1.0.1", "10.1.0.256"));
    runUntilEnded(port, view);
    EXPECT_EQ(window.table().recordCount(), 0u);
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_FALSE(window.OkEnabled());
}

}  // namespace
}  // namespace qs::discovery
