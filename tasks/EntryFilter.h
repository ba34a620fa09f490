#pragma once
// The entries a tree shows while a filter is typed: those whose name (and,
// when asked, value) holds the text, found as the find box finds them
// (tasks/EntryFind.h), and the tables they stand in, so each shows under
// its path. Node numbers only: a tree of millions of entries is not copied,
// it is shown through these.

#include "document/EntryTree.h"

#include <string_view>
#include <vector>

namespace velmoria {

struct FilteredEntries {
    // The entries that hold the text, in document order.
    std::vector<NodeId> matches;
    // What the tree shows: each match and, before its first child shown,
    // the table a child stands in; in document order, each once.
    std::vector<NodeId> rows;

    // Whether node k is one of rows (a binary search).
    bool Shows(NodeId k) const;
};

// An empty text filters nothing out: every node matches.
FilteredEntries FilterEntries(const EntryTree& tree, std::string_view text, bool matchValues);

} // namespace velmoria
