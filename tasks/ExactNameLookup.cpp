/*
 * Looks up entries by exact name: one name by a walk that stops at the first equal name, or many
 * names in one walk against a map of wanted names.
 */
#include "tasks/ExactNameLookup.h"

#include <unordered_map>

namespace velmoria {

NodeId LookUpExactName(const EntryTree& tree, std::string_view name) {
    if (name.empty()) {
        return kNoNode;
    }
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        if (tree.Name(k) == name) {
            return k;
        }
    }
    return kNoNode;
}

std::vector<NodeId> LookUpExactNames(const EntryTree& tree, const std::vector<std::string>& names) {
    std::vector<NodeId> found(names.size(), kNoNode);
    // Each name to the places in names that ask for it.
    std::unordered_map<std::string_view, std::vector<std::size_t>> wanted;
    // Names a, b, a map a to places 0 and 2 and b to place 1; empty names are left out and stay
    // kNoNode.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty()) {
            wanted[names[i]].push_back(i);
        }
    }
    for (NodeId k = tree.First(); k != kNoNode && !wanted.empty(); k = tree.Next(k)) {
        const auto hit = wanted.find(tree.Name(k));
        if (hit != wanted.end()) {
            for (std::size_t i : hit->second) {
                found[i] = k;
            }
            // Erasing keeps the first node found for each name, and the walk ends once every name
            // is found.
            wanted.erase(hit);
        }
    }
    return found;
}

} // namespace velmoria
