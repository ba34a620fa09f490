#pragma once
// Finding the entry a task names.

#include "document/EntryTree.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// The first node in document order, the very first node included, whose
// Name equals name byte for byte; kNoNode when none does. An empty name
// finds nothing: a task without an ItemName names no entry.
NodeId FindEntryByName(const EntryTree& tree, std::string_view name);

// FindEntryByName for each name, in one pass over the tree that ends once
// every name is found: the task list asks for all of its entries at once.
std::vector<NodeId> FindEntriesByName(const EntryTree& tree, const std::vector<std::string>& names);

} // namespace velmoria
