// Windows arguments carried as bytes and made back into the same UTF-16:
// every sequence of 16-bit units, lone surrogates included, comes back as it
// went in, and well-formed text is plain UTF-8. Text arguments typed as
// characters become a save's Windows-1252 bytes, and what the tool prints
// becomes the characters a console shows.

#include "cli/WideText.h"

#include <gtest/gtest.h>

namespace velmoria::cli {
namespace {

// Each case is checked both ways: UTF-16 to bytes and back again. A lone surrogate such as 0xD83D
// is written as its own three bytes (ED A0 BD) rather than as a replacement. The pair D83D DE00
// instead becomes the single four-byte character F0 9F 98 80.
TEST(WideText, CarriesEveryUtf16NameAndBack) {
    struct Case {
        const char* what;
        std::u16string wide;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"ASCII", u"slot1.sav", "slot1.sav"},
        {"empty", u"", ""},
        {"two-byte and three-byte characters", u"Sp\u00e9l \u30bb\u30fc\u30d6",
         "Sp\xc3\xa9l \xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x96"},
        {"a pair is one four-byte character", u"\U0001F600.sav", "\xf0\x9f\x98\x80.sav"},
        {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'},
         "a\xed\xa0\xbd"
         "b"},
        {"a lone low surrogate at the end", std::u16string{u'a', char16_t(0xDE00)},
         "a\xed\xb8\x80"},
        {"a low before a high is no pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
         "\xed\xb8\x80\xed\xa0\xbd"},
        {"U+FFFD itself", u"\uFFFD", "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Wtf8FromUtf16(c.wide), c.bytes);
        EXPECT_EQ(Utf16FromWtf8(c.bytes), c.wide);
    }
}

// Bytes that are not WTF-8 turn into U+FFFD, one for each byte in these cases. The cut sequence E3
// 82 gives two, and F4 90 80 80, which would be past U+10FFFF, gives four.
TEST(WideText, BytesNoArgumentHoldsBecomeReplacementCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string wide;
    };
    const std::vector<Case> cases = {
        {"a Windows-1252 byte", "caf\xe9", u"caf\uFFFD"},
        {"a cut character", "a\xe3\x82", u"a\uFFFD\uFFFD"},
        {"an overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf16FromWtf8(c.bytes), c.wide);
    }
}

// Written out here from the code page's table, not from the code under test.
TEST(WideText, TypedCharactersBecomeTheirWindows1252Bytes) {
    // The expected bytes come from the code page's table. Latin-1 characters are their own byte,
    // and the five unassigned bytes are typed as the C1 control with the same number.
    struct Case {
        const char* what;
        std::string typed; // UTF-8 (WTF-8), as the entry carries it
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"ASCII", "saved.Global.rank", "saved.Global.rank"},
        {"a Latin-1 letter", "Caf\xc3\xa9", "Caf\xe9"},
        {"the euro sign is 0x80", "5\xe2\x82\xac", "5\x80"},
        {"the code page's own letters", "\xc5\x93\xc5\xb8\xc5\xa0\xe2\x80\x9e", "\x9c\x9f\x8a\x84"},
        {"the five unassigned bytes as their C1 controls",
         "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d", "\x81\x8d\x8f\x90\x9d"},
        {"the top of Latin-1", "\xc3\xbf\xc2\xa0", "\xff\xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TypedBytes typed = Cp1252FromTyped(c.typed);
        // A successful conversion leaves refused empty, and bytes then holds the whole converted
        // text.
        EXPECT_FALSE(typed.refused.has_value());
        EXPECT_EQ(typed.bytes, c.bytes);
    }
}

// A character with no Windows-1252 byte is refused, and the first such character is reported.
// U+0080 and U+009F are refused because bytes 0x80 and 0x9F stand for the euro sign and Y with
// diaeresis.
TEST(WideText, CharactersWithNoByteAreRefusedByName) {
    struct Case {
        const char* what;
        std::string typed;
        char32_t refused;
    };
    const std::vector<Case> cases = {
        {"A with macron", "ok\xc4\x80", 0x100},
        {"a C1 control the code page uses for a letter", "\xc2\x80", 0x80},
        {"0x9F's control, whose byte is Y with diaeresis", "\xc2\x9f", 0x9F},
        {"a character past the basic plane", "\xf0\x9f\x98\x80", 0x1F600},
        {"a lone surrogate", "a\xed\xa0\xbd", 0xD83D},
        {"the first of two", "\xce\xa3\xc4\x80", 0x3A3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TypedBytes typed = Cp1252FromTyped(c.typed);
        ASSERT_TRUE(typed.refused.has_value());
        EXPECT_EQ(*typed.refused, c.refused);
    }
}

// SaveBytes shows each byte as its Windows-1252 character, and the unassigned bytes as C1
// controls. UTF-8 inside a save therefore shows as two characters. Utf8 decodes the bytes as
// UTF-8, pairs included.
TEST(WideText, ConsoleShowsSaveBytesAsWindows1252AndUtf8AsItsCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        OutputForm form;
        std::u16string shown;
    };
    const std::vector<Case> cases = {
        {"ASCII and line breaks", "a = 1\n", OutputForm::SaveBytes, u"a = 1\n"},
        {"a Latin-1 byte", "Caf\xe9", OutputForm::SaveBytes, u"Caf\u00e9"},
        {"the code page's 0x80 to 0x9F", std::string("\x80\x85\x99\x9f"), OutputForm::SaveBytes,
         u"\u20ac\u2026\u2122\u0178"},
        {"the unassigned bytes", "\x81\x8d\x8f\x90\x9d", OutputForm::SaveBytes,
         u"\u0081\u008d\u008f\u0090\u009d"},
        {"UTF-8 bytes in a save are two characters", "\xc3\xa9", OutputForm::SaveBytes,
         u"\u00c3\u00a9"},
        {"NUL", std::string("a\0b", 3), OutputForm::SaveBytes, std::u16string(u"a\0b", 3)},
        {"JSON's UTF-8", "\"Caf\xc3\xa9\"", OutputForm::Utf8, u"\"Caf\u00e9\""},
        {"a path past the basic plane", "C:\\\xf0\x9f\x98\x80", OutputForm::Utf8,
         u"C:\\\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConsoleText(c.bytes, c.form), c.shown);
    }
}

// A character cut between two pieces of output is held back for the next.
TEST(WideText, WholeUtf8PrefixHoldsBackACutCharacter) {
    // whole is the length of the prefix that ends on a complete character. For "ab\xc3", C3 starts
    // a two-byte character with nothing after it, so the answer is 2.
    struct Case {
        std::string bytes;
        std::size_t whole;
    };
    const std::vector<Case> cases = {
        {"", 0},         {"abc", 3},           {"ab\xc3", 2},       {"ab\xc3\xa9", 4},
        {"\xe2\x82", 0}, {"x\xe2\x82\xac", 4}, {"\xf0\x9f\x98", 0}, {"\xf0\x9f\x98\x80", 4},
        {"a\x80", 2}, // a stray continuation byte is no start of one
    };
    for (const Case& c : cases) {
        // PrintToString writes the bytes with escapes, so a failing case reads plainly.
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(WholeUtf8Prefix(c.bytes), c.whole);
    }
}

} // namespace
} // namespace velmoria::cli
