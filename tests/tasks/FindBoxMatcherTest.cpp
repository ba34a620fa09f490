/*
 * Tests FindBoxMatcher, which holds a search text and an optional flag to search values as well as
 * names. Contains is a case-insensitive substring test under the Windows-1252 case maps, and
 * Matches applies it to one entry's name and, when asked, its current value, never across the "|"
 * between them. Find and FindFrom walk the tree from a start node forward or backward, wrapping
 * round either end, and return the first matching node or kNoNode. FindFrom's again flag steps
 * past the start before looking. A brute-force walk over every start checks Find against Matches.
 */
#include "tasks/FindBoxMatcher.h"

#include "tests/support/TreeBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using velmoria::testing::TreeOf;

TEST(FindBoxMatcherContains, IgnoresCaseUnderTheWindows1252Maps) {
    struct Case {
        const char* text;
        const char* haystack;
        bool found;
    };
    // An empty text finds nothing even though every string holds the empty string, and "k|" shows
    // the bar is an ordinary byte that "rank" simply lacks.
    const Case cases[] = {
        {"RANK", "saved.Global.rank", true},
        {"gLoBaL.R", "saved.Global.rank", true},
        {"\xc9P\xc9", "l'\xe9p\xe9", true}, // E acute, both cases
        {"\x8a", "\x9a", true},             // S caron
        {"\xff", "\x9f", true},             // y diaeresis
        {"\xd7", "\xf7", false},            // times and division signs have no case
        {"ranks", "rank", false},           // longer than the text
        {"", "rank", false},                // an empty text finds nothing
        {"k|", "rank", false},
        {"nk", "rank", true}, // at the very end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindBoxMatcher(c.text).Contains(c.haystack), c.found)
            << c.text << " in " << c.haystack;
        // Long texts are skimmed sixteen places at a time: every place of a
        // block and the short tail behind it.
        for (std::size_t before : {0, 7, 15, 16, 33}) {
            // No case's text begins or ends with a dot, so the dot padding neither makes nor hides
            // a match; it only moves the match to offsets on either side of multiples of sixteen,
            // and the twenty dots behind leave a tail after it.
            const std::string padded = std::string(before, '.') + c.haystack + std::string(20, '.');
            EXPECT_EQ(FindBoxMatcher(c.text).Contains(padded), c.found)
                << c.text << " after " << before << " bytes";
        }
    }
}

// gtest builds a new fixture for each test, so each test reads its own copy of this tree.
class FindBoxMatcherFind : public ::testing::Test {
protected:
    // 0 table, 1-2 its children, 3 a top-level entry, 4 table, 5 child.
    static constexpr const char* kLines[] = {
        "Table|saved.Global", "saved.Global.rank|7",   "saved.Global.keys|blue door",
        "saved.lives|3",      "Table|saved.Inventory", "saved.Inventory.Rank|Blue"};
    // Built from the array's range so that a test that edits values can build a second, mutable
    // tree from the same lines.
    const EntryTree tree = TreeOf({std::begin(kLines), std::end(kLines)});
};

TEST_F(FindBoxMatcherFind, ForwardIncludesTheStartAndGoesRoundTheEnd) {
    const FindBoxMatcher rank("rank");
    // Only nodes 1 ("rank") and 5 ("Rank", matched despite its capital) hold the text; a start of
    // 6, one past the last node, or kNoNode begins again from node 0.
    EXPECT_EQ(rank.Find(tree, 0, FindDirection::Forward), 1u);
    EXPECT_EQ(rank.Find(tree, 1, FindDirection::Forward), 1u);
    EXPECT_EQ(rank.Find(tree, 2, FindDirection::Forward), 5u); // inside the second table
    EXPECT_EQ(rank.Find(tree, 5, FindDirection::Forward), 5u);
    EXPECT_EQ(rank.Find(tree, 6, FindDirection::Forward), 1u); // past the end: from the top
    EXPECT_EQ(rank.Find(tree, kNoNode, FindDirection::Forward), 1u);
}

TEST_F(FindBoxMatcherFind, BackwardIncludesTheStartAndGoesRoundTheTop) {
    const FindBoxMatcher rank("RANK");
    // Backward from 4 passes 3 and 2 to reach 1; from 0 it wraps to the last node, 5, and a
    // kNoNode start also begins from the bottom.
    EXPECT_EQ(rank.Find(tree, 4, FindDirection::Backward), 1u);
    EXPECT_EQ(rank.Find(tree, 0, FindDirection::Backward), 5u);
    EXPECT_EQ(rank.Find(tree, 5, FindDirection::Backward), 5u);
    EXPECT_EQ(rank.Find(tree, kNoNode, FindDirection::Backward), 5u);
}

// Find again from the entry shown moves past it, round either end; a first
// find counts the entry shown itself.
TEST_F(FindBoxMatcherFind, AgainStepsPastTheEntryShownAndGoesRound) {
    struct Case {
        NodeId at;
        FindDirection direction;
        bool again;
        NodeId found;
    };
    // With only nodes 1 and 5 matching, again from either one gives the other in both directions;
    // node 3 does not match, so stepping back past it reaches 1, and from kNoNode again gives the
    // same as a first find.
    const Case cases[] = {
        {1, FindDirection::Forward, false, 1},       {1, FindDirection::Forward, true, 5},
        {5, FindDirection::Forward, true, 1},        {1, FindDirection::Backward, true, 5},
        {5, FindDirection::Backward, true, 1},       {kNoNode, FindDirection::Forward, true, 1},
        {kNoNode, FindDirection::Backward, true, 5}, {3, FindDirection::Backward, true, 1},
    };
    const FindBoxMatcher rank("rank");
    for (const Case& c : cases) {
        EXPECT_EQ(rank.FindFrom(tree, c.at, c.direction, c.again), c.found)
            << "from " << c.at << (c.again ? " again" : "");
    }
}

