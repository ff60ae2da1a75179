/*
 * Tests how RunResults stores what a run reports. Each result row and failed computer is cut to
 * its field widths, and each add becomes one line of its list view with a change notification. The
 * failed-computers table can be saved, loaded and merged as a file, rows can be deleted or
 * cleared, and the list can be re-applied to a machine queue. The fixture fills three failed
 * computers in a fresh directory for each test and removes that directory afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/FailedComputers.h"
#include "engine/Results.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::engine;

TEST(ResultsTest, RowsAreCutToTheirFields) {
    RunResults results;
    // The domain-check text is 119 characters; Status keeps its first 80.
    const std::string domainCheck(119, 'd');
    // The 119-character status is cut to the Status field's 80 characters.
    results.AddResultRow("PC01", domainCheck, "Operation Aborted");
    // 79 ASCII characters plus two two-byte characters make 81 characters in 83 bytes. The machine
    // field keeps 80 characters, so exactly one é stays whole (81 bytes), never a half character.
    // The 700-character description is cut to 600.
    results.AddResultRow(std::string(79, 'm') + "\xC3\xA9\xC3\xA9", "OK", std::string(700, 'x'));
    const auto rows = ResultRows(results.statusQueue());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, domainCheck.substr(0, 80));
    EXPECT_EQ(rows[0].descriptions, "Operation Aborted");
    EXPECT_EQ(rows[1].machine, std::string(79, 'm') + "\xC3\xA9");  // whole characters
    EXPECT_EQ(rows[1].descriptions.size(), 600u);
    // IDs start at 1 and rise by one per row. The current record is the first row until moveTo(1)
    // selects the second.
    EXPECT_EQ(results.statusQueue().asInteger("ID"), 1);
    results.statusQueue().moveTo(1);
    EXPECT_EQ(results.statusQueue().asInteger("ID"), 2);

    // The 300-character reason is cut to 255, while the action keyword is stored unchanged.
    results.AddFailedComputer("Microsoft Windows Network", "WORK", "PC01", std::string(300, 'r'),
                              "CREATESHORTCUT");
    const auto failed = FailedComputerRows(results.failedComputers());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason.size(), 255u);
    EXPECT_EQ(failed[0].action, "CREATESHORTCUT");
}

TEST(ResultsTest, EachAddIsOneLineOfItsList) {
    RunResults results;
    int resets = 0;
    int inserts = 0;
    // Counts notifications from the multi-tasking list only. Each insert adds one, and a clear
    // counts as a single Reset however many lines it removes.
    results.multiTaskingList().subscribe([&](const qs::zyn::TableChange& c) {
        (c.kind == qs::zyn::TableChange::Kind::Reset ? resets : inserts)++;
    });
    // This line goes to the live list, so `inserts` ends at 2 from the two multi-tasking adds, and
    // the live list holds this one line.
    results.AddLiveLine("WORK", "PC01", "Pinging machine", 0);
    results.AddMultiTaskingLine("WORK", "PC02", "Creating ShortCut - Finished", 0);
    results.AddMultiTaskingLine("WORK", "PC03", "Failed to ping machine under 3000ms", 1);
    // A variable line has the domain as caption and machine, variable name and value as sub-items,
    // with image index 0.
    results.AddVariableLine("WORK", "PC01", "%windir%", "\\\\PC01\\C$\\WINDOWS");
    EXPECT_EQ(results.liveList().lineCount(), 1u);
    EXPECT_EQ(results.multiTaskingList().lines()[1],
              ListViewLine::Of("WORK", "PC03", "Failed to ping machine under 3000ms", 1));
    const ListViewLine& variable = results.variablesList().lines()[0];
    EXPECT_EQ(variable.caption, "WORK");
    EXPECT_EQ(variable.subItems, (std::vector<std::string>{"PC01", "%windir%", "\\\\PC01\\C$\\WINDOWS"}));
    EXPECT_EQ(variable.imageIndex, 0);
    EXPECT_EQ(inserts, 2);
    results.multiTaskingList().clear();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(results.multiTaskingList().empty());
}

namespace {

// Each test starts with three failed computers: PC01 in WORK and PC02 in LAB for CREATESHORTCUT,
// and PC03 in LAB for REMOVESHORTCUT. Each runs in its own fresh directory.
class FailedComputersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-failed");
        results_.AddFailedComputer("Microsoft Windows Network", "WORK", "PC01",
                                   "Failed to ping machine under 3000ms", "CREATESHORTCUT");
        results_.AddFailedComputer("Microsoft Windows Network", "LAB", "PC02", "Access is denied.",
                                   "CREATESHORTCUT");
        results_.AddFailedComputer("Microsoft Windows Network", "LAB", "PC03", "x", "REMOVESHORTCUT");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Reads the whole file in binary mode, so saved files can be compared byte for byte.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
    RunResults results_;
};

// Lists the queue's machine names in row order.
std::vector<std::string> machineNames(const qs::queue::MachineQueue& queue) {
    std::vector<std::string> names;
    for (const auto& r : queue.rows()) names.push_back(r.machine);
    return names;
}

}  // namespace

TEST_F(FailedComputersTest, FclFilesRoundTrip) {
    SaveFailedComputers(results_.failedComputers(), path("f.fcl"));
    const std::string saved = read("f.fcl");
    // The saved file must begin with the four bytes "TPF0".
    ASSERT_EQ(saved.substr(0, 4), "TPF0");

    RunResults other;
    // This row must be gone after the load, which shows that loading replaces the table's contents
    // rather than adding to them.
    other.AddFailedComputer("P", "D", "GONE", "r", "FETCHVARIABLES");
    LoadFailedComputers(other.failedComputers(), path("f.fcl"));
    EXPECT_EQ(FailedComputerRows(other.failedComputers()), FailedComputerRows(results_.failedComputers()));
    SaveFailedComputers(other.failedComputers(), path("g.fcl"));
    // Saving the loaded table again gives the same bytes, so a save-load-save round trip loses
    // nothing.
    EXPECT_EQ(read("g.fcl"), saved);

    // Merging the three-row file into the three loaded rows gives six.
    MergeFailedComputers(other.failedComputers(), path("f.fcl"));
    EXPECT_EQ(other.failedComputers().recordCount(), 6u);
    // Column 0 of all six rows holds distinct integers, so merged rows get new IDs instead of
    // repeating the file's.
    std::set<std::int64_t> ids;
    for (std::size_t r = 0; r < 6; ++r)
        ids.insert(std::get<std::int64_t>(other.failedComputers().value(r, 0)));
    EXPECT_EQ(ids.size(), 6u);

    // A missing file or one that is no table keeps the list.
    EXPECT_THROW(LoadFailedComputers(other.failedComputers(), path("none.fcl")), FailedListFileError);
    // A plain text file is rejected with the same error as a missing file. Both failures leave the
    // six rows in place.
    std::ofstream(path("text.fcl")) << "PC01\n";
    EXPECT_THROW(LoadFailedComputers(other.failedComputers(), path("text.fcl")), FailedListFileError);
    EXPECT_EQ(other.failedComputers().recordCount(), 6u);
}

TEST_F(FailedComputersTest, DeleteSelectedClearAndTheReApplyButton) {
    qs::zyn::MemTable& failed = results_.failedComputers();
    // With rows present, the result depends on the second argument: false enables Re-Apply and
    // true disables it.
    EXPECT_TRUE(ReApplyEnabled(failed, false));
    EXPECT_FALSE(ReApplyEnabled(failed, true));
    // Deleting rows 0 and 2 (PC01 and PC03) returns the count removed. The current record moves to
    // row 0, which holds the remaining PC02.
    EXPECT_EQ(DeleteSelectedFailedComputers(failed, {0, 2}), 2u);
    ASSERT_EQ(failed.recordCount(), 1u);
    EXPECT_EQ(failed.recNo(), 0u);
    EXPECT_EQ(FailedComputerRows(failed)[0].machine, "PC02");
    DeleteSelectedFailedComputers(failed, {0});
    EXPECT_FALSE(ReApplyEnabled(failed, false));  // the last row gone disables Re-Apply
    // Clearing empties the table even after a new row was added.
    results_.AddFailedComputer("P", "D", "M", "r", "CREATESHORTCUT");
    ClearFailedComputers(failed);
    EXPECT_EQ(failed.recordCount(), 0u);
}

TEST_F(FailedComputersTest, ReApplyPutsExactlyTheFailedComputersInTheQueue) {
    qs::queue::MachineQueue queue;
    queue.AppendQueueRow("Microsoft Windows Network", "WORK", "OLD", 0, "XP", "Online");
    // Although PC03's row is REMOVESHORTCUT, CREATESHORTCUT is returned. The queue's old row OLD
    // is replaced by the three failed machines in list order.
    EXPECT_EQ(ReApplyFailedComputers(results_.failedComputers(), queue), "CREATESHORTCUT");
    // Every re-applied row starts with status unknown, copies the provider and has an empty OS and
    // description.
    EXPECT_EQ(machineNames(queue), (std::vector<std::string>{"PC01", "PC02", "PC03"}));
    for (const auto& row : queue.rows()) {
        EXPECT_EQ(row.status, qs::queue::kStatusUnknown);
        EXPECT_EQ(row.provider, "Microsoft Windows Network");
        EXPECT_EQ(row.operatingSystem, "");
        EXPECT_EQ(row.descriptions, "");
    }
    // Each row keeps its own domain: row 1 is PC02 from LAB.
    EXPECT_EQ(queue.row(1).domain, "LAB");
    EXPECT_EQ(results_.failedComputers().recordCount(), 3u);  // the list stays

    // An empty list is no reason to throw the queue away.
    RunResults none;
    // An empty list must throw ReApplyError, whose message ends in a carriage return.
    try {
        ReApplyFailedComputers(none.failedComputers(), queue);
        FAIL() << "re-applied nothing";
    } catch (const ReApplyError& e) {
        EXPECT_STREQ(e.what(), "Failed to assign failed computers to machine queue!\r");
    }
    // After the failure the queue still holds the three rows from the first re-apply.
    EXPECT_EQ(queue.rowCount(), 3u);
}
