#include "document/SaveComparison.h"

#include "document/LineCutter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoria {
namespace {

// Entries are matched by the table they lie in, whether they are tables, and
// their name. Order counts: an entry found at another place among the
// entries it was matched with is reported as moved.
struct EntryKey {
    std::string_view table;
    std::string_view name;
    bool isTable = false;
    bool operator==(const EntryKey&) const = default;
};

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& k) const {
        const std::size_t h = std::hash<std::string_view>()(k.name);
        return h ^ (std::hash<std::string_view>()(k.table) * 0x9e3779b97f4a7c15ull) ^
               static_cast<std::size_t>(k.isTable);
    }
};

EntryKey KeyOf(const EntryTree& tree, NodeId k) {
    const NodeId parent = tree.Parent(k);
    return {parent == kNoNode ? std::string_view() : tree.Name(parent), tree.Name(k),
            tree.IsTable(k)};
}

// Entries of one side not yet matched, by key, oldest first. Saves that
// agree in order keep this empty; it holds only the entries that moved or
// lie in a stretch where the two differ.
class Pending {
public:
    bool Empty() const { return waiting_.empty(); }
    void Push(const EntryKey& key, NodeId k) { waiting_[key].ids.push_back(k); }
    NodeId Take(const EntryKey& key) {
        auto found = waiting_.find(key);
        if (found == waiting_.end()) {
            return kNoNode;
        }
        Queue& q = found->second;
        const NodeId k = q.ids[q.head++];
        if (q.head == q.ids.size()) {
            waiting_.erase(found);
        }
        return k;
    }

private:
    struct Queue {
        std::vector<NodeId> ids;
        std::size_t head = 0;
    };
    std::unordered_map<EntryKey, Queue, EntryKeyHash> waiting_;
};

// The game reads a level code in any letter case: a code that differs only
// so names the same level, and is no change the player made.
bool SameLevelCode(const SaveDocument& a, const SaveDocument& b) {
    if (a.LevelIndex() >= 0 || b.LevelIndex() >= 0) {
        return a.LevelIndex() == b.LevelIndex();
    }
    const std::string& x = a.LevelCodeAsRead();
    const std::string& y = b.LevelCodeAsRead();
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                              [&](char p, char q) { return lower(p) == lower(q); });
}

// Whether any difference will be found, told before the first is written:
// the saves differ exactly when a header line or an entry line does, for
// equal lines give equal tables, names and values in the same places. The
// trees hold what is left once the entries both saves share are set aside.
bool SavesDiffer(const SaveDocument& a, const SaveDocument& b, const EntryTree& entriesA,
                 const EntryTree& entriesB) {
    if (a.SaveName() != b.SaveName() || !SameLevelCode(a, b) ||
        a.HeaderLines() != b.HeaderLines() || entriesA.Count() != entriesB.Count()) {
        return true;
    }
    for (NodeId k = 0; k < entriesA.Count(); ++k) {
        if (entriesA.RawLine(k) != entriesB.RawLine(k)) {
            return true;
        }
    }
    return false;
}

class EntryDiff {
public:
    // Each difference goes to report as soon as it is found, so a million of
    // them are not held at once.
    // The trees hold the entries from entry firstEntry on of each save.
    EntryDiff(const EntryTree& a, const EntryTree& b, std::size_t firstEntry,
              const std::function<void(const SaveDifference&)>& report)
        : a_(a), b_(b), first_(firstEntry), out_(report), partnerA_(a.Count(), kNoNode),
          partnerB_(b.Count(), kNoNode), doneA_(a.Count(), false), doneB_(b.Count(), false) {}

    // Pairs the entries. False when an entry is left waiting or one side
    // ran out first: then entries after the trees' ends could still pair
    // with these, and the trees must reach the saves' ends.
    bool Match() { return MatchInStep(); }
    // Reports the differences of the entries paired.
    void Report() { Walk(); }

private:
    void Pair(NodeId i, NodeId j) {
        partnerA_[i] = j;
        partnerB_[j] = i;
    }

