#pragma once
// An in-memory registry key tree: sub-keys kept in Windows' enumeration order (sorted
// without regard to case), values in the order they were first written, names compared
// without regard to case. Not locked: its owner guards it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"
#include "platform/formats/RegFile.h"

namespace qs::platform {

struct RegNode {
    std::string name;
    std::vector<std::shared_ptr<RegNode>> children;
    std::vector<std::pair<std::string, RegValue>> values;
    bool deleted = false;

    std::shared_ptr<RegNode> child(const std::string& childName) const;
    std::shared_ptr<RegNode> addChild(const std::string& childName);  // existing one when present
    bool removeChild(const std::string& childName);                   // marks the subtree deleted
    const RegValue* value(const std::string& valueName) const;
    void setValue(const std::string& valueName, const RegValue& v);
    bool removeValue(const std::string& valueName);
    // Counts and longest lengths as RegQueryInfoKey reports them (lengths in bytes of UTF-8).
    RegKeyInfo info() const;
};

void markDeleted(RegNode& node);

// Splits a key path at backslashes; empty components are dropped.
std::vector<std::string> splitKeyPath(const std::string& path);

// Walks `path` below `node`; null when a key is missing.
std::shared_ptr<RegNode> findKey(const std::shared_ptr<RegNode>& node, const std::vector<std::string>& path);
std::shared_ptr<RegNode> createKeyPath(const std::shared_ptr<RegNode>& node,
                                       const std::vector<std::string>& path);

// Applies one key of a .reg file below `root` (path without its HKEY_... root part).
void applyRegKey(const std::shared_ptr<RegNode>& root, const std::vector<std::string>& path,
                 const platform::RegFileKey& key);

// The tree below `node` as .reg keys named `prefix\...` (depth first, keys in order).
void exportRegKeys(const RegNode& node, const std::string& prefix, std::vector<platform::RegFileKey>& out);

}  // namespace qs::platform
