/*
 * Checks how session log lines become text a window can show. Control characters are escaped and
 * bytes that are not valid UTF-8 become replacement characters. Each part of a line is rendered by
 * its kind, and long values are cut with their stored length added. The shown UTF-8 converts to
 * UTF-16. Inputs and expected outputs are byte strings, compared byte for byte.
 */
#include "session/ShownLine.h"

#include "document/LogLines.h"
#include "session/EditingSession.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace velmoria {
namespace {

// One input and its exact expected output; name also becomes the gtest name, so it holds only
// letters, digits and underscores.
struct EscapeCase {
    const char* name;
    std::string text; // UTF-8
    std::string shown;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class VisibleControlsTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(VisibleControlsTest, EscapesControlsAndKeepsTheRest) {
    EXPECT_EQ(VisibleControls(GetParam().text), GetParam().shown);
}

// Common controls show as a backslash and a letter, other controls as \x with two upper-case hex
// digits; "other_c0_and_del" shows \x1b as \x1B.
INSTANTIATE_TEST_SUITE_P(
    Texts, VisibleControlsTest,
    ::testing::Values(
        EscapeCase{"plain", "a b", "a b"},
        EscapeCase{"line_feed", "a\nSaved changes to file", "a\\nSaved changes to file"},
        EscapeCase{"cr_tab_nul", std::string("\r\t\0x", 4), "\\r\\t\\0x"},
        EscapeCase{"other_c0_and_del", "\x01\x1b\x7f", "\\x01\\x1B\\x7F"},
        EscapeCase{"c1_control", "\xc2\x85", "\\x85"},
        EscapeCase{"line_and_paragraph_separators",
                   "a\xe2\x80\xa8"
                   "b\xe2\x80\xa9",
                   "a\\u2028b\\u2029"},
        EscapeCase{"euro_accents_and_astral_stay", "\xe2\x82\xac\xc3\xa9\xf0\x9f\x98\x80",
                   "\xe2\x82\xac\xc3\xa9\xf0\x9f\x98\x80"},
        // A path's bytes need not be UTF-8: each stray byte shows as U+FFFD,
        // never as raw bytes that would break the log's text.
        EscapeCase{"stray_bytes",
                   "a\xff"
                   "b\xc3",
                   "a\xef\xbf\xbd"
                   "b\xef\xbf\xbd"},
        EscapeCase{"overlong_and_surrogate", "\xc0\xaf\xed\xa0\x80",
                   "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}),
    [](const auto& info) { return std::string(info.param.name); });

// stored defaults to 0 for parts that carry no stored length; here only values and the long name
// pass one.
LogPart Part(LogPart::Kind kind, std::string text, std::size_t stored = 0) {
    return {kind, std::move(text), stored};
}

TEST(ShownLine, EachPartShownByItsKindAndOnlyAWholeValueAddressIsALink) {
    // 201 bytes, one more than a shown value keeps, so this value is cut.
    const std::string longValue(201, 'v');
    // Each kind appears with text that looks like a web address, so the test can tell which pieces
    // are marked as links.
    const ShownLine shown = LineToShow(
        {Part(LogPart::Kind::Words, "Changed: "), Part(LogPart::Kind::Name, "a\tb\x85"),
         Part(LogPart::Kind::Words, " from: "), Part(LogPart::Kind::Value, "www.a.com", 9),
         Part(LogPart::Kind::Words, " to: "), Part(LogPart::Kind::Value, longValue, 150),
         Part(LogPart::Kind::Words, " in "), Part(LogPart::Kind::Path, "/x/www.b.com\n.sav"),
         Part(LogPart::Kind::Words, " as "), Part(LogPart::Kind::LongName, "www.c.com", 9)},
        true);
    EXPECT_TRUE(shown.bold);
    struct Expected {
        std::string text;
        bool link;
    };
    // Only the 9-byte value whose stored length equals its text is a link; the cut value, the path
    // and the long name never are, and the cut value reports 150, the stored length passed in, not
    // 201.
    const std::vector<Expected> expected = {
        {"Changed: ", false},
        // A name's bytes are Windows-1252: 0x85 is the ellipsis, shown as is.
        {"a\\tb\xe2\x80\xa6", false},
        {" from: ", false},
        {"www.a.com", true},
        {" to: ", false},
        {std::string(200, 'v') + "\xe2\x80\xa6 (150 bytes)", false},
        {" in ", false},
        // A path's control characters are escaped like a name's: one path,
        // one line.
        {"/x/www.b.com\\n.sav", false},
        {" as ", false},
        {"www.c.com", false},
    };
    ASSERT_EQ(shown.pieces.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown.pieces[i].text, expected[i].text) << "piece " << i;
        EXPECT_EQ(shown.pieces[i].link, expected[i].link) << "piece " << i;
    }
}

TEST(ShownLine, AValueShowsItsStartAndTheLengthItIsStoredWith) {
    // Exactly 200 bytes is shown whole, with no cut mark or length.
    EXPECT_EQ(ShownValue(std::string(200, 'a'), 200), std::string(200, 'a'));
    EXPECT_EQ(ShownValue(std::string(201, 'a'), 201),
              std::string(200, 'a') + "\xe2\x80\xa6 (201 bytes)");
    // Cut at 200 bytes before the escapes lengthen it.
    EXPECT_EQ(ShownValue(std::string(300, '\n'), 7), [] {
        // 200 newlines, each escaped to two characters, give 400 characters before the mark, and
        // the mark reports the 7 passed in, not the 300 bytes given.
        std::string s;
        for (int i = 0; i < 200; ++i) {
            s += "\\n";
        }
        return s + "\xe2\x80\xa6 (7 bytes)";
    }());
    // A short value is not cut, but its bytes are read as a name's are: byte 0x80 becomes a
    // three-byte UTF-8 character, not the replacement a stray byte gets in VisibleControls.
    EXPECT_EQ(ShownValue("\x80\n", 2), "\xe2\x82\xac\\n");
}

TEST(ShownLine, APathIsShownWithItsControlsEscaped) {
    // The u8 literal holds the accented character as UTF-8; the tab is escaped and the accent kept
    // as it is.
    EXPECT_EQ(PathToShow(std::filesystem::path(u8"saves/slot\t1\u00e9.sav")),
              "saves/slot\\t1\xc3\xa9.sav");
}

TEST(ShownLine, TheSessionLinesBoldIsTheShownLines) {
    const SessionLine line{{Part(LogPart::Kind::Words, "x")}, true};
    EXPECT_TRUE(LineToShow(line).bold);
    EXPECT_EQ(LineToShow(line).Text(), "x");
    // A SessionLine built from parts alone is not bold.
    EXPECT_FALSE(LineToShow(SessionLine{{Part(LogPart::Kind::Words, "x")}}).bold);
}

TEST(ShownLine, Utf16FormOfEveryCharacterAndOfStrayBytes) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // Each stray byte, and each byte of a sequence cut short, becomes its own U+FFFD, so two
    // leftover bytes give two.
    const Case cases[] = {
        {"", u""},
        {"a\xc3\xa9\xe2\x82\xac", u"a\u00e9\u20ac"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"a\xff", u"a\uFFFD"},
        {"\xe2\x82", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16(c.utf8), c.utf16) << c.utf8;
    }
    // A ShownPiece converts its own text the same way; the escape stays as two plain characters.
    EXPECT_EQ((ShownPiece{"\\n\xc3\xa9", false}).Utf16(), u"\\n\u00e9");
}

} // namespace
} // namespace velmoria
