// The core's rule for typed text as the windows hand it over (UTF-16), and
// which refused characters a message may show between quotes.

#include "document/TypedText.h"

#include "document/VisibleCharacter.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace velmoria {
namespace {

// One row: the field typed into, the UTF-16 text, the expected bytes (or nullopt when refused),
// and the expected refusal, which is empty when the text is accepted.
struct Utf16Case {
    const char* label;
    TypedField field;
    std::u16string typed;
    std::optional<std::string> bytes; // nullopt: refused
    const char* refusal;
};

TEST(TypedUtf16Text, TakesWhatASaveCanHoldAndNamesTheFirstCharacterItCannot) {
    // Value and save name differ only in '|'. Line breaks, NUL and characters with no single byte
    // are refused, and the first such character is named. A visible character is shown in quotes
    // with its code point, while an invisible one is named by code point alone.
    const Utf16Case cases[] = {
        {"plain value", TypedField::Value, u"12", "12", ""},
        {"Windows-1252 letters become their bytes", TypedField::Value, u"\u20AC\u00FF a",
         "\x80\xFF a", ""},
        {"undefined byte kept as its control", TypedField::SaveName, u"\u0081", "\x81", ""},
        {"empty", TypedField::Value, u"", "", ""},
        {"a letter without a byte is shown", TypedField::Value, u"4\u0100", std::nullopt,
         "the character \"\xc4\x80\" (U+0100) cannot be stored in a save"},
        {"a surrogate pair is one character", TypedField::SaveName, u"x\U0001F600", std::nullopt,
         "the character \"\xf0\x9f\x98\x80\" (U+1F600) cannot be stored in a save"},
        {"a lone high surrogate", TypedField::Value, std::u16string(u"a") + char16_t(0xD800) + u"b",
         std::nullopt, "the character U+D800 cannot be stored in a save"},
        {"a lone low surrogate", TypedField::Value, std::u16string(1, char16_t(0xDC00)),
         std::nullopt, "the character U+DC00 cannot be stored in a save"},
        {"a high surrogate at the end", TypedField::Value, std::u16string(u"a") + char16_t(0xDBFF),
         std::nullopt, "the character U+DBFF cannot be stored in a save"},
        {"two high surrogates: the first is lone", TypedField::Value,
         std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, std::nullopt,
         "the character U+D83D cannot be stored in a save"},
        {"line feed inside", TypedField::Value, u"1\n2", std::nullopt,
         "the character U+000A cannot be stored in a save"},
        {"NUL in a name", TypedField::SaveName, std::u16string(1, u'\0') + u"a", std::nullopt,
         "the character U+0000 cannot be stored in a save"},
        {"a bar would end the entry's name", TypedField::Value, u"v|w", std::nullopt,
         "the character \"|\" (U+007C) cannot be stored in a value"},
        {"a bar in a save name is only text", TypedField::SaveName, u"a|b", "a|b", ""},
        {"the first refused character is named", TypedField::SaveName, u"a\u200B\n\u0416",
         std::nullopt, "the character U+200B cannot be stored in a save"},
    };
    for (const Utf16Case& c : cases) {
        const TypedText taken = TakeTypedText(c.field, std::u16string_view(c.typed));
        EXPECT_EQ(taken.bytes, c.bytes) << c.label;
        // The refusal is compared as a string, so an empty expected refusal means the text had to
        // be accepted.
        EXPECT_EQ(taken.refusal, std::string(c.refusal)) << c.label;
    }
}

// Each byte is widened to the UTF-16 code unit of the same value. For both fields, the byte and
// UTF-16 overloads must then give the same bytes and the same refusal.
TEST(TypedUtf16Text, AgreesWithTheRuleForBytes) {
    // The tool hands over bytes and a window the same text as UTF-16.
    const std::string samples[] = {"12",  " 5 ", "\x81\xFF", "1\n2", "9\r", std::string("a\0", 2),
                                   "v|w", ""};
    for (const std::string& bytes : samples) {
        std::u16string text;
        for (const char b : bytes) {
            // Casting to unsigned char first matters. On a signed-char platform, 0x81 would
            // otherwise become -127 and widen to 0xFF81 instead of 0x0081.
            text += static_cast<char16_t>(static_cast<unsigned char>(b));
        }
        for (TypedField field : {TypedField::Value, TypedField::SaveName}) {
            const TypedText fromBytes = TakeTypedText(field, std::string_view(bytes));
            const TypedText fromText = TakeTypedText(field, std::u16string_view(text));
            EXPECT_EQ(fromBytes.bytes, fromText.bytes) << bytes;
            EXPECT_EQ(fromBytes.refusal, fromText.refusal) << bytes;
        }
    }
}

// One code point, whether it counts as visible, and a reason printed on failure.
struct VisibleCase {
    char32_t c;
    bool visible;
    const char* why;
};

// A character counts as visible when it draws as itself: letters, punctuation, symbols and
// combining marks in any plane. Controls, spaces of every width, format characters, unassigned
// points, surrogates, private use, noncharacters, tags and values past U+10FFFF do not.
TEST(VisibleCharacter, ShowsOnlyWhatDrawsAsItself) {
    const VisibleCase cases[] = {
        {U'A', true, "a letter"},
        {U'|', true, "punctuation"},
        {0x0100, true, "a Latin letter past Windows-1252"},
        {0x0394, true, "a Greek letter"},
        {0x0416, true, "a Cyrillic letter"},
        {0x0301, true, "a combining accent draws on its own too"},
        {0x4E2D, true, "an ideograph"},
        {0x1F600, true, "outside the basic plane"},
        {0x20AC, true, "the euro sign"},
        {0x0000, false, "NUL"},
        {0x000A, false, "line feed"},
        {0x001F, false, "the last C0 control"},
        {0x0020, false, "a space shows as nothing between quotes"},
        {0x007F, false, "delete"},
        {0x0085, false, "a C1 control"},
        {0x009F, false, "the last C1 control"},
        {0x00A0, false, "no-break space"},
        {0x00AD, false, "soft hyphen, a format character"},
        {0x0378, false, "unassigned in the Greek block"},
        {0x0379, false, "unassigned in the Greek block"},
        {0x0380, false, "unassigned in the Greek block"},
        {0x2000, false, "en quad"},
        {0x200A, false, "hair space"},
        {0x200B, false, "zero-width space"},
        {0x200E, false, "left-to-right mark"},
        {0x2028, false, "line separator"},
        {0x2029, false, "paragraph separator"},
        {0x202E, false, "right-to-left override"},
        {0x205F, false, "medium mathematical space"},
        {0x2064, false, "invisible plus"},
        {0x3000, false, "ideographic space"},
        {0x3164, false, "Hangul filler, drawn as nothing"},
        {0xFE0F, false, "a variation selector"},
        {0xD800, false, "high surrogate"},
        {0xDFFF, false, "low surrogate"},
        {0xE000, false, "first private use"},
        {0xF8FF, false, "last private use of the basic plane"},
        {0xFDD0, false, "noncharacter"},
        {0xFDEF, false, "noncharacter"},
        {0xFEFF, false, "byte order mark"},
        {0xFFFE, false, "noncharacter"},
        {0xFFFF, false, "noncharacter"},
        {0x1FFFF, false, "noncharacter of plane 1"},
        {0xE0001, false, "language tag"},
        {0xF0000, false, "plane 15 private use"},
        {0x10FFFD, false, "plane 16 private use"},
        {0x10FFFF, false, "the last code point"},
        {0x110000, false, "past Unicode"},
    };
    for (const VisibleCase& c : cases) {
        // A failure prints the code point in hex along with the reason.
        EXPECT_EQ(IsVisibleCharacter(c.c), c.visible) << std::hex << unsigned(c.c) << " " << c.why;
    }
}

} // namespace
} // namespace velmoria
