/*
 * Filters the tree to the entries FindBoxMatcher::FindAll matches, plus the parent table of each
 * matched entry, so that Shows and Rows can work from two lists of node numbers.
 */
#include "tasks/EntryFilter.h"

#include "tasks/FindBoxMatcher.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace velmoria {

bool FilteredEntries::Shows(NodeId k) const {
    // Both the binary searches and the merge below rely on each vector being in ascending node
    // order.
    return std::binary_search(matches.begin(), matches.end(), k) ||
           std::binary_search(tables.begin(), tables.end(), k);
}

std::vector<NodeId> FilteredEntries::Rows() const {
    std::vector<NodeId> rows;
    rows.reserve(matches.size() + tables.size());
    std::merge(matches.begin(), matches.end(), tables.begin(), tables.end(),
               std::back_inserter(rows));
    return rows;
}

FilteredEntries FilterEntries(const EntryTree& tree, std::string_view text, bool matchValues) {
    FilteredEntries result;
    if (text.empty()) {
        result.matches.resize(tree.Count());
        std::iota(result.matches.begin(), result.matches.end(), NodeId{0});
        return result;
    }
    result.matches = FindBoxMatcher(text, matchValues).FindAll(tree);
    // A table's children follow it: the table a match stands in is either
    // the one just seen, a match itself, or new.
    NodeId lastTable = kNoNode;
    for (const NodeId k : result.matches) {
        // A matching table becomes lastTable, so its children add nothing; matches 7 and 8 under
        // an unmatched table 3 add 3 only once.
        if (tree.IsTable(k)) {
            lastTable = k;
            continue;
        }
        const NodeId table = tree.Parent(k);
        if (table != kNoNode && table != lastTable) {
            result.tables.push_back(table);
            lastTable = table;
        }
    }
    return result;
}

} // namespace velmoria
