// How EntryLines finds entries by name: the names looked for, a quick
// first test of each line's name, and a search for one name's bytes that
// looks only at the lines they stand in; for lines taken whole (Find) and
// for a file read in pieces (Keep).

#include "document/EntryLineWalk.h"
#include "document/EntryLines.h"
#include "document/EntryRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <deque>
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

// The names looked for, each with the places in the caller's list that ask
// for it; a name is taken by the first entry that bears it.
class EntryLines::NameSet {
public:
    explicit NameSet(const std::vector<std::string_view>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!names[i].empty()) {
                wanted_[names[i]].push_back(i);
                filter_.Add(names[i]);
            }
        }
        missing_ = wanted_.size();
    }
    bool Done() const { return missing_ == 0; }
    // The places asking for name when it is looked for and not yet taken
    // (they are taken now), else null.
    const std::vector<std::size_t>* Take(std::string_view name) {
        if (!filter_.MayHold(name)) {
            return nullptr;
        }
        const auto it = wanted_.find(name);
        if (it == wanted_.end() || it->second.empty()) {
            return nullptr;
        }
        --missing_;
        taken_.push_back(std::move(it->second));
        it->second.clear();
        return &taken_.back();
    }

private:
    std::unordered_map<std::string_view, std::vector<std::size_t>> wanted_;
    std::deque<std::vector<std::size_t>> taken_;
    NameFilter filter_;
    std::size_t missing_ = 0;
};

