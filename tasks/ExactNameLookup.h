#pragma once
// The entry a task names: its name equal to the task's ItemName byte for
// byte, never a piece of it nor another letter case (that is the find
// box's match, tasks/FindBoxMatcher.h).

#include "document/EntryTree.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// The first node in document order, the very first node included, whose
// Name equals name byte for byte; kNoNode when none does. An empty name
// finds nothing: a task without an ItemName names no entry.
NodeId LookUpExactName(const EntryTree& tree, std::string_view name);

// LookUpExactName for each name, in one pass over the tree that ends once
// every name is found: the task list asks for all of its entries at once.
std::vector<NodeId> LookUpExactNames(const EntryTree& tree, const std::vector<std::string>& names);

} // namespace velmoria
