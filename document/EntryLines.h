#pragma once
// The entry lines of an open save as read, for jobs that touch a few entries
// (a scripted edit, a lookup, a count): no node is built per line. Entries
// are found by name, many names in one pass, and the lines are written back
// exactly as the entry tree writes them, with the values set here.
//
// An entry is numbered as in the tree: entry k is entry line k.

#include "document/ByteBuffer.h"
#include "document/EntryRecord.h"
#include "document/EntryTree.h"
#include "document/LineCutter.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// One entry line as a read in pieces hands it over.
struct EntryLineView {
    std::string_view line; // as read, without its break
    std::string_view name;
    std::string_view value;
    bool isTable = false;
    bool isChild = false;
};

class EntryLines {
public:
    // Takes the buffer; the entry lines are buffer[begin, end), cut as by
    // ForEachLine (a NUL ends them).
    void Take(ByteBuffer buffer, std::size_t begin, std::size_t end);
    // Replaces the buffer taken (a mapped file) by a copy of it in memory of
    // its own; the entries found and the values set stay.
    void CopyBuffer();
    void Clear();

    // Instead of Take, for a file read in pieces: the entry lines are handed
    // over a run of whole lines at a time (no NUL in them), and only the
    // first entry of each of names is kept. Find then answers for those
    // names; Count, Source, NulAt and Compose are not available (they throw
    // std::logic_error).
    void BeginKeeping(const std::vector<std::string>& names);
    // False once every name is found: the lines after them are not needed.
    bool Keep(std::string_view lines);
    // Instead of Keep: hands each of the lines to visit, keeping none.
    void Visit(std::string_view lines, const std::function<void(const EntryLineView&)>& visit);
    void EndKeeping();
    // Throws std::logic_error when only some lines were kept.
    void RequireAllLines() const;

    // For each name the first entry with that Name, byte for byte, or kNoNode
    // (always for an empty name). One walk over the lines, ending once every
    // name is found. Found entries can be read and set below.
    std::vector<NodeId> Find(const std::vector<std::string_view>& names);
    // The number of entry lines.
    std::size_t Count() const;
    // The buffer the lines were taken from, as it was taken.
    std::string_view Source() const;
    // The entry lines within it, as taken (a NUL in them and what follows included).
    std::string_view Text() const {
        RequireAllLines();
        return text_;
    }
    // Where in the buffer a NUL ended the lines early, npos when none did.
    std::size_t NulAt() const;

    // For an entry returned by Find.
    std::string_view Name(NodeId k) const;
    std::string_view Value(NodeId k) const;
    // The name of the table an entry lies in; false when it lies in none.
    bool TableOf(NodeId k, std::string_view& table) const;
    EntryKind Kind(NodeId k) const;
    void SetValue(NodeId k, std::string value);
    // The bytes of every value set, one more for each.
    std::size_t EditedValueBytes() const;

    // Hands out the entry lines, each ended by one LF, in pieces whose
    // concatenation is what EntryTree writes for the same values. A piece is
    // valid only during the call.
    template <class F> void Compose(F&& append) const;

private:
    struct Entry {
        std::size_t start = 0; // in text_
        std::size_t length = 0;
        std::size_t nameOffset = 0;
        std::size_t nameLength = 0;
        std::size_t tableNameStart = 0; // in text_, for a child
        std::size_t tableNameLength = 0;
        bool isTable = false;
        bool isChild = false;
        bool hasValue = false;
        bool edited = false;
        std::string value; // when edited
    };

    // Walks the lines in order, telling each line's place in the tree.
    struct Walk {
        NodeId index = 0;
        bool inTable = false;
    };
    class NameSet;
    // How the next line splits, and whether it lies in a table.
    static LineShape Step(Walk& walk, std::string_view line, std::size_t firstBar,
                          std::size_t lastBar, bool& isChild);
    bool KeepOne(std::string_view lines);
    // The first entry named name (no break in it), as Find tells it.
    bool FindOne(std::string_view name, NodeId& found);
    static Entry Describe(const LineShape& shape, bool isChild, std::size_t start,
                          std::size_t length);

    // text [from, to) with every CR LF and lone CR written as LF.
    static constexpr std::size_t kNormalisedBlock = 1 << 16;
    // Writes into out (room at least 64 bytes) as much of that as fits,
    // moving from past what it took; returns the bytes written.
    static std::size_t NormaliseBreaks(std::string_view text, std::size_t& from, std::size_t to,
                                       char* out, std::size_t room);
    template <class F>
    static void AppendNormalised(std::string_view text, bool hasCr, std::size_t from,
                                 std::size_t to, F& append);

    ByteBuffer buffer_;
    std::string_view text_; // the entry lines; a NUL in them ends them
    std::map<NodeId, Entry> found_;
    // While keeping: the names, the walk, the current table's name, and
    // the kept lines and table names, which text_ views once done.
    struct Keeping;
    std::shared_ptr<Keeping> keeping_;
    bool kept_ = false;
    std::string keptText_;
};

template <class F>
void EntryLines::AppendNormalised(std::string_view text, bool hasCr, std::size_t from,
                                  std::size_t to, F& append) {
    if (!hasCr) {
        if (to > from) {
            append(text.substr(from, to - from));
        }
        return;
    }
    // A save with CR LF breaks has a CR every few dozen bytes: its lines go
    // out rewritten into one block at a time, not as two pieces per line.
    char block[kNormalisedBlock];
    while (from < to) {
        const std::size_t made = NormaliseBreaks(text, from, to, block, sizeof block);
        append(std::string_view(block, made));
    }
}

template <class F> void EntryLines::Compose(F&& append) const {
    RequireAllLines();
    // Most saves hold no CR: their lines then go out as read, many at once.
    const std::string_view text = TextBeforeNul(text_);
    const bool hasCr = std::memchr(text.data(), '\r', text.size()) != nullptr;
    std::size_t pos = 0;
    std::string line;
    for (const auto& [k, e] : found_) {
        if (!e.edited) {
            continue;
        }
        AppendNormalised(text, hasCr, pos, e.start, append);
        line.clear();
        const std::string_view raw = text.substr(e.start, e.length);
        AppendEditedLine(line, raw, raw.substr(e.nameOffset, e.nameLength), e.value, e.isTable,
                         e.isChild);
        line += '\n';
        append(std::string_view(line));
        pos = e.start + e.length;
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
        }
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    AppendNormalised(text, hasCr, pos, text.size(), append);
    if (pos < text.size() && text.back() != '\n' && text.back() != '\r') {
        append(std::string_view("\n", 1)); // the last line had no break
    }
}

} // namespace velmoria
