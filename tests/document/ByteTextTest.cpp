/*
 * Table-driven tests for byte-string helpers that treat text as raw bytes, not as characters. Each
 * table row carries a label that is streamed into the failure message, so a failing row can be
 * identified. The tests pin exact byte boundaries. Trim strips only bytes 0 to 32, and only at the
 * ends. Lowering touches only A to Z. Case-blind equality follows the Windows-1252 capital and
 * small-letter pairs. Prefix matching is byte-exact.
 */
#include "document/ByteText.h"

#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

using testing::Bytes;

// One row of the Trim table: the input bytes and the exact bytes Trim must return.
struct TrimCase {
    const char* label;
    std::string in;
    std::string out;
};

TEST(TrimTest, RemovesBytesUpToSpaceAtBothEndsOnly) {
    // The last three rows sit just past the blank range: DEL 0x7F, no-break space 0xA0 and '!' 33
    // must all survive.
    const TrimCase cases[] = {
        {"empty", "", ""},
        {"only blanks", Bytes("\0\t \x1f\x20"), ""},
        {"spaces around", "  5  ", "5"},
        {"every control byte",
         Bytes("\x01\x02\x0b\x0c\x1b"
               "a"
               "\0\x1f"),
         "a"},
        {"inner blanks stay", " a \t b ", "a \t b"},
        {"DEL is not blank",
         "\x7f"
         "a\x7f",
         "\x7f"
         "a\x7f"},
        {"no-break space is not blank",
         "\xA0"
         "a\xA0",
         "\xA0"
         "a\xA0"},
        {"byte 33 stays", "!a!", "!a!"},
    };
    for (const TrimCase& c : cases) {
        EXPECT_EQ(Trim(c.in), c.out) << c.label;
    }
}

TEST(LowerAsciiTest, ChangesOnlyAToZ) {
    EXPECT_EQ(LowerAscii("CABH_NIGHT"), "cabh_night");
    EXPECT_EQ(LowerAscii("MMI1"), "mmi1");
    // @ [ ` { and the accented capitals sit next to letters but are no ASCII letters.
    EXPECT_EQ(LowerAscii("@[`{\xC9\xDE\x8A"), "@[`{\xC9\xDE\x8A");
}

struct CaseFoldCase {
    const char* label;
    std::string a;
    std::string b;
    bool equal;
};

// Paired code-page letters fold together, but neighbours with no partner, such as times 0xD7,
// divide 0xF7 and sharp s 0xDF, must stay distinct.
TEST(EqualsIgnoreCaseTest, UsesTheWindows1252CaseMaps) {
    const CaseFoldCase cases[] = {
        {"ascii", "CaBh", "cabh", true},
        {"E acute", "CAF\xC9", "caf\xE9", true},
        {"A grave", "\xC0", "\xE0", true},
        {"thorn", "\xDE", "\xFE", true},
        {"S caron", "\x8A", "\x9A", true},
        {"OE ligature", "\x8C", "\x9C", true},
        {"Z caron", "\x8E", "\x9E", true},
        {"Y diaeresis", "\x9F", "\xFF", true},
        {"times is not divide", "\xD7", "\xF7", false},
        {"sharp s has no capital here", "\xDF", "\xFF", false},
        {"accent is not the plain letter", "\xC9", "E", false},
        {"accent is not the plain small letter", "\xE9", "e", false},
        {"@ is not backquote", "@", "`", false},
        {"[ is not {", "[", "{", false},
        {"micro sign only equals itself", "\xB5", "\xB5", true},
        {"lengths differ", "cabh", "cabh ", false},
        {"empty", "", "", true},
    };
    for (const CaseFoldCase& c : cases) {
        EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.label;
        // Every row is also run with its arguments swapped, so the fold must give the same answer
        // in both directions.
        EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << c.label << " (swapped)";
    }
}

TEST(HasPrefixTest, IsByteExactAndNeedsTheWholePrefix) {
    EXPECT_TRUE(HasPrefix("Table|x", "Table"));
    EXPECT_TRUE(HasPrefix("Table", "Table"));
    EXPECT_FALSE(HasPrefix("Tabl", "Table"));
    // Lower-case "table" must not match, because the comparison is not case-blind.
    EXPECT_FALSE(HasPrefix("table|x", "Table"));
    EXPECT_FALSE(HasPrefix("", "Table"));
}

} // namespace
} // namespace velmoria
