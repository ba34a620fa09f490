// The filter of a tree's entries: the matches the find box's matcher finds,
// in one pass over the text, and the tables they stand in.

#include "tasks/EntryFilter.h"

#include "tasks/FindBoxMatcher.h"
#include "tests/support/TreeBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using velmoria::testing::TreeOf;
using Nodes = std::vector<NodeId>;

// What FindAll must agree with: the matcher asked of every node.
Nodes EveryMatch(const EntryTree& tree, const FindBoxMatcher& finder) {
    Nodes found;
    for (NodeId k = 0; k < tree.Count(); ++k) {
        if (finder.Matches(tree, k)) {
            found.push_back(k);
        }
    }
    return found;
}

const std::vector<std::string> kLines = {
    "first.rank|7",              // 0
    "movie|intro",               // 1 no value
    "Table|saved.Global",        // 2
    "saved.Global.rank|3",       // 3
    "saved.Global.darts|RANKED", // 4
    "Table|saved.Rank",          // 5 a table whose name matches
    "saved.Rank.x|1",            // 6
    "saved.Rank.y|2",            // 7
    "Table|saved.Other",         // 8
    "saved.Other.z|rank rank",   // 9 the text twice in its value
    "last|\xc9T\xc9",            // 10 in table 8 too; E acute, upper case
};

TEST(EntryFilter, ShowsTheMatchesUnderTheirTables) {
    struct Case {
        const char* label;
        const char* text;
        bool values;
        Nodes matches;
        Nodes rows;
    };
    const Case cases[] = {
        {"names only, case ignored", "RANK", false, {0, 3, 5, 6, 7}, {0, 2, 3, 5, 6, 7}},
        {"values too", "rank", true, {0, 3, 4, 5, 6, 7, 9}, {0, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a table matching alone shows no children", "saved.Other", false, {8, 9}, {8, 9}},
        {"only a table's name", "Table|", false, {}, {}},
        {"a child alone brings its table", ".y", false, {7}, {5, 7}},
        {"Windows-1252 letters fold", "\xe9t\xe9", true, {10}, {8, 10}},
        {"no value for a plain entry", "intro", true, {1}, {1}},
        {"nothing", "absent", true, {}, {}},
        {"an empty text shows every row",
         "",
         false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    const EntryTree tree = TreeOf(kLines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FilteredEntries f = FilterEntries(tree, c.text, c.values);
        EXPECT_EQ(f.matches, c.matches);
        EXPECT_EQ(f.Rows(), c.rows);
        for (NodeId k = 0; k < tree.Count(); ++k) {
            EXPECT_EQ(f.Shows(k), std::find(c.rows.begin(), c.rows.end(), k) != c.rows.end()) << k;
        }
        if (*c.text != '\0') {
            EXPECT_EQ(f.matches, EveryMatch(tree, FindBoxMatcher(c.text, c.values)));
        }
    }
}

TEST(EntryFilter, ValuesSetSinceTheOpenCountAndTheirOldTextDoesNot) {
    EntryTree tree = TreeOf(kLines);
    tree.SetValue(0, "gone");     // its old text "7" no longer counts
    tree.SetValue(7, "now rank"); // set: matches by its new value
    tree.SetValue(9, "plain");    // its text still holds "rank" twice
    for (const bool values : {false, true}) {
        SCOPED_TRACE(values);
        const FindBoxMatcher finder("rank", values);
        EXPECT_EQ(finder.FindAll(tree), EveryMatch(tree, finder));
    }
    EXPECT_EQ(FilterEntries(tree, "rank", true).matches, (Nodes{0, 3, 4, 5, 6, 7}));
    EXPECT_EQ(FilterEntries(tree, "7", true).matches, Nodes{});
    EXPECT_EQ(FilterEntries(tree, "now", true).Rows(), (Nodes{5, 7}));
}

TEST(EntryFilter, AgreesWithTheMatcherOnEveryEntryOfALongTree) {
    // Long enough for the sixteen-byte skim, matches in names, values and
    // across line ends (which must not count).
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        if (i % 97 == 0) {
            lines.push_back("Table|t" + std::to_string(i));
        }
        lines.push_back("t.e" + std::to_string(i) + "|" + (i % 13 == 0 ? "AbC" : "x") +
                        (i % 7 == 0 ? "ab" : ""));
    }
    const EntryTree tree = TreeOf(lines);
    for (const char* text : {"abc", "ab", "e12", "c\nt", "|", "x"}) {
        for (const bool values : {false, true}) {
            const FindBoxMatcher finder(text, values);
            EXPECT_EQ(finder.FindAll(tree), EveryMatch(tree, finder)) << text << " " << values;
        }
    }
}

} // namespace
} // namespace velmoria