namespace {

// Where needle (not empty) first stands in text at or after from; npos when
// nowhere. The names of a save share long beginnings ("saved.Global.var"),
// on which a general search keeps starting over: sixteen places at a time
// are tested for the needle's first and last bytes, and only where both
// stand is the rest compared.
std::size_t SearchBytes(std::string_view text, std::size_t from, std::string_view needle) {
    if (from >= text.size() || needle.size() > text.size() - from) {
        return std::string_view::npos;
    }
    const char* const data = text.data();
    const std::size_t n = needle.size();
    std::size_t i = from;
#if defined(__SSE2__)
    if (n >= 2) {
        const __m128i first = _mm_set1_epi8(needle.front());
        const __m128i last = _mm_set1_epi8(needle.back());
        for (; i + n - 1 + 16 <= text.size(); i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
            auto hits = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            for (; hits != 0; hits &= hits - 1) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
                if (std::memcmp(data + at + 1, needle.data() + 1, n - 2) == 0) {
                    return at;
                }
            }
        }
    }
#endif
    for (; i + n <= text.size(); ++i) {
        if (data[i] == needle.front() && std::memcmp(data + i, needle.data(), n) == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool IsBreakByte(char c) {
    return c == '\r' || c == '\n';
}

// The start of the line that holds lines[at] (no NUL in lines).
std::size_t LineStartAt(std::string_view lines, std::size_t at) {
    while (at > 0 && !IsBreakByte(lines[at - 1])) {
        --at;
    }
    return at;
}

LineShape ShapeOf(std::string_view line) {
    const std::size_t first = line.find(kSeparator);
    return ClassifyLine(line, first,
                        first == std::string_view::npos ? first : line.rfind(kSeparator));
}

// The name of the last table line of lines[0, end), end a line's start;
// false when there is none. Tables come every few lines, so the walk back
// is short.
bool LastTableBefore(std::string_view lines, std::size_t end, std::string_view& table) {
    while (end > 0) {
        std::size_t stop = end - 1; // the break before the line at end
        if (lines[stop] == '\n' && stop > 0 && lines[stop - 1] == '\r') {
            --stop;
        }
        const std::size_t start = LineStartAt(lines, stop);
        const std::string_view line = lines.substr(start, stop - start);
        if (IsTableLine(line)) {
            const LineShape shape = ShapeOf(line);
            table = line.substr(shape.nameOffset, shape.nameLength);
            return true;
        }
        end = start;
    }
    return false;
}

} // namespace

EntryLines::Entry EntryLines::Describe(const LineShape& shape, bool isChild, std::size_t start,
                                       std::size_t length) {
    Entry e;
    e.start = start;
    e.length = length;
    e.nameOffset = shape.nameOffset;
    e.nameLength = shape.nameLength;
    e.isTable = shape.isTable;
    e.isChild = isChild;
    e.hasValue = shape.hasValue;
    return e;
}

void EntryLines::BeginKeeping(const std::vector<std::string>& names) {
    Clear();
    keeping_ = std::make_shared<Keeping>();
    keeping_->names = names;
    for (const std::string& name : keeping_->names) {
        keeping_->views.emplace_back(name);
    }
    keeping_->set = std::make_unique<NameSet>(keeping_->views);
    kept_ = true;
    std::vector<std::string_view> distinct;
    for (const std::string_view name : keeping_->views) {
        if (!name.empty() && std::find(distinct.begin(), distinct.end(), name) == distinct.end()) {
            distinct.push_back(name);
        }
    }
    // A name with a break in it is no line's name: the walk finds none.
    if (distinct.size() == 1 && distinct[0].find_first_of("\r\n") == std::string_view::npos) {
        keeping_->only = distinct[0];
        keeping_->single = true;
    }
}

bool EntryLines::KeepOne(std::string_view lines) {
    Keeping& k = *keeping_;
    for (std::size_t from = 0;;) {
        const std::size_t at = SearchBytes(lines, from, k.only);
        if (at == std::string_view::npos) {
            break;
        }
        const std::size_t start = LineStartAt(lines, at);
        const std::string_view line = lines.substr(start, FindLineEnd(lines, at) - start);
        const LineShape shape = ShapeOf(line);
        if (start + shape.nameOffset != at || shape.nameLength != k.only.size()) {
            from = at + 1;
            continue;
        }
        std::string_view table;
        bool inTable = LastTableBefore(lines, start, table);
        if (!inTable && k.walk.inTable) {
            inTable = true;
            table = k.table;
        }
        const NodeId index = k.walk.index + static_cast<NodeId>(CountLines(lines.substr(0, start)));
        const bool isChild = inTable && !shape.isTable;
        Entry e = Describe(shape, isChild, keptText_.size(), line.size());
        keptText_.append(line);
        if (isChild) {
            e.tableNameStart = keptText_.size();
            e.tableNameLength = table.size();
            keptText_.append(table);
        }
        found_[index] = std::move(e);
        k.set->Take(k.only);
        return false;
    }
    // Not in these lines: the walk moves past them.
    k.walk.index += static_cast<NodeId>(CountLines(lines));
    if (std::string_view table; LastTableBefore(lines, lines.size(), table)) {
        k.table.assign(table);
        k.walk.inTable = true;
    }
    return true;
}

bool EntryLines::Keep(std::string_view lines) {
    Keeping& k = *keeping_;
    if (k.set->Done()) {
        return false;
    }
    if (k.single) {
        return KeepOne(lines);
    }
    ForEachLineMarked(
        lines, kSeparator,
        [&](std::size_t start, std::size_t length, std::size_t firstBar, std::size_t lastBar) {
            const NodeId index = k.walk.index;
            const std::string_view line = lines.substr(start, length);
            bool isChild = false;
            const LineShape shape = Step(k.walk, line, firstBar, lastBar, isChild);
            const std::string_view name = line.substr(shape.nameOffset, shape.nameLength);
            if (shape.isTable) {
                k.table.assign(name);
            }
            if (k.set->Take(name) == nullptr) {
                return true;
            }
            // The line and its table's name are copied: the piece they lie
            // in is read over next.
            Entry e = Describe(shape, isChild, keptText_.size(), line.size());
            keptText_.append(line);
            if (e.isChild) {
                e.tableNameStart = keptText_.size();
                e.tableNameLength = k.table.size();
                keptText_.append(k.table);
            }
            found_[index] = std::move(e);
            return !k.set->Done();
        });
    return !k.set->Done();
}

namespace {

// The one name that names asks for, when it asks for a single one that can
// be a line's name; empty otherwise.
std::string_view OnlyName(const std::vector<std::string_view>& names) {
    std::string_view only;
    for (const std::string_view name : names) {
        if (name.empty()) {
            continue;
        }
        if (!only.empty() && name != only) {
            return {};
        }
        only = name;
    }
    return only.find_first_of("\r\n") == std::string_view::npos ? only : std::string_view();
}

} // namespace

bool EntryLines::FindOne(std::string_view name, NodeId& found) {
    // A scripted edit sets one entry of millions: its name's bytes are
    // searched for, and only the lines they stand in are looked at, instead
    // of cutting every line.
    const std::string_view text = TextBeforeNul(text_);
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t at = SearchBytes(text, from, name);
        if (at == std::string_view::npos) {
            return false;
        }
        const std::size_t start = LineStartAt(text, at);
        const std::string_view line = text.substr(start, FindLineEnd(text, at) - start);
        const LineShape shape = ShapeOf(line);
        if (start + shape.nameOffset != at || shape.nameLength != name.size()) {
            from = at + 1;
            continue;
        }
        std::string_view table;
        const bool inTable = LastTableBefore(text, start, table);
        Entry e = Describe(shape, inTable && !shape.isTable, start, line.size());
        if (shape.isTable) {
            e.tableNameStart = start + shape.nameOffset;
            e.tableNameLength = shape.nameLength;
        } else if (inTable) {
            e.tableNameStart = static_cast<std::size_t>(table.data() - text_.data());
            e.tableNameLength = table.size();
        }
        found = static_cast<NodeId>(CountLines(text.substr(0, start)));
        found_[found] = std::move(e);
        return true;
    }
    return false;
}

std::vector<NodeId> EntryLines::Find(const std::vector<std::string_view>& names) {
    std::vector<NodeId> result(names.size(), kNoNode);
    if (kept_) {
        // Each kept entry is the first of its name.
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (const auto& [k, e] : found_) {
                if (!names[i].empty() && Name(k) == names[i]) {
                    result[i] = k;
                    break;
                }
            }
        }
        return result;
    }
    if (const std::string_view only = OnlyName(names); !only.empty()) {
        NodeId k = kNoNode;
        if (FindOne(only, k)) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == only) {
                    result[i] = k;
                }
            }
        }
        return result;
    }
    NameSet set(names);
    if (set.Done()) {
        return result;
    }
    Walk walk;
    std::size_t tableNameStart = 0;
    std::size_t tableNameLength = 0;
    const char* const data = text_.data();
    ForEachLineMarked(
        text_, kSeparator,
        [&](std::size_t start, std::size_t length, std::size_t firstBar, std::size_t lastBar) {
            const NodeId k = walk.index;
            const std::string_view line(data + start, length);
            bool isChild = false;
            const LineShape shape = Step(walk, line, firstBar, lastBar, isChild);
            if (shape.isTable) {
                tableNameStart = start + shape.nameOffset;
                tableNameLength = shape.nameLength;
            }
            const std::vector<std::size_t>* places =
                set.Take(line.substr(shape.nameOffset, shape.nameLength));
            if (places == nullptr) {
                return true;
            }
            Entry e = Describe(shape, isChild, start, length);
            e.tableNameStart = tableNameStart;
            e.tableNameLength = tableNameLength;
            found_[k] = std::move(e);
            for (const std::size_t i : *places) {
                result[i] = k;
            }
            return !set.Done();
        });
    return result;
}

} // namespace velmoria
