/*
 * Finds case-folded text in the tree's whole text at once rather than entry by entry. The
 * constructor folds the needle and builds a skip table. It also turns on an SSE2 prefilter when
 * the needle's first and last folded bytes each come from at most two raw bytes. NextHit yields
 * raw positions, and HitCounts keeps those wholly inside a node's name or unedited value. FirstIn,
 * LastIn and FindAll turn the kept positions into nodes and add values edited since the open,
 * which they search with Contains. Find and FindFrom wrap round the tree.
 */
#include "tasks/FindBoxMatcher.h"

#include "document/ByteText.h"

#include <algorithm>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoria {

FindBoxMatcher::FindBoxMatcher(std::string_view text, bool matchValues)
    : matchValues_(matchValues) {
    for (int c = 0; c < 256; ++c) {
        fold_[static_cast<std::size_t>(c)] = UpperCp1252(static_cast<unsigned char>(c));
    }
    needle_.reserve(text.size());
    for (char c : text) {
        needle_.push_back(static_cast<char>(fold_[static_cast<unsigned char>(c)]));
    }
    const std::size_t n = needle_.size();
    // This is the skip for the byte that ends the window: n when the byte is absent from the
    // needle, else its distance from its last place before the final one. For ABCA, A skips 3, B
    // skips 2, C skips 1 and every other byte skips 4. An empty needle keeps every skip at 1,
    // never 0.
    shift_.fill(n == 0 ? 1 : n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        shift_[static_cast<unsigned char>(needle_[i])] = n - 1 - i;
    }
    // Both cases of a letter, or a byte alone twice.
    auto cases = [this](unsigned char folded, std::array<unsigned char, 2>& bytes) {
        int found = 0;
        for (int b = 0; b < 256; ++b) {
            if (fold_[static_cast<std::size_t>(b)] == folded) {
                if (found == 2) {
                    return false;
                }
                bytes[static_cast<std::size_t>(found++)] = static_cast<unsigned char>(b);
            }
        }
        if (found == 1) {
            bytes[1] = bytes[0];
        }
        return found > 0;
    };
    wide_ = n > 0 && cases(static_cast<unsigned char>(needle_.front()), firstBytes_) &&
            cases(static_cast<unsigned char>(needle_.back()), lastBytes_);
}

bool FindBoxMatcher::HitAt(const unsigned char* at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(needle_.data());
    for (std::size_t j = 0; j < needle_.size(); ++j) {
        if (fold_[at[j]] != p[j]) {
            return false;
        }
    }
    return true;
}

std::size_t FindBoxMatcher::NextHit(std::string_view text, std::size_t pos, std::size_t end) const {
#if defined(__SSE2__)
    // Sixteen places at a time: those where the first and the last byte
    // fit are checked in full.
    if (wide_) {
        const std::size_t n = needle_.size();
        const auto* t = reinterpret_cast<const unsigned char*>(text.data());
        auto set = [](unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); };
        const __m128i f0 = set(firstBytes_[0]), f1 = set(firstBytes_[1]);
        const __m128i l0 = set(lastBytes_[0]), l1 = set(lastBytes_[1]);
        std::size_t i = pos;
        // Each of the sixteen starts needs n bytes, so a block runs only while i + n + 15 fits
        // before end. With n 3 and end 20, i 0 runs, and at i 16 the rest goes to the skipping
        // search.
        for (; i <= end && end - i >= n + 15; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            // This load starts n - 1 bytes further on, so lane j holds the byte where a match
            // starting at i + j would end.
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1));
            const __m128i fits =
                _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                              _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)));
            // Each set bit is a start whose first and last bytes both fit. The lowest bit is tried
            // first, so the first full hit is the earliest one.
            for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(fits)); mask != 0;
                 mask &= mask - 1) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
                if (HitAt(t + at)) {
                    return at;
                }
            }
        }
        return NextHitSkipping(text, i, end);
    }
#endif
    return NextHitSkipping(text, pos, end);
}

