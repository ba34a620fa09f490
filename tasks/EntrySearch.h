#pragma once
// Finding the entry a task names.

#include "document/EntryTree.h"

#include <string_view>

namespace velmoria {

// The first node in document order, the very first node included, whose
// Name equals name byte for byte; kNoNode when none does. An empty name
// finds nothing: a task without an ItemName names no entry.
NodeId FindEntryByName(const EntryTree& tree, std::string_view name);

} // namespace velmoria
