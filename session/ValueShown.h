#pragma once
// What the value box shows for an entry, the same in both windows: its
// value's bytes, open to typing, or, for an entry that holds none,
// kNoValueText with the box closed to typing.

#include "document/EntryTree.h"

#include <string>

namespace velmoria {

struct ValueShown {
    std::string bytes; // Windows-1252, as the save holds them
    bool editable = false;
};

ValueShown ValueShownFor(const EntryTree& tree, NodeId k);

} // namespace velmoria