std::size_t FindBoxMatcher::NextHitSkipping(std::string_view text, std::size_t pos,
                                            std::size_t end) const {
    const std::size_t n = needle_.size();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(needle_.data());
    const unsigned char last = p[n - 1];
    // Compares the window's last byte first, then the rest left to right, and moves on by the skip
    // of the folded last byte. With needle AB in xAB, window xA ends in A and skips 1, and AB then
    // matches at 1.
    for (std::size_t i = pos; i <= end && end - i >= n;) {
        const unsigned char c = fold_[t[i + n - 1]];
        if (c == last) {
            std::size_t j = 0;
            while (j + 1 < n && fold_[t[i + j]] == p[j]) {
                ++j;
            }
            if (j + 1 >= n) {
                return i;
            }
        }
        i += shift_[c];
    }
    return std::string_view::npos;
}

bool FindBoxMatcher::Contains(std::string_view haystack) const {
    return !needle_.empty() && NextHit(haystack, 0, haystack.size()) != std::string_view::npos;
}

bool FindBoxMatcher::Matches(const EntryTree& tree, NodeId k) const {
    return Contains(tree.Name(k)) || (matchValues_ && Contains(tree.Value(k)));
}

bool FindBoxMatcher::HitCounts(const EntryTree& tree, NodeId k, std::size_t at) const {
    const char* base = tree.Text().data();
    // Name and value are views into the text, so their offsets come from pointer differences. A
    // hit counts only if all its bytes lie inside one of them: with a name at 100 of length 5 and
    // a 3-byte needle, 102 counts and 103 does not.
    auto within = [&](std::string_view part) {
        const auto from = static_cast<std::size_t>(part.data() - base);
        return at >= from && at + needle_.size() <= from + part.size();
    };
    // A set value lives apart from the text; what the text still holds
    // there is no longer the entry's.
    return within(tree.Name(k)) || (matchValues_ && !tree.IsEdited(k) && within(tree.Value(k)));
}

NodeId FindBoxMatcher::FirstIn(const EntryTree& tree, NodeId first, NodeId last) const {
    if (first >= last) {
        return kNoNode;
    }
    // The comparisons with best rely on kNoNode comparing above every node number. best first
    // takes the lowest matching edited value in range.
    NodeId best = kNoNode;
    if (matchValues_) {
        for (const auto& [k, value] : tree.EditedValues()) {
            if (k >= first && k < last && k < best && Contains(value)) {
                best = k;
            }
        }
    }
    const std::string_view text = tree.Text();
    // Lines first to last - 1 bound the search, and NextHit keeps each hit wholly before end.
    const std::size_t end = last < tree.Count() ? tree.LineStart(last) : text.size();
    for (std::size_t at = NextHit(text, tree.LineStart(first), end); at != std::string_view::npos;
         at = NextHit(text, at + 1, end)) {
        const NodeId k = tree.NodeAt(at);
        // Hits rise in position and so in node, so once they reach the best edited node, none can
        // come earlier.
        if (k >= best) {
            break;
        }
        if (HitCounts(tree, k, at)) {
            return k;
        }
    }
    return best;
}

NodeId FindBoxMatcher::LastIn(const EntryTree& tree, NodeId first, NodeId last) const {
    if (first >= last) {
        return kNoNode;
    }
    NodeId best = kNoNode;
    if (matchValues_) {
        for (const auto& [k, value] : tree.EditedValues()) {
            if (k >= first && k < last && (best == kNoNode || k > best) && Contains(value)) {
                best = k;
            }
        }
    }
    const std::string_view text = tree.Text();
    const std::size_t end = last < tree.Count() ? tree.LineStart(last) : text.size();
    NodeId found = kNoNode;
    // Every hit in range is read and the last one that counts is kept, then compared with the
    // highest matching edited value.
    for (std::size_t at = NextHit(text, tree.LineStart(first), end); at != std::string_view::npos;
         at = NextHit(text, at + 1, end)) {
        const NodeId k = tree.NodeAt(at);
        if (HitCounts(tree, k, at)) {
            found = k;
        }
    }
    if (found == kNoNode) {
        return best;
    }
    return best == kNoNode || found > best ? found : best;
}

