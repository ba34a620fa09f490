#pragma once
// Entry trees built straight from their lines, for the tests of what reads them.

#include "document/EntryTree.h"

#include <string>
#include <vector>

namespace velmoria::testing {

inline EntryTree TreeOf(const std::vector<std::string>& lines) {
    EntryTree tree;
    tree.Build(lines);
    return tree;
}

} // namespace velmoria::testing
