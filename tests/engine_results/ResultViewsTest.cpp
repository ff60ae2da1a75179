/*
 * Tests the views built from run results. Status-queue rows are grouped by status, the
 * failed-computers table has its own grid order, and menu states follow from row and selection
 * counts. The helper `shown` renders each group as "Status: machine/description …", so a whole
 * grouping is checked with one comparison.
 */
#include <gtest/gtest.h>

#include "engine/ResultViews.h"
#include "engine/Results.h"

using namespace qs::engine;

namespace {

// The machines of each group in the grid's order, as "Status: M1 M2".
std::vector<std::string> shown(const RunResults& results) {
    // Rows and groups are read from the same queue. `g.rows` holds indices into `rows`, which is
    // why each machine and description is looked up through `rows[r]`.
    const auto rows = ResultRows(results.statusQueue());
    std::vector<std::string> out;
    for (const ResultGroup& g : GroupResultsByStatus(results.statusQueue())) {
        std::string line = g.status + ":";
        for (std::size_t r : g.rows) line += " " + rows[r].machine + "/" + rows[r].descriptions;
        out.push_back(line);
    }
    return out;
}

}  // namespace

TEST(ResultViewsTest, DetailedResultsGroupByStatusThenSortByMachine) {
    RunResults results;
    // Two workers interleave; each computer's steps arrive in order.
    results.AddResultRow("pc2", "Pinging machine", "1");
    results.AddResultRow("PC1", "Pinging machine", "2");
    results.AddResultRow("pc2", "Create ShortCut", "OK");
    results.AddResultRow("PC1", "Failed", "Operation Aborted");
    results.AddResultRow("pc10", "Pinging machine", "3");
    results.AddResultRow("PC1", "Pinging machine", "4");
    // An empty status still forms a group, and it sorts before every named status.
    results.AddResultRow("PC3", "", "no step");
    // This row joins pc2's "Create ShortCut" group, so grouping ignores case. The group keeps the
    // spelling of pc2's row.
    results.AddResultRow("pc4", "create shortcut", "other spelling");

    // Machines compare as text, not as numbers: "pc10" sorts before "pc2" because '1' < '2'.
    EXPECT_EQ(shown(results), (std::vector<std::string>{
                                  ": PC3/no step",
                                  "Create ShortCut: pc2/OK pc4/other spelling",
                                  "Failed: PC1/Operation Aborted",
                                  // Case does not order machines; equal machines keep their order.
                                  "Pinging machine: PC1/2 PC1/4 pc10/3 pc2/1",
                              }));
}

TEST(ResultViewsTest, DetailedResultsOfAnEmptyOrDeletedTable) {
    RunResults results;
    EXPECT_TRUE(GroupResultsByStatus(results.statusQueue()).empty());
    results.AddResultRow("A", "S", "1");
    results.AddResultRow("B", "T", "2");
    // After row 0 is deleted, B's row is at index 0. The group's row list therefore holds
    // positions as they are after the deletion.
    results.statusQueue().deleteRow(0);
    const auto groups = GroupResultsByStatus(results.statusQueue());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (ResultGroup{"T", {0}}));
}

TEST(ResultViewsTest, FailedComputersShowByDomainDescending) {
    RunResults results;
    results.AddFailedComputer("P", "alpha", "A1", "r", "CREATESHORTCUT");
    results.AddFailedComputer("P", "Zulu", "Z1", "r", "CREATESHORTCUT");
    results.AddFailedComputer("P", "beta", "B1", "r", "CREATESHORTCUT");
    results.AddFailedComputer("P", "ZULU", "Z2", "r", "CREATESHORTCUT");
    results.AddFailedComputer("P", "", "N1", "r", "CREATESHORTCUT");
    // Expected {1,3,2,0,4} traces as Zulu(1), ZULU(3), beta(2), alpha(0), then the empty domain
    // (4). Domains descend without regard to case, equal domains keep their insertion order, and
    // the empty domain comes last.
    EXPECT_EQ(FailedComputersGridOrder(results.failedComputers()), (std::vector<std::size_t>{1, 3, 2, 0, 4}));
}

TEST(ResultViewsTest, MenusOfferWhatTheDataAllows) {
    struct Case {
        std::size_t rows, selected;
        bool exports, deleteSelected, clearAndSave;
    };
    // Cases are (rows, selected, expected flags). Without rows, the exports, Save and Clear are
    // off even when a selection count is given. Delete Selected also needs at least one selected
    // row. Load and Merge are enabled in all four cases.
    for (const Case& c : {Case{0, 0, false, false, false}, Case{0, 2, false, false, false},
                          Case{3, 0, true, false, true}, Case{3, 1, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.selected << " selected");
        const ExportMenuState e = ExportMenuStateFor(c.rows);
        EXPECT_EQ(e.exportsVisible, c.exports);
        EXPECT_EQ(e.noDataVisible, !c.exports);
        const MultiTaskingMenuState m = MultiTaskingMenuStateFor(c.rows);
        EXPECT_TRUE(m.loadVisible);
        EXPECT_EQ(m.saveVisible, c.exports);
        EXPECT_EQ(m.exportVisible, c.exports);
        EXPECT_EQ(m.clearVisible, c.exports);
        const FailedMenuState f = FailedMenuStateFor(c.rows, c.selected);
        EXPECT_EQ(f.deleteSelectedEnabled, c.deleteSelected);
        EXPECT_EQ(f.clearAllEnabled, c.clearAndSave);
        EXPECT_EQ(f.saveEnabled, c.clearAndSave);
        EXPECT_TRUE(f.loadEnabled);
        EXPECT_TRUE(f.mergeEnabled);
    }
}
