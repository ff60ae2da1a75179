#pragma once
// Small machine tables written in a line per record, and readers of the tree they give.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "discovery/EnumTreeListData.h"
#include "discovery/MachineData.h"

namespace qs::discovery::test {

// Appends one record (ID from the counter) with the given flags and extra fields; answers its ID.
inline std::int64_t addRecord(EnumTreeListData& data, const std::string& provider, const std::string& domain,
                              const std::string& machine, std::uint32_t flags = bits(DataContent::Base),
                              const std::map<MachineColumn, zyn::FieldValue>& extra = {}) {
    auto& table = data.machineTable();
    std::vector<zyn::FieldValue> values(kMachineColumnCount);
    const std::int64_t id = table.autoIncValue() + 1;
    values[colID] = id;
    values[colDataContentFlag] = static_cast<std::int64_t>(flags);
    values[colProviderName] = provider;
    values[colDomainName] = domain;
    values[colMachineName] = machine;
    for (const auto& [column, value] : extra) values[column] = value;
    table.appendRecord(std::move(values));
    return id;
}

// "caption=value" of each child (just "caption" when the value is empty).
inline std::vector<std::string> childTexts(const MachineTree& tree, NodeId node) {
    std::vector<std::string> out;
    for (NodeId child : tree.children(node)) {
        std::string text(tree.caption(child));
        if (!tree.value(child).empty()) text += "=" + std::string(tree.value(child));
        out.push_back(text);
    }
    return out;
}

// The node reached by following captions from the top ("P", "D", "PC01").
inline NodeId nodeAt(const MachineTree& tree, const std::vector<std::string>& path) {
    NodeId node = kNoNode;
    for (const std::string& caption : path) {
        NodeId found = kNoNode;
        for (NodeId child : tree.children(node))
            if (tree.caption(child) == caption) found = child;
        if (found == kNoNode) return kNoNode;
        node = found;
    }
    return node;
}

inline std::vector<std::string> machineNames(const zyn::MemTable& table) {
    std::vector<std::string> out;
    for (std::size_t row = 0; row < table.recordCount(); ++row)
        out.push_back(std::get<std::string>(table.value(row, colMachineName)));
    return out;
}

}  // namespace qs::discovery::test
