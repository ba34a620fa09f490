#pragma once
// The entries of an open save as a tree of at most two levels: tables and
// plain entries at the top, under each table the entries that follow it.
//
// Nodes are numbered 0 .. Count() - 1 in document order, node k bound to
// entry line k. They view one owned buffer; only an edited value owns text.

#include "document/ByteBuffer.h"
#include "document/EntryRecord.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmoria {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

class EntryTree {
public:
    // Takes the buffer and binds one node to each line of
    // buffer[begin, end), in order; as in ForEachLine a NUL ends the lines.
    void Build(ByteBuffer buffer, std::size_t begin, std::size_t end);
    // Tests only: a small tree, one node per given line.
    void Build(const std::vector<std::string>& lines);
    void Clear();

    // Where in the buffer a NUL ended the lines early, npos when none did.
    std::size_t NulAt() const { return nulAt_; }
    // The buffer the tree was built from, as it was taken.
    std::string_view Source() const { return buffer_; }

    std::size_t Count() const { return nodes_.size(); }
    bool Empty() const { return nodes_.empty(); }
    NodeId First() const { return nodes_.empty() ? kNoNode : 0; }
    NodeId Next(NodeId k) const { return k + 1 < nodes_.size() ? k + 1 : kNoNode; }

    std::size_t TopLevelCount() const { return topLevel_.size(); }
    NodeId TopLevelNode(std::size_t row) const { return topLevel_[row]; }
    std::span<const NodeId> TopLevelNodes() const { return topLevel_; }
    std::size_t ChildCount(NodeId k) const;
    NodeId Child(NodeId k, std::size_t row) const { return k + 1 + static_cast<NodeId>(row); }
    // The table node above k, or kNoNode for a top-level node.
    NodeId Parent(NodeId k) const;
    // Position among its siblings, counted within its own parent.
    std::uint32_t Position(NodeId k) const { return nodes_[k].position; }

    bool IsTable(NodeId k) const { return (nodes_[k].flags & kTable) != 0; }
    bool IsChild(NodeId k) const { return (nodes_[k].flags & kChild) != 0; }
    bool IsEdited(NodeId k) const { return (nodes_[k].flags & kEdited) != 0; }
    std::string_view RawLine(NodeId k) const;
    std::string_view Name(NodeId k) const;
    std::string_view Value(NodeId k) const;
    EntryKind Kind(NodeId k) const { return KindOf(IsTable(k), IsChild(k), !Value(k).empty()); }
    // Tests only: the node's fields in one record.
    TMyRec Record(NodeId k) const;

    // The bytes every node views, for scans over all lines at once: a name,
    // and a value nobody set, are views into it.
    std::string_view Text() const { return buffer_; }
    std::size_t LineStart(NodeId k) const { return nodes_[k].start; }
    // The node whose line (or its line break) holds byte `offset` of Text();
    // kNoNode before the first line.
    NodeId NodeAt(std::size_t offset) const;
    // The values set since the tree was built, by node, in no order.
    const std::unordered_map<NodeId, std::string>& EditedValues() const { return editedValues_; }

    // Stores a new value; the entry is then composed from its name and value.
    void SetValue(NodeId k, std::string value);
    // Drops a stored value: the entry is again its line as read.
    void RevertValue(NodeId k);

    // The line written for node k. An entry nobody edited is its line as read.
    // Tests and fuzzing only; the writer appends with AppendComposedLine.
    std::string ComposeLine(NodeId k) const;
    void AppendComposedLine(NodeId k, std::string& out) const;

private:
    enum Flags : std::uint8_t { kTable = 1, kChild = 2, kReadValue = 4, kEdited = 8 };
    // Sixteen bytes per entry. A line's end is not stored: the next line
    // starts right after its break (see LineEnd).
    struct Node {
        std::uint32_t start;
        std::uint32_t nameLength;
        std::uint32_t position;
        std::uint8_t flags;
        std::uint8_t nameOffset; // from the line's start: 0, or past "Table" / "Table|"
    };

    void Append(std::size_t start, std::size_t length, std::size_t firstBar, std::size_t lastBar,
                NodeId& currentTable);

    std::size_t LineEnd(NodeId k) const;

    ByteBuffer buffer_;
    std::vector<Node, LargeAllocator<Node>> nodes_;
    std::uint32_t lastLineEnd_ = 0;
    std::size_t nulAt_ = std::string::npos;
    std::vector<NodeId> topLevel_;
    std::unordered_map<NodeId, std::string> editedValues_;
};

} // namespace velmoria
