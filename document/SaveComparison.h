#pragma once
// The differences between two saves: what the player or the game changed
// from one to the other, entry by entry. The tool's diff prints them and a
// window can list them and go to the entries they name.

#include "document/SaveDocument.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velmoria {

struct SaveDifference {
    enum class Kind {
        SaveName,   // from, to: the names
        Level,      // from, to: the level codes as read; fromLevel, toLevel
        HeaderLine, // from, to: the line; fromLine = toLine
        Removed,    // the entry of the first save; from: its value, fromLine
        Added,      // the entry of the second save; to: its value, toLine
        Moved,      // fromLine, toLine: where it stands in each
        Changed,    // from, to: the values, or the whole lines where the
                    // values agree; fromLine, toLine
    };
    Kind kind = Kind::Changed;
    bool inTable = false; // an entry inside a table
    std::string table;    // the table's name, when inTable
    std::string name;     // the entry's name
    std::string from;     // a save's bytes
    std::string to;
    // Lines of the file, counted from 1 (the header's seven lines first);
    // 0 where the difference has none. An entry's line is kHeaderLineCount
    // past its NodeId in the save it was read from (EntryOfFileLine).
    std::size_t fromLine = 0;
    std::size_t toLine = 0;
    // The levels' places in the level table, -1 for a code it lacks.
    int fromLevel = -1;
    int toLevel = -1;
};

// What differs between two saves without the player or the game changing
// anything: every save rewrites these, so a save and its backup differ so.
struct SaveComparisonNote {
    enum class Kind {
        LevelLetterCase, // from, to: the level codes as read
        LineEnds,        // from, to: "LF", "CR LF", "CR" or "mixed"
    };
    Kind kind;
    std::string from;
    std::string to;
};

// How much of the entries is parsed. Region: only the stretch where the two
// saves' bytes differ, widened to whole tables (what lies before and after
// it is the same in both and pairs up unchanged); it finds what Whole finds,
// which parses every entry of both saves.
enum class ComparisonScope { Region, Whole };

// Where the differences go as they are found, in order: the save name, the
// level, the header lines, then the entries in the order of the saves. A
// million differences are then never held at once.
struct ComparisonSink {
    // Called once, before the first difference: whether any follows.
    std::function<void(bool differ)> begin;
    std::function<void(const SaveDifference&)> difference;
};

// Compares a with b, both opened for EntryAccess::Lines, and returns the
// notes.
std::vector<SaveComparisonNote> CompareSaves(const SaveDocument& a, const SaveDocument& b,
                                             const ComparisonSink& sink,
                                             ComparisonScope scope = ComparisonScope::Region);

struct SaveComparison {
    bool differ = false;
    std::vector<SaveDifference> differences;
    std::vector<SaveComparisonNote> notes;
};

// The same, every difference held: for a list to show.
SaveComparison CompareSaves(const SaveDocument& a, const SaveDocument& b,
                            ComparisonScope scope = ComparisonScope::Region);

// The file's line of entry k, counted from 1, and back.
inline std::size_t FileLineOfEntry(NodeId k) {
    return static_cast<std::size_t>(k) + static_cast<std::size_t>(kHeaderLineCount) + 1;
}
inline NodeId EntryOfFileLine(std::size_t line) {
    constexpr auto kFirst = static_cast<std::size_t>(kHeaderLineCount) + 1;
    return line >= kFirst ? static_cast<NodeId>(line - kFirst) : kNoNode;
}

} // namespace velmoria
