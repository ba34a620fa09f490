/*
 * Builds an index over the entry lines of a save held in one owned buffer, then serves names,
 * values and rewritten lines from it. Build walks each line through ForEachLineMarked and hands it
 * to Append, which classifies the line and records its start, name span, flags and position. A
 * table line starts a group, and every later non-table line becomes its child until the next
 * table. Parent and ChildCount work out the tree from node ids and positions alone. Values are
 * read from the buffer until SetValue stores an edit, which then overrides the line when it is
 * composed.
 */
#include "document/EntryTree.h"

#include "document/ByteText.h"
#include "document/LineCutter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmoria {

void EntryTree::Clear() {
    buffer_.Release();
    nodes_.clear();
    // shrink_to_fit gives back the node storage, so a cleared tree holds no large allocation.
    nodes_.shrink_to_fit();
    topLevel_.clear();
    editedValues_.clear();
    lastLineEnd_ = 0;
    nulAt_ = std::string::npos;
}

void EntryTree::Build(ByteBuffer buffer, std::size_t begin, std::size_t end) {
    Clear();
    // Node stores offsets as uint32, so a larger buffer is refused before it is taken; the tree
    // stays empty after Clear.
    if (buffer.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the save is larger than 4 GB");
    }
    buffer_ = std::move(buffer);
    // begin must not pass the buffer's size, or substr throws out_of_range; end past the size is
    // cut to the buffer.
    const std::string_view text = std::string_view(buffer_).substr(begin, end - begin);

    // One node per line break is close to exact and spares regrowing.
    nodes_.reserve(CountLineFeeds(text) + 1);

    NodeId currentTable = kNoNode;
    ForEachLineMarked(
        text, kSeparator,
        [&](std::size_t start, std::size_t length, std::size_t firstBar, std::size_t lastBar) {
            // ForEachLineMarked gives starts relative to text, so begin is added to store offsets
            // into the whole buffer.
            Append(begin + start, length, firstBar, lastBar, currentTable);
        });
    // A NUL that ended the lines stands within a line break of the last one.
    const std::size_t from = nodes_.empty() ? begin : lastLineEnd_;
    if (from < end) {
        if (const char* nul = FindByte(buffer_.data() + from, end - from, '\0')) {
            nulAt_ = static_cast<std::size_t>(nul - buffer_.data());
        }
    }
}

void EntryTree::Build(const std::vector<std::string>& lines) {
    std::string buffer;
    for (const std::string& line : lines) {
        if (FindLineBreak(line) != std::string::npos) {
            throw std::invalid_argument("an entry line cannot hold a line break or NUL");
        }
        buffer += line;
        buffer += '\n';
    }
    const std::size_t size = buffer.size();
    Build(ByteBuffer(buffer), 0, size);
}

void EntryTree::Append(std::size_t start, std::size_t length, std::size_t firstBar,
                       std::size_t lastBar, NodeId& currentTable) {
    const std::string_view line = std::string_view(buffer_).substr(start, length);
    const LineShape shape = ClassifyLine(line, firstBar, lastBar);
    const NodeId id = static_cast<NodeId>(nodes_.size());
    if (shape.nameOffset > std::numeric_limits<std::uint8_t>::max()) {
        throw std::logic_error("a name starts past its line's marker");
    }
    Node node{};
    node.start = static_cast<std::uint32_t>(start);
    node.nameOffset = static_cast<std::uint8_t>(shape.nameOffset);
    node.nameLength = static_cast<std::uint32_t>(shape.nameLength);
    node.flags = 0;
    if (shape.hasValue) {
        node.flags |= kReadValue;
    }
    // Lines before the first table have currentTable == kNoNode and become plain top-level
    // entries; each table line resets currentTable to itself.
    if (shape.isTable || currentTable == kNoNode) {
        if (shape.isTable) {
            node.flags |= kTable;
            currentTable = id;
        }
        node.position = static_cast<std::uint32_t>(topLevel_.size());
        topLevel_.push_back(id);
    } else {
        node.flags |= kChild;
        // Position is the distance below the table minus one: a table at id 4 and a child at id 7
        // give position 2, and Parent reverses it as 7 - 2 - 1 = 4.
        node.position = id - currentTable - 1;
    }
    nodes_.push_back(node);
    lastLineEnd_ = static_cast<std::uint32_t>(start + length);
}

