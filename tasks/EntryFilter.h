#pragma once
// The entries a tree shows while a filter is typed: those whose name (and,
// when asked, value) holds the text, found as the find box finds them
// (tasks/FindBoxMatcher.h), and the tables they stand in, so each shows under
// its path. Node numbers only: a tree of millions of entries is not copied,
// it is shown through these.

#include "document/EntryTree.h"

#include <string_view>
#include <vector>

namespace velmoria {

struct FilteredEntries {
    // The entries that hold the text, in document order.
    std::vector<NodeId> matches;
    // The tables that do not hold it but have a child that does: shown as
    // the path to that child. In document order; few beside the matches,
    // so the rows are not held a second time.
    std::vector<NodeId> tables;

    // Whether the tree shows node k: a match or one of those tables.
    bool Shows(NodeId k) const;
    // Every row the tree shows, in document order (matches and tables merged).
    std::vector<NodeId> Rows() const;
};

// An empty text filters nothing out: every node matches.
FilteredEntries FilterEntries(const EntryTree& tree, std::string_view text, bool matchValues);

} // namespace velmoria
