#include "tasks/EntryFilter.h"

#include "tasks/EntryFind.h"

#include <algorithm>
#include <numeric>

namespace velmoria {

bool FilteredEntries::Shows(NodeId k) const {
    return std::binary_search(rows.begin(), rows.end(), k);
}

FilteredEntries FilterEntries(const EntryTree& tree, std::string_view text, bool matchValues) {
    FilteredEntries result;
    if (text.empty()) {
        result.matches.resize(tree.Count());
        std::iota(result.matches.begin(), result.matches.end(), NodeId{0});
        result.rows = result.matches;
        return result;
    }
    result.matches = EntryFinder(text, matchValues).FindAll(tree);
    result.rows.reserve(result.matches.size());
    // A table's children follow it, so its row goes in just before its
    // first child shown, unless the table itself matched right before.
    NodeId lastTable = kNoNode;
    for (const NodeId k : result.matches) {
        const NodeId table = tree.Parent(k);
        if (table != kNoNode && table != lastTable) {
            if (result.rows.empty() || result.rows.back() != table) {
                result.rows.push_back(table);
            }
        }
        lastTable = tree.IsTable(k) ? k : table;
        result.rows.push_back(k);
    }
    return result;
}

} // namespace velmoria
