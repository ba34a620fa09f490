#include "session/FilterRequest.h"

#include "document/SaveDocument.h"
#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::SaveBytes;

// 0 rank.a; 1 Quests: 2 quest.Rank, 3 quest.other (value "rank"), 4 caf\xe9;
// 5 Items: 6 item.sword
const std::string kSave = SaveBytes(
    Join(Header("MySave", "cabh"), {"rank.a|1", "Table|Quests", "quest.Rank|2", "quest.other|rank",
                                    "caf\xe9|3", "Table|Items", "item.sword|1"}));

// One text typed (or cleared) with the tree's selection at that moment.
struct FilterStep {
    std::u16string text;
    NodeId selected;
    bool whole;
    std::vector<NodeId> rows;
    std::string count;
    NodeId select;
};

struct FilterCase {
    const char* name;
    std::vector<FilterStep> steps;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterRequestTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterRequestTest, NarrowsCountsAndKeepsTheSelection) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(kSave), OpenResult::Accepted);
    ASSERT_EQ(doc.Tree().Count(), 7u);
    TreeFilter filter;
    int step = 0;
    for (const FilterStep& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(step++));
        const FilterAnswer answer = filter.Apply(doc.Tree(), s.text, s.selected);
        EXPECT_EQ(answer.whole, s.whole);
        EXPECT_EQ(answer.rows, s.rows);
        EXPECT_EQ(answer.count, s.count);
        EXPECT_EQ(answer.select, s.select);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterRequestTest,
    ::testing::Values(
        FilterCase{"empty_text_shows_the_whole_tree", {{u"", kNoNode, true, {}, "", kNoNode}}},
        // A name or a value holds it, in any case; the table stands in for
        // its matching children.
        FilterCase{"names_and_values_match_case_ignored",
                   {{u"RANK", kNoNode, false, {0, 1, 2, 3}, "3 of 7 entries", kNoNode}}},
        FilterCase{"each_table_stands_in_for_its_own_children",
                   {{u".", kNoNode, false, {0, 1, 2, 3, 5, 6}, "4 of 7 entries", kNoNode}}},
        FilterCase{"a_table_stays_for_a_matching_child",
                   {{u"sword", kNoNode, false, {5, 6}, "1 of 7 entries", kNoNode}}},
        FilterCase{"a_matching_table_shows_without_its_other_children",
                   {{u"items", kNoNode, false, {5}, "1 of 7 entries", kNoNode}}},
        FilterCase{"a_windows_1252_letter_matches_its_byte_in_either_case",
                   {{u"CAF\u00c9", kNoNode, false, {1, 4}, "1 of 7 entries", kNoNode}}},
        FilterCase{"a_character_no_save_holds_matches_nothing",
                   {{u"rank\u4e00", kNoNode, false, {}, "0 of 7 entries", kNoNode}}},
        FilterCase{"a_lone_surrogate_matches_nothing",
                   {{std::u16string(1, u'\xd800'), kNoNode, false, {}, "0 of 7 entries", kNoNode}}},
        FilterCase{"no_match_shows_no_row", {{u"zzz", 0, false, {}, "0 of 7 entries", kNoNode}}},
        FilterCase{"the_selection_stays_while_it_is_shown",
                   {{u"sword", 6, false, {5, 6}, "1 of 7 entries", 6}}},
        // Hidden by the filter, the selection comes back when the box is
        // cleared, though the tree had nothing selected in between.
        FilterCase{"clearing_brings_back_a_hidden_selection",
                   {{u"", 6, true, {}, "", 6},
                    {u"rank", 6, false, {0, 1, 2, 3}, "3 of 7 entries", kNoNode},
                    {u"ranks", kNoNode, false, {}, "0 of 7 entries", kNoNode},
                    {u"", kNoNode, true, {}, "", 6}}},
        FilterCase{"a_text_that_shows_it_again_selects_it_again",
                   {{u"zzz", 6, false, {}, "0 of 7 entries", kNoNode},
                    {u"item", kNoNode, false, {5, 6}, "2 of 7 entries", 6}}},
        // An entry chosen in the filtered tree is the one kept.
        FilterCase{"an_entry_chosen_while_filtered_stays_once_cleared",
                   {{u"rank", 6, false, {0, 1, 2, 3}, "3 of 7 entries", kNoNode},
                    {u"", 2, true, {}, "", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tables open where they have a child to show, and not past the rows a
// tree lays out one by one.
TEST(FilterRequest, TablesOpenOnlyForChildrenAndFewRows) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(kSave), OpenResult::Accepted);
    TreeFilter filter;
    EXPECT_TRUE(filter.Apply(doc.Tree(), u"sword", kNoNode).expandTables);
    EXPECT_TRUE(filter.Apply(doc.Tree(), u"quest", kNoNode)
                    .expandTables); // Quests matches, and its children
    EXPECT_FALSE(filter.Apply(doc.Tree(), u"items", kNoNode).expandTables);
    EXPECT_FALSE(filter.Apply(doc.Tree(), u"rank.a", kNoNode).expandTables);
    EXPECT_FALSE(filter.Apply(doc.Tree(), u"", kNoNode).expandTables);

    std::vector<std::string> lines{"Table|many"};
    for (std::size_t i = 0; i < kExpandTablesAtMost; ++i) {
        lines.push_back("e" + std::to_string(i) + "|1");
    }
    SaveDocument many;
    ASSERT_EQ(many.OpenBytes(SaveBytes(Join(Header("Many", "cabh"), lines))), OpenResult::Accepted);
    const FilterAnswer wide =
        filter.Apply(many.Tree(), u"e", kNoNode); // them all, under their table
    EXPECT_EQ(wide.rows.size(), kExpandTablesAtMost + 1);
    EXPECT_EQ(wide.matches, kExpandTablesAtMost);
    EXPECT_FALSE(wide.expandTables);
    EXPECT_TRUE(filter.Apply(many.Tree(), u"e1", kNoNode).expandTables);
}

TEST(FilterRequest, CountSaysEntryForOne) {
    EXPECT_EQ(FilterCountText(1, 1), "1 of 1 entry");
    EXPECT_EQ(FilterCountText(0, 0), "0 of 0 entries");
    EXPECT_EQ(FilterCountText(12, 10000000), "12 of 10000000 entries");
}

// An entry kept from a larger save is not selected in a smaller one, nor
// one kept before the save was read again.
TEST(FilterRequest, AKeptEntryDoesNotOutliveItsSave) {
    SaveDocument big;
    ASSERT_EQ(big.OpenBytes(kSave), OpenResult::Accepted);
    SaveDocument small;
    ASSERT_EQ(small.OpenBytes(SaveBytes(Join(Header("Other", "cabh"), {"a|1", "b|2"}))),
              OpenResult::Accepted);
    TreeFilter filter;
    EXPECT_EQ(filter.Apply(big.Tree(), u"sword", 6).select, 6u);
    EXPECT_EQ(filter.Apply(small.Tree(), u"", kNoNode).select, kNoNode);

    EXPECT_EQ(filter.Apply(big.Tree(), u"sword", 6).select, 6u);
    filter.Forget();
    EXPECT_EQ(filter.Apply(big.Tree(), u"", kNoNode).select, kNoNode);
}

} // namespace
} // namespace velmoria
