/*
 * Keeps every node in one slot vector addressed by handle minus one, reusing freed handles through
 * a free list. Captions and values are offsets and lengths into one shared text pool. Replacing or
 * freeing a text leaves garbage in the pool: store compacts when 32-bit offsets would overflow,
 * and freeNode compacts when garbage grows large. Changes notify the observer directly unless an
 * update is open, in which case the closing endUpdate sends one treeReset. The selection is kept
 * both as the ordered selection_ list and as each node's selected flag, and the two change
 * together.
 */
#include "discovery/MachineTree.h"

#include <algorithm>
#include <locale>
#include <stdexcept>

#include "platform/formats/AsciiCase.h"

namespace qs::discovery {
namespace {

// Garbage in the text pool is dropped once it outweighs the live texts by this much.
constexpr std::size_t kCompactAbove = 1 << 20;

// Returned by children() for an invalid handle, so callers get an empty list by reference instead
// of an exception.
const std::vector<NodeId> kNoChildren;

}  // namespace

MachineTree::MachineTree() = default;

// Throws for handle 0, handles past used_, and freed slots; otherwise handle n is slot n-1.
MachineTree::Node& MachineTree::at(NodeId node) {
    if (!valid(node)) throw std::out_of_range("machine tree: no node " + std::to_string(node));
    return nodes_[static_cast<std::size_t>(node) - 1];
}

const MachineTree::Node& MachineTree::at(NodeId node) const {
    if (!valid(node)) throw std::out_of_range("machine tree: no node " + std::to_string(node));
    return nodes_[static_cast<std::size_t>(node) - 1];
}

// Freed handles stay at or below used_, so the live flag is what rejects them.
bool MachineTree::valid(NodeId node) const {
    return node > 0 && static_cast<std::size_t>(node) <= used_ &&
           nodes_[static_cast<std::size_t>(node) - 1].live;
}

// kNoNode selects the top-level list; any other handle must be valid or at() throws.
std::vector<NodeId>& MachineTree::childList(NodeId parent) {
    return parent == kNoNode ? roots_ : at(parent).children;
}

// An empty text is {0,0} and never touches the pool, so every empty text sits at offset 0. Offsets
// are 32-bit, so the pool compacts first and throws std::length_error only if it would still pass
// UINT32_MAX.
std::pair<std::uint32_t, std::uint32_t> MachineTree::store(std::string_view text) {
    if (text.empty()) return {0, 0};
    if (texts_.size() + text.size() > UINT32_MAX) compactTexts();
    if (texts_.size() + text.size() > UINT32_MAX) throw std::length_error("machine tree: texts too large");
    const auto offset = static_cast<std::uint32_t>(texts_.size());
    texts_.append(text);
    textsInUse_ += text.size();
    return {offset, static_cast<std::uint32_t>(text.size())};
}

// Copies each live node's texts into a fresh pool in slot order and rewrites their offsets,
// dropping bytes of replaced and freed texts. Empty texts stay at offset 0.
void MachineTree::compactTexts() {
    std::string packed;
    packed.reserve(textsInUse_);
    for (Node& n : nodes_) {
        if (!n.live) continue;
        const auto move = [&](std::uint32_t& where, std::uint32_t size) {
            if (size == 0) return;
            const auto offset = static_cast<std::uint32_t>(packed.size());
            packed.append(texts_, where, size);
            where = offset;
        };
        move(n.captionAt, n.captionSize);
        move(n.valueAt, n.valueSize);
    }
    texts_ = std::move(packed);
    textsInUse_ = texts_.size();
}

// The level is computed before the slot is taken; only a plain int is kept, not a reference into
// nodes_. The handle comes from the free list, which reuses the most recently freed one, or else
// from the next slot. Handles are capped at INT32_MAX because NodeId is 32-bit. The new node is
// always the parent's last child, so the inserted row is siblings.size() - 1.
NodeId MachineTree::addChild(NodeId parent, std::string_view caption, std::string_view value,
                             std::int64_t data, int image) {
    const int level = parent == kNoNode ? 0 : at(parent).level + 1;
    NodeId id;
    if (!freeList_.empty()) {
        id = freeList_.back();
        freeList_.pop_back();
    } else {
        if (used_ >= static_cast<std::size_t>(INT32_MAX))
            throw std::length_error("machine tree: too many nodes");
        // A slot of an earlier build comes with its child list's memory.
        if (used_ == nodes_.size()) nodes_.emplace_back();
        id = static_cast<NodeId>(++used_);
    }
    Node& n = nodes_[static_cast<std::size_t>(id) - 1];
    const auto [captionAt, captionSize] = store(caption);
    const auto [valueAt, valueSize] = store(value);
    n.captionAt = captionAt;
    n.captionSize = captionSize;
    n.valueAt = valueAt;
    n.valueSize = valueSize;
    n.data = data;
    n.parent = parent;
    n.image = image;
    n.level = level;
    n.live = true;
    n.expanded = false;
    n.selected = false;
    n.children.clear();
    ++liveCount_;
    auto& siblings = childList(parent);
    siblings.push_back(id);
    if (observer_ && updateDepth_ == 0) observer_->nodeInserted(parent, siblings.size() - 1);
    return id;
}

// Post-order: children are released before their parent. Each released handle goes to the free
// list, and its text bytes leave textsInUse_ and become garbage.
std::size_t MachineTree::releaseSubtree(NodeId node) {
    Node& n = nodes_[static_cast<std::size_t>(node) - 1];
    std::size_t selected = n.selected ? 1 : 0;
    for (NodeId child : n.children) selected += releaseSubtree(child);
    textsInUse_ -= n.captionSize + n.valueSize;
    n.live = false;
    n.selected = false;
    n.children.clear();
    freeList_.push_back(node);
    --liveCount_;
    return selected;
}

// The view hears nodeAboutToBeRemoved before the sibling list changes and nodeRemoved after, both
// with the same row.
void MachineTree::freeNode(NodeId node) {
    const NodeId parent = at(node).parent;
    auto& siblings = childList(parent);
    const auto it = std::find(siblings.begin(), siblings.end(), node);
    const auto position = static_cast<std::size_t>(it - siblings.begin());
    const bool tell = observer_ && updateDepth_ == 0;
    if (tell) observer_->nodeAboutToBeRemoved(parent, position);
    siblings.erase(it);
    // Only a subtree that held selected nodes costs a walk over the selection.
    const bool selectionChanged = releaseSubtree(node) > 0;
    if (selectionChanged) std::erase_if(selection_, [this](NodeId s) { return !valid(s); });
    if (tell) {
        observer_->nodeRemoved(parent, position);
        if (selectionChanged) observer_->selectionChanged();
    }
    // Compacts only when garbage exceeds both 1 MiB and the live bytes. For example, 1.2 MB of
    // garbage beside 600 KB live triggers it; 1.2 MB beside 2 MB live does not.
    if (texts_.size() - textsInUse_ > kCompactAbove && texts_.size() - textsInUse_ > textsInUse_)
        compactTexts();
}

// Nodes handed out after clear start again at handle 1.
void MachineTree::clear() {
    // The slots stay, with their child lists' memory, for the next build.
    for (std::size_t i = 0; i < used_; ++i) {
        nodes_[i].live = false;
        nodes_[i].children.clear();
    }
    used_ = 0;
    freeList_.clear();
    roots_.clear();
    texts_.clear();
    textsInUse_ = 0;
    liveCount_ = 0;
    selection_.clear();
    if (observer_ && updateDepth_ == 0) observer_->treeReset();
}

void MachineTree::reserve(std::size_t nodes) {
    nodes_.reserve(nodes);
}

void MachineTree::reserveChildren(NodeId node, std::size_t children) {
    childList(node).reserve(children);
}

// The view points into texts_. It is invalid after any later call that stores text or compacts:
// addChild, setCaption, setValue or freeNode.
std::string_view MachineTree::caption(NodeId node) const {
    const Node& n = at(node);
    return std::string_view(texts_).substr(n.captionAt, n.captionSize);
}

std::string_view MachineTree::value(NodeId node) const {
    const Node& n = at(node);
    return std::string_view(texts_).substr(n.valueAt, n.valueSize);
}

std::int64_t MachineTree::data(NodeId node) const {
    return at(node).data;
}
int MachineTree::image(NodeId node) const {
    return at(node).image;
}
NodeId MachineTree::parent(NodeId node) const {
    return at(node).parent;
}
int MachineTree::level(NodeId node) const {
    return at(node).level;
}

const std::vector<NodeId>& MachineTree::children(NodeId node) const {
    if (node == kNoNode) return roots_;
    return valid(node) ? at(node).children : kNoChildren;
}

// Linear in the number of siblings.
std::size_t MachineTree::row(NodeId node) const {
    const auto& siblings = children(at(node).parent);
    return static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
}

void MachineTree::notifyChanged(NodeId node) {
    if (observer_ && updateDepth_ == 0) observer_->nodeChanged(node);
}

// The old caption's bytes are subtracted first so they count as garbage once the node points at
// the new text.
void MachineTree::setCaption(NodeId node, std::string_view caption) {
    Node& n = at(node);
    textsInUse_ -= n.captionSize;
    const auto [where, size] = store(caption);
    Node& again = at(node);
    again.captionAt = where;
    again.captionSize = size;
    notifyChanged(node);
}

void MachineTree::setValue(NodeId node, std::string_view value) {
    Node& n = at(node);
    textsInUse_ -= n.valueSize;
    const auto [where, size] = store(value);
    Node& again = at(node);
    again.valueAt = where;
    again.valueSize = size;
    notifyChanged(node);
}

void MachineTree::setImage(NodeId node, int image) {
    at(node).image = image;
    notifyChanged(node);
}

NodeId MachineTree::findTopLevel(std::string_view caption) const {
    return findChild(kNoNode, caption);
}

// Linear scan that returns the first match, so a duplicate caption later in the list is never
// found.
NodeId MachineTree::findChild(NodeId parent, std::string_view wanted) const {
    for (NodeId child : children(parent))
        if (platform::equalsNoCase(caption(child), wanted)) return child;
    return kNoNode;
}

// Children are pushed in reverse so the first child pops first. For roots [A,B] with A's children
// [a1,a2], the output is A, a1, a2, B.
std::vector<NodeId> MachineTree::depthFirst() const {
    std::vector<NodeId> out;
    out.reserve(liveCount_);
    std::vector<NodeId> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        const NodeId node = stack.back();
        stack.pop_back();
        out.push_back(node);
        const auto& kids = at(node).children;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

bool MachineTree::expanded(NodeId node) const {
    return at(node).expanded;
}

void MachineTree::setExpanded(NodeId node, bool expanded) {
    at(node).expanded = expanded;
    notifyChanged(node);
}

// Touches every live slot and sends one treeReset instead of a nodeChanged per node.
void MachineTree::expandAll() {
    for (Node& n : nodes_)
        if (n.live) n.expanded = true;
    if (observer_ && updateDepth_ == 0) observer_->treeReset();
}

void MachineTree::collapseAll() {
    for (Node& n : nodes_)
        if (n.live) n.expanded = false;
    if (observer_ && updateDepth_ == 0) observer_->treeReset();
}

bool MachineTree::CanSelect(NodeId node) const {
    return valid(node) && at(node).image != kImageInstalledApps;
}

// The first selected node's image decides who may join. After a provider nothing joins; after
// either machine image only machines; after a domain only domains. After any other node, any valid
// node may join.
bool MachineTree::CanAddToSelection(NodeId node) const {
    if (selection_.empty()) return CanSelect(node);
    if (!valid(node)) return false;
    const int first = image(selection_.front());
    const int candidate = image(node);
    switch (first) {
        case kImageProvider:
            return false;
        case kImageMachine:
        case kImageRedMachine:
            return IsMachineImage(candidate);
        case kImageDomain:
            return candidate == kImageDomain;
        default:
            return true;
    }
}

// Clears the old nodes' flags before replacing the list so no stale selected flag remains.
bool MachineTree::select(NodeId node) {
    if (!CanSelect(node)) return false;
    for (NodeId s : selection_) at(s).selected = false;
    selection_.assign(1, node);
    at(node).selected = true;
    if (observer_ && updateDepth_ == 0) observer_->selectionChanged();
    return true;
}

// An already selected node returns true with no notification and keeps its place.
bool MachineTree::addToSelection(NodeId node) {
    if (valid(node) && at(node).selected) return true;
    if (!CanAddToSelection(node)) return false;
    selection_.push_back(node);
    at(node).selected = true;
    if (observer_ && updateDepth_ == 0) observer_->selectionChanged();
    return true;
}

void MachineTree::deselect(NodeId node) {
    if (!valid(node) || !at(node).selected) return;
    at(node).selected = false;
    std::erase(selection_, node);
    if (observer_ && updateDepth_ == 0) observer_->selectionChanged();
}

// Notifies even when the selection was already empty.
void MachineTree::clearSelection() {
    for (NodeId s : selection_) at(s).selected = false;
    selection_.clear();
    if (observer_ && updateDepth_ == 0) observer_->selectionChanged();
}

bool MachineTree::isSelected(NodeId node) const {
    return valid(node) && at(node).selected;
}

int MachineTree::CompareNodes(NodeId a, NodeId b, bool descending) const {
    return compareNodes(a, b, descending, std::use_facet<std::collate<char>>(std::locale()));
}

// The image rule is applied before the direction, so nodes without an image come first in both
// ascending and descending order; only caption order reverses.
int MachineTree::compareNodes(NodeId a, NodeId b, bool descending, const std::collate<char>& collate) const {
    const bool aHasImage = image(a) != kImageNone;
    const bool bHasImage = image(b) != kImageNone;
    if (aHasImage != bHasImage) return aHasImage ? 1 : -1;
    const std::string_view x = caption(a), y = caption(b);
    const int order = collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size());
    return descending ? -order : order;
}

void MachineTree::sortChildren(NodeId parent, bool descending, bool recursive) {
    sortLevel(parent, descending, recursive);
    if (observer_ && updateDepth_ == 0) observer_->treeReset();
}

// stable_sort keeps siblings with equal captions in their insertion order.
void MachineTree::sortLevel(NodeId parent, bool descending, bool recursive) {
    // The facet is looked up once a level: a lookup per comparison costs more than the
    // comparison itself over a million nodes.
    const auto& collate = std::use_facet<std::collate<char>>(std::locale());
    auto& kids = childList(parent);
    std::stable_sort(kids.begin(), kids.end(),
                     [&](NodeId a, NodeId b) { return compareNodes(a, b, descending, collate) < 0; });
    if (recursive)
        for (NodeId child : kids) sortLevel(child, descending, true);
}

void MachineTree::beginUpdate() {
    ++updateDepth_;
}

// An unmatched endUpdate at depth 0 does nothing; only the step from 1 to 0 sends treeReset.
void MachineTree::endUpdate() {
    if (updateDepth_ > 0 && --updateDepth_ == 0 && observer_) observer_->treeReset();
}

}  // namespace qs::discovery
