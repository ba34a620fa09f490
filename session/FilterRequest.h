#pragma once
// What the tree's filter box does, said once for both windows: its text as
// the save's bytes, matched against names and values as the find box
// matches (letter case ignored), the count it shows, and which entry stays
// selected. It runs on every keystroke: the rows are node numbers
// (tasks/EntryFilter.h), never a copy of the tree.

#include "document/EntryTree.h"
#include "tasks/EntryFilter.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

struct FilterAnswer {
    // The box is empty: the whole tree shows, and `shown` is left empty.
    bool whole = true;
    // The rows the tree shows while filtered, in document order: the
    // matches and the tables they stand in (FilteredEntries::Rows()).
    // Nothing when the text holds a character no save can.
    std::vector<NodeId> rows;
    // How many of them hold the text.
    std::size_t matches = 0;
    // What the box says beside it, UTF-8 ("3 of 120 entries"); empty when
    // the whole tree shows.
    std::string count;
    // The entry to select once the tree shows the rows, kNoNode for none.
    NodeId select = kNoNode;
    // The tables shown are opened, so their matching entries show at once;
    // not past kExpandTablesAtMost rows, which a tree lays out row by row.
    bool expandTables = false;
};

inline constexpr std::size_t kExpandTablesAtMost = 20000;

// The box's text as the save's Windows-1252 bytes; false when a character
// has none, so no entry can hold it.
bool FilterBytes(std::u16string_view text, std::string& bytes);

// "N of M entries": N matches of the M entries of the save.
std::string FilterCountText(std::size_t matches, std::size_t entries);

// One filter box over one save. The entry selected before the filter hid it
// is kept, so clearing the box (or a text that shows it again) selects it
// once more.
class TreeFilter {
public:
    // selected: the entry the tree has selected now, kNoNode when none (the
    // filter may have hidden it).
    FilterAnswer Apply(const EntryTree& tree, std::u16string_view text, NodeId selected);
    // Another save is shown, or this one read again: nothing is kept.
    void Forget() { kept_ = kNoNode; }
    NodeId Kept() const { return kept_; }

private:
    NodeId kept_ = kNoNode;
};

} // namespace velmoria
