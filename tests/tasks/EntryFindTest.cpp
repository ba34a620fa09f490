/*
 * Tests EntryFinder on small trees built by the local TreeOf. Contains checks the case-ignoring
 * match of one text. Find searches from a given node, includes that node, wraps round in either
 * direction, and looks at values only when asked. Values set with SetValue are searched as they
 * now stand, and RevertValue brings the old text back.
 */
#include "tasks/EntryFind.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

EntryTree TreeOf(const std::vector<std::string>& lines) {
    EntryTree tree;
    tree.Build(lines);
    return tree;
}

TEST(EntryFinderContains, IgnoresCaseUnderTheWindows1252Maps) {
    struct Case {
        const char* text;
        const char* haystack;
        bool found;
    };
    const Case cases[] = {
        {"RANK", "saved.Global.rank", true},
        {"gLoBaL.R", "saved.Global.rank", true},
        {"\xc9p\xc9",
         "l'\xe9p\xe9"
         "e",
         true}, // E acute, both cases
        {"\x8a",
         "\x9a"
         "a",
         true},                   // S caron
        {"\xff", "\x9f", true},   // y diaeresis
        {"\xd7", "\xf7", false},  // times and division signs have no case
        {"ranks", "rank", false}, // longer than the text
        {"", "rank", false},      // an empty text finds nothing
        {"k|", "rank", false},
        {"nk", "rank", true}, // at the very end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryFinder(c.text).Contains(c.haystack), c.found)
            << c.text << " in " << c.haystack;
    }
}

class EntryFinderFind : public ::testing::Test {
protected:
    // 0 table, 1-2 its children, 3 a top-level entry, 4 table, 5 child.
    const EntryTree tree =
        TreeOf({"Table|saved.Global", "saved.Global.rank|7", "saved.Global.keys|blue door",
                "saved.lives|3", "Table|saved.Inventory", "saved.Inventory.Rank|Blue"});
};

TEST_F(EntryFinderFind, ForwardIncludesTheStartAndGoesRoundTheEnd) {
    const EntryFinder rank("rank");
    // From 0 the table itself does not match, so the search moves on to its child at 1.
    EXPECT_EQ(rank.Find(tree, 0, FindDirection::Forward), 1u);
    EXPECT_EQ(rank.Find(tree, 1, FindDirection::Forward), 1u);
    EXPECT_EQ(rank.Find(tree, 2, FindDirection::Forward), 5u); // inside the second table
    EXPECT_EQ(rank.Find(tree, 5, FindDirection::Forward), 5u);
    // There are six nodes, 0 to 5, so 6 is past the end and the search restarts at 0.
    EXPECT_EQ(rank.Find(tree, 6, FindDirection::Forward), 1u); // past the end: from the top
    EXPECT_EQ(rank.Find(tree, kNoNode, FindDirection::Forward), 1u);
}

TEST_F(EntryFinderFind, BackwardIncludesTheStartAndGoesRoundTheTop) {
    const EntryFinder rank("RANK");
    // Going back from 4: nodes 4, 3 and 2 do not match, and 1 does.
    EXPECT_EQ(rank.Find(tree, 4, FindDirection::Backward), 1u);
    // Nothing matches at 0, so the search wraps to the last node, 5.
    EXPECT_EQ(rank.Find(tree, 0, FindDirection::Backward), 5u);
    EXPECT_EQ(rank.Find(tree, 5, FindDirection::Backward), 5u);
    EXPECT_EQ(rank.Find(tree, kNoNode, FindDirection::Backward), 5u);
}

TEST_F(EntryFinderFind, ValuesOnlyWhenAsked) {
    EXPECT_EQ(EntryFinder("blue").Find(tree, 0, FindDirection::Forward), kNoNode);
    EXPECT_EQ(EntryFinder("blue", true).Find(tree, 0, FindDirection::Forward), 2u);
    // From 3 forward, nodes 3 and 4 do not match, and 5 matches Blue ignoring case.
    EXPECT_EQ(EntryFinder("blue", true).Find(tree, 3, FindDirection::Forward), 5u);
    // A table's name is searched; its line's marker is not part of it.
    EXPECT_EQ(EntryFinder("table").Find(tree, 0, FindDirection::Forward), kNoNode);
    // The table node itself is found by its name.
    EXPECT_EQ(EntryFinder("inventory").Find(tree, 0, FindDirection::Forward), 4u);
}

TEST_F(EntryFinderFind, AnEditedValueIsSearchedAsItNowStands) {
    EntryTree edited = tree;
    edited.SetValue(3, "Green");
    EXPECT_EQ(EntryFinder("green", true).Find(edited, 0, FindDirection::Forward), 3u);
    // The old value 3 is no longer searched once it has been replaced.
    EXPECT_EQ(EntryFinder("3", true).Find(edited, 0, FindDirection::Forward), kNoNode);
    edited.RevertValue(3);
    EXPECT_EQ(EntryFinder("3", true).Find(edited, 0, FindDirection::Forward), 3u);
    EXPECT_EQ(edited.ComposeLine(3), "saved.lives|3");
}

TEST(EntryFinderEmpty, FindsNothingInAnEmptyTreeOrForAnEmptyText) {
    // An empty tree has no node to find, and an empty text matches nothing, as Contains shows
    // above.
    EXPECT_EQ(EntryFinder("a").Find(EntryTree{}, kNoNode, FindDirection::Forward), kNoNode);
    const EntryTree tree = TreeOf({"a|b"});
    EXPECT_EQ(EntryFinder("").Find(tree, 0, FindDirection::Backward), kNoNode);
}

} // namespace
} // namespace velmoria
