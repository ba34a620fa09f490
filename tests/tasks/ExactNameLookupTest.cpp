/*
 * Checks LookUpExactName and LookUpExactNames against small trees that TreeOf builds from
 * "name|value" lines, where "Table|" lines make table nodes that later entries can sit under. A
 * single lookup must return the first node in document order whose whole name equals the query
 * byte for byte. It must return kNoNode for absent, empty or differently cased names and for an
 * empty tree. The batch lookup is compared with the single one name by name, so both must keep the
 * same first-match and empty-name rules.
 */
#include "tasks/ExactNameLookup.h"

#include "tests/support/TreeBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using velmoria::testing::TreeOf;

TEST(LookUpExactName, FindsTheVeryFirstNode) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7", "saved.Global.maxLives|3"});
    // Node ids are indices in document order, so the first line is node 0, and a match there must
    // not be skipped or confused with kNoNode.
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.rank"), 0u);
}

TEST(LookUpExactName, FindsTheFirstNodeOfASingleNodeTree) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7"});
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.rank"), 0u);
}

// The full name appears at nodes 1, 3 and 4, and node 3 sits after a table whose name is not its
// prefix; the lookup goes by the stored name alone and must give node 1, whose value is "1".
TEST(LookUpExactName, DuplicateNameGivesTheFirstInDocumentOrder) {
    const EntryTree tree = TreeOf({"Table|saved.Global", "saved.Global.rank|1", "Table|saved.Other",
                                   "saved.Global.rank|2", "saved.Global.rank|3"});
    const NodeId found = LookUpExactName(tree, "saved.Global.rank");
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(tree.Value(found), "1");
}

TEST(LookUpExactName, FindsAChildUnderATable) {
    const EntryTree tree = TreeOf({"saved.Global.dartLives|3", "Table|saved.Inventory",
                                   "saved.Inventory.keys|2", "saved.Global.bGotShield|1"});
    // Node 1 is the table line, so its child is node 2 with parent 1, and the top-level entry
    // after it is still found by its own name at node 3.
    const NodeId found = LookUpExactName(tree, "saved.Inventory.keys");
    ASSERT_EQ(found, 2u);
    EXPECT_TRUE(tree.IsChild(found));
    EXPECT_EQ(tree.Parent(found), 1u);
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.bGotShield"), 3u);
}

TEST(LookUpExactName, ComparesWholeNamesByteForByte) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7", "saved.Global.rankTitle|Scout"});
    // Different case, a shorter prefix, a trailing blank and the whole "name|value" line all miss;
    // only whole-name equality counts, so "rankTitle" is found at node 1 and is not confused with
    // "rank" at node 0.
    EXPECT_EQ(LookUpExactName(tree, "saved.global.rank"), kNoNode);
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.ran"), kNoNode);
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.rank "), kNoNode);
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.rank|7"), kNoNode);
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.rankTitle"), 1u);
}

TEST(LookUpExactName, EmptyNameFindsNothingEvenBesideANamelessLine) {
    const EntryTree tree = TreeOf({"saved.Global.rank|7", "", "|orphan value"});
    // The empty line becomes node 1 with an empty name, yet an empty query must still give kNoNode
    // rather than that node.
    ASSERT_EQ(tree.Name(1), "");
    EXPECT_EQ(LookUpExactName(tree, ""), kNoNode);
}

TEST(LookUpExactName, EmptyTreeFindsNothing) {
    // A default-built tree has no nodes.
    const EntryTree tree;
    EXPECT_EQ(LookUpExactName(tree, "saved.Global.rank"), kNoNode);
}

// All names at once give what asking for each alone gives: first in
// document order, each asker of a repeated name answered, empty and absent
// names kNoNode.
TEST(LookUpExactNames, AgreesWithFindEntryByNameForEachName) {
    // Nodes: 0 "first", 1 nameless, 2 "|orphan value", 3 and 5 tables, 4 and 6 the two rank
    // entries, 7 the keys entry.
    const EntryTree tree =
        TreeOf({"first|1", "", "|orphan value", "Table|saved.Global", "saved.Global.rank|1",
                "Table|saved.Other", "saved.Global.rank|2", "saved.Other.keys|3"});
    // "saved.Global.rank" is asked twice, at positions 0 and 4, so each asker of a repeated name
    // must get its own answer; the empty, absent and wrongly cased names must each get kNoNode.
    const std::vector<std::string> names = {"saved.Global.rank",
                                            "no.such.entry",
                                            "",
                                            "first",
                                            "saved.Global.rank",
                                            "saved.Other.keys",
                                            "saved.Other",
                                            "saved.global.rank"};
    const std::vector<NodeId> found = LookUpExactNames(tree, names);
    ASSERT_EQ(found.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(found[i], LookUpExactName(tree, names[i])) << names[i];
    }
    EXPECT_EQ(found[0], 4u);
    // Both rank askers get node 4, the first occurrence, never node 6.
    EXPECT_EQ(found[4], 4u);
    EXPECT_EQ(found[5], 7u);
    EXPECT_EQ(found[1], kNoNode);
    // With no nodes every answer is kNoNode, but the result still has one slot per name.
    EXPECT_TRUE(LookUpExactNames(EntryTree(), names) == std::vector<NodeId>(names.size(), kNoNode));
}

} // namespace
} // namespace velmoria
