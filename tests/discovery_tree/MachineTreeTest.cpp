/*
 * Exercises MachineTree on its own: node handles with parent, level, row and texts, and
 * case-insensitive lookups in depth-first order. It covers the selection rules set by the first
 * selected node and the freeing of whole subtrees with reuse of their handles. A text pool must
 * keep live texts across repeated packing, and children can be sorted. Observer calls include a
 * single reset after nested bulk updates. TreeTest builds a nine-node tree whose shape is drawn
 * above it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/MachineTree.h"

namespace qs::discovery {
namespace {

// P > D1 > {M (live) > row, apps > app ; R (red)} ; P > D2 > M2
class TreeTest : public ::testing::Test {
public:  // the cases name the nodes by member pointer
    TreeTest() {
        provider = tree.addChild(kNoNode, "P", "", 1, kImageProvider);
        domain = tree.addChild(provider, "D1", "", 1, kImageDomain);
        machine = tree.addChild(domain, "M", "desc", 1, kImageMachine);
        row = tree.addChild(machine, "IP Address", "10.0.0.1", 1, kImageNone);
        apps = tree.addChild(machine, "Installed Apps", "", 1, kImageInstalledApps);
        app = tree.addChild(apps, "Editor", "", 1, kImageNone);
        red = tree.addChild(domain, "R", "", 2, kImageRedMachine);
        domain2 = tree.addChild(provider, "D2", "", 3, kImageDomain);
        machine2 = tree.addChild(domain2, "M2", "", 3, kImageMachine);
    }

    MachineTree tree;
    NodeId provider, domain, machine, row, apps, app, red, domain2, machine2;
};

TEST_F(TreeTest, NodesKnowTheirLevelParentAndTexts) {
    // Levels count from 0 at the provider, so the app under Installed Apps is at level 4; row is
    // the place among siblings, R being second under D1.
    EXPECT_EQ(tree.nodeCount(), 9u);
    EXPECT_EQ(tree.level(provider), 0);
    EXPECT_EQ(tree.level(app), 4);
    EXPECT_EQ(tree.parent(red), domain);
    EXPECT_EQ(tree.value(machine), "desc");
    EXPECT_EQ(tree.row(red), 1u);
    // Lookups by caption ignore case and return kNoNode when nothing matches.
    EXPECT_EQ(tree.findTopLevel("p"), provider);
    EXPECT_EQ(tree.findChild(provider, "d2"), domain2);
    EXPECT_EQ(tree.findChild(provider, "D3"), kNoNode);
    // Each node comes before its children, and siblings keep their insertion order.
    const std::vector<NodeId> order{provider, domain, machine, row, apps, app, red, domain2, machine2};
    EXPECT_EQ(tree.depthFirst(), order);
}

TEST_F(TreeTest, FirstSelectedNodeDecidesWhatMayJoin) {
    const struct {
        const char* what;
        NodeId TreeTest::*first;
        NodeId TreeTest::*candidate;
        bool joins;
    } cases[] = {
        {"provider takes nothing", &TreeTest::provider, &TreeTest::domain, false},
        {"provider takes no provider", &TreeTest::provider, &TreeTest::provider, true},  // already selected
        {"machine takes red machine", &TreeTest::machine, &TreeTest::red, true},
        {"red machine takes machine", &TreeTest::red, &TreeTest::machine2, true},
        {"machine takes no domain", &TreeTest::machine, &TreeTest::domain2, false},
        {"machine takes no data row", &TreeTest::machine, &TreeTest::row, false},
        {"domain takes domain", &TreeTest::domain, &TreeTest::domain2, true},
        {"domain takes no machine", &TreeTest::domain, &TreeTest::machine, false},
        {"data row takes anything", &TreeTest::row, &TreeTest::provider, true},
        {"data row takes even apps", &TreeTest::row, &TreeTest::apps, true},
    };
    // select replaces the whole selection, so the cases are independent, and the first selected
    // node stays first whether or not the candidate joins.
    for (const auto& c : cases) {
        ASSERT_TRUE(tree.select(this->*c.first)) << c.what;
        EXPECT_EQ(tree.addToSelection(this->*c.candidate), c.joins) << c.what;
        EXPECT_EQ(tree.isSelected(this->*c.candidate), c.joins) << c.what;
        EXPECT_EQ(tree.firstSelected(), this->*c.first) << c.what;
    }
}

TEST_F(TreeTest, InstalledAppsNodeCannotStartASelection) {
    ASSERT_TRUE(tree.select(machine));
    // The Installed Apps node cannot be selected, and a refused select keeps the earlier
    // selection; its app child can be selected.
    EXPECT_FALSE(tree.CanSelect(apps));
    EXPECT_FALSE(tree.select(apps));
    EXPECT_EQ(tree.selection(), std::vector<NodeId>{machine}) << "a refused node leaves the selection";
    EXPECT_TRUE(tree.select(app));
    tree.clearSelection();
    // addToSelection on an empty selection starts one, and kNoNode is refused.
    EXPECT_TRUE(tree.addToSelection(red)) << "with nothing selected, joining is starting";
    EXPECT_FALSE(tree.addToSelection(kNoNode));
}

TEST_F(TreeTest, FreeingANodeTakesItsSubtreeAndItsSelection) {
    ASSERT_TRUE(tree.select(machine));
    ASSERT_TRUE(tree.addToSelection(red));
    ASSERT_TRUE(tree.addToSelection(machine2));
    // Freeing M also frees its row, Installed Apps and app, four nodes in all, leaving five; the
    // remaining selected nodes keep their order.
    tree.freeNode(machine);
    EXPECT_FALSE(tree.valid(machine));
    EXPECT_FALSE(tree.valid(app));
    EXPECT_EQ(tree.nodeCount(), 5u);
    EXPECT_EQ(tree.selection(), (std::vector<NodeId>{red, machine2}));
    EXPECT_EQ(tree.children(domain), std::vector<NodeId>{red});
    // Freed handles are used again; the new node carries only its own texts.
    const NodeId again = tree.addChild(domain, "NEW", "v", 9, kImageMachine);
    EXPECT_LE(again, 9);
    EXPECT_EQ(tree.caption(again), "NEW");
    EXPECT_EQ(tree.childCount(again), 0u);
    EXPECT_FALSE(tree.isSelected(again));
}

TEST(MachineTreeTest, TextsSurviveManyReplacementsOfNodes) {
    MachineTree tree;
    const NodeId keep = tree.addChild(kNoNode, "Keep", "kept value", 1, kImageProvider);
    // Enough freed text to make the pool pack itself several times.
    for (int round = 0; round < 40; ++round) {
        const NodeId big = tree.addChild(keep, std::string(100000, static_cast<char>('a' + round % 26)),
                                         std::string(50000, 'v'), 2, kImageDomain);
        tree.setCaption(keep, "Keep " + std::to_string(round));
        tree.freeNode(big);
    }
    EXPECT_EQ(tree.caption(keep), "Keep 39");
    EXPECT_EQ(tree.value(keep), "kept value");
    EXPECT_EQ(tree.nodeCount(), 1u);
}

TEST(MachineTreeTest, SortPutsRowsWithoutImageFirstThenCaptionsCaseSensitively) {
    MachineTree tree;
    const NodeId m = tree.addChild(kNoNode, "M", "", 1, kImageMachine);
    for (const char* caption : {"b", "Scan Date", "A", "IP Address"})
        tree.addChild(m, caption, "", 1, caption[1] ? kImageNone : kImageMachine);
    tree.addChild(m, "Installed Apps", "", 1, kImageInstalledApps);

    const auto captions = [&] {
        std::vector<std::string> out;
        for (NodeId child : tree.children(m)) out.emplace_back(tree.caption(child));
        return out;
    };
    // Sorting from kNoNode also orders M's children: image-less rows first, then A, Installed
    // Apps, b in byte order.
    tree.sortChildren(kNoNode, false);
    // In the "C" order capitals come before small letters.
    EXPECT_EQ(captions(), (std::vector<std::string>{"IP Address", "Scan Date", "A", "Installed Apps", "b"}));
    tree.sortChildren(m, true);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Scan Date", "IP Address", "b", "Installed Apps", "A"}))
        << "descending reverses the texts, not the rule for rows without image";
}

// Records each callback as short text so a test can compare the whole sequence at once.
struct RecordingObserver : MachineTreeObserver {
    std::vector<std::string> events;
    void treeReset() override { events.push_back("reset"); }
    void nodeInserted(NodeId, std::size_t row) override { events.push_back("insert " + std::to_string(row)); }
    void nodeAboutToBeRemoved(NodeId, std::size_t row) override {
        events.push_back("removing " + std::to_string(row));
    }
    void nodeRemoved(NodeId, std::size_t row) override { events.push_back("removed " + std::to_string(row)); }
    void nodeChanged(NodeId) override { events.push_back("changed"); }
    void selectionChanged() override { events.push_back("selection"); }
};

TEST(MachineTreeTest, ObserverHearsSingleChangesAndOneResetAfterABulkChange) {
    MachineTree tree;
    RecordingObserver observer;
    tree.setObserver(&observer);
    // Both inserts report row 0, each node being first under its parent; a caption change reports
    // changed, and a free reports removing and then removed for row 0.
    const NodeId p = tree.addChild(kNoNode, "P", "", 1, kImageProvider);
    const NodeId d = tree.addChild(p, "D", "", 1, kImageDomain);
    tree.setCaption(d, "E");
    tree.freeNode(d);
    // Updates nest: the 100 inserts send no single events, the inner endUpdate leaves the tree
    // still updating, and only the outer one sends a single reset.
    tree.beginUpdate();
    tree.beginUpdate();
    for (int i = 0; i < 100; ++i) tree.addChild(p, "X", "", 1, kImageDomain);
    tree.endUpdate();
    EXPECT_TRUE(tree.updating());
    tree.endUpdate();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"insert 0", "insert 0", "changed", "removing 0",
                                                         "removed 0", "reset"}));
}

}  // namespace
}  // namespace qs::discovery