    // Both saves in step; where they part, each side's entries wait until
    // the other side shows the same key.
    bool MatchInStep() {
        bool inStep = true;
        const std::size_t na = a_.Count();
        const std::size_t nb = b_.Count();
        Pending waitingA;
        Pending waitingB;
        NodeId i = 0;
        NodeId j = 0;
        while (i < na || j < nb) {
            if (i < na && j < nb) {
                const EntryKey ka = KeyOf(a_, i);
                const EntryKey kb = KeyOf(b_, j);
                // Equal keys pair at once unless an earlier entry of the
                // same key still waits, which must be matched first.
                if (ka == kb && waitingA.Empty() && waitingB.Empty()) {
                    Pair(i++, j++);
                    continue;
                }
                const NodeId earlierB = waitingB.Take(ka);
                if (earlierB != kNoNode) {
                    Pair(i, earlierB);
                } else {
                    waitingA.Push(ka, i);
                }
                ++i;
                const NodeId earlierA = waitingA.Take(kb);
                if (earlierA != kNoNode) {
                    Pair(earlierA, j);
                } else {
                    waitingB.Push(kb, j);
                }
                ++j;
            } else if (i < na) {
                inStep = false;
                const EntryKey ka = KeyOf(a_, i);
                const NodeId earlierB = waitingB.Take(ka);
                if (earlierB != kNoNode) {
                    Pair(i, earlierB);
                }
                ++i;
            } else {
                inStep = false;
                const EntryKey kb = KeyOf(b_, j);
                const NodeId earlierA = waitingA.Take(kb);
                if (earlierA != kNoNode) {
                    Pair(earlierA, j);
                }
                ++j;
            }
        }
        return inStep && waitingA.Empty() && waitingB.Empty();
    }

    std::size_t LineOf(NodeId k) const { return FileLineOfEntry(static_cast<NodeId>(first_ + k)); }

    SaveDifference Entry(SaveDifference::Kind kind, const EntryTree& tree, NodeId k) const {
        SaveDifference d;
        d.kind = kind;
        const NodeId parent = tree.Parent(k);
        d.inTable = parent != kNoNode;
        if (d.inTable) {
            d.table = std::string(tree.Name(parent));
        }
        d.name = std::string(tree.Name(k));
        return d;
    }

    void Compare(NodeId i, NodeId j, bool moved) {
        if (moved) {
            SaveDifference d = Entry(SaveDifference::Kind::Moved, a_, i);
            d.fromLine = LineOf(i);
            d.toLine = LineOf(j);
            out_(d);
        }
        if (a_.Value(i) != b_.Value(j) || a_.RawLine(i) != b_.RawLine(j)) {
            SaveDifference d = Entry(SaveDifference::Kind::Changed, a_, i);
            const bool sameValue = a_.Value(i) == b_.Value(j);
            d.from = std::string(sameValue ? a_.RawLine(i) : a_.Value(i));
            d.to = std::string(sameValue ? b_.RawLine(j) : b_.Value(j));
            d.fromLine = LineOf(i);
            d.toLine = LineOf(j);
            out_(d);
        }
        doneA_[i] = true;
        doneB_[j] = true;
    }

    // Walks both saves in step once more over the matched entries; where
    // they disagree, the entry whose partner lies farther ahead is the one
    // that moved.
    void Walk() {
        const std::size_t na = a_.Count();
        const std::size_t nb = b_.Count();
        NodeId i = 0;
        NodeId j = 0;
        for (;;) {
            for (; i < na && (partnerA_[i] == kNoNode || doneA_[i]); ++i) {
                if (partnerA_[i] == kNoNode) {
                    SaveDifference d = Entry(SaveDifference::Kind::Removed, a_, i);
                    d.from = std::string(a_.Value(i));
                    d.fromLine = LineOf(i);
                    out_(d);
                }
            }
            for (; j < nb && (partnerB_[j] == kNoNode || doneB_[j]); ++j) {
                if (partnerB_[j] == kNoNode) {
                    SaveDifference d = Entry(SaveDifference::Kind::Added, b_, j);
                    d.to = std::string(b_.Value(j));
                    d.toLine = LineOf(j);
                    out_(d);
                }
            }
            if (i >= na || j >= nb) {
                break; // every matched entry on either side is done
            }
            if (partnerA_[i] == j) {
                Compare(i, j, false);
                ++i;
                ++j;
            } else if (partnerA_[i] - j >= partnerB_[j] - i) {
                Compare(i, partnerA_[i], true);
                ++i;
            } else {
                Compare(partnerB_[j], j, true);
                ++j;
            }
        }
    }

    const EntryTree& a_;
    const EntryTree& b_;
    std::size_t first_;
    const std::function<void(const SaveDifference&)>& out_;
    std::vector<NodeId> partnerA_;
    std::vector<NodeId> partnerB_;
    std::vector<bool> doneA_;
    std::vector<bool> doneB_;
};