std::size_t EntryTree::ChildCount(NodeId k) const {
    if (!IsTable(k)) {
        return 0;
    }
    const std::size_t row = nodes_[k].position;
    // A table's children run up to the next top-level node, which can only be the next table: a
    // table at 4 with the next at 9 has 9 - 4 - 1 = 4 children.
    const std::size_t next = row + 1 < topLevel_.size() ? topLevel_[row + 1] : nodes_.size();
    return next - k - 1;
}

NodeId EntryTree::Parent(NodeId k) const {
    if (!IsChild(k)) {
        return kNoNode;
    }
    return k - nodes_[k].position - 1;
}

std::size_t EntryTree::LineEnd(NodeId k) const {
    // The last line has no following start to measure from, so its end is the one stored by
    // Append.
    if (k + 1 == nodes_.size()) {
        return lastLineEnd_;
    }
    // The bytes before the next line are this line's break, CR LF, CR or LF;
    // the line itself holds neither byte.
    const std::size_t next = nodes_[k + 1].start;
    const bool crlf =
        next - nodes_[k].start >= 2 && buffer_[next - 2] == '\r' && buffer_[next - 1] == '\n';
    return next - (crlf ? 2 : 1);
}

std::string_view EntryTree::RawLine(NodeId k) const {
    const std::size_t start = nodes_[k].start;
    return std::string_view(buffer_).substr(start, LineEnd(k) - start);
}

std::string_view EntryTree::Name(NodeId k) const {
    const Node& n = nodes_[k];
    return std::string_view(buffer_).substr(n.start + n.nameOffset, n.nameLength);
}

std::string_view EntryTree::Value(NodeId k) const {
    const Node& n = nodes_[k];
    if ((n.flags & kEdited) != 0) {
        // at throws if kEdited is set without a stored value; SetValue and RevertValue always
        // change both together.
        return editedValues_.at(k);
    }
    if ((n.flags & kReadValue) != 0) {
        // The value is whatever follows the first nameLength + 1 bytes of the raw line.
        return RawLine(k).substr(n.nameLength + 1);
    }
    return {};
}

TMyRec EntryTree::Record(NodeId k) const {
    TMyRec rec;
    rec.Name = Name(k);
    rec.RawLine = RawLine(k);
    rec.Value = Value(k);
    rec.LineIndex = static_cast<std::int32_t>(k);
    rec.IsTable = IsTable(k);
    rec.IsChild = IsChild(k);
    return rec;
}

void EntryTree::SetValue(NodeId k, std::string value) {
    // A second SetValue on the same node replaces the first value.
    editedValues_[k] = std::move(value);
    nodes_[k].flags |= kEdited;
}

NodeId EntryTree::NodeAt(std::size_t offset) const {
    // Nodes are in increasing start order. upper_bound finds the first line starting past offset,
    // and the node before it holds offset: with starts 0, 12 and 30, offset 15 stops at index 2
    // and gives node 1.
    const auto after = std::upper_bound(nodes_.begin(), nodes_.end(), offset,
                                        [](std::size_t o, const Node& n) { return o < n.start; });
    if (after == nodes_.begin()) {
        return kNoNode;
    }
    return static_cast<NodeId>(after - nodes_.begin() - 1);
}

void EntryTree::RevertValue(NodeId k) {
    editedValues_.erase(k);
    nodes_[k].flags &= static_cast<std::uint8_t>(~kEdited);
}

void EntryTree::AppendComposedLine(NodeId k, std::string& out) const {
    // An unedited line is copied byte for byte, line break excluded.
    if (!IsEdited(k)) {
        out += RawLine(k);
        return;
    }
    AppendEditedLine(out, RawLine(k), Name(k), Value(k), IsTable(k), IsChild(k));
}

std::string EntryTree::ComposeLine(NodeId k) const {
    std::string out;
    AppendComposedLine(k, out);
    return out;
}

} // namespace velmoria
