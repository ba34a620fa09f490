// The core's comparison of two saves, as a window would list it: each
// difference with its kind, its entry's table and name, the bytes on each
// side and the file lines that lead back to the entry.

#include "document/SaveComparison.h"

#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::SaveBytes;
using Kind = SaveDifference::Kind;

std::string Save(const std::vector<std::string>& entries, std::string_view lineBreak = "\n",
                 const std::string& level = "CABH", const std::string& name = "Slot 1") {
    return SaveBytes(Join(Header(name, level), entries), lineBreak);
}

// A difference as the table writes it; what it leaves out is empty.
struct Expected {
    // What the comparison must report: Removed, Added, Moved and Changed name an entry, while
    // SaveName and Level carry the two header values in from and to.
    Kind kind;
    // Empty for a top-level entry; the check below expects inTable to be false exactly then.
    std::string table;
    std::string name;
    std::string from;
    std::string to;
    // File lines of the entry in the first and second save, 0 where it is absent on that side: a
    // Removed entry has toLine 0, an Added one fromLine 0, and header differences carry 0 on both.
    std::size_t fromLine;
    std::size_t toLine;
};

// differ is checked apart from the lists: the last case holds notes only and still expects differ
// false, so notes alone do not make two saves differ.
struct ComparisonCase {
    const char* label;
    std::string a;
    std::string b;
    bool differ;
    std::vector<Expected> differences;
    std::vector<SaveComparisonNote> notes;
};

// Every save compared in this file is opened with EntryAccess::Lines through here; a refused open
// fails at this assertion.
void Open(SaveDocument& doc, const std::string& bytes) {
    ASSERT_EQ(doc.OpenBytes(bytes, EntryAccess::Lines), OpenResult::Accepted);
}

TEST(SaveComparison, ListsEachDifferenceWithItsEntryAndLines) {
    using N = SaveComparisonNote::Kind;
    const std::vector<std::string> base = {"top|1",           "Table|saved.G", "saved.G.rank|3",
                                           "saved.G.lives|5", "Table|saved.H", "saved.H.x|9"};
    // Entries stand from line 8 on: base[0] on 8, base[2] on 10.
    const ComparisonCase cases[] = {
        {"the same save", Save(base), Save(base), false, {}, {}},
        {"a value changed in a table",
         Save(base),
         Save({"top|1", "Table|saved.G", "saved.G.rank|4", "saved.G.lives|5", "Table|saved.H",
               "saved.H.x|9"}),
         true,
         {{Kind::Changed, "saved.G", "saved.G.rank", "3", "4", 10, 10}},
         {}},
        {"an entry removed and one added at the top level",
         Save(base),
         Save({"new|7", "Table|saved.G", "saved.G.rank|3", "saved.G.lives|5", "Table|saved.H",
               "saved.H.x|9"}),
         true,
         {{Kind::Removed, "", "top", "1", "", 8, 0}, {Kind::Added, "", "new", "", "7", 0, 8}},
         {}},
        {"an entry added at the end of a table",
         Save(base),
         Save({"top|1", "Table|saved.G", "saved.G.rank|3", "saved.G.lives|5", "Table|saved.H",
               "saved.H.x|9", "saved.H.y|2"}),
         true,
         {{Kind::Added, "saved.H", "saved.H.y", "", "2", 0, 14}},
         {}},
        {"an entry moved within its table",
         Save(base),
         Save({"top|1", "Table|saved.G", "saved.G.lives|5", "saved.G.rank|3", "Table|saved.H",
               "saved.H.x|9"}),
         true,
         {{Kind::Moved, "saved.G", "saved.G.rank", "", "", 10, 11}},
         {}},
        {"a top-level value changed",
         Save(base),
         Save({"top|12", "Table|saved.G", "saved.G.rank|3", "saved.G.lives|5", "Table|saved.H",
               "saved.H.x|9"}),
         true,
         {{Kind::Changed, "", "top", "1", "12", 8, 8}},
         {}},
        {"the save name and the level",
         Save(base, "\n", "CABH", "Slot 1"),
         Save(base, "\n", "BVWD", "Slot 2"),
         true,
         {{Kind::SaveName, "", "", "Slot 1", "Slot 2", 0, 0},
          {Kind::Level, "", "", "CABH", "BVWD", 0, 0}},
         {}},
        {"only notes: the level code's case and the line ends",
         Save(base, "\r\n", "CABH"),
         Save(base, "\n", "cabh"),
         false,
         {},
         {{N::LevelLetterCase, "CABH", "cabh"}, {N::LineEnds, "CR LF", "LF"}}},
    };
    for (const ComparisonCase& c : cases) {
        SCOPED_TRACE(c.label);
        SaveDocument a;
        SaveDocument b;
        Open(a, c.a);
        Open(b, c.b);
        // Every case must give the same differences and notes under both scopes.
        for (const ComparisonScope scope : {ComparisonScope::Region, ComparisonScope::Whole}) {
            const SaveComparison found = CompareSaves(a, b, scope);
            EXPECT_EQ(found.differ, c.differ);
            ASSERT_EQ(found.differences.size(), c.differences.size());
            for (std::size_t i = 0; i < c.differences.size(); ++i) {
                const SaveDifference& d = found.differences[i];
                const Expected& e = c.differences[i];
                EXPECT_EQ(d.kind, e.kind) << i;
                EXPECT_EQ(d.inTable, !e.table.empty()) << i;
                EXPECT_EQ(d.table, e.table) << i;
                EXPECT_EQ(d.name, e.name) << i;
                EXPECT_EQ(d.from, e.from) << i;
                EXPECT_EQ(d.to, e.to) << i;
                EXPECT_EQ(d.fromLine, e.fromLine) << i;
                EXPECT_EQ(d.toLine, e.toLine) << i;
            }
            ASSERT_EQ(found.notes.size(), c.notes.size());
            for (std::size_t i = 0; i < c.notes.size(); ++i) {
                EXPECT_EQ(found.notes[i].kind, c.notes[i].kind) << i;
                EXPECT_EQ(found.notes[i].from, c.notes[i].from) << i;
                EXPECT_EQ(found.notes[i].to, c.notes[i].to) << i;
            }
        }
    }
}

