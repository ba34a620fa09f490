#pragma once
// Finding entries by a piece of their name (and, when asked, of their
// value), with letter case ignored under the Windows-1252 maps. The search
// reads the tree's own text; it makes no object per entry.

#include "document/EntryTree.h"

#include <array>
#include <string>
#include <string_view>

namespace velmoria {

enum class FindDirection { Forward, Backward };

class EntryFinder {
public:
    // An empty text finds nothing.
    explicit EntryFinder(std::string_view text, bool matchValues = false);

    bool Matches(const EntryTree& tree, NodeId k) const;
    bool Contains(std::string_view haystack) const;

    // The first matching node from `from` on (from itself included) in the
    // direction given, going round past the end to the other end; kNoNode
    // when no node matches. A `from` of kNoNode or past the end starts at
    // the first node (forward) or the last (backward).
    NodeId Find(const EntryTree& tree, NodeId from, FindDirection direction) const;

private:
    std::array<unsigned char, 256> fold_{};
    std::string needle_; // folded
    bool matchValues_;
};

} // namespace velmoria
