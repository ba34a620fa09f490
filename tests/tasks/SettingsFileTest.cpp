/*
 * Tests SettingsFile::Parse and Value over a table of settings texts, and TasksFromText, which
 * turns such a text into parallel lists of task descriptions and item names. Each row lists the
 * sections Parse must report in order, plus lookups whose results are compared with the fallback
 * that Value returns for a missing section or key. The rows pin down the parsing rules: CR, LF or
 * CRLF breaks, a NUL ending the text, ";" comments, trimmed keys and values, case-insensitive
 * names where the later of two duplicates answers, and no special meaning for quotes or a leading
 * byte order mark.
 */
#include "tasks/SettingsFile.h"

#include "tasks/TaskList.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using namespace std::string_literals;

// No row stores this text, so getting it back shows the lookup found nothing.
constexpr std::string_view kFallback = "<fallback>";

struct Lookup {
    std::string section;
    std::string key;
    // nullopt: the lookup must give the fallback.
    std::optional<std::string> expected;
};

struct SettingsCase {
    const char* label;
    std::string text;
    std::vector<std::string> sections;
    std::vector<Lookup> lookups;
};

// gtest calls this to print a failing row by its label instead of its bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.label;
}

class SettingsFileCases : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFileCases, SectionsAndLookups) {
    const SettingsCase& c = GetParam();
    const SettingsFile settings = SettingsFile::Parse(c.text);
    EXPECT_EQ(settings.Sections(), c.sections);
    for (const Lookup& lookup : c.lookups) {
        // One row holds several lookups, so this names the one that failed.
        SCOPED_TRACE("[" + lookup.section + "] " + lookup.key);
        const std::string value = settings.Value(lookup.section, lookup.key, kFallback);
        // A nullopt expectation becomes the fallback itself.
        EXPECT_EQ(value, lookup.expected.value_or(std::string(kFallback)));
    }
}

// Further rules the rows hold: a value loses surrounding blanks and the trailing \x01 but keeps
// inner spaces; only the first "=" splits, so "= no name" sets the empty key; a line without "="
// sets no key; a blank-only value is present but empty; ";" after leading blanks comments out a
// line, yet "[;x]" is a header; "[]" names the empty section; lines before the first header belong
// to no section, not even "".
const SettingsCase kSettingsCases[] = {
    {"DuplicateSectionsDifferingInCaseUseTheLater",
     "[A]\r\nDescription=first\r\nItemName=one\r\n\r\n[a]\r\nDescription=second\r\n",
     {"A", "a"},
     {{"A", "Description", "second"},
      {"a", "Description", "second"},
      // The earlier section is not consulted, even for a key only it has.
      {"A", "ItemName", std::nullopt}}},
    {"ValuesTrimmedInnerBlanksKept",
     "[T]\r\nDescription=  spaced  text  \r\n\t ItemName \t=\t saved.Global.x \x01\r\n",
     {"T"},
     {{"T", "Description", "spaced  text"}, {"T", "ItemName", "saved.Global.x"}}},
    {"SemicolonLinesAreComments",
     "[T]\r\n;Description=hidden\r\n   ; ItemName=hidden too\r\n[;x]\r\n",
     {"T", ";x"},
     {{"T", "Description", std::nullopt}, {"T", "ItemName", std::nullopt}}},
    {"HashLinesAreNotComments",
     "[T]\r\n#Description\r\n#ItemName=kept\r\n",
     {"T"},
     {{"T", "Description", std::nullopt},
      // Lacking "=", the line has no key at all, not even its own text.
      {"T", "#Description", std::nullopt},
      {"T", "#ItemName", "kept"}}},
    {"LoneHeader", "[Only]", {"Only"}, {{"Only", "Description", std::nullopt}}},
    {"RepeatedKeyLastWinsIgnoringCase",
     "[T]\r\nItemName=a\r\nITEMNAME=b\r\nDescription=d\r\nitemname=c\r\n",
     {"T"},
     {{"T", "ItemName", "c"}, {"t", "description", "d"}}},
    {"LoneCrBreaks",
     "[A]\rDescription=x\r\r[B]\rDescription=y",
     {"A", "B"},
     {{"A", "Description", "x"}, {"B", "Description", "y"}}},
    {"LoneLfBreaks",
     "[A]\nDescription=x\n\n[B]\nDescription=y\n",
     {"A", "B"},
     {{"A", "Description", "x"}, {"B", "Description", "y"}}},
    {"NulEndsTheText",
     "[A]\r\nDescription=x\0y\r\n[B]\r\nDescription=z\r\n"s,
     {"A"},
     {{"A", "Description", "x"}, {"B", "Description", std::nullopt}}},
    {"LinesBeforeTheFirstSectionIgnored",
     "Description=early\r\nItemName=early\r\n[A]\r\nItemName=i\r\n",
     {"A"},
     {{"A", "Description", std::nullopt},
      {"A", "ItemName", "i"},
      {"", "Description", std::nullopt}}},
    {"FurtherEqualsStayInTheValue",
     "[T]\r\nItemName = a=b = c \r\n= no name\r\n",
     {"T"},
     {{"T", "ItemName", "a=b = c"}, {"T", "", "no name"}}},
    {"PresentButEmptyIsNotMissing",
     "[T]\r\nDescription=\r\nItemName=   \r\n",
     {"T"},
     {{"T", "Description", ""}, {"T", "ItemName", ""}}},
    {"KeyWithoutEqualsNeverFound",
     "[T]\r\nItemName\r\n",
     {"T"},
     {{"T", "ItemName", std::nullopt}, {"T", "", std::nullopt}}},
    {"HeaderNamesTrimmedAndHeaderNeedsBothBrackets",
     "[  Spaced Name  ]\r\nDescription=d\r\n[Not] a header\r\n[]\r\n[\r\n]\r\n",
     {"Spaced Name", ""},
     {{"Spaced Name", "Description", "d"}, {"Spaced Name", "[Not] a header", std::nullopt}}},
    {"Windows1252CaseMapsForNamesAndKeys",
     "[\xC9T\xC9]\r\nD\xC9J\xC0=accented\r\n",
     {"\xC9T\xC9"},
     {{"\xE9t\xE9", "d\xE9j\xE0", "accented"}, {"ETE", "DEJA", std::nullopt}}},
    {"QuotesAreOrdinaryBytes",
     "[\"Q\"]\r\n\"Description\"=\"quoted\"\r\n",
     {"\"Q\""},
     {{"\"Q\"", "\"Description\"", "\"quoted\""}, {"Q", "Description", std::nullopt}}},
    {"ByteOrderMarkNotRecognised", "\xEF\xBB\xBF[A]\r\nDescription=x\r\n", {}, {}},
    {"MissingSection", "[A]\r\nDescription=x\r\n", {"A"}, {{"B", "Description", std::nullopt}}},
    {"EmptyText", "", {}, {{"", "", std::nullopt}}},
};

