/*
 * Walks the nodes in First and Next order and returns the first whose name equals the given one
 * exactly.
 */
#include "tasks/EntrySearch.h"

namespace velmoria {

NodeId FindEntryByName(const EntryTree& tree, std::string_view name) {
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

} // namespace velmoria
