#pragma once
// The machine tree as a plain model: providers, their domains, the machines and each machine's
// data rows, with an ordered multi-selection and the Caption-column sort. The desktop window
// wraps it in a view model; the command line prints it. It is rebuilt from tbMachineData often
// and may hold a million nodes, so nodes live in one arena and their texts in one pool.
//
// Not thread-safe by design: while a scan runs the scan thread owns table and tree, and the view
// stays frozen (beginUpdate) until it ends.

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>
#include <vector>

namespace qs::discovery {

// A node handle: a small positive number that fits the record's 32-bit Node field; 0 is none.
using NodeId = std::int32_t;
inline constexpr NodeId kNoNode = 0;

// Image indexes, which also tell the node kinds apart.
inline constexpr int kImageNone = -1;  // data row, application line
inline constexpr int kImageProvider = 0;
inline constexpr int kImageMachine = 1;
inline constexpr int kImageDomain = 2;
inline constexpr int kImageRedMachine = 3;
inline constexpr int kImageInstalledApps = 63;

inline bool IsMachineImage(int image) {
    return image == kImageMachine || image == kImageRedMachine;
}

// What a view model needs to follow the tree. While an update is open (beginUpdate) nothing
// is sent; closing the last one sends treeReset.
class MachineTreeObserver {
public:
    virtual ~MachineTreeObserver() = default;
    virtual void treeReset() = 0;
    // `row` is the position among the parent's children (parent kNoNode: the top level).
    virtual void nodeInserted(NodeId parent, std::size_t row) = 0;
    virtual void nodeAboutToBeRemoved(NodeId parent, std::size_t row) = 0;
    virtual void nodeRemoved(NodeId parent, std::size_t row) = 0;
    virtual void nodeChanged(NodeId node) = 0;
    virtual void selectionChanged() = 0;
};

class MachineTree {
public:
    MachineTree();
    MachineTree(const MachineTree&) = delete;
    MachineTree& operator=(const MachineTree&) = delete;

    // --- structure ---
    // Appends a node as the last child of `parent` (kNoNode: a top-level node).
    NodeId addChild(NodeId parent, std::string_view caption, std::string_view value, std::int64_t data,
                    int image);
    // Removes the node and everything below it, also from the selection.
    void freeNode(NodeId node);
    // Removes every node; the arena keeps its memory for the next build.
    void clear();
    // Room for this many nodes without growing (a rebuild knows roughly how many it makes).
    void reserve(std::size_t nodes);
    // Room for this many children of the node (kNoNode: top level) without growing.
    void reserveChildren(NodeId node, std::size_t children);

    bool valid(NodeId node) const;
    std::size_t nodeCount() const { return liveCount_; }
    bool empty() const { return liveCount_ == 0; }

    std::string_view caption(NodeId node) const;
    std::string_view value(NodeId node) const;
    std::int64_t data(NodeId node) const;
    int image(NodeId node) const;
    NodeId parent(NodeId node) const;  // kNoNode for a top-level node
    int level(NodeId node) const;      // 0 for a top-level node
    // Children in their order; kNoNode gives the top-level nodes.
    const std::vector<NodeId>& children(NodeId node) const;
    std::size_t childCount(NodeId node) const { return children(node).size(); }
    // Position among the parent's children.
    std::size_t row(NodeId node) const;

    void setCaption(NodeId node, std::string_view caption);
    void setValue(NodeId node, std::string_view value);
    void setImage(NodeId node, int image);

    // The first top-level node whose caption equals `caption` ignoring ASCII case; kNoNode when none.
    NodeId findTopLevel(std::string_view caption) const;
    // The first child of `parent` whose caption equals `caption` ignoring ASCII case.
    NodeId findChild(NodeId parent, std::string_view caption) const;
    // Every node in depth-first order (a node before its children).
    std::vector<NodeId> depthFirst() const;

    // --- expansion (kept for views and printing) ---
    bool expanded(NodeId node) const;
    void setExpanded(NodeId node, bool expanded);
    void expandAll();
    void collapseAll();

    // --- selection: ordered; the first selected node decides what may join it ---
    // Whether the node may start a selection: anything but an installed-applications node.
    bool CanSelect(NodeId node) const;
    // Whether the node may join the current selection (with none, CanSelect).
    bool CanAddToSelection(NodeId node) const;
    // Replaces the selection by this node; false (selection unchanged) when CanSelect refuses.
    bool select(NodeId node);
    // Appends the node to the selection; false when CanAddToSelection refuses. A node already
    // selected keeps its place (true).
    bool addToSelection(NodeId node);
    void deselect(NodeId node);
    void clearSelection();
    bool isSelected(NodeId node) const;
    const std::vector<NodeId>& selection() const { return selection_; }
    NodeId firstSelected() const { return selection_.empty() ? kNoNode : selection_.front(); }

    // --- sorting on the Caption column ---
    // Negative, zero or positive as `a` sorts before, with or after its sibling `b`: a node
    // without image before one with an image; otherwise the captions compared case-sensitively
    // in the order of the global locale, reversed when descending.
    int CompareNodes(NodeId a, NodeId b, bool descending) const;
    // Sorts the children of `parent` (kNoNode: the top level), and below them when recursive.
    void sortChildren(NodeId parent, bool descending, bool recursive = true);

    // --- change notifications ---
    void setObserver(MachineTreeObserver* observer) { observer_ = observer; }
    // Suspends notifications (tree painting); nests. The last endUpdate sends one treeReset.
    void beginUpdate();
    void endUpdate();
    bool updating() const { return updateDepth_ > 0; }

private:
    struct Node {
        std::uint32_t captionAt = 0, captionSize = 0;
        std::uint32_t valueAt = 0, valueSize = 0;
        std::int64_t data = 0;
        NodeId parent = kNoNode;
        std::int32_t image = kImageNone;
        std::int32_t level = 0;
        bool live = false;
        bool expanded = false;
        bool selected = false;
        std::vector<NodeId> children;
    };

    Node& at(NodeId node);
    const Node& at(NodeId node) const;
    std::vector<NodeId>& childList(NodeId parent);
    std::pair<std::uint32_t, std::uint32_t> store(std::string_view text);
    std::size_t releaseSubtree(NodeId node);  // answers how many of the nodes were selected
    void sortLevel(NodeId parent, bool descending, bool recursive);
    int compareNodes(NodeId a, NodeId b, bool descending, const std::collate<char>& collate) const;
    void compactTexts();
    void notifyChanged(NodeId node);

    std::vector<Node> nodes_;  // handle n is nodes_[n - 1]; slots from used_ on are spare
    std::size_t used_ = 0;
    std::vector<NodeId> freeList_;
    std::vector<NodeId> roots_;
    std::string texts_;
    std::size_t textsInUse_ = 0;
    std::size_t liveCount_ = 0;
    std::vector<NodeId> selection_;
    MachineTreeObserver* observer_ = nullptr;
    int updateDepth_ = 0;
};

}  // namespace qs::discovery