TEST_F(FindBoxMatcherFind, ValuesOnlyWhenAsked) {
    // Node 2's value "blue door" and node 5's "Blue" match only when values are searched; from 3
    // the next value match forward is 5.
    EXPECT_EQ(FindBoxMatcher("blue").Find(tree, 0, FindDirection::Forward), kNoNode);
    EXPECT_EQ(FindBoxMatcher("blue", true).Find(tree, 0, FindDirection::Forward), 2u);
    EXPECT_EQ(FindBoxMatcher("blue", true).Find(tree, 3, FindDirection::Forward), 5u);
    // A table's name is searched; its line's marker is not part of it.
    EXPECT_EQ(FindBoxMatcher("table").Find(tree, 0, FindDirection::Forward), kNoNode);
    // Table node 4 matches through its name "saved.Inventory" before its child at 5 is reached.
    EXPECT_EQ(FindBoxMatcher("inventory").Find(tree, 0, FindDirection::Forward), 4u);
}

TEST_F(FindBoxMatcherFind, AnEditedValueIsSearchedAsItNowStands) {
    // A separate tree, because the fixture's tree is const and SetValue changes the tree.
    EntryTree edited = TreeOf({std::begin(kLines), std::end(kLines)});
    edited.SetValue(3, "Green");
    EXPECT_EQ(FindBoxMatcher("green", true).Find(edited, 0, FindDirection::Forward), 3u);
    // After the edit the old value "3" is no longer searched; RevertValue brings it back, and
    // ComposeLine then gives the line as it was read.
    EXPECT_EQ(FindBoxMatcher("3", true).Find(edited, 0, FindDirection::Forward), kNoNode);
    edited.RevertValue(3);
    EXPECT_EQ(FindBoxMatcher("3", true).Find(edited, 0, FindDirection::Forward), 3u);
    EXPECT_EQ(edited.ComposeLine(3), "saved.lives|3");
}

TEST_F(FindBoxMatcherFind, TextAcrossANameAndItsValueIsNeither) {
    for (bool values : {false, true}) {
        // Both texts span node 1's name and its value "7", so neither direction finds anything,
        // with or without values.
        EXPECT_EQ(FindBoxMatcher("rank|", values).Find(tree, 0, FindDirection::Forward), kNoNode);
        EXPECT_EQ(FindBoxMatcher("k|7", values).Find(tree, 0, FindDirection::Backward), kNoNode);
    }
}

// Every start and both directions against a plain walk over the entries,
// with set values among them.
TEST(FindBoxMatcherWalk, AgreesWithLookingAtEachEntry) {
    std::vector<std::string> lines;
    // Every ninth line, from 0, is a table named Group0, Group9 and so on; the rest are "item"
    // plus i%7 with value "Val" plus i%5 for odd i or "x" plus i%5 for even i, so names and values
    // repeat often.
    for (int i = 0; i < 60; ++i) {
        if (i % 9 == 0) {
            lines.push_back("Table|Group" + std::to_string(i));
        } else {
            lines.push_back("item" + std::to_string(i % 7) + (i % 2 ? "|Val" : "|x") +
                            std::to_string(i % 5));
        }
    }
    EntryTree tree = TreeOf(lines);
    // Node 4's set value is the only place "special" occurs, and node 33's adds one more match for
    // "VAL4", so Find must read values as they now stand.
    tree.SetValue(4, "Special");
    tree.SetValue(33, "val4");
    // "m1|" spans a name and its value and "zz" occurs nowhere, so both must give kNoNode from
    // every start.
    for (const char* text : {"item3", "VAL4", "x1", "special", "group2", "m1|", "zz"}) {
        for (bool values : {false, true}) {
            const FindBoxMatcher finder(text, values);
            for (NodeId from = 0; from < tree.Count(); ++from) {
                NodeId forward = kNoNode;
                NodeId backward = kNoNode;
                for (std::size_t step = 0; step < tree.Count(); ++step) {
                    // Step 0 looks at the start itself, and the modulus wraps ahead past the last
                    // node to 0 and behind below 0 to the last node; adding Count before
                    // subtracting keeps the unsigned value from going below zero.
                    const auto ahead = static_cast<NodeId>((from + step) % tree.Count());
                    const auto behind =
                        static_cast<NodeId>((from + tree.Count() - step) % tree.Count());
                    if (forward == kNoNode && finder.Matches(tree, ahead)) {
                        forward = ahead;
                    }
                    if (backward == kNoNode && finder.Matches(tree, behind)) {
                        backward = behind;
                    }
                }
                EXPECT_EQ(finder.Find(tree, from, FindDirection::Forward), forward)
                    << text << " values " << values << " from " << from;
                EXPECT_EQ(finder.Find(tree, from, FindDirection::Backward), backward)
                    << text << " values " << values << " from " << from;
            }
        }
    }
}

TEST(FindBoxMatcherEmpty, FindsNothingInAnEmptyTreeOrForAnEmptyText) {
    // Even a kNoNode start has no node to look at in an empty tree, and an empty text matches
    // nothing in a full one.
    EXPECT_EQ(FindBoxMatcher("a").Find(EntryTree{}, kNoNode, FindDirection::Forward), kNoNode);
    const EntryTree tree = TreeOf({"a|b"});
    EXPECT_EQ(FindBoxMatcher("").Find(tree, 0, FindDirection::Backward), kNoNode);
}

} // namespace
} // namespace velmoria
