#pragma once
// Small machine lists for the discovery windows' tests: records appended by hand, the tree
// built from them, and nodes found by their captions.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "discovery/EnumTreeListData.h"
#include "discovery/MachineData.h"

namespace qs::test {

// Appends one record (next ID) with its flags and extra fields; answers its ID.
inline std::int64_t addMachineRecord(discovery::EnumTreeListData& data, const std::string& provider,
                                     const std::string& domain, const std::string& machine,
                                     std::uint32_t flags = discovery::bits(discovery::DataContent::Base),
                                     const std::map<discovery::MachineColumn, zyn::FieldValue>& extra = {}) {
    auto& table = data.machineTable();
    std::vector<zyn::FieldValue> values(discovery::kMachineColumnCount);
    const std::int64_t id = table.autoIncValue() + 1;
    values[discovery::colID] = id;
    values[discovery::colDataContentFlag] = static_cast<std::int64_t>(flags);
    values[discovery::colProviderName] = provider;
    values[discovery::colDomainName] = domain;
    values[discovery::colMachineName] = machine;
    for (const auto& [column, value] : extra) values[column] = value;
    table.appendRecord(std::move(values));
    return id;
}

// The node reached by following captions from the top ("P", "D", "PC01"); kNoNode when missing.
inline discovery::NodeId nodeAt(const discovery::MachineTree& tree, const std::vector<std::string>& path) {
    discovery::NodeId node = discovery::kNoNode;
    for (const std::string& caption : path) {
        discovery::NodeId found = discovery::kNoNode;
        for (discovery::NodeId child : tree.children(node))
            if (tree.caption(child) == caption) found = child;
        if (found == discovery::kNoNode) return discovery::kNoNode;
        node = found;
    }
    return node;
}

}  // namespace qs::test