// QQQQ is no code the level table knows, so the second side's place is -1, while the first carries
// the index its document reports; names and entries match, leaving the level as the one
// difference.
TEST(SaveComparison, LevelsCarryTheirPlaceInTheLevelTable) {
    SaveDocument a;
    SaveDocument b;
    Open(a, Save({"x|1"}, "\n", "CABH"));
    Open(b, Save({"x|1"}, "\n", "QQQQ"));
    const SaveComparison found = CompareSaves(a, b);
    ASSERT_EQ(found.differences.size(), 1u);
    EXPECT_EQ(found.differences[0].fromLevel, a.LevelIndex());
    EXPECT_GE(found.differences[0].fromLevel, 0);
    EXPECT_EQ(found.differences[0].toLevel, -1);
}

TEST(SaveComparison, AnEntrysLineLeadsBackToItInEitherSave) {
    // A window goes from a difference to the entry it names.
    std::vector<std::string> entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back("e" + std::to_string(i) + "|" + std::to_string(i));
    }
    std::vector<std::string> changed = entries;
    // The value is changed before the erase: after erasing index 3, index 25 would hold e26.
    changed[25] = "e25|x";
    changed.erase(changed.begin() + 3);
    SaveDocument a;
    SaveDocument b;
    // a and b are opened without line access and serve only to look up entries by the lines lineA
    // and lineB report, so a file line must lead to the same entry in both ways of opening.
    ASSERT_EQ(a.OpenBytes(Save(entries)), OpenResult::Accepted);
    ASSERT_EQ(b.OpenBytes(Save(changed)), OpenResult::Accepted);
    SaveDocument lineA;
    SaveDocument lineB;
    Open(lineA, Save(entries));
    Open(lineB, Save(changed));
    const SaveComparison found = CompareSaves(lineA, lineB);
    ASSERT_EQ(found.differences.size(), 2u);
    const SaveDifference& removed = found.differences[0];
    EXPECT_EQ(removed.kind, Kind::Removed);
    EXPECT_EQ(a.Tree().Name(EntryOfFileLine(removed.fromLine)), "e3");
    const SaveDifference& value = found.differences[1];
    EXPECT_EQ(value.kind, Kind::Changed);
    EXPECT_EQ(a.Tree().Name(EntryOfFileLine(value.fromLine)), "e25");
    EXPECT_EQ(b.Tree().Name(EntryOfFileLine(value.toLine)), "e25");
    EXPECT_EQ(b.Tree().Value(EntryOfFileLine(value.toLine)), "x");
    EXPECT_EQ(EntryOfFileLine(7), kNoNode); // a header line
}

TEST(SaveComparison, TellsWhetherTheyDifferBeforeTheFirstDifference) {
    SaveDocument a;
    SaveDocument b;
    Open(a, Save({"x|1", "y|2"}));
    Open(b, Save({"x|2", "y|3"}));
    std::vector<std::string> seen;
    // With a sink, begin is expected once, with whether the saves differ, ahead of every
    // difference, which then arrive in file order; the call's return is expected to be empty.
    ComparisonSink sink;
    sink.begin = [&](bool differ) { seen.push_back(differ ? "begin: differ" : "begin: same"); };
    sink.difference = [&](const SaveDifference& d) { seen.push_back(d.name); };
    EXPECT_TRUE(CompareSaves(a, b, sink).empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"begin: differ", "x", "y"}));
}

} // namespace
} // namespace velmoria