NodeId FindBoxMatcher::Find(const EntryTree& tree, NodeId from, FindDirection direction) const {
    const std::size_t count = tree.Count();
    if (needle_.empty() || count == 0) {
        return kNoNode;
    }
    NodeId start = from;
    if (from == kNoNode || from >= count) {
        start = direction == FindDirection::Forward ? 0 : static_cast<NodeId>(count - 1);
    }
    const auto all = static_cast<NodeId>(count);
    // From start to the one end, then from the other end back to start.
    if (direction == FindDirection::Forward) {
        const NodeId found = FirstIn(tree, start, all);
        // With count 10 and start 7, this searches 7 to 9, then 0 to 6.
        return found != kNoNode ? found : FirstIn(tree, 0, start);
    }
    // Backward covers start down to 0, then the nodes above it; when start is the last node, the
    // second range is empty.
    const NodeId found = LastIn(tree, 0, start + 1);
    return found != kNoNode ? found : LastIn(tree, start + 1, all);
}

NodeId FindBoxMatcher::FindFrom(const EntryTree& tree, NodeId at, FindDirection direction,
                                bool again) const {
    const std::size_t count = tree.Count();
    NodeId from = at;
    // With again set, the search steps past the current node so that a repeated find moves on,
    // wrapping from the last node to 0 and from 0 to the last.
    if (again && at != kNoNode && at < count) {
        if (direction == FindDirection::Forward) {
            from = at + 1 < count ? at + 1 : 0;
        } else {
            from = at > 0 ? at - 1 : static_cast<NodeId>(count - 1);
        }
    }
    return Find(tree, from, direction);
}

std::vector<NodeId> FindBoxMatcher::FindAll(const EntryTree& tree) const {
    std::vector<NodeId> found;
    const std::size_t count = tree.Count();
    if (needle_.empty() || count == 0) {
        return found;
    }
    const std::string_view text = tree.Text();
    const std::size_t end = text.size();
    // The hits come in order, mostly in the line the search started in or
    // the next: only a longer jump looks its node up among them all.
    NodeId from = 0;
    // from is the node of the last hit; checking its line and the next by their line starts spares
    // most NodeAt lookups.
    const auto nodeOf = [&](std::size_t at) {
        if (from + 1 >= count || at < tree.LineStart(from + 1)) {
            return from;
        }
        if (from + 2 >= count || at < tree.LineStart(from + 2)) {
            return from + 1;
        }
        return tree.NodeAt(at);
    };
    for (std::size_t at = NextHit(text, tree.LineStart(0), end); at != std::string_view::npos;) {
        const NodeId k = nodeOf(at);
        from = k;
        // A hit that HitCounts rejects moves the search on by one byte only.
        if (!HitCounts(tree, k, at)) {
            at = NextHit(text, at + 1, end);
            continue;
        }
        found.push_back(k);
        if (k + 1 >= count) {
            break;
        }
        // Once an entry matches, the rest of its line can add nothing.
        from = k + 1;
        at = NextHit(text, tree.LineStart(from), end);
    }
    if (!matchValues_ || tree.EditedValues().empty()) {
        return found;
    }
    // Values set since the open live apart from the text: the few of them
    // are checked on their own and merged in.
    std::vector<NodeId> edited;
    for (const auto& [k, value] : tree.EditedValues()) {
        if (Contains(value)) {
            edited.push_back(k);
        }
    }
    std::sort(edited.begin(), edited.end());
    std::vector<NodeId> all;
    all.reserve(found.size() + edited.size());
    std::merge(found.begin(), found.end(), edited.begin(), edited.end(), std::back_inserter(all));
    // A node matched both by name and by its edited value would appear twice; found 3, 9 and
    // edited 5, 9 merge to 3, 5, 9.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

} // namespace velmoria
