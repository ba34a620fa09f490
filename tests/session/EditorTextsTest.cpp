// The texts both windows show, decided once: a fault here shows in both.

#include "session/EditorTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace velmoria {
namespace {

TEST(EditorTexts, ApplicationTitleOfProgramFileName) {
    struct Case {
        std::string_view file;
        std::string_view title;
    };
    const Case cases[] = {
        {"velmoria-editor", "velmoria-editor"},     // no dot: all of it
        {"SaveEditor.exe", "Saveeditor"},           // the extension goes, the rest lowered
        {"VELMORIA-Editor.exe", "Velmoria-editor"}, //
        {"My.Tool.exe", "My"},                      // up to the first dot only
        {"a.B.exe", "a"},                           // the first character as it is
        {"AZ.exe", "Az"},                           // Z, the last of A-Z, lowered
        {"@[`{", "@[`{"},                           // the neighbours of A-Z kept
        {".hidden", ""},                            // a dot first: nothing before it
        {"", ""},
        // Bytes of UTF-8 kept as they are: the name is never cut mid-character.
        {"\xc3\x89"
         "DIT.exe",
         "\xc3\x89"
         "dit"},
        {"A\xc3\x89\xc3\x89", "A\xc3\x89\xc3\x89"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationTitle(c.file), c.title) << c.file;
    }
}

TEST(EditorTexts, ErrorReportTextEndsInFullStop) {
    struct Case {
        std::string_view message;
        std::string_view shown;
    };
    const Case cases[] = {
        {"Cannot open file \"x\". No such file", "Cannot open file \"x\". No such file."},
        {"Done.", "Done."},
        {"Oops!", "Oops!"},              // ! (0x21) sorts below .
        {"(x)", "(x)"},                  // ) (0x29) sorts below .
        {"a \"", "a \""},                // " (0x22) sorts below .
        {"a-", "a-"},                    // - (0x2D), just below .
        {"a/", "a/."},                   // / (0x2F), just above .
        {"Why?", "Why?."},               // ? (0x3F) sorts above .
        {"size 12", "size 12."},         // a digit
        {"caf\xc3\xa9", "caf\xc3\xa9."}, // a character beyond ASCII sorts above .
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorReportText(c.message), c.shown) << c.message;
    }
}

TEST(EditorTexts, VersionIsTheBuilds) {
    EXPECT_EQ(EditorVersion(), VELMORIA_VERSION);
    const auto lines = OpeningLogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Velmoria Saved Game Editor " VELMORIA_VERSION);
    EXPECT_EQ(lines[1], "By Edda Marrow");
    EXPECT_EQ(lines[2], "https://www.marrowsoft.example/velmoria");
}

TEST(EditorTexts, MessageBoxTextBreaksLinesOnce) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        {"a\r\nb", "a\nb"},   {"a\rb", "a\nb"},   {"a\nb", "a\nb"}, {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"}, {"end\r", "end\n"}, {"", ""},         {"\xc3\xa9\r\n", "\xc3\xa9\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxText(c.text), c.shown) << c.text;
    }
}

TEST(EditorTexts, QuestionAndTitles) {
    EXPECT_EQ(SaveChangesQuestion("Profile one", kBeforeClosing),
              "Save changes to \"Profile one\" before closing?");
    EXPECT_EQ(SaveChangesQuestion("x", kBeforeOpeningAnother),
              "Save changes to \"x\" before opening another file?");
    EXPECT_EQ(WindowTitle(), "Velmoria Saved Game Editor");
    EXPECT_EQ(WindowTitle("Profile one", "*"), "Profile one* - Velmoria Saved Game Editor");
    EXPECT_EQ(WindowTitle("Profile one", ""), "Profile one - Velmoria Saved Game Editor");
}

} // namespace
} // namespace velmoria
