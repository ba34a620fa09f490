#pragma once
// What the find box and the filter match: entries holding a piece of text
// anywhere in their name (and, when asked, in their value), letter case
// ignored under the Windows-1252 maps. (A task's entry, named exactly, is
// tasks/ExactNameLookup.h's.) The search skims the tree's own text in one
// pass, skipping ahead as far as the last byte read allows; it looks at an
// entry only where the text stands, and makes no object per entry.

#include "document/EntryTree.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

enum class FindDirection { Forward, Backward };

class FindBoxMatcher {
public:
    // An empty text finds nothing.
    explicit FindBoxMatcher(std::string_view text, bool matchValues = false);

    bool Matches(const EntryTree& tree, NodeId k) const;
    bool Contains(std::string_view haystack) const;

    // The first matching node from `from` on (from itself included) in the
    // direction given, going round past the end to the other end; kNoNode
    // when no node matches. A `from` of kNoNode or past the end starts at
    // the first node (forward) or the last (backward).
    NodeId Find(const EntryTree& tree, NodeId from, FindDirection direction) const;
    // What a window's find does from the entry it shows (kNoNode for none):
    // again, the next match past it, going round; else a match at it counts.
    NodeId FindFrom(const EntryTree& tree, NodeId at, FindDirection direction, bool again) const;
    // Every matching node, in document order: one pass over the tree's
    // text, as Find makes, so a filter of millions of entries copies none.
    std::vector<NodeId> FindAll(const EntryTree& tree) const;

private:
    // The first (or last) matching node of first .. last - 1; kNoNode when
    // none matches.
    NodeId FirstIn(const EntryTree& tree, NodeId first, NodeId last) const;
    NodeId LastIn(const EntryTree& tree, NodeId first, NodeId last) const;
    // Where the text next stands in text[pos, end), case ignored; npos when
    // it does not.
    std::size_t NextHit(std::string_view text, std::size_t pos, std::size_t end) const;
    std::size_t NextHitSkipping(std::string_view text, std::size_t pos, std::size_t end) const;
    bool HitAt(const unsigned char* at) const;
    // The hit at `at` lies in node k's name, or its value as read.
    bool HitCounts(const EntryTree& tree, NodeId k, std::size_t at) const;

    std::array<unsigned char, 256> fold_{};
    std::array<std::size_t, 256> shift_{}; // by folded byte
    // The bytes that fold to the text's first and to its last byte, when
    // each has at most two: the wide scan looks for both at once.
    bool wide_ = false;
    std::array<unsigned char, 2> firstBytes_{};
    std::array<unsigned char, 2> lastBytes_{};
    std::string needle_; // folded
    bool matchValues_;
};

} // namespace velmoria
