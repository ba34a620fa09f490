/*
 * Checks how EntryTree arranges lines into top-level entries and into tables with children, built
 * either from a vector of lines or from a byte range of a buffer. ExpectShape derives the expected
 * top rows and child lists from a parent table. It then compares them with document order and with
 * the Parent, Position and Child lookups. Further tests tie the buffer path to CutLines and
 * ClassifyLine on random input. They also check rebuilding, Clear, the rejection of lines that
 * hold breaks or NUL, and that a record taken before later edits keeps its value.
 */
#include "document/EntryTree.h"

#include "document/LineCutter.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmoria {
namespace {

// Marks a top-level node in ShapeCase.parents.
constexpr int kTop = -1;

// Expected shape of one input: for each line, its parent node or kTop, and its position, which is
// its row among the top level or among its table's children.
struct ShapeCase {
    const char* label;
    std::vector<std::string> lines;
    std::vector<int> parents; // node index of the parent, kTop at the top level
    std::vector<std::uint32_t> positions;
};

void ExpectShape(const ShapeCase& c) {
    SCOPED_TRACE(c.label);
    EntryTree tree;
    tree.Build(c.lines);
    ASSERT_EQ(tree.Count(), c.lines.size());
    ASSERT_EQ(c.parents.size(), c.lines.size());

    // Rebuilds the top rows and each node's children in line order from the parent list, the order
    // that the tree's row lookups must follow.
    std::vector<NodeId> top;
    std::vector<std::vector<NodeId>> children(c.lines.size());
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
        if (c.parents[k] == kTop) {
            top.push_back(static_cast<NodeId>(k));
        } else {
            children[static_cast<std::size_t>(c.parents[k])].push_back(static_cast<NodeId>(k));
        }
    }

    // Document order visits node k as line k.
    std::vector<std::string> visited;
    // First and Next walk every node in document order and end at kNoNode, and each node must come
    // back as the line at the same index.
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        ASSERT_LT(k, tree.Count());
        EXPECT_EQ(tree.Record(k).LineIndex, static_cast<std::int32_t>(visited.size()));
        visited.emplace_back(tree.RawLine(k));
    }
    EXPECT_EQ(visited, c.lines);

    ASSERT_EQ(tree.TopLevelCount(), top.size());
    for (std::size_t row = 0; row < top.size(); ++row) {
        EXPECT_EQ(tree.TopLevelNode(row), top[row]) << "top row " << row;
    }
    for (NodeId k = 0; k < tree.Count(); ++k) {
        const bool atTop = c.parents[k] == kTop;
        EXPECT_EQ(tree.Parent(k), atTop ? kNoNode : static_cast<NodeId>(c.parents[k]))
            << "node " << k;
        EXPECT_EQ(tree.IsChild(k), !atTop) << "node " << k;
        EXPECT_EQ(tree.Record(k).IsChild, !atTop) << "node " << k;
        EXPECT_EQ(tree.Position(k), c.positions[k]) << "node " << k;
        ASSERT_EQ(tree.ChildCount(k), children[k].size()) << "node " << k;
        for (std::size_t row = 0; row < children[k].size(); ++row) {
            EXPECT_EQ(tree.Child(k, row), children[k][row]) << "node " << k << " row " << row;
        }
        if (!children[k].empty()) {
            EXPECT_TRUE(tree.IsTable(k)) << "only tables have children; node " << k;
        }
    }
}

// A table line takes every following non-table line as a child until the next table line. There is
// no closing line, so the last table runs to the end. Positions count per level: in the first case
// T2 is the fourth top row, position 3, after R1, R2 and T1. Any line starting with Table opens a
// table, 'Table' alone included, but 'table|B' is only an entry.
TEST(EntryTreeTest, Shapes) {
    const ShapeCase cases[] = {
        {"plain entries, then two tables",
         {"R1|1", "R2|2", "Table|T1", "c1|1", "c2|2", "Table|T2", "d1|1", "d2|2"},
         {kTop, kTop, kTop, 2, 2, kTop, 5, 5},
         {0, 1, 2, 0, 1, 3, 0, 1}},
        {"one table with two entries", {"Table|T1", "a|1", "b|2"}, {kTop, 0, 0}, {0, 0, 1}},
        {"no table line", {"a|1", "b", "c|"}, {kTop, kTop, kTop}, {0, 1, 2}},
        {"two tables in a row", {"Table|A", "Table|B", "x|1"}, {kTop, kTop, 1}, {0, 1, 0}},
        {"tables only", {"Table|A", "Table|B"}, {kTop, kTop}, {0, 1}},
        {"an odd table line still opens a table",
         {"a|1", "Tables|x|5", "b|2", "Table", "c|3"},
         {kTop, kTop, 1, kTop, 3},
         {0, 1, 0, 2, 0}},
        {"lower-case table is an entry", {"Table|A", "table|B", "x|1"}, {kTop, 0, 0}, {0, 0, 1}},
    };
    for (const ShapeCase& c : cases) {
        ExpectShape(c);
    }
}

// Count and First work before any Build, and building from no lines leaves the tree empty with no
// top rows.
TEST(EntryTreeTest, EmptyTree) {
    EntryTree tree;
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(tree.First(), kNoNode);
    tree.Build(std::vector<std::string>{});
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(tree.First(), kNoNode);
    EXPECT_EQ(tree.TopLevelCount(), 0u);
}

