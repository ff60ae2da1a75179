/*
 * These tests check how EnumTreeListData handles machine records. Records go into the machine
 * table, and RebuildTree turns them into provider, domain and machine nodes with data rows under
 * each machine. A selection in that tree is turned into record IDs, machine lists or queue rows,
 * and removing a machine also takes away parents left empty. The table is saved to and loaded from
 * files, with a chooser asked when a path is missing. The tests add records through the fixture's
 * addRecord, which numbers records from 1, and read the tree by following captions with nodeAt and
 * childTexts.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "discovery/EnumTreeListData.h"
#include "discovery_tree/TreeFixture.h"
#include "queue/MachineQueue.h"
#include "support/TestDirectory.h"
#include "zyn/TableFile.h"

namespace qs::discovery {
namespace {

using test::addRecord;
using test::childTexts;
using test::nodeAt;

// Dates are kept as day counts, with the fraction part as the time of day. Adding 0.5 therefore
// moves the time to noon of the same day.
constexpr double kDay = 39448.0;     // 01/01/2008
constexpr double kMoment = 39448.5;  // 01/01/2008 12:00:00

// Each case builds one record and checks the machine node's image, its value (the description) and
// the texts of its data rows. Red machines get no rows even when the data is there. Without data,
// every column is empty except for an empty IP address, so rows appear as bare labels with no
// "=value" part.
TEST(EnumTreeListDataTest, MachineNodeShowsTheRowsItsFlagsAskFor) {
    const std::map<MachineColumn, zyn::FieldValue> full{
        {colDescription, std::string("Front desk")},
        {colIPAddress, std::string("10.0.0.5")},
        {colTimeOfDay, kMoment},
        {colProductID, std::string("55274-640")},
        {colOSVersion, std::string("5.1")},
        {colServicePack, std::string("Service Pack 2")},
        {colInstallDate, kDay},
        {colBuildNumber, std::int64_t{2600}},
        {colOSType, std::string("Workstation")},
        {colBIOSSerialNumber, std::string("SN1")},
        {colMonitorType, std::string("Plug and Play Monitor")},
        {colPhysicalMemory, std::int64_t{524288}},
        {colMACAddress, std::string("00-0C-29-00-00-05")},
        {colComputerSystemProductName, std::string("Vendor Model")},
        {colProcessor, std::string("x86 Family 6 ~2000 MHz")},
        {colCurrentUsers, std::string("jdoe")},
        {colScanDate, kDay},
    };
    const struct {
        const char* what;
        std::uint32_t flags;
        bool withData;
        int image;
        const char* value;
        std::vector<std::string> rows;
    } cases[] = {
        {"red machine: no rows, no description",
         0x80001 | DataContent::IPAddress,
         true,
         kImageRedMachine,
         "",
         {}},
        {"red machine with a collected description",
         0x80001 | DataContent::Description,
         true,
         kImageRedMachine,
         "Front desk",
         {}},
        {"base only", bits(DataContent::Base), true, kImageMachine, "", {}},
        {"address", 0x5, false, kImageMachine, "", {"IP Address", "Scan Date"}},
        {"description",
         DataContent::Base | DataContent::Description,
         true,
         kImageMachine,
         "Front desk",
         {"Scan Date=01/01/2008"}},
        {"apps only: no scan date",
         DataContent::Base | DataContent::InstalledApps,
         true,
         kImageMachine,
         "",
         {}},
        {"every item",
         0x3FFFF & ~DataContent::InstalledApps,
         true,
         kImageMachine,
         "Front desk",
         {"IP Address=10.0.0.5", "Time Of Day=01/01/2008 12:00:00", "Product ID=55274-640", "OS-Version=5.1",
          "Service Pack=Service Pack 2", "Install Date=01/01/2008", "Build Number=2600", "Type=Workstation",
          "Computer Serial=SN1", "Monitor Type=Plug and Play Monitor", "Physical Memory=524288",
          "MACAddress=00-0C-29-00-00-05", "Computer Product Info=Vendor Model",
          "Processor=x86 Family 6 ~2000 MHz", "Current Users=jdoe", "Scan Date=01/01/2008"}},
    };
    for (const auto& c : cases) {
        EnumTreeListData data;
        std::map<MachineColumn, zyn::FieldValue> extra =
            c.withData ? full : std::map<MachineColumn, zyn::FieldValue>{};
        if (!c.withData) extra[colIPAddress] = std::string();
        addRecord(data, "P", "D", "PC01", c.flags, extra);
        data.RebuildTree();
        const MachineTree& tree = data.machineTree();
        const NodeId machine = nodeAt(tree, {"P", "D", "PC01"});
        ASSERT_NE(machine, kNoNode) << c.what;
        EXPECT_EQ(tree.image(machine), c.image) << c.what;
        EXPECT_EQ(tree.value(machine), c.value) << c.what;
        EXPECT_EQ(childTexts(tree, machine), c.rows) << c.what;
        // The record's node column holds the ID of its machine node, which lets later lookups get
        // from the record back to the tree.
        EXPECT_EQ(std::get<std::int64_t>(data.machineTable().value(0, colNode)), machine) << c.what;
        // Each data row carries the ID of its record, which is 1 here because this is the first
        // record added.
        for (NodeId child : tree.children(machine)) EXPECT_EQ(tree.data(child), 1) << c.what;
    }
}

// The apps text is split on CRLF or LF, and empty or blank lines are dropped. The lines are sorted
// without regard to case, and lines that differ only in case appear once: "alpha" is dropped in
// favour of "Alpha", which came earlier. Empty text creates no apps node at all.
TEST(EnumTreeListDataTest, InstalledAppsAreSortedWithoutCaseAndListedOnce) {
    const struct {
        const char* apps;
        std::vector<std::string> lines;
    } cases[] = {
        {"B\r\nA\r\nA\r\n", {"A", "B"}},
        {"zeta\nAlpha\n\n  \nalpha\nBeta", {"Alpha", "Beta", "zeta"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EnumTreeListData data;
        addRecord(data, "P", "D", "PC01", DataContent::Base | DataContent::InstalledApps,
                  {{colInstalledApps, std::string(c.apps)}});
        data.RebuildTree();
        const MachineTree& tree = data.machineTree();
        const NodeId apps = nodeAt(tree, {"P", "D", "PC01", "Installed Apps"});
        if (c.lines.empty()) {
            EXPECT_EQ(apps, kNoNode) << "no lines, no node";
            continue;
        }
        ASSERT_NE(apps, kNoNode) << c.apps;
        EXPECT_EQ(tree.image(apps), kImageInstalledApps);
        EXPECT_EQ(childTexts(tree, apps), c.lines) << c.apps;
    }
}

// During a rebuild a domain is matched by name alone, without case, across all providers. So PC02
// under P2 and PC03 under p1/work both land in P1's WORK node. P2 is left with only LAB, and its
// node carries 2, the ID of PC02's record.
TEST(EnumTreeListDataTest, ADomainNameUnderTwoProvidersGetsOneNodeUnderTheFirst) {
    EnumTreeListData data;
    addRecord(data, "P1", "WORK", "PC01");
    addRecord(data, "P2", "WORK", "PC02");
    addRecord(data, "p1", "work", "PC03");
    addRecord(data, "P2", "LAB", "PC04");
    data.RebuildTree();
    const MachineTree& tree = data.machineTree();
    EXPECT_EQ(childTexts(tree, kNoNode), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(childTexts(tree, nodeAt(tree, {"P1"})), std::vector<std::string>{"WORK"});
    EXPECT_EQ(childTexts(tree, nodeAt(tree, {"P1", "WORK"})),
              (std::vector<std::string>{"PC01", "PC02", "PC03"}));
    EXPECT_EQ(childTexts(tree, nodeAt(tree, {"P2"})), std::vector<std::string>{"LAB"});
    EXPECT_EQ(tree.data(nodeAt(tree, {"P2"})), 2)
        << "a provider node carries the ID of the record that made it";

    // Adding one record finds its nodes by provider, then domain under it, without case.
    const auto id = addRecord(data, "p2", "lab", "PC05");
    // For a single record added outside a rebuild, the provider is found first and then the domain
    // inside that provider only, both without case.
    auto nodes = data.FindOrAddDomainNode(data.machineTable().recordCount() - 1);
    EXPECT_EQ(nodes.provider, nodeAt(tree, {"P2"}));
    EXPECT_EQ(nodes.domain, nodeAt(tree, {"P2", "LAB"}));
    data.AddMachineNode(data.machineTable().recordCount() - 1, nodes.domain);
    EXPECT_EQ(tree.data(nodeAt(tree, {"P2", "LAB", "PC05"})), id);
    // Here WORK is looked up only under P2, so a new WORK node is made there rather than reusing
    // P1's.
    addRecord(data, "P2", "WORK", "PC06");
    nodes = data.FindOrAddDomainNode(data.machineTable().recordCount() - 1);
    EXPECT_EQ(tree.parent(nodes.domain), nodeAt(tree, {"P2"}))
        << "outside a rebuild the domain is the provider's own";
    // An unknown provider gets new provider and domain nodes, and the domain node gets the domain
    // image.
    addRecord(data, "P3", "X", "PC07");
    nodes = data.FindOrAddDomainNode(data.machineTable().recordCount() - 1);
    EXPECT_EQ(tree.caption(nodes.provider), "P3");
    EXPECT_EQ(tree.image(nodes.domain), kImageDomain);
}

// The fixture holds five records with IDs 1 to 5. PC02 is marked unreachable (red), and PC03 has
// an address row that can be selected.
class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() {
        addRecord(data, "P", "WORK", "PC01");
        addRecord(data, "P", "WORK", "PC02", DataContent::Base | DataContent::Unreachable);
        addRecord(data, "P", "WORK", "PC03", DataContent::Base | DataContent::IPAddress);
        addRecord(data, "P", "LAB", "PC04");
        addRecord(data, "Q", "HOME", "PC05");
        data.RebuildTree();
    }
    NodeId at(const std::vector<std::string>& path) const { return nodeAt(data.machineTree(), path); }
    void selectAll(const std::vector<std::vector<std::string>>& paths) {
        MachineTree& tree = data.machineTree();
        tree.clearSelection();
        for (const auto& path : paths) ASSERT_TRUE(tree.addToSelection(at(path)));
    }

    EnumTreeListData data;
};

// The kind of the first selected node decides how the selection is read. A provider gives all its
// machines, and a domain gives its machines in tree order, so LAB first gives 4 before 1, 2 and 3.
// Machines come in selection order, and a data row gives nothing. With includeUnreachable false,
// record 2 is left out.
TEST_F(SelectionTest, SelectedIdsFollowTheKindOfTheFirstSelectedNode) {
    const struct {
        const char* what;
        std::vector<std::vector<std::string>> selection;
        bool includeUnreachable;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"provider: all its machines", {{"P"}}, true, {1, 2, 3, 4}},
        {"provider without red", {{"P"}}, false, {1, 3, 4}},
        {"domains", {{"P", "LAB"}, {"P", "WORK"}}, true, {4, 1, 2, 3}},
        {"machines in selection order",
         {{"P", "WORK", "PC03"}, {"P", "WORK", "PC02"}, {"Q", "HOME", "PC05"}},
         true,
         {3, 2, 5}},
        {"red machine left out", {{"P", "WORK", "PC02"}, {"P", "WORK", "PC01"}}, false, {1}},
        {"data row: nothing", {{"P", "WORK", "PC03", "IP Address"}}, true, {}},
    };
    for (const auto& c : cases) {
        selectAll(c.selection);
        EXPECT_EQ(data.CollectSelectedIds(c.includeUnreachable), c.ids) << c.what;
    }
    data.machineTree().clearSelection();
    EXPECT_TRUE(data.CollectSelectedIds(true).empty());
}

// The second PC01 (record 6) gets its own node. Its ID is looked up by domain and machine name,
// however, so that node maps back to record 1 and 1 appears twice.
TEST_F(SelectionTest, MachinesAreFoundByDomainAndNameSoTheFirstOfTwinsWins) {
    addRecord(data, "P", "WORK", "PC01");  // the network listed PC01 twice
    data.RebuildTree();
    selectAll({{"P", "WORK"}});
    EXPECT_EQ(data.CollectSelectedIds(true), (std::vector<std::int64_t>{1, 2, 3, 1}));
}

TEST_F(SelectionTest, TheToolsTakeTheSelectedRecordsWithTheirNames) {
    selectAll({{"P", "WORK", "PC03"}, {"P", "WORK", "PC02"}, {"Q", "HOME", "PC05"}});
    // Each entry holds the record ID together with the provider, domain and machine names. Passing
    // false drops the red PC02, which leaves two entries.
    const auto machines = data.CollectSelectedMachines(true);
    ASSERT_EQ(machines.size(), 3u);
    EXPECT_EQ(machines[0].id, 3);
    EXPECT_EQ(machines[1].machine, "PC02") << "red machines when asked for";
    EXPECT_EQ(machines[2].provider, "Q");
    EXPECT_EQ(machines[2].domain, "HOME");
    EXPECT_EQ(machines[2].machine, "PC05");
    EXPECT_EQ(data.CollectSelectedMachines(false).size(), 2u);
}

// The queue already holds PC03 in the same case, and PC01 under "work", which counts as another
// machine because the case differs. Selecting provider P covers PC01 to PC04. The red PC02 and the
// queued PC03 are skipped, so PC01 and PC04 are appended with unknown status and no operating
// system.
TEST_F(SelectionTest, DropOnTheQueueSkipsRedAndQueuedMachines) {
    queue::MachineQueue queue;
    queue.AppendQueueRow("P", "WORK", "PC03", queue::kStatusOnline, "", "");
    queue.AppendQueueRow("P", "work", "PC01", queue::kStatusOnline, "", "");  // other case: another machine
    selectAll({{"P"}});
    EXPECT_EQ(data.AppendSelectionToQueue(queue), 2u);
    const auto rows = queue.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].machine, "PC01");
    EXPECT_EQ(rows[2].domain, "WORK");
    EXPECT_EQ(rows[2].provider, "P");
    EXPECT_EQ(rows[2].status, queue::kStatusUnknown);
    EXPECT_EQ(rows[2].operatingSystem, "");
    EXPECT_EQ(rows[3].machine, "PC04");
    EXPECT_EQ(data.AppendSelectionToQueue(queue), 0u) << "a second drop adds nothing";
}

TEST_F(SelectionTest, RemovingAMachineTakesParentsLeftEmpty) {
    MachineTree& tree = data.machineTree();
    // Machines are removed by record ID, and true means a record was found and removed.
    EXPECT_TRUE(data.RemoveMachine(5));
    EXPECT_EQ(at({"Q"}), kNoNode) << "the only machine of the only domain takes its provider along";
    EXPECT_TRUE(data.RemoveMachine(4));
    EXPECT_EQ(at({"P", "LAB"}), kNoNode);
    EXPECT_NE(at({"P"}), kNoNode);
    EXPECT_TRUE(data.RemoveMachine(2));
    EXPECT_EQ(test::childTexts(tree, at({"P", "WORK"})), (std::vector<std::string>{"PC01", "PC03"}));
    EXPECT_FALSE(data.RemoveMachine(2)) << "gone already";
    EXPECT_EQ(test::machineNames(data.machineTable()), (std::vector<std::string>{"PC01", "PC03"}));
    EXPECT_EQ(tree.nodeCount(), 6u) << "P, WORK, PC01, PC03 with its address and scan date rows";
}

// The count covers only the records actually removed. The unknown 99 and the second 5 add nothing,
// so the count is 3. Removing the last two records leaves both the tree and the table empty.
TEST_F(SelectionTest, RemovingManyMachinesAtOnceGivesTheSameTreeAsOneByOne) {
    EXPECT_EQ(data.RemoveMachines({5, 99, 2, 5, 4}), 3u) << "unknown and repeated IDs are skipped";
    EXPECT_EQ(test::machineNames(data.machineTable()), (std::vector<std::string>{"PC01", "PC03"}));
    EXPECT_EQ(at({"Q"}), kNoNode);
    EXPECT_EQ(at({"P", "LAB"}), kNoNode);
    EXPECT_EQ(childTexts(data.machineTree(), at({"P", "WORK"})), (std::vector<std::string>{"PC01", "PC03"}));
    EXPECT_EQ(data.RemoveMachines({1, 3}), 2u);
    EXPECT_TRUE(data.machineTree().empty());
    EXPECT_EQ(data.machineTable().recordCount(), 0u);
}

class EnumFileTest : public qs::test::FolderTest {
protected:
    EnumFileTest() : FolderTest("qs-enumfile") {}
};

// Loading without merge replaces the records and the file name and rebuilds the tree from the
// saved flags. PC02 therefore comes back red, and the old Q records are gone.
TEST_F(EnumFileTest, LoadReplacesMergeAppendsWithFreshIdsForCollisions) {
    EnumTreeListData source;
    addRecord(source, "P", "WORK", "PC01");
    addRecord(source, "P", "WORK", "PC02", DataContent::Base | DataContent::Unreachable);
    addRecord(source, "P", "LAB", "PC03");
    const std::string file = path("machines.nml");
    ASSERT_EQ(source.SaveEnumFile(file, [&] { return std::optional<std::string>(file); }), FileOutcome::Done);

    EnumTreeListData data;
    addRecord(data, "Q", "HOME", "OLD1");
    addRecord(data, "Q", "HOME", "OLD2");
    ASSERT_EQ(data.LoadEnumFile(false, file), FileOutcome::Done);
    EXPECT_EQ(test::machineNames(data.machineTable()), (std::vector<std::string>{"PC01", "PC02", "PC03"}));
    EXPECT_EQ(data.FileName(), file);
    EXPECT_EQ(nodeAt(data.machineTree(), {"Q"}), kNoNode);
    EXPECT_EQ(data.machineTree().image(nodeAt(data.machineTree(), {"P", "WORK", "PC02"})), kImageRedMachine);

    const std::string other = path("other.nml");
    EnumTreeListData second;
    addRecord(second, "P", "WORK", "PC09");
    addRecord(second, "P", "WORK", "PC10");
    // The second file's records have IDs 1 and 7. ID 1 collides with PC01 already loaded, while 7
    // is free.
    second.machineTable().setValue(1, colID, std::int64_t{7});
    ASSERT_EQ(second.SaveEnumFile(other, [&] { return std::optional<std::string>(other); }),
              FileOutcome::Done);
    ASSERT_EQ(data.LoadEnumFile(true, other), FileOutcome::Done);
    EXPECT_EQ(data.FileName(), other) << "a merge names the merged file";
    const auto& table = data.machineTable();
    ASSERT_EQ(table.recordCount(), 5u);
    std::set<std::int64_t> ids;
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        ids.insert(std::get<std::int64_t>(table.value(row, colID)));
    EXPECT_EQ(ids.size(), 5u) << "identifiers stay unique";
    EXPECT_EQ(std::get<std::int64_t>(table.value(4, colID)), 7) << "an unused identifier is kept";
    // A colliding ID is renumbered above every ID in use, and the table's counter moves past the
    // new highest ID.
    EXPECT_GT(std::get<std::int64_t>(table.value(3, colID)), 7) << "a colliding one gets a fresh number";
    EXPECT_GT(table.autoIncValue() + 1, *ids.rbegin()) << "the next record gets a new number too";
    // Every machine is found again through its own record.
    data.machineTree().select(nodeAt(data.machineTree(), {"P", "WORK"}));
    EXPECT_EQ(data.CollectSelectedIds(true).size(), 4u);
}

// One bad file is the saved table cut to two thirds of its length, and the other is not a table at
// all. In both modes the load must throw TableFileError before anything changes: the records, the
// file name and the four nodes (Q, HOME, KEEP1, KEEP2) must all stay as they were.
TEST_F(EnumFileTest, AFileThatCannotBeReadChangesNothing) {
    EnumTreeListData good;
    for (int i = 0; i < 50; ++i) addRecord(good, "P", "WORK", "PC" + std::to_string(i));
    const std::string file = path("good.nml");
    ASSERT_EQ(good.SaveEnumFile(file, [&] { return std::optional<std::string>(file); }), FileOutcome::Done);
    const std::string bytes = read("good.nml");
    const std::string broken = write("broken.nml", bytes.substr(0, bytes.size() * 2 / 3));
    const std::string garbage = write("garbage.nml", "not a table at all");

    for (const bool merge : {false, true}) {
        for (const std::string& bad : {broken, garbage}) {
            EnumTreeListData data;
            addRecord(data, "Q", "HOME", "KEEP1");
            addRecord(data, "Q", "HOME", "KEEP2");
            data.setFileName("before.nml");
            data.RebuildTree();
            EXPECT_THROW(data.LoadEnumFile(merge, bad), zyn::TableFileError) << bad;
            EXPECT_EQ(test::machineNames(data.machineTable()), (std::vector<std::string>{"KEEP1", "KEEP2"}));
            EXPECT_EQ(data.FileName(), "before.nml");
            EXPECT_EQ(data.machineTree().nodeCount(), 4u);
            EXPECT_NE(nodeAt(data.machineTree(), {"Q", "HOME", "KEEP2"}), kNoNode);
        }
    }
}

// A missing path with no chooser gives NeedsFileName. A chooser that returns nothing gives
// Cancelled, and in both cases nothing is written and the table is untouched. A chosen path is
// used for that call only when saving, but it becomes the file name when loading.
TEST_F(EnumFileTest, AMissingFileAsksTheChooser) {
    EnumTreeListData data;
    addRecord(data, "P", "WORK", "PC01");
    const std::string missing = path("missing.nml");
    EXPECT_EQ(data.LoadEnumFile(false, missing), FileOutcome::NeedsFileName);
    EXPECT_EQ(data.LoadEnumFile(false, missing, [] { return std::optional<std::string>(); }),
              FileOutcome::Cancelled);
    EXPECT_EQ(data.SaveEnumFile(missing), FileOutcome::NeedsFileName);
    EXPECT_EQ(data.SaveEnumFile(missing, [] { return std::optional<std::string>(); }),
              FileOutcome::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(data.machineTable().recordCount(), 1u);

    const std::string chosen = path("chosen.nml");
    data.setFileName("current.nml");
    EXPECT_EQ(data.SaveEnumFile(missing, [&] { return std::optional<std::string>(chosen); }),
              FileOutcome::Done);
    EXPECT_EQ(data.FileName(), "current.nml") << "saving never renames the current file";
    EXPECT_EQ(data.SaveEnumFile(chosen), FileOutcome::Done) << "an existing file is saved without asking";

    EnumTreeListData loaded;
    std::vector<int> percents;
    // The progress callback must be called during the load, and its last report must be 100.
    loaded.machineTable().onProgress = [&](int percent) { percents.push_back(percent); };
    EXPECT_EQ(loaded.LoadEnumFile(false, missing, [&] { return std::optional<std::string>(chosen); }),
              FileOutcome::Done);
    EXPECT_EQ(loaded.FileName(), chosen);
    ASSERT_FALSE(percents.empty()) << "the progress bar follows the reading";
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(test::machineNames(loaded.machineTable()), std::vector<std::string>{"PC01"});
}

// The file size limit is set to the old file's size, so saving 101 records must fail part way.
// SIGXFSZ is ignored so that the write returns an error instead of ending the process. The limit
// and the handler are both restored before any check runs.
TEST_F(EnumFileTest, ASaveThatBreaksOffKeepsThePreviousFile) {
    EnumTreeListData data;
    addRecord(data, "P", "WORK", "PC01");
    const std::string file = path("keep.nml");
    ASSERT_EQ(data.SaveEnumFile(file, [&] { return std::optional<std::string>(file); }), FileOutcome::Done);
    const std::string before = read("keep.nml");
    for (int i = 0; i < 100; ++i) addRecord(data, "P", "WORK", "PC" + std::to_string(i + 2));

    // A file size limit makes the write fail part way, as a full disk would.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = before.size();
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(data.SaveEnumFile(file), zyn::TableFileError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    // The old file must keep its exact bytes after the failed save, and a fresh load must still
    // find its single record.
    EXPECT_EQ(read("keep.nml"), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
    EnumTreeListData back;
    ASSERT_EQ(back.LoadEnumFile(false, file), FileOutcome::Done);
    EXPECT_EQ(back.machineTable().recordCount(), 1u);
}

// SaveAtExit writes Machines.nml in the given folder only when the setting is empty and the table
// holds records. Otherwise the file's "previous" text stays untouched. A save into a folder that
// does not exist must throw rather than fail without a sign.
TEST_F(EnumFileTest, SaveAtExitOnlyWithoutSettingAndWithRecords) {
    const struct {
        const char* what;
        const char* setting;
        bool withRecords;
        bool saves;
    } cases[] = {
        {"default file", "", true, true},
        {"setting names a file", "elsewhere.nml", true, false},
        {"empty table", "", false, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path("Machines.nml"));
        write("Machines.nml", "previous");
        EnumTreeListData data;
        if (c.withRecords) addRecord(data, "P", "WORK", "PC01");
        EXPECT_EQ(data.SaveAtExit(c.setting, dir_.string()), c.saves) << c.what;
        if (c.saves) {
            EnumTreeListData back;
            ASSERT_EQ(back.LoadEnumFile(false, path("Machines.nml")), FileOutcome::Done) << c.what;
            EXPECT_EQ(test::machineNames(back.machineTable()), std::vector<std::string>{"PC01"});
        } else {
            EXPECT_EQ(read("Machines.nml"), "previous") << c.what;
        }
    }
    EnumTreeListData data;
    addRecord(data, "P", "WORK", "PC01");
    EXPECT_THROW(data.SaveAtExit("", path("no/such/folder")), zyn::TableFileError) << "a failed save is told";
}

// An empty setting gives Machines.nml in the program folder, and any other setting is used as it
// is. The name lists keep the order in which names first appear, treat names that differ in case
// as different, and leave out empty names.
TEST(EnumTreeListDataTest, DefaultFileNameAndNameLists) {
    EXPECT_EQ(DefaultEnumFileName("", "/opt/qs"), "/opt/qs/Machines.nml");
    EXPECT_EQ(DefaultEnumFileName("/data/net.nml", "/opt/qs"), "/data/net.nml");

    EnumTreeListData data;
    addRecord(data, "P2", "WORK", "PC01");
    addRecord(data, "P1", "", "PC02");
    addRecord(data, "P2", "LAB", "PC03");
    addRecord(data, "", "WORK", "PC04");
    addRecord(data, "p1", "work", "PC05");
    EXPECT_EQ(data.ProviderNames(), (std::vector<std::string>{"P2", "P1", "p1"}));
    EXPECT_EQ(data.DomainNames(), (std::vector<std::string>{"WORK", "LAB", "work"}));
}

}  // namespace
}  // namespace qs::discovery

namespace qs::discovery {
namespace {

// For date columns, the row text must equal the table's own text for the field. The values tested
// include zero, a negative value, a time with fractional seconds and very large values. The time
// column shows its time part, while the scan date shows only the day.
TEST(EnumTreeListDataTest, RowTextsOfDatesMatchTheTablesOwnTextForm) {
    EnumTreeListData data;
    const double values[] = {39448.0, 39448.5, 39448.0 + 1.0 / 86400 * 3661.25, 0.0, -1.25, 2958465.99,
                             3e6,     1e300};
    for (const double days : values)
        addRecord(data, "P", "D", "PC", bits(DataContent::Base), {{colTimeOfDay, days}, {colScanDate, days}});
    const auto& table = data.machineTable();
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        for (const MachineColumn column : {colTimeOfDay, colScanDate})
            EXPECT_EQ(MachineRowText(table, row, column),
                      zyn::FieldValueText(table.fields()[column], table.value(row, column)))
                << values[row];
    }
    EXPECT_EQ(MachineRowText(table, 1, colTimeOfDay), "01/01/2008 12:00:00");
    EXPECT_EQ(MachineRowText(table, 2, colTimeOfDay), "01/01/2008 01:01:01.250");
    EXPECT_EQ(MachineRowText(table, 1, colScanDate), "01/01/2008");
}

}  // namespace
}  // namespace qs::discovery
