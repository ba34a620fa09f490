// Windows arguments carried as bytes and made back into the same UTF-16:
// every sequence of 16-bit units, lone surrogates included, comes back as it
// went in, and well-formed text is plain UTF-8.

#include "cli/WideText.h"

#include <gtest/gtest.h>

namespace velmoria::cli {
namespace {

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

} // namespace
} // namespace velmoria::cli
