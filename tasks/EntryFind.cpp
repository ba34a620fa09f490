/*
 * Finds entries by a case-folded piece of text, one node at a time. The constructor builds a
 * 256-entry fold table and folds the needle once. Contains then tries every start position in a
 * string. Find walks the node numbers from a start and wraps round, checking each name and, when
 * asked, each value.
 */
#include "tasks/EntryFind.h"

#include "document/ByteText.h"

#include <cstring>

namespace velmoria {

EntryFinder::EntryFinder(std::string_view text, bool matchValues) : matchValues_(matchValues) {
    for (int c = 0; c < 256; ++c) {
        fold_[static_cast<std::size_t>(c)] = UpperCp1252(static_cast<unsigned char>(c));
    }
    needle_.reserve(text.size());
    for (char c : text) {
        needle_.push_back(static_cast<char>(fold_[static_cast<unsigned char>(c)]));
    }
}

bool EntryFinder::Contains(std::string_view haystack) const {
    const std::size_t n = needle_.size();
    // An empty needle matches nothing, and the size check keeps last below from wrapping round.
    if (n == 0 || haystack.size() < n) {
        return false;
    }
    const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* p = reinterpret_cast<const unsigned char*>(needle_.data());
    // This is the last place a match can start: a 5-byte haystack and a 2-byte needle try starts 0
    // to 3.
    const std::size_t last = haystack.size() - n;
    for (std::size_t i = 0; i <= last; ++i) {
        if (fold_[h[i]] != p[0]) {
            continue;
        }
        std::size_t j = 1;
        while (j < n && fold_[h[i + j]] == p[j]) {
            ++j;
        }
        if (j == n) {
            return true;
        }
    }
    return false;
}

bool EntryFinder::Matches(const EntryTree& tree, NodeId k) const {
    return Contains(tree.Name(k)) || (matchValues_ && Contains(tree.Value(k)));
}

NodeId EntryFinder::Find(const EntryTree& tree, NodeId from, FindDirection direction) const {
    const std::size_t count = tree.Count();
    if (needle_.empty() || count == 0) {
        return kNoNode;
    }
    std::size_t start = from;
    if (from == kNoNode || from >= count) {
        start = direction == FindDirection::Forward ? 0 : count - 1;
    }
    // One pass from start to the end, then from the other end back to start.
    if (direction == FindDirection::Forward) {
        // With count 10 and start 7, the two loops visit 7 to 9, then 0 to 6.
        for (std::size_t k = start; k < count; ++k) {
            if (Matches(tree, static_cast<NodeId>(k))) {
                return static_cast<NodeId>(k);
            }
        }
        for (std::size_t k = 0; k < start; ++k) {
            if (Matches(tree, static_cast<NodeId>(k))) {
                return static_cast<NodeId>(k);
            }
        }
    } else {
        // k-- > 0 visits start down to 0; with count 10 and start 3, the next loop then visits 9
        // down to 4.
        for (std::size_t k = start + 1; k-- > 0;) {
            if (Matches(tree, static_cast<NodeId>(k))) {
                return static_cast<NodeId>(k);
            }
        }
        for (std::size_t k = count; k-- > start + 1;) {
            if (Matches(tree, static_cast<NodeId>(k))) {
                return static_cast<NodeId>(k);
            }
        }
    }
    return kNoNode;
}

} // namespace velmoria
