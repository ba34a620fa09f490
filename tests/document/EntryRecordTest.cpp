/*
 * Checks how a single line is classified as a table, valued or plain entry, how it splits into
 * name and value, and how EntryTree composes it back before and after SetValue. Place builds each
 * case into a fresh tree, either at the top level or as the only child of a table line.
 * ExpectClassified compares the record, the kind, IsTableLine and the unedited round trip. The
 * edit tests then check that ComposeLine rebuilds a line from its name and new value, while
 * RawLine keeps the text as it was read.
 */
#include "document/EntryRecord.h"

#include "document/EntryTree.h"
#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

// Chooses whether a test line is built at the top level or under a table, which changes the kind
// it is given.
enum class Where { Top, Child };

// Places a line at the top level or under a table and returns its node.
NodeId Place(EntryTree& tree, const std::string& line, Where where) {
    // Build replaces the whole tree, so the node id is fixed by position: a lone top line is node
    // 0, and under the holder table the line is node 1.
    if (where == Where::Top) {
        tree.Build(std::vector<std::string>{line});
        return 0;
    }
    tree.Build(std::vector<std::string>{"Table|holder", line});
    return 1;
}

const char* Label(Where where) {
    return where == Where::Top ? "top" : "child";
}

// One expected classification: the raw line, where it is placed, and the table flag, name, value
// and kind the tree must report for it.
struct ClassifyCase {
    std::string line;
    Where where;
    bool isTable;
    std::string name;
    std::string value;
    EntryKind kind;
};

void ExpectClassified(const ClassifyCase& c) {
    EntryTree tree;
    const NodeId k = Place(tree, c.line, c.where);
    const std::string label = "\"" + c.line + "\" " + Label(c.where);
    const TMyRec rec = tree.Record(k);
    EXPECT_EQ(rec.RawLine, c.line) << label;
    // LineIndex is the line's position in the built input, so it equals the node id that Place
    // returns.
    EXPECT_EQ(rec.LineIndex, static_cast<std::int32_t>(k)) << label;
    EXPECT_EQ(rec.IsTable, c.isTable) << label;
    EXPECT_EQ(rec.IsChild, c.where == Where::Child) << label;
    EXPECT_EQ(rec.Name, c.name) << label;
    EXPECT_EQ(rec.Value, c.value) << label;
    EXPECT_EQ(tree.Kind(k), c.kind) << label;
    // IsTableLine judges the bare text without a tree, and it must agree with the flag the tree
    // sets.
    EXPECT_EQ(IsTableLine(c.line), c.isTable) << label;
    // Nobody edited it, so it goes back exactly as it was read.
    EXPECT_EQ(tree.ComposeLine(k), c.line) << label;
}

// Short aliases keep each case row on one line.
constexpr EntryKind T = EntryKind::Table;
constexpr EntryKind V = EntryKind::Valued;
constexpr EntryKind P = EntryKind::Plain;

// At the top level a line splits at its last separator into a name and a value and is Valued, and
// with no usable split it is Plain. 'ENV|x' splits because the valueless prefixes are matched
// case-sensitively. 'abc|' keeps its whole text as its name because the part after the last
// separator is empty.
TEST(ClassifyTest, TheFormatsOwnCases) {
    const ClassifyCase cases[] = {
        {"Table|saved", Where::Top, true, "saved", "", T},
        {"Table|a|b", Where::Top, true, "a|b", "", T},
        {"saved.Global.rank|3", Where::Child, false, "saved.Global.rank", "3", V},
        {"a|b|c", Where::Child, false, "a|b", "c", V},
        {"x|10|1", Where::Child, false, "x|10", "1", V},
        {"a|B|b", Where::Child, false, "a|B", "b", V},
        {"movie|intro", Where::Top, false, "movie|intro", "", P},
        {"ENV|x", Where::Top, false, "ENV", "x", V},
        {"abc|", Where::Top, false, "abc|", "", P},
        {"k|5", Where::Top, false, "k", "5", V},
    };
    for (const ClassifyCase& c : cases) {
        ExpectClassified(c);
    }
}

// The valueless prefixes here are env, movie, vault and concept, each followed by a separator. At
// the top level such a line is Plain, with its whole text as its name. 'Env', 'environment',
// 'xenv', 'env ' and 'table' split normally, and a bare 'env' has no separator at all. Under a
// table the same kind of line keeps its whole text as its name, but its kind is Valued.
TEST(ClassifyTest, ValuelessPrefixesAreExactAndCaseSensitive) {
    const ClassifyCase cases[] = {
        {"env|x", Where::Top, false, "env|x", "", P},
        {"movie|a|b", Where::Top, false, "movie|a|b", "", P},
        {"vault|7", Where::Top, false, "vault|7", "", P},
        {"concept|art|2", Where::Child, false, "concept|art|2", "", V},
        {"env", Where::Top, false, "env", "", P},
        {"Env|x", Where::Top, false, "Env", "x", V},
        {"environment|x", Where::Top, false, "environment", "x", V},
        {"xenv|x", Where::Top, false, "xenv", "x", V},
        {"env |x", Where::Top, false, "env ", "x", V},
        {"table|x", Where::Top, false, "table", "x", V},
    };
    for (const ClassifyCase& c : cases) {
        ExpectClassified(c);
    }
}