// The range starts at byte 8, just past 'header\r\n', so that line is never read. CR LF, a lone CR
// and a lone LF each end a line, '\n\n' yields one empty line, and the final CR LF adds none. Node
// 4, 'z|3', follows the empty line under 'Table|t', so its parent is node 1.
TEST(EntryTreeTest, BuildsFromARangeOfABufferWithAnyBreaks) {
    const std::string buffer = "header\r\nx|1\r\nTable|t\ry|2\n\nz|3\r\n";
    EntryTree tree;
    tree.Build(ByteBuffer(buffer), 8, buffer.size());
    const std::vector<std::string> want = {"x|1", "Table|t", "y|2", "", "z|3"};
    ASSERT_EQ(tree.Count(), want.size());
    for (NodeId k = 0; k < tree.Count(); ++k) {
        EXPECT_EQ(tree.RawLine(k), want[k]) << "node " << k;
    }
    EXPECT_EQ(tree.Parent(4), 1u);
    EXPECT_EQ(tree.Value(4), "3");
}

// The tree cuts its buffer itself; whatever way it does, its lines and their
// split must be those of the line cutter and the classification.
TEST(EntryTreeTest, CutsItsBufferExactlyAsTheLineCutterDoes) {
    // Pieces chosen to land edge cases next to each other: the table marker with and without a
    // separator, separators alone, each kind of break, the env prefix, NUL and a long run.
    const std::string_view pieces[] = {
        "a",
        "Table",
        "Table|",
        "|",
        "||",
        "\r",
        "\n",
        "\r\n",
        " ",
        "env",
        "k",
        std::string_view("\0", 1),
        std::string_view(
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")};
    // A fixed seed makes every round repeatable.
    std::mt19937 rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        // The leading line feeds lie before the start of the range, so the tree must begin
        // mid-buffer and ignore them.
        const std::size_t lead = rng() % 70;
        std::string buffer(lead, '\n');
        const std::size_t count = rng() % 60;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t pick = rng() % std::size(pieces);
            // CutLines stops at the first NUL, so frequent NULs would leave little text to
            // compare.
            if (pieces[pick] == std::string_view("\0", 1) && rng() % 8 != 0) {
                pick = 0; // a NUL now and then, not in every other text
            }
            buffer += pieces[pick];
        }
        const std::string_view text = std::string_view(buffer).substr(lead);
        const std::vector<std::string_view> lines = CutLines(text);

        EntryTree tree;
        tree.Build(ByteBuffer(buffer), lead, buffer.size());
        ASSERT_EQ(tree.Count(), lines.size()) << "round " << round;
        for (NodeId k = 0; k < tree.Count(); ++k) {
            const LineShape shape = ClassifyLine(lines[k]);
            ASSERT_EQ(tree.RawLine(k), lines[k]) << "round " << round << " node " << k;
            ASSERT_EQ(tree.Name(k), lines[k].substr(shape.nameOffset, shape.nameLength))
                << "round " << round << " node " << k;
            // The tree's value is compared only as present or absent, which is what hasValue from
            // ClassifyLine reports.
            ASSERT_EQ(!tree.Value(k).empty(), shape.hasValue) << "round " << round << " node " << k;
            ASSERT_EQ(tree.IsTable(k), shape.isTable) << "round " << round << " node " << k;
        }
    }
}

// The SetValue on node 2 of the first tree must not survive a Build: the new node 2 reads its own
// value, and no node is marked as edited.
TEST(EntryTreeTest, RebuildingAndClearingForgetTheOldNodesAndEdits) {
    EntryTree tree;
    tree.Build(std::vector<std::string>{"Table|t", "a|1", "b|2"});
    tree.SetValue(2, "20");
    tree.Build(std::vector<std::string>{"p|1", "q|2", "r|3"});
    EXPECT_EQ(tree.TopLevelCount(), 3u);
    for (NodeId k = 0; k < tree.Count(); ++k) {
        EXPECT_FALSE(tree.IsEdited(k)) << "node " << k;
    }
    EXPECT_EQ(tree.Value(2), "3");
    EXPECT_EQ(tree.ComposeLine(2), "r|3");
    tree.Clear();
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(tree.TopLevelCount(), 0u);
    EXPECT_EQ(tree.First(), kNoNode);
}

// Building from a vector throws std::invalid_argument for a line holding CR, LF or NUL, even when
// the line before it is fine.
TEST(EntryTreeTest, RefusesLinesHoldingABreakOrNul) {
    EntryTree tree;
    for (const std::string& bad :
         {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
        EXPECT_THROW(tree.Build(std::vector<std::string>{"ok", bad}), std::invalid_argument);
    }
}

// Three hundred entries, each given a forty-byte edit after node 0, grow the edited text well past
// one value. The record taken earlier must still read 'new', so later edits must not move text
// that an earlier record views.
TEST(EntryTreeTest, RecordsViewEditedValuesUntilTheNextEdit) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
        lines.push_back("e" + std::to_string(i) + "|" + std::to_string(i));
    }
    EntryTree tree;
    tree.Build(lines);
    tree.SetValue(0, "new");
    const TMyRec rec = tree.Record(0);
    EXPECT_EQ(rec.Name, "e0");
    EXPECT_EQ(rec.Value, "new");
    EXPECT_EQ(rec.RawLine, "e0|0");
    // Edits of other nodes must not move this node's text.
    for (NodeId k = 1; k < tree.Count(); ++k) {
        tree.SetValue(k, std::string(40, 'x'));
    }
    EXPECT_EQ(rec.Value, "new");
    EXPECT_EQ(tree.ComposeLine(0), "e0|new");
}

} // namespace
} // namespace velmoria
