#pragma once
// The rows a tree of at most two levels shows: every top-level node, and the
// children of each expanded table right below it. Only these rows exist, as
// node numbers in one vector; the list view that draws them is told their
// count and asks for each row's text when it paints it, so a save of a
// million entries costs four bytes a shown row and no control item at all.
// Until a table is first expanded the rows are the tree's own list of its
// top-level nodes, not a copy: a save of a million top-level entries shows
// without one. The tree must not change while it is shown (Reset first).
//
// Nodes are numbered in document order and a table's children follow it
// directly, so the rows are always sorted by node: a node's row is found by
// binary search.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace velmoria::win32 {

using RowNode = std::uint32_t;
inline constexpr RowNode kNoRowNode = std::numeric_limits<RowNode>::max();
inline constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

// Tree: TopLevelNodes() (a span), ChildCount(k) and Parent(k)
// (kNoRowNode at the top), children of k being k + 1 .. k + ChildCount(k).
template <class Tree> class EntryRows {
public:
    void Reset(const Tree* tree) {
        tree_ = tree;
        own_.clear();
        owned_ = false;
        expanded_.clear();
        rows_ = tree_ == nullptr ? std::span<const RowNode>() : tree_->TopLevelNodes();
    }

    std::size_t Count() const { return rows_.size(); }
    RowNode NodeAt(std::size_t row) const { return row < rows_.size() ? rows_[row] : kNoRowNode; }
    // The row of a shown node, kNoRow when it is not shown.
    std::size_t RowOf(RowNode k) const {
        const auto at = std::lower_bound(rows_.begin(), rows_.end(), k);
        return at != rows_.end() && *at == k ? static_cast<std::size_t>(at - rows_.begin())
                                             : kNoRow;
    }

    bool IsTopLevel(RowNode k) const { return tree_->Parent(k) == kNoRowNode; }
    bool HasChildren(RowNode k) const { return tree_->ChildCount(k) > 0; }
    bool IsExpanded(RowNode k) const {
        return std::binary_search(expanded_.begin(), expanded_.end(), k);
    }

    // Shows the children of a shown table; false when there is nothing to open.
    bool Expand(RowNode k) {
        const std::size_t row = RowOf(k);
        const std::size_t children = tree_ == nullptr ? 0 : tree_->ChildCount(k);
        if (row == kNoRow || children == 0 || IsExpanded(k)) {
            return false;
        }
        expanded_.insert(std::lower_bound(expanded_.begin(), expanded_.end(), k), k);
        std::vector<RowNode> shown(children);
        for (std::size_t i = 0; i < children; ++i) {
            shown[i] = k + 1 + static_cast<RowNode>(i);
        }
        Own();
        own_.insert(own_.begin() + static_cast<std::ptrdiff_t>(row + 1), shown.begin(),
                    shown.end());
        rows_ = own_;
        return true;
    }

    bool Collapse(RowNode k) {
        if (!IsExpanded(k)) {
            return false;
        }
        expanded_.erase(std::lower_bound(expanded_.begin(), expanded_.end(), k));
        const std::size_t row = RowOf(k);
        const std::size_t children = tree_->ChildCount(k);
        Own();
        own_.erase(own_.begin() + static_cast<std::ptrdiff_t>(row + 1),
                   own_.begin() + static_cast<std::ptrdiff_t>(row + 1 + children));
        rows_ = own_;
        return true;
    }

    bool Toggle(RowNode k) { return IsExpanded(k) ? Collapse(k) : Expand(k); }

    // Opens the table above k, if it is closed; then k's row.
    std::size_t Reveal(RowNode k) {
        if (tree_ == nullptr) {
            return kNoRow;
        }
        const RowNode parent = static_cast<RowNode>(tree_->Parent(k));
        if (parent != kNoRowNode) {
            Expand(parent);
        }
        return RowOf(k);
    }

private:
    void Own() {
        if (!owned_) {
            own_.assign(rows_.begin(), rows_.end());
            owned_ = true;
        }
    }

    const Tree* tree_ = nullptr;
    std::span<const RowNode> rows_; // the tree's top level, or own_
    std::vector<RowNode> own_;
    bool owned_ = false;
    // The expanded tables, sorted: few, and looked up at every painted row.
    std::vector<RowNode> expanded_;
};

} // namespace velmoria::win32
