#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>

namespace velmoria::cli {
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

struct Difference {
    std::string_view change; // "save name", "level", "header line", "removed", ...
    std::string table;
    std::string name;
    std::string from;
    std::string to;
    std::size_t fromLine = 0;
    std::size_t toLine = 0;
    bool inTable = false;
};

std::string Where(const Difference& d) {
    std::string text;
    if (d.inTable) {
        text += ListedText(d.table, true);
        text += " / ";
    }
    text += ListedText(d.name, true);
    return text;
}

std::string TextOf(const Difference& d) {
    const std::string c(d.change);
    if (d.change == "save name" || d.change == "header line") {
        return c + (d.fromLine != 0 ? " " + std::to_string(d.fromLine) : "") + ": " +
               QuotedText(d.from) + " -> " + QuotedText(d.to);
    }
    if (d.change == "level") {
        return c + ": " + d.from + " -> " + d.to;
    }
    if (d.change == "removed") {
        return c + ": " + Where(d) + (d.from.empty() ? "" : " = " + ListedText(d.from, false));
    }
    if (d.change == "added") {
        return c + ": " + Where(d) + (d.to.empty() ? "" : " = " + ListedText(d.to, false));
    }
    if (d.change == "moved") {
        return c + ": " + Where(d) + " from line " + std::to_string(d.fromLine) + " to line " +
               std::to_string(d.toLine);
    }
    return c + ": " + Where(d) + ": " + QuotedText(d.from) + " -> " + QuotedText(d.to);
}

// Members in the order of their names, as the tool has always listed them.
void WriteJson(JsonWriter& json, const Difference& d) {
    const bool isEntry =
        d.change != "save name" && d.change != "level" && d.change != "header line";
    json.BeginObject();
    json.Key("change");
    json.Word(d.change);
    if (d.change != "added") {
        json.Key("from");
        json.Bytes(d.from);
    }
    if (d.fromLine != 0) {
        json.Key("fromLine");
        json.Integer(static_cast<std::int64_t>(d.fromLine));
    }
    if (isEntry) {
        json.Key("name");
        json.Bytes(d.name);
        json.Key("table");
        if (d.inTable) {
            json.Bytes(d.table);
        } else {
            json.Null();
        }
    }
    if (d.change != "removed") {
        json.Key("to");
        json.Bytes(d.to);
    }
    if (d.toLine != 0) {
        json.Key("toLine");
        json.Integer(static_cast<std::int64_t>(d.toLine));
    }
    json.EndObject();
}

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
// equal lines give equal tables, names and values in the same places.
bool SavesDiffer(const SaveDocument& a, const SaveDocument& b) {
    if (a.SaveName() != b.SaveName() || !SameLevelCode(a, b) ||
        a.HeaderLines() != b.HeaderLines() || a.Tree().Count() != b.Tree().Count()) {
        return true;
    }
    for (NodeId k = 0; k < a.Tree().Count(); ++k) {
        if (a.Tree().RawLine(k) != b.Tree().RawLine(k)) {
            return true;
        }
    }
    return false;
}

class EntryDiff {
public:
    // Each difference goes to report as soon as it is found, so a million of
    // them are not held at once.
    EntryDiff(const EntryTree& a, const EntryTree& b,
              const std::function<void(const Difference&)>& report)
        : a_(a), b_(b), out_(report), partnerA_(a.Count(), kNoNode), partnerB_(b.Count(), kNoNode),
          doneA_(a.Count(), false), doneB_(b.Count(), false) {}

    void Run() {
        Match();
        Walk();
    }

private:
    void Pair(NodeId i, NodeId j) {
        partnerA_[i] = j;
        partnerB_[j] = i;
    }

    // Both saves in step; where they part, each side's entries wait until
    // the other side shows the same key.
    void Match() {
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
                const EntryKey ka = KeyOf(a_, i);
                const NodeId earlierB = waitingB.Take(ka);
                if (earlierB != kNoNode) {
                    Pair(i, earlierB);
                }
                ++i;
            } else {
                const EntryKey kb = KeyOf(b_, j);
                const NodeId earlierA = waitingA.Take(kb);
                if (earlierA != kNoNode) {
                    Pair(earlierA, j);
                }
                ++j;
            }
        }
    }

    Difference Entry(std::string_view change, const EntryTree& tree, NodeId k) const {
        Difference d;
        d.change = change;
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
            Difference d = Entry("moved", a_, i);
            d.fromLine = FileLineOf(i);
            d.toLine = FileLineOf(j);
            out_(d);
        }
        if (a_.Value(i) != b_.Value(j) || a_.RawLine(i) != b_.RawLine(j)) {
            Difference d = Entry("changed", a_, i);
            const bool sameValue = a_.Value(i) == b_.Value(j);
            d.from = std::string(sameValue ? a_.RawLine(i) : a_.Value(i));
            d.to = std::string(sameValue ? b_.RawLine(j) : b_.Value(j));
            d.fromLine = FileLineOf(i);
            d.toLine = FileLineOf(j);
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
                    Difference d = Entry("removed", a_, i);
                    d.from = std::string(a_.Value(i));
                    d.fromLine = FileLineOf(i);
                    out_(d);
                }
            }
            for (; j < nb && (partnerB_[j] == kNoNode || doneB_[j]); ++j) {
                if (partnerB_[j] == kNoNode) {
                    Difference d = Entry("added", b_, j);
                    d.to = std::string(b_.Value(j));
                    d.toLine = FileLineOf(j);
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
    const std::function<void(const Difference&)>& out_;
    std::vector<NodeId> partnerA_;
    std::vector<NodeId> partnerB_;
    std::vector<bool> doneA_;
    std::vector<bool> doneB_;
};

// How a save's lines end, as the note names it. Every save the editor or
// the tool writes ends its lines in LF, whatever the game wrote.
std::string LineEndsOf(std::string_view text) {
    if (std::memchr(text.data(), '\r', text.size()) == nullptr) {
        return "LF";
    }
    bool crlf = false;
    bool cr = false;
    bool lf = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                crlf = true;
                ++i;
            } else {
                cr = true;
            }
        } else if (text[i] == '\n') {
            lf = true;
        }
    }
    if (crlf + cr + lf > 1) {
        return "mixed";
    }
    return crlf ? "CR LF" : "CR";
}

} // namespace

