/*
 * Checks AnswerFind, which takes a save's tree, the entry the tree shows and a FindRequest built
 * from the find box's state. It answers whether the request is ignored, whether the box should
 * open, whether to report "not found", and which entry was found. Each parameterised row fills a
 * FindRequest field by field and opens the same five-entry save fresh, so no state carries between
 * rows. It then compares all four answer fields. A separate test asks the same of a SaveDocument
 * never opened, whose tree is empty.
 */
#include "session/FindRequest.h"

#include "document/SaveDocument.h"
#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::SaveBytes;

// 0 rank.a, 1 Table, 2 saved.Rank, 3 saved.other (value "rank"), 4 caf\xe9
const std::string kSave =
    SaveBytes(Join(Header("MySave", "cabh"),
                   {"rank.a|1", "Table|", "saved.Rank|2", "saved.other|rank", "caf\xe9|3"}));

// One table row: the fields from text to shown set up the request, and the last four are the
// expected answer.
struct FindCase {
    const char* name;
    std::u16string text;
    bool values;
    FindDirection direction;
    bool again;
    bool boxShown;
    NodeId shown; // the entry the tree shows
    // These four mirror the FindAnswer fields of the same names, in the order they are checked.
    bool ignored;
    bool openBox;
    bool notFound;
    NodeId found;
};

// Lets gtest name a failing row by its case name rather than printing the struct's bytes.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindRequestTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindRequestTest, AnswersWhatTheFindBoxAsks) {
    const FindCase& c = GetParam();
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(kSave), OpenResult::Accepted);
    FindRequest request;
    request.text = c.text;
    request.values = c.values;
    request.direction = c.direction;
    request.again = c.again;
    request.boxShown = c.boxShown;
    const FindAnswer answer = AnswerFind(doc.Tree(), c.shown, request);
    EXPECT_EQ(answer.ignored, c.ignored);
    EXPECT_EQ(answer.openBox, c.openBox);
    EXPECT_EQ(answer.notFound, c.notFound);
    EXPECT_EQ(answer.found, c.found);
}

// Short aliases keep each table row to a few lines.
constexpr auto kForward = FindDirection::Forward;
constexpr auto kBackward = FindDirection::Backward;

// Names holding "rank", case ignored, are 0 (rank.a) and 2 (saved.Rank); with values searched too,
// 3 also matches through its value. So asking again forward from 0 skips 0 and lands on 2, and
// from 2 it wraps to 0. Backward from 0 wraps to 2. With values, from 2 it stops at 3 before
// wrapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindRequestTest,
    ::testing::Values(
        // Typing into a box that is not shown (a check box clicked as it
        // closes) asks nothing; F3 opens it and searches.
        FindCase{"typed_with_the_box_closed", u"rank", false, kForward, false, false, kNoNode, true,
                 false, false, kNoNode},
        FindCase{"again_with_the_box_closed_opens_it", u"rank", false, kForward, true, false,
                 kNoNode, false, true, false, 0},
        FindCase{"empty_text_finds_nothing_and_says_nothing", u"", false, kForward, true, true, 0,
                 false, false, false, kNoNode},
        // A match at the entry shown counts while typing, not when asked again.
        FindCase{"typed_matches_the_entry_shown", u"rank", false, kForward, false, true, 0, false,
                 false, false, 0},
        FindCase{"again_goes_past_the_entry_shown_case_ignored", u"RANK", false, kForward, true,
                 true, 0, false, false, false, 2},
        FindCase{"again_goes_round_past_the_end", u"rank", false, kForward, true, true, 2, false,
                 false, false, 0},
        FindCase{"backward_goes_round_past_the_start", u"rank", false, kBackward, true, true, 0,
                 false, false, false, 2},
        FindCase{"values_too_finds_a_value", u"rank", true, kForward, true, true, 2, false, false,
                 false, 3},
        FindCase{"a_windows_1252_letter_matches_its_byte", u"CAF\u00c9", false, kForward, false,
                 true, kNoNode, false, false, false, 4},
        FindCase{"a_character_no_save_holds_is_not_found", u"rank\u4e00", false, kForward, false,
                 true, 0, false, false, true, kNoNode},
        FindCase{"a_lone_surrogate_is_not_found", std::u16string(1, u'\xd800'), false, kForward,
                 false, true, 0, false, false, true, kNoNode},
        FindCase{"no_match_is_not_found", u"zzz", true, kForward, true, true, 0, false, false, true,
                 kNoNode}),
    [](const auto& info) { return std::string(info.param.name); });

// With the box shown and text typed, an empty tree reports neither a match nor "not found", unlike
// a failed search in a loaded save.
TEST(FindRequest, AnEmptySaveFindsNothingAndSaysNothing) {
    SaveDocument doc;
    FindRequest request;
    request.text = u"rank";
    request.boxShown = true;
    const FindAnswer answer = AnswerFind(doc.Tree(), kNoNode, request);
    EXPECT_FALSE(answer.notFound);
    EXPECT_EQ(answer.found, kNoNode);
}

} // namespace
} // namespace velmoria