// Each instance is named after its row's label, so labels must stay unique and made only of
// characters gtest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Table, SettingsFileCases, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TasksFromText, SameNamedSectionsBothShowTheLaterTask) {
    const TaskList tasks =
        TasksFromText("[A]\r\nItemName=saved.Global.first\r\nDescription=First\r\n"
                      "[B]\r\nDescription=Middle\r\n"
                      "[a]\r\nItemName=saved.Global.second\r\nDescription=Second");
    // [A] and [a] are one section by case, so both of their tasks take the later section's keys,
    // while [B], with no ItemName, gives an empty item name; there is one task per header, in file
    // order.
    EXPECT_EQ(tasks.descriptions, (std::vector<std::string>{"Second", "Middle", "Second"}));
    EXPECT_EQ(tasks.TaskItemNames,
              (std::vector<std::string>{"saved.Global.second", "", "saved.Global.second"}));
}

TEST(TasksFromText, LoneHeaderGivesOneTaskWithoutDescriptionOrItem) {
    const TaskList tasks = TasksFromText("[Lonely]");
    // With no Description key the task gets kNoDescription, and a missing ItemName gives the empty
    // string.
    EXPECT_EQ(tasks.descriptions, std::vector<std::string>{std::string(kNoDescription)});
    EXPECT_EQ(tasks.TaskItemNames, std::vector<std::string>{""});
}

TEST(TasksFromText, EmptyDescriptionStaysEmpty) {
    // A present but empty Description stays empty rather than becoming kNoDescription.
    const TaskList tasks = TasksFromText("[T]\nDescription=\nItemName=saved.Global.x");
    EXPECT_EQ(tasks.descriptions, std::vector<std::string>{""});
    EXPECT_EQ(tasks.TaskItemNames, std::vector<std::string>{"saved.Global.x"});
}

TEST(TasksFromText, NoSectionsGivesNoTasks) {
    // A key before any header and a header behind ";" make no section, so there are no tasks.
    const TaskList tasks = TasksFromText("ItemName=saved.Global.x\r\n; [Commented]\r\n");
    EXPECT_TRUE(tasks.descriptions.empty());
    EXPECT_TRUE(tasks.TaskItemNames.empty());
}

} // namespace
} // namespace velmoria
