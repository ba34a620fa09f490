// What the tree's value column shows, decided once for both windows: a fault
// here shows in both, so the cases are the bytes a save can hold, the cut of
// a long value and the rows that show nothing.

#include "session/ValueColumnText.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace velmoria {
namespace {

using namespace std::string_literals;

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::u16string Repeat16(std::u16string_view piece, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(ValueColumnText, BytesAsShown) {
    struct Case {
        const char* what;
        std::string value;
        std::u16string shown;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"plain", "42", u"42"},
        {"blanks kept", " a b ", u" a b "},
        {"line breaks", "a\nb\r\nc", u"a\\nb\\r\\nc"},
        {"tab and NUL", "\t\0x"s, u"\\t\\0x"},
        {"other C0 and DEL", "\x01\x1F\x7F", u"\\x01\\x1F\\x7F"},
        // The bytes Windows-1252 leaves unassigned are the C1 controls.
        {"unassigned bytes", "\x81\x8D\x8F\x90\x9D", u"\\x81\\x8D\\x8F\\x90\\x9D"},
        // The code page's own characters, not Latin-1's C1 controls.
        {"code page letters", "\x80\x8A\x99\x9F", u"\u20AC\u0160\u2122\u0178"},
        {"Latin-1 half", "caf\xE9\xA0\xFF", u"caf\u00E9\u00A0\u00FF"},
        {"a bar in the value", "x|y", u"x|y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueColumnText(c.value), c.shown) << c.what;
    }
}

TEST(ValueColumnText, LongValueShowsItsStart) {
    const std::size_t n = kValueColumnCharacters;
    struct Case {
        const char* what;
        std::string value;
        std::u16string shown;
    };
    const Case cases[] = {
        {"exactly the limit", Repeat("a", n), Repeat16(u"a", n)},
        {"one more", Repeat("a", n) + "b", Repeat16(u"a", n) + u"\u2026"},
        {"a megabyte", Repeat("z", 1 << 20), Repeat16(u"z", n) + u"\u2026"},
        // The limit counts the value's characters, not the escapes shown.
        {"escapes within the limit", Repeat("\n", n), Repeat16(u"\\n", n)},
        {"escapes past the limit", Repeat("\n", n + 1), Repeat16(u"\\n", n) + u"\u2026"},
        {"cut before a control", Repeat("a", n) + "\x01", Repeat16(u"a", n) + u"\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueColumnText(c.value), c.shown) << c.what;
    }
}

TEST(ValueColumnText, RowsOfTheTree) {
    EntryTree tree;
    tree.Build({"R1|1", "R2", "env|x|y", "k|", "Table|T1", "c1|a\tb", "c2|", "Tables|odd|1"});
    struct Case {
        NodeId node;
        std::u16string shown;
    };
    const Case cases[] = {
        {0, u"1"},      // a top-level entry with a value
        {1, u""},       // no separator: no value
        {2, u""},       // a prefix that never carries a value
        {3, u""},       // a separator and nothing after it
        {4, u""},       // a table
        {5, u"a\\tb"},  // a child's value
        {6, u""},       // a child without one
        {7, u""},       // a table line with an odd marker
        {99, u""},      // no such node
        {kNoNode, u""}, //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueColumnText(tree, c.node), c.shown) << c.node;
    }
}

TEST(ValueColumnText, FollowsEditsAndTheirUndo) {
    EntryTree tree;
    tree.Build({"Table|T", "c|old"});
    tree.SetValue(1, "new\n");
    EXPECT_EQ(ValueColumnText(tree, 1), u"new\\n");
    tree.SetValue(1, "");
    EXPECT_EQ(ValueColumnText(tree, 1), u"");
    tree.RevertValue(1);
    EXPECT_EQ(ValueColumnText(tree, 1), u"old");
    // A table given a value still shows none: none is written for it.
    tree.SetValue(0, "7");
    EXPECT_EQ(ValueColumnText(tree, 0), u"");
}

TEST(ValueColumnText, Utf8IsTheSameText) {
    EntryTree tree;
    tree.Build({"a|caf\xE9\x80\x01"s, "b|" + Repeat("x", kValueColumnCharacters + 1), "Table|t"});
    EXPECT_EQ(ValueColumnUtf8(tree, 0), "caf\xC3\xA9\xE2\x82\xAC\\x01");
    EXPECT_EQ(ValueColumnUtf8(tree, 1), Repeat("x", kValueColumnCharacters) + "\xE2\x80\xA6");
    EXPECT_EQ(ValueColumnUtf8(tree, 2), "");
}

} // namespace
} // namespace velmoria
