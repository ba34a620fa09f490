#include "document/EntryLines.h"

#include "document/EntryRecord.h"

#include <cstdint>
#include <unordered_map>

namespace velmoria {
namespace {

// A cheap first test of a name against the few that are looked for: most
// lines fail it without a hash of their name.
std::uint64_t Fingerprint(std::string_view s) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (s.size() >= 8) {
        std::memcpy(&head, s.data(), 8);
        std::memcpy(&tail, s.data() + s.size() - 8, 8);
    } else {
        std::memcpy(&head, s.data(), s.size());
    }
    const std::uint64_t mixed =
        (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ s.size();
    return mixed * 0x165667B19E3779F9ULL;
}

class NameFilter {
public:
    void Add(std::string_view name) { Set(Fingerprint(name)); }
    bool MayHold(std::string_view name) const { return Test(Fingerprint(name)); }

private:
    static constexpr unsigned kBits = 13;
    void Set(std::uint64_t f) {
        bits_[(f >> (64 - kBits)) / 64] |= std::uint64_t{1} << (f >> (64 - kBits)) % 64;
    }
    bool Test(std::uint64_t f) const {
        return (bits_[(f >> (64 - kBits)) / 64] >> (f >> (64 - kBits)) % 64 & 1) != 0;
    }
    std::uint64_t bits_[(1u << kBits) / 64] = {};
};

} // namespace

void EntryLines::Take(ByteBuffer buffer, std::size_t begin, std::size_t end) {
    Clear();
    buffer_ = std::move(buffer);
    text_ = std::string_view(buffer_).substr(begin, end - begin);
}

void EntryLines::Clear() {
    found_.clear();
    text_ = {};
    buffer_.Release();
}

std::vector<NodeId> EntryLines::Find(const std::vector<std::string_view>& names) {
    std::vector<NodeId> result(names.size(), kNoNode);
    std::unordered_map<std::string_view, std::vector<std::size_t>> wanted;
    NameFilter filter;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty()) {
            wanted[names[i]].push_back(i);
            filter.Add(names[i]);
        }
    }
    std::size_t missing = wanted.size();
    if (missing == 0) {
        return result;
    }
    NodeId index = 0;
    bool inTable = false;
    const char* const data = text_.data();
    ForEachLineMarked(
        text_, kSeparator,
        [&](std::size_t start, std::size_t length, std::size_t firstBar, std::size_t lastBar) {
            const NodeId k = index++;
            const std::string_view line(data + start, length);
            const LineShape shape = ClassifyLine(line, firstBar, lastBar);
            const bool isChild = inTable && !shape.isTable;
            inTable = inTable || shape.isTable;
            const std::string_view name = line.substr(shape.nameOffset, shape.nameLength);
            if (!filter.MayHold(name)) {
                return true;
            }
            const auto it = wanted.find(name);
            if (it == wanted.end() || result[it->second.front()] != kNoNode) {
                return true;
            }
            Entry& e = found_[k];
            e.start = start;
            e.length = length;
            e.nameOffset = shape.nameOffset;
            e.nameLength = shape.nameLength;
            e.isTable = shape.isTable;
            e.isChild = isChild;
            e.hasValue = shape.hasValue;
            for (const std::size_t i : it->second) {
                result[i] = k;
            }
            return --missing > 0;
        });
    return result;
}

std::size_t EntryLines::Count() const {
    return CountLines(text_);
}

std::string_view EntryLines::Name(NodeId k) const {
    const Entry& e = found_.at(k);
    return text_.substr(e.start + e.nameOffset, e.nameLength);
}

std::string_view EntryLines::Value(NodeId k) const {
    const Entry& e = found_.at(k);
    if (e.edited) {
        return e.value;
    }
    if (e.hasValue) {
        return text_.substr(e.start + e.nameLength + 1, e.length - e.nameLength - 1);
    }
    return {};
}

void EntryLines::SetValue(NodeId k, std::string value) {
    Entry& e = found_.at(k);
    e.value = std::move(value);
    e.edited = true;
}

std::size_t EntryLines::NulAt() const {
    const std::size_t before = TextBeforeNul(text_).size();
    if (before == text_.size()) {
        return std::string::npos;
    }
    return static_cast<std::size_t>(text_.data() - buffer_.data()) + before;
}

} // namespace velmoria
