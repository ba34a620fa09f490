/*
 * Checks TakeTypedText, which turns text a player types, or bytes given on the command line, into
 * save bytes or a refusal message. The first test runs a table of cases for the two fields. The
 * second checks that the byte overload and the QString overload give the same result for the same
 * characters.
 */
#include "tests/support/SaveBuilder.h"
#include "window/Cp1252Text.h"

#include <gtest/gtest.h>

namespace velmoria {
namespace {

using testing::Bytes;

// A nullopt in bytes means the text is refused; refusal is empty when the text is taken.
struct TypedCase {
    const char* label;
    TypedField field;
    QString typed;
    std::optional<std::string> bytes; // nullopt: refused
    const char* refusal;
};

// A bar is refused only in a value. Only the first refused character is named. Printable
// characters are quoted with their code, and control characters are shown by code alone.
TEST(TypedTextTest, TakesWhatASaveCanHoldAndNamesTheFirstCharacterItCannot) {
    const TypedCase cases[] = {
        {"plain value", TypedField::Value, "12", "12", ""},
        {"blanks around stay as typed", TypedField::Value, " 5 \t", " 5 \t", ""},
        {"Windows-1252 letters become their bytes", TypedField::Value,
         QStringLiteral("\u20AC\u00FF"), "\x80\xFF", ""},
        {"undefined byte shown as its control", TypedField::SaveName, QStringLiteral("\u0081"),
         "\x81", ""},
        {"empty value", TypedField::Value, "", "", ""},
        {"no byte for the letter", TypedField::Value, QStringLiteral("4\u0100"), std::nullopt,
         "the character \"\u0100\" (U+0100) cannot be stored in a save"},
        {"outside the basic plane", TypedField::SaveName, QString::fromUcs4(U"x\U0001F600"),
         std::nullopt, "the character \"\U0001F600\" (U+1F600) cannot be stored in a save"},
        {"line feed inside", TypedField::Value, "1\n2", std::nullopt,
         "the character U+000A cannot be stored in a save"},
        {"line break at the end, where trimming would take it", TypedField::Value, "9\r\n",
         std::nullopt, "the character U+000D cannot be stored in a save"},
        {"NUL in a name", TypedField::SaveName, QString(QChar(0)) + "a", std::nullopt,
         "the character U+0000 cannot be stored in a save"},
        {"a bar would end the entry's name", TypedField::Value, "v|w", std::nullopt,
         "the character \"|\" (U+007C) cannot be stored in a value"},
        {"a bar in a save name is only text", TypedField::SaveName, "a|b", "a|b", ""},
        {"the first refused character is named", TypedField::SaveName, QStringLiteral("a\n\u0416"),
         std::nullopt, "the character U+000A cannot be stored in a save"},
    };
    for (const TypedCase& c : cases) {
        const TypedText taken = TakeTypedText(c.field, c.typed);
        EXPECT_EQ(taken.bytes, c.bytes) << c.label;
        EXPECT_EQ(taken.refusal, std::string(c.refusal)) << c.label;
    }
}

// Each byte becomes the character with the same code, and then 0x80 is swapped for U+20AC. This
// makes the text side match the Windows-1252 mapping the first test expects for these samples:
// 0x81 stays its control character and 0xFF stays U+00FF.
TEST(TypedTextTest, BytesFollowTheSameRuleAsTypedText) {
    // The command line hands over bytes; each is one Windows-1252 character.
    const std::string samples[] = {"12",  " 5 ",        "\x80\x81\xFF", "1\n2",
                                   "9\r", Bytes("a\0"), "v|w",          ""};
    for (const std::string& bytes : samples) {
        for (TypedField field : {TypedField::Value, TypedField::SaveName}) {
            QString text;
            for (const char b : bytes) {
                text += QChar(static_cast<char16_t>(static_cast<unsigned char>(b)));
            }
            text.replace(QChar(0x80), QChar(0x20AC));
            const TypedText fromBytes = TakeTypedText(field, std::string_view(bytes));
            const TypedText fromText = TakeTypedText(field, text);
            EXPECT_EQ(fromBytes.bytes, fromText.bytes) << bytes;
            EXPECT_EQ(fromBytes.refusal, fromText.refusal) << bytes;
        }
    }
}

} // namespace
} // namespace velmoria
