// The byte rule both ways: every byte one character, every character of the
// rule one byte, nothing else taken back.

#include "document/Cp1252Utf8.h"

#include <QString>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace velmoria;

namespace {

// Builds the bytes 0 to 255 in order, for the whole-string round trip at the end of the first
// test.
std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

TEST(Cp1252Utf8, EveryByteIsOneCharacterAndComesBack) {
    const std::string bytes = AllBytes();
    // A failed insert means two bytes map to one code point, which would leave the reverse mapping
    // ambiguous.
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const char32_t c = Cp1252CodePoint(byte);
        EXPECT_TRUE(seen.insert(c).second)
            << "two bytes share U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(Cp1252ByteOf(c), byte) << b;
        // The UTF-8 of that character, as an independent encoder writes it.
        const std::string one(1, static_cast<char>(byte));
        // Compares against Qt's UCS-4 to UTF-8 conversion, so the expected bytes do not come from
        // the code under test.
        EXPECT_EQ(Cp1252ToUtf8(one), QString::fromUcs4(&c, 1).toUtf8().toStdString()) << b;
    }
    // All 256 bytes encoded and then decoded in one string must come back unchanged.
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(bytes)), bytes);
}

TEST(Cp1252Utf8, TheCodePageAndItsFiveGapsMapAsWindowsDoes) {
    struct Case {
        unsigned char byte;
        char32_t c;
    };
    // The gaps 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the C1 control with the same number, while
    // 0x9F maps to U+0178.
    const Case cases[] = {
        {0x41, U'A'},  {0x80, 0x20AC}, {0x81, 0x81},  {0x8D, 0x8D}, {0x8F, 0x8F},
        {0x90, 0x90},  {0x9D, 0x9D},   {0x9F, 0x178}, {0xA0, 0xA0}, {0xE9, 0xE9},
        {0x8A, 0x160}, {0x99, 0x2122}, {0xFF, 0xFF},  {0x00, 0x00}, {0x7F, 0x7F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252CodePoint(c.byte), c.c) << int{c.byte};
    }
    // Bytes that form UTF-8 are two characters, not one: "é" as C3 A9.
    EXPECT_EQ(Cp1252ToUtf8("\xc3\xa9"), "\xc3\x83\xc2\xa9");
    EXPECT_EQ(Cp1252ToUtf8("\xe9"), "\xc3\xa9");
    EXPECT_EQ(Cp1252ToUtf8(""), "");
}

TEST(Cp1252Utf8, TextThatNoBytesStandForIsRefused) {
    struct Case {
        std::string text;
        const char* why;
    };
    // Each row is either UTF-8 for a character outside the code page or malformed UTF-8; both must
    // give nullopt.
    const Case cases[] = {
        {"\xc4\x80", "U+0100 has no byte"},
        {"\xe2\x82\xad", "U+20AD has no byte"},
        {"\xf0\x9f\x98\x80", "U+1F600 has no byte"},
        {"\x80", "a lone continuation byte"},
        {"\xc3", "cut short"},
        {"a\xe2\x82", "cut short in the middle"},
        {"\xc0\xaf", "an overlong form"},
        {"\xe0\x80\xaf", "an overlong form of three"},
        {"\xed\xa0\x80", "a surrogate"},
        {"\xf4\x90\x80\x80", "past U+10FFFF"},
        {"\xff", "no UTF-8 byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1252(c.text), std::nullopt) << c.why;
    }
    // é, space, euro sign and U+0081 come back as E9, 20, 80 and 81, so the gap characters are
    // taken back too.
    EXPECT_EQ(Utf8ToCp1252("caf\xc3\xa9 \xe2\x82\xac\xc2\x81"), "caf\xe9 \x80\x81");
    EXPECT_EQ(Utf8ToCp1252(""), "");
}

} // namespace