// Under a table every entry is Valued in kind even with no value, as 'hello', 'abc|' and the empty
// line show, while at the top the same lines are Plain. Any line beginning with Table is a table,
// but only an exact 'Table' marker cuts the name down to what follows it.
TEST(ClassifyTest, OddLinesHaveNoValueAndComeBackAsRead) {
    const ClassifyCase cases[] = {
        // No separator and an ordinary prefix: one name, no value.
        {"hello", Where::Top, false, "hello", "", P},
        {"hello", Where::Child, false, "hello", "", V},
        // Starts with Table but its marker is not exactly "Table".
        {"Tables|x|5", Where::Top, true, "Tables|x|5", "", T},
        {"TableX", Where::Top, true, "TableX", "", T},
        {"Table", Where::Top, true, "", "", T},
        {"Table|", Where::Top, true, "", "", T},
        // Empty already when read, under a table.
        {"abc|", Where::Child, false, "abc|", "", V},
        {"movie|intro", Where::Child, false, "movie|intro", "", V},
        {"env", Where::Child, false, "env", "", V},
        {"", Where::Child, false, "", "", V},
        {"", Where::Top, false, "", "", P},
        {"a||", Where::Child, false, "a||", "", V},
    };
    for (const ClassifyCase& c : cases) {
        ExpectClassified(c);
    }
}

// The split uses the last separator, so 'a||b' gives the name 'a|' and the value 'b', and '|5'
// gives an empty name. Spaces, control bytes and high bytes all pass through unchanged.
TEST(ClassifyTest, SplitsOnTheLastSeparatorAndKeepsEveryByte) {
    const ClassifyCase cases[] = {
        {"|5", Where::Top, false, "", "5", V},
        {"a||b", Where::Child, false, "a|", "b", V},
        {" k | 5 ", Where::Top, false, " k ", " 5 ", V},
        {"n\xE9|\xFF", Where::Child, false, "n\xE9", "\xFF", V},
        {"\x01|\x7f", Where::Top, false, "\x01", "\x7f", V},
    };
    for (const ClassifyCase& c : cases) {
        ExpectClassified(c);
    }
}

// An edit: the line as read, the value set on it, and the name, kind and composed line expected
// afterwards.
struct EditCase {
    std::string line;
    Where where;
    std::string newValue;
    std::string name;
    EntryKind kind;
    std::string written;
};

// An empty new value makes a top-level entry Plain and writes only its name, 'k', while a child
// stays Valued and keeps the separator, 'k|'. A value that holds a separator is written as given,
// so 'x|y' gives 'k|x|y'. Setting the unchanged value '5' still marks the node as edited.
TEST(ComposeLineTest, EditedEntriesAreComposedFromNameAndValue) {
    const EditCase cases[] = {
        {"k|5", Where::Top, "", "k", P, "k"},
        {"k|5", Where::Child, "", "k", V, "k|"},
        {"k|5", Where::Top, "7", "k", V, "k|7"},
        {"k|5", Where::Child, "70", "k", V, "k|70"},
        {"a|b|c", Where::Child, "d", "a|b", V, "a|b|d"},
        {"a|b|c", Where::Top, "", "a|b", P, "a|b"},
        {"ENV|x", Where::Top, "", "ENV", P, "ENV"},
        {"k|5", Where::Child, "5", "k", V, "k|5"},
        {"k|5", Where::Top, "x|y", "k", V, "k|x|y"},
        // A table has no value of its own; it keeps its line.
        {"Table|saved", Where::Top, "x", "saved", T, "Table|saved"},
        {"Tables|x|5", Where::Top, "", "Tables|x|5", T, "Tables|x|5"},
    };
    for (const EditCase& c : cases) {
        EntryTree tree;
        const NodeId k = Place(tree, c.line, c.where);
        const std::string label =
            "\"" + c.line + "\" " + Label(c.where) + " set to \"" + c.newValue + "\"";
        tree.SetValue(k, c.newValue);
        EXPECT_TRUE(tree.IsEdited(k)) << label;
        EXPECT_EQ(tree.Name(k), c.name) << label;
        EXPECT_EQ(tree.Kind(k), c.kind) << label;
        // RawLine keeps the text as read even after the edit, and only ComposeLine reflects the
        // new value.
        EXPECT_EQ(tree.RawLine(k), c.line) << label;
        EXPECT_EQ(tree.ComposeLine(k), c.written) << label;
    }
}

TEST(ComposeLineTest, AnEditTouchesOnlyItsOwnNode) {
    EntryTree tree;
    // Node 3 is 'b|3', the second child of 'Table|t'. Editing it must leave the other four lines
    // and their edited flags as they were read.
    tree.Build(std::vector<std::string>{"top|1", "Table|t", "a|2", "b|3", "c|"});
    tree.SetValue(3, "30");
    const std::vector<std::string> want = {"top|1", "Table|t", "a|2", "b|30", "c|"};
    for (NodeId k = 0; k < tree.Count(); ++k) {
        EXPECT_EQ(tree.ComposeLine(k), want[k]) << "node " << k;
        EXPECT_EQ(tree.IsEdited(k), k == 3) << "node " << k;
    }
    // A second SetValue replaces the first value rather than adding to it.
    tree.SetValue(3, "31");
    EXPECT_EQ(tree.ComposeLine(3), "b|31");
    EXPECT_EQ(tree.Value(3), "31");
}

} // namespace
} // namespace velmoria
