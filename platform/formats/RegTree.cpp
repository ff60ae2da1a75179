/*
 * Holds a registry key tree in memory and moves .reg file keys into it or back out of it. Each
 * node keeps its sub-keys as shared_ptrs in a vector sorted by upper-cased name, so lookup and
 * insert use binary search. Values sit in a vector of pairs that is searched linearly without
 * regard to case. applyRegKey turns one parsed key into createKeyPath plus setValue/removeValue
 * calls, or into removeChild on the parent; exportRegKeys walks the same order depth first.
 */
#include "platform/formats/RegTree.h"

#include <algorithm>

#include "platform/formats/AsciiCase.h"

namespace qs::platform {

namespace {
bool lessNoCase(const std::string& a, const std::string& b) {
    return toUpper(a) < toUpper(b);
}
}  // namespace

std::shared_ptr<RegNode> RegNode::child(const std::string& childName) const {
    const std::string upper = toUpper(childName);
    // Binary search in which each comparison upper-cases the child's name, the same order addChild
    // inserts by, so "software" finds "SOFTWARE".
    const auto it = std::lower_bound(
        children.begin(), children.end(), upper,
        [](const std::shared_ptr<RegNode>& n, const std::string& u) { return toUpper(n->name) < u; });
    if (it != children.end() && toUpper((*it)->name) == upper) return *it;
    return nullptr;
}

std::shared_ptr<RegNode> RegNode::addChild(const std::string& childName) {
    // Adding a name that already exists in another case returns the first node and keeps its
    // spelling.
    if (auto existing = child(childName)) return existing;
    auto node = std::make_shared<RegNode>();
    node->name = childName;
    const auto it = std::lower_bound(
        children.begin(), children.end(), childName,
        [](const std::shared_ptr<RegNode>& n, const std::string& c) { return lessNoCase(n->name, c); });
    children.insert(it, node);
    return node;
}

// A node lives on while any shared_ptr holds it, so the flag lets such holders see that the key
// and every key below it are gone.
void markDeleted(RegNode& node) {
    node.deleted = true;
    for (auto& c : node.children) markDeleted(*c);
}

bool RegNode::removeChild(const std::string& childName) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (equalsNoCase((*it)->name, childName)) {
            markDeleted(**it);
            children.erase(it);
            return true;
        }
    }
    return false;
}

RegKeyInfo RegNode::info() const {
    RegKeyInfo result;
    result.subKeys = static_cast<std::uint32_t>(children.size());
    result.values = static_cast<std::uint32_t>(values.size());
    for (const auto& c : children)
        result.maxSubKeyLen = std::max<std::uint32_t>(result.maxSubKeyLen, c->name.size());
    for (const auto& [n, v] : values) {
        result.maxValueNameLen = std::max<std::uint32_t>(result.maxValueNameLen, n.size());
        result.maxValueLen = std::max<std::uint32_t>(result.maxValueLen, v.data.size());
    }
    return result;
}

const RegValue* RegNode::value(const std::string& valueName) const {
    for (const auto& [n, v] : values) {
        if (equalsNoCase(n, valueName)) return &v;
    }
    return nullptr;
}

// An existing value is overwritten in place, keeping its position and its first spelling: setting
// "Foo" and then "FOO" leaves one value named "Foo" with the second data.
void RegNode::setValue(const std::string& valueName, const RegValue& v) {
    for (auto& [n, existing] : values) {
        if (equalsNoCase(n, valueName)) {
            existing = v;
            return;
        }
    }
    values.emplace_back(valueName, v);
}

bool RegNode::removeValue(const std::string& valueName) {
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const auto& p) { return equalsNoCase(p.first, valueName); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

// "A\\B\" gives {"A", "B"}; an empty path or a lone backslash gives no parts, since the piece
// after the last backslash is taken and then dropped when empty.
std::vector<std::string> splitKeyPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const auto slash = path.find('\\', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty()) parts.push_back(std::move(part));
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return parts;
}

// An empty path returns `node` itself; the check before each step stops at the first missing key,
// and a missing last key comes back as null from child().
std::shared_ptr<RegNode> findKey(const std::shared_ptr<RegNode>& node, const std::vector<std::string>& path) {
    std::shared_ptr<RegNode> current = node;
    for (const auto& part : path) {
        if (!current) return nullptr;
        current = current->child(part);
    }
    return current;
}

// `node` must not be null; keys on the way are reused when present and created when not.
std::shared_ptr<RegNode> createKeyPath(const std::shared_ptr<RegNode>& node,
                                       const std::vector<std::string>& path) {
    std::shared_ptr<RegNode> current = node;
    for (const auto& part : path) current = current->addChild(part);
    return current;
}

void applyRegKey(const std::shared_ptr<RegNode>& root, const std::vector<std::string>& path,
                 const platform::RegFileKey& key) {
    if (key.deleted) {
        // With no path the key would be the root itself, which is never removed.
        if (path.empty()) return;
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        if (auto parent = findKey(root, parentPath)) parent->removeChild(path.back());
        return;
    }
    auto node = createKeyPath(root, path);
    for (const auto& v : key.values) {
        if (v.deleted)
            node->removeValue(v.name);
        else
            node->setValue(v.name, v.value);
    }
}

void exportRegKeys(const RegNode& node, const std::string& prefix, std::vector<platform::RegFileKey>& out) {
    platform::RegFileKey key;
    key.path = prefix;
    for (const auto& [name, value] : node.values) key.values.push_back({name, false, value, 0});
    out.push_back(std::move(key));
    for (const auto& c : node.children) exportRegKeys(*c, prefix + "\\" + c->name, out);
}

}  // namespace qs::platform