// How a save's lines end, as the note names it. Every save the editor or
// the tool writes ends its lines in LF, whatever the game wrote.
std::string LineEndsOf(std::string_view text) {
    // Counted, not walked: each CR LF takes one CR and one LF, and the CRs
    // and LFs left over stand alone.
    std::size_t crs = 0;
    std::size_t lfs = 0;
    std::size_t pairs = 0;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto sum = [](__m128i tally) {
        const __m128i sums = _mm_sad_epu8(tally, _mm_setzero_si128());
        return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    };
    // The byte after each is read too, to see a CR LF that the block cuts.
    while (i + 17 <= size) {
        __m128i crTally = _mm_setzero_si128();
        __m128i lfTally = _mm_setzero_si128();
        __m128i pairTally = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 17 <= size; ++round, i += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(c, cr);
            crTally = _mm_sub_epi8(crTally, isCr);
            lfTally = _mm_sub_epi8(lfTally, _mm_cmpeq_epi8(c, lf));
            pairTally = _mm_sub_epi8(pairTally, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
        }
        crs += sum(crTally);
        lfs += sum(lfTally);
        pairs += sum(pairTally);
    }
#endif
    for (; i < size; ++i) {
        crs += data[i] == '\r' ? 1 : 0;
        lfs += data[i] == '\n' ? 1 : 0;
        pairs += data[i] == '\r' && i + 1 < size && data[i + 1] == '\n' ? 1 : 0;
    }
    const bool crlf = pairs > 0;
    const bool loneCr = crs > pairs;
    const bool loneLf = lfs > pairs;
    if (crlf + loneCr + loneLf > 1) {
        return "mixed";
    }
    return crlf ? "CR LF" : loneCr ? "CR" : "LF";
}

bool IsBreakByte(char c) {
    return c == '\r' || c == '\n';
}

// How many bytes a and b share at their starts.
std::size_t CommonStart(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kStep = 4096;
    std::size_t at = 0;
    while (at + kStep <= n && std::memcmp(a.data() + at, b.data() + at, kStep) == 0) {
        at += kStep;
    }
    while (at < n && a[at] == b[at]) {
        ++at;
    }
    return at;
}

// How many bytes a and b share at their ends, at most limit.
std::size_t CommonEnd(std::string_view a, std::string_view b, std::size_t limit) {
    const char* const endA = a.data() + a.size();
    const char* const endB = b.data() + b.size();
    constexpr std::size_t kStep = 4096;
    std::size_t n = 0;
    while (n + kStep <= limit && std::memcmp(endA - n - kStep, endB - n - kStep, kStep) == 0) {
        n += kStep;
    }
    while (n < limit &&
           endA[-1 - static_cast<std::ptrdiff_t>(n)] == endB[-1 - static_cast<std::ptrdiff_t>(n)]) {
        ++n;
    }
    return n;
}

bool IsTableLineAt(std::string_view text, std::size_t at) {
    return (at == 0 || IsBreakByte(text[at - 1])) &&
           text.substr(at, kTableMarker.size()) == kTableMarker;
}

// The stretch of the entry lines in which two saves differ, as offsets in
// each: it starts at a table line (or the first entry) that both share
// before their first difference, and ends where a table line starts that
// both share after their last, so every entry outside it has the same
// table, place and line in both.
struct DiffRegion {
    std::size_t begin = 0;
    std::size_t endA = 0;
    std::size_t endB = 0;
};

DiffRegion FindRegion(std::string_view a, std::string_view b) {
    DiffRegion r{0, a.size(), b.size()};
    const std::size_t same = CommonStart(a, b);
    if (same == a.size() && same == b.size()) {
        r.begin = a.size();
        r.endB = b.size();
        return r;
    }
    // Back to the start of a line whose break lies before the first
    // difference, so that a CR LF the difference cuts is not taken for two.
    std::size_t lineStart = same;
    while (lineStart > 0 && IsBreakByte(a[lineStart - 1])) {
        --lineStart;
    }
    while (lineStart > 0 && !IsBreakByte(a[lineStart - 1])) {
        --lineStart;
    }
    for (std::size_t at = lineStart; at > 0;) {
        const std::size_t found = a.substr(0, at).rfind(kTableMarker);
        if (found == std::string_view::npos) {
            break;
        }
        if (IsTableLineAt(a, found)) {
            r.begin = found;
            break;
        }
        at = found;
    }
    // The shared end: from the first table line that starts inside it.
    const std::size_t tail = CommonEnd(a, b, std::min(a.size(), b.size()) - same);
    const std::size_t tailA = a.size() - tail;
    for (std::size_t from = tailA + 1; from < a.size();) {
        const std::size_t found = a.find(kTableMarker, from);
        if (found == std::string_view::npos) {
            break;
        }
        if (IsBreakByte(a[found - 1])) {
            r.endA = found;
            r.endB = found - a.size() + b.size();
            break;
        }
        from = found + 1;
    }
    return r;
}

