#include "EntryTree.h"

#include "LineCutter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmoria {

void EntryTree::Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    nodes_.clear();
    nodes_.shrink_to_fit();
    topLevel_.clear();
    editedValues_.clear();
}

void EntryTree::Build(std::string buffer, std::size_t begin, std::size_t end) {
    Clear();
    if (buffer.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the save is larger than 4 GB");
    }
    buffer_ = std::move(buffer);
    const std::string_view text = std::string_view(buffer_).substr(begin, end - begin);

    // One node per line break is close to exact and spares regrowing.
    std::size_t breaks = 1;
    for (const char* p = text.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p))) !=
         nullptr;
         ++p) {
        ++breaks;
    }
    nodes_.reserve(breaks);

    NodeId currentTable = kNoNode;
    ForEachLine(text, [&](std::string_view line) {
        Append(static_cast<std::size_t>(line.data() - buffer_.data()), line.size(), currentTable);
    });
}

void EntryTree::Build(const std::vector<std::string>& lines) {
    std::string buffer;
    for (const std::string& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            throw std::invalid_argument("an entry line cannot hold a line break or NUL");
        }
        buffer += line;
        buffer += '\n';
    }
    const std::size_t size = buffer.size();
    Build(std::move(buffer), 0, size);
}

void EntryTree::Append(std::size_t start, std::size_t length, NodeId& currentTable) {
    const std::string_view line = std::string_view(buffer_).substr(start, length);
    const LineShape shape = ClassifyLine(line);
    const NodeId id = static_cast<NodeId>(nodes_.size());
    Node node{};
    node.start = static_cast<std::uint32_t>(start);
    node.length = static_cast<std::uint32_t>(length);
    node.nameOffset = static_cast<std::uint32_t>(shape.nameOffset);
    node.nameLength = static_cast<std::uint32_t>(shape.nameLength);
    node.flags = 0;
    if (shape.hasValue) {
        node.flags |= kReadValue;
    }
    if (shape.isTable || currentTable == kNoNode) {
        if (shape.isTable) {
            node.flags |= kTable;
            currentTable = id;
        }
        node.position = static_cast<std::uint32_t>(topLevel_.size());
        topLevel_.push_back(id);
    } else {
        node.flags |= kChild;
        node.position = id - currentTable - 1;
    }
    nodes_.push_back(node);
}

std::size_t EntryTree::ChildCount(NodeId k) const {
    if (!IsTable(k)) {
        return 0;
    }
    const std::size_t row = nodes_[k].position;
    const std::size_t next = row + 1 < topLevel_.size() ? topLevel_[row + 1] : nodes_.size();
    return next - k - 1;
}

NodeId EntryTree::Parent(NodeId k) const {
    if (!IsChild(k)) {
        return kNoNode;
    }
    return k - nodes_[k].position - 1;
}

std::string_view EntryTree::RawLine(NodeId k) const {
    const Node& n = nodes_[k];
    return std::string_view(buffer_).substr(n.start, n.length);
}

std::string_view EntryTree::Name(NodeId k) const {
    const Node& n = nodes_[k];
    return std::string_view(buffer_).substr(n.start + n.nameOffset, n.nameLength);
}

std::string_view EntryTree::Value(NodeId k) const {
    const Node& n = nodes_[k];
    if ((n.flags & kEdited) != 0) {
        return editedValues_.at(k);
    }
    if ((n.flags & kReadValue) != 0) {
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
    editedValues_[k] = std::move(value);
    nodes_[k].flags |= kEdited;
}

void EntryTree::AppendComposedLine(NodeId k, std::string& out) const {
    // A table carries no value, so whatever was set on it, its line stays as
    // read; for an odd marker ("Tables|...") "Table|" + name would add a marker.
    if (!IsEdited(k) || IsTable(k)) {
        out += RawLine(k);
        return;
    }
    const std::string_view name = Name(k);
    const std::string_view value = Value(k);
    if (IsChild(k) || !value.empty()) {
        out += name;
        out += kSeparator;
        out += value;
    } else {
        out += name;
    }
}

std::string EntryTree::ComposeLine(NodeId k) const {
    std::string out;
    AppendComposedLine(k, out);
    return out;
}

} // namespace velmoria