int RunDiff(CommandContext& ctx) {
    const std::string& pathA = ctx.args.operands[0];
    const std::string& pathB = ctx.args.operands[1];
    if (pathA == "-" && pathB == "-") {
        throw UsageError("standard input can be only one of the two saves");
    }
    // A file that cannot be compared is trouble, not a difference.
    // The two saves are read at the same time; reading is most of the work.
    SaveDocument a;
    SaveDocument b;
    std::exception_ptr failedB;
    std::thread readB([&] {
        try {
            OpenOrFail(b, pathB, kExitUsage);
        } catch (...) {
            failedB = std::current_exception();
        }
    });
    std::exception_ptr failedA;
    try {
        OpenOrFail(a, pathA, kExitUsage);
    } catch (...) {
        failedA = std::current_exception();
    }
    readB.join();
    for (const std::exception_ptr& failed : {failedA, failedB}) {
        if (failed) {
            std::rethrow_exception(failed);
        }
    }

    const bool json = ctx.args.Has("--json");
    // Each difference is written as it is found, in JSON as in text.
    std::optional<JsonWriter> writer;
    if (json) {
        writer.emplace(ctx.out);
        writer->BeginObject();
        writer->Key("differ");
        writer->Boolean(SavesDiffer(a, b));
        writer->Key("differences");
        writer->BeginArray();
    }
    std::size_t count = 0;
    const std::function<void(const Difference&)> report = [&](const Difference& d) {
        ++count;
        if (json) {
            WriteJson(*writer, d);
        } else {
            ctx.out << TextOf(d) << '\n';
        }
    };

    if (a.SaveName() != b.SaveName()) {
        report({"save name", {}, {}, a.SaveName(), b.SaveName()});
    }
    // What every save rewrites differs between a save and its own backup
    // without the player changing anything: one note, not a change.
    struct Note {
        const char* kind;
        const char* text;
        std::string from;
        std::string to;
    };
    std::vector<Note> notes;
    if (a.LevelCodeAsRead() != b.LevelCodeAsRead() && SameLevelCode(a, b)) {
        notes.push_back({"level letter case", "the level code's letter case", a.LevelCodeAsRead(),
                         b.LevelCodeAsRead()});
    } else if (a.LevelCodeAsRead() != b.LevelCodeAsRead()) {
        Difference d{"level",
                     {},
                     {},
                     DescribeLevel(a.LevelCodeAsRead(), a.LevelIndex()),
                     DescribeLevel(b.LevelCodeAsRead(), b.LevelIndex())};
        if (json) {
            d.from = a.LevelCodeAsRead();
            d.to = b.LevelCodeAsRead();
        }
        report(d);
    }
    for (std::size_t i = 0; i < a.HeaderLines().size(); ++i) {
        if (a.HeaderLines()[i] != b.HeaderLines()[i]) {
            // Header lines are numbered as lines of the file's text, from 1.
            Difference d{"header line", {}, {}, a.HeaderLines()[i], b.HeaderLines()[i]};
            d.fromLine = d.toLine = i + 3;
            report(d);
        }
    }
    EntryDiff(a.Tree(), b.Tree(), report).Run();
    if (const std::string endsA = LineEndsOf(a.Tree().Text()), endsB = LineEndsOf(b.Tree().Text());
        endsA != endsB) {
        notes.push_back({"line ends", "the line ends", endsA, endsB});
    }
    if (!json && !notes.empty()) {
        std::string line = "note: not changes, the game reads them the same: ";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            line += (i == 0 ? "" : " and ") + std::string(notes[i].text) + " (" +
                    VisibleText(notes[i].from) + " -> " + VisibleText(notes[i].to) + ")";
        }
        ctx.out << line << '\n';
    }

    if (json) {
        writer->EndArray();
        // Only when there are any, so the shape of every other diff stays.
        if (!notes.empty()) {
            writer->Key("notes");
            writer->BeginArray();
            for (const Note& note : notes) {
                writer->BeginObject();
                writer->Key("from");
                writer->Bytes(note.from);
                writer->Key("kind");
                writer->Text(note.kind);
                writer->Key("to");
                writer->Bytes(note.to);
                writer->EndObject();
            }
            writer->EndArray();
        }
        writer->EndObject();
        writer->Finish();
    }
    return count > 0 ? kExitFailed : kExitOk;
}

} // namespace velmoria::cli