// A tree of the lines text[begin, end), which hold no NUL; it views them
// where the save holds them.
EntryTree TreeOf(std::string_view text, std::size_t begin, std::size_t end) {
    EntryTree tree;
    tree.Build(ByteBuffer::View(text.substr(begin, end - begin)), 0, end - begin);
    return tree;
}

} // namespace

std::vector<SaveComparisonNote> CompareSaves(const SaveDocument& a, const SaveDocument& b,
                                             const ComparisonSink& sink, ComparisonScope scope) {
    const std::string_view textA = TextBeforeNul(a.EntryLinesAsRead());
    const std::string_view textB = TextBeforeNul(b.EntryLinesAsRead());
    DiffRegion region{0, textA.size(), textB.size()};
    if (scope == ComparisonScope::Region) {
        region = FindRegion(textA, textB);
    }
    const std::size_t firstEntry = CountLines(textA.substr(0, region.begin));
    EntryTree entriesA = TreeOf(textA, region.begin, region.endA);
    EntryTree entriesB = TreeOf(textB, region.begin, region.endB);
    // Differences are reported only once the entries are paired, so the
    // pairing may start over on the whole rest of both saves.
    const std::function<void(const SaveDifference&)>& report = sink.difference;
    auto entries = std::make_unique<EntryDiff>(entriesA, entriesB, firstEntry, report);
    if (!entries->Match() && (region.endA < textA.size() || region.endB < textB.size())) {
        entriesA = TreeOf(textA, region.begin, textA.size());
        entriesB = TreeOf(textB, region.begin, textB.size());
        entries = std::make_unique<EntryDiff>(entriesA, entriesB, firstEntry, report);
        entries->Match();
    }
    if (sink.begin) {
        sink.begin(SavesDiffer(a, b, entriesA, entriesB));
    }

    if (a.SaveName() != b.SaveName()) {
        SaveDifference d;
        d.kind = SaveDifference::Kind::SaveName;
        d.from = a.SaveName();
        d.to = b.SaveName();
        report(d);
    }
    // What every save rewrites differs between a save and its own backup
    // without the player changing anything: a note, not a change.
    std::vector<SaveComparisonNote> notes;
    if (a.LevelCodeAsRead() != b.LevelCodeAsRead() && SameLevelCode(a, b)) {
        notes.push_back(
            {SaveComparisonNote::Kind::LevelLetterCase, a.LevelCodeAsRead(), b.LevelCodeAsRead()});
    } else if (a.LevelCodeAsRead() != b.LevelCodeAsRead()) {
        SaveDifference d;
        d.kind = SaveDifference::Kind::Level;
        d.from = a.LevelCodeAsRead();
        d.to = b.LevelCodeAsRead();
        d.fromLevel = a.LevelIndex();
        d.toLevel = b.LevelIndex();
        report(d);
    }
    for (std::size_t i = 0; i < a.HeaderLines().size(); ++i) {
        if (a.HeaderLines()[i] != b.HeaderLines()[i]) {
            // Header lines are numbered as lines of the file's text, from 1.
            SaveDifference d;
            d.kind = SaveDifference::Kind::HeaderLine;
            d.from = a.HeaderLines()[i];
            d.to = b.HeaderLines()[i];
            d.fromLine = d.toLine = i + 3;
            report(d);
        }
    }
    entries->Report();
    if (std::string endsA = LineEndsOf(a.BodyAsRead()), endsB = LineEndsOf(b.BodyAsRead());
        endsA != endsB) {
        notes.push_back({SaveComparisonNote::Kind::LineEnds, std::move(endsA), std::move(endsB)});
    }
    return notes;
}

SaveComparison CompareSaves(const SaveDocument& a, const SaveDocument& b, ComparisonScope scope) {
    SaveComparison result;
    ComparisonSink sink;
    sink.begin = [&](bool differ) { result.differ = differ; };
    sink.difference = [&](const SaveDifference& d) { result.differences.push_back(d); };
    result.notes = CompareSaves(a, b, sink, scope);
    return result;
}

} // namespace velmoria
