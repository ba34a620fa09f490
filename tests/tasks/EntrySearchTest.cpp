/*
 * Tests FindEntryByName, the exact lookup of an entry by its whole name in a tree from the shared
 * TreeOf helper. The result is the first matching node in document order, node 0 included, whether
 * it sits at top level or under a table. The result is kNoNode when nothing matches.
 */
#include "tasks/EntrySearch.h"

#include "tests/support/TreeBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using velmoria::testing::TreeOf;

TEST(FindEntryByName, FindsTheVeryFirstNode) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7", "saved.Global.maxLives|3"});
    // Node 0 is a real result, distinct from kNoNode.
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.rank"), 0u);
}

TEST(FindEntryByName, FindsTheFirstNodeOfASingleNodeTree) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7"});
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.rank"), 0u);
}

TEST(FindEntryByName, DuplicateNameGivesTheFirstInDocumentOrder) {
    const EntryTree tree = TreeOf({"Table|saved.Global", "saved.Global.rank|1", "Table|saved.Other",
                                   "saved.Global.rank|2", "saved.Global.rank|3"});
    const NodeId found = FindEntryByName(tree, "saved.Global.rank");
    ASSERT_EQ(found, 1u);
    // The value shows that the first of the three same-named lines was chosen, not a later one.
    EXPECT_EQ(tree.Value(found), "1");
}

TEST(FindEntryByName, FindsAChildUnderATable) {
    const EntryTree tree = TreeOf({"saved.Global.dartLives|3", "Table|saved.Inventory",
                                   "saved.Inventory.keys|2", "saved.Global.bGotShield|1"});
    const NodeId found = FindEntryByName(tree, "saved.Inventory.keys");
    ASSERT_EQ(found, 2u);
    EXPECT_TRUE(tree.IsChild(found));
    EXPECT_EQ(tree.Parent(found), 1u);
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.bGotShield"), 3u);
}

TEST(FindEntryByName, ComparesWholeNamesByteForByte) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7", "saved.Global.rankTitle|Scout"});
    // A different case, a prefix, a trailing space and the whole line each miss.
    EXPECT_EQ(FindEntryByName(tree, "saved.global.rank"), kNoNode);
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.ran"), kNoNode);
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.rank "), kNoNode);
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.rank|7"), kNoNode);
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.rankTitle"), 1u);
}

TEST(FindEntryByName, EmptyNameFindsNothingEvenBesideANamelessLine) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7", "", "|orphan value"});
    ASSERT_EQ(tree.Name(1), "");
    // Node 1 has an empty name, yet an empty search name still matches nothing.
    EXPECT_EQ(FindEntryByName(tree, ""), kNoNode);
}

TEST(FindEntryByName, EmptyTreeFindsNothing) {
    const EntryTree tree;
    EXPECT_EQ(FindEntryByName(tree, "saved.Global.rank"), kNoNode);
}

} // namespace
} // namespace velmoria
