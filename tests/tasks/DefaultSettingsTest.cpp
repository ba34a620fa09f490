/*
 * Checks the compiled-in default settings text against the shipped file and against fixed
 * expectations of its shape. Each test reads the same kText: raw, cut into lines, through
 * SettingsFile::Parse or through TasksFromText. A change to the defaults must keep its byte count,
 * CRLF breaks, four-line sections, category order and counts, description forms and unique names,
 * or change them here.
 */
#include "tasks/DefaultSettings.h"

#include "document/ByteText.h"
#include "document/LineCutter.h"
#include "tasks/SettingsFile.h"
#include "tasks/TaskList.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace velmoria {
namespace {

const std::string_view kText = DefaultSettingsText();

TEST(DefaultSettings, SizeAndLineBreaks) {
    EXPECT_EQ(kText.size(), 3049u);
    EXPECT_EQ(kText.find('\0'), std::string_view::npos);
    EXPECT_NE(kText.back(), '\n');
    EXPECT_NE(kText.back(), '\r');
    // Every CR must be followed by LF and every LF preceded by CR, so only CRLF breaks occur; the
    // bounds checks keep the look-ahead and look-behind inside the text.
    for (std::size_t i = 0; i < kText.size(); ++i) {
        if (kText[i] == '\r') {
            ASSERT_TRUE(i + 1 < kText.size() && kText[i + 1] == '\n') << "lone CR at " << i;
        } else if (kText[i] == '\n') {
            ASSERT_TRUE(i > 0 && kText[i - 1] == '\r') << "lone LF at " << i;
        }
    }
}

TEST(DefaultSettings, CompiledInBytesEqualTheShippedFile) {
    QFile file(QStringLiteral(DEFAULT_INI_PATH));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << DEFAULT_INI_PATH;
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), kText);
}

// Section header, ItemName, Description, then a blank line before the next.
TEST(DefaultSettings, EverySectionIsHeaderItemNameDescription) {
    const std::vector<std::string_view> lines = CutLines(kText);
    // There are 27 sections of four lines each (header, ItemName, Description and a blank), less
    // the blank after the last, because the text ends without a line break: 108 - 1 = 107.
    ASSERT_EQ(lines.size(), 27u * 4 - 1);
    // A header is two or more capitalised words joined by underscores, as in [Change_Max_Lives].
    // An item name continues saved.Global. with a lower case letter, as in
    // saved.Global.bGotShield.
    const std::regex header(R"(\[[A-Z][a-z]+(_[A-Z][a-z]+)+\])");
    const std::regex itemName(R"(ItemName=saved\.Global\.[a-z][A-Za-z]*)");
    const std::regex description(R"(Description=\[(Ammo|Game|Inventory|Power|Tips)\].+)");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line(lines[i]);
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line);
        switch (i % 4) {
        case 0:
            EXPECT_TRUE(std::regex_match(line, header));
            break;
        case 1:
            EXPECT_TRUE(std::regex_match(line, itemName));
            break;
        case 2:
            EXPECT_TRUE(std::regex_match(line, description));
            break;
        default:
            EXPECT_EQ(line, "");
        }
    }
}

TEST(DefaultSettings, CategoriesInOrderWithTheirCounts) {
    const TaskList tasks = TasksFromText(kText);
    ASSERT_EQ(tasks.descriptions.size(), 27u);
    ASSERT_EQ(tasks.TaskItemNames.size(), 27u);
    std::vector<std::pair<std::string, int>> runs;
    for (const std::string& d : tasks.descriptions) {
        // Takes everything up to and including the first ], so "[Game] Change the rank" gives
        // "[Game]"; a description without ] gives an empty category.
        const std::string category = d.substr(0, d.find(']') + 1);
        // A new run starts whenever the category changes, so a category split across two places
        // shows as two runs and fails the comparison, as does any other order.
        if (runs.empty() || runs.back().first != category) {
            runs.emplace_back(category, 0);
        }
        ++runs.back().second;
    }
    // 4 + 9 + 2 + 7 + 5 = 27, so every description falls in one of these runs.
    const std::vector<std::pair<std::string, int>> expected = {
        {"[Ammo]", 4}, {"[Game]", 9}, {"[Inventory]", 2}, {"[Power]", 7}, {"[Tips]", 5}};
    EXPECT_EQ(runs, expected);
}

TEST(DefaultSettings, DescriptionForms) {
    const TaskList tasks = TasksFromText(kText);
    int gameWithoutSpace = 0;
    int powerOnTwo = 0;
    int powerOnOff = 0;
    for (const std::string& d : tasks.descriptions) {
        // [Game] descriptions without the space after the bracket are counted apart. [Power] ones
        // count only with the space, and their two endings add up to 2 + 5 = 7, so every [Power]
        // description has both the space and one of them.
        if (d.starts_with("[Game]") && !d.starts_with("[Game] ")) {
            ++gameWithoutSpace;
        }
        if (d.starts_with("[Power] ")) {
            if (d.ends_with(" On (2) / Off (0)")) {
                ++powerOnTwo;
            } else if (d.ends_with(" On/Off")) {
                ++powerOnOff;
            }
        }
    }
    EXPECT_EQ(gameWithoutSpace, 2);
    EXPECT_EQ(powerOnTwo, 2);
    EXPECT_EQ(powerOnOff, 5);
}

// A repeated section or item name would make two tasks show the same entry.
TEST(DefaultSettings, SectionsAndItemNamesAreUnique) {
    const SettingsFile settings = SettingsFile::Parse(kText);
    const std::vector<std::string> sections = settings.Sections();
    const TaskList tasks = TasksFromText(kText);
    // Each unordered pair is checked once; section names must differ even ignoring case, while
    // item names only need to differ exactly.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        for (std::size_t j = i + 1; j < sections.size(); ++j) {
            EXPECT_FALSE(EqualsIgnoreCase(sections[i], sections[j])) << sections[i];
            EXPECT_NE(tasks.TaskItemNames[i], tasks.TaskItemNames[j]);
        }
    }
}

TEST(DefaultSettings, HoldsTheFiveKnownRowsVerbatim) {
    const SettingsFile settings = SettingsFile::Parse(kText);
    struct Row {
        const char* section;
        const char* itemName;
        const char* description;
    };
    const Row rows[] = {
        {"Change_Lives", "saved.Global.dartLives", "[Game] Change the number of lives"},
        {"Change_Max_Lives", "saved.Global.maxLives", "[Game] Change the maximum number of lives"},
        {"Change_Max_Health", "saved.Global.maxHealth",
         "[Game] Change the maximum amount of health"},
        {"Change_Rank", "saved.Global.rank", "[Game] Change the rank"},
        {"Power_Shield", "saved.Global.bGotShield", "[Power] Shield On/Off"},
    };
    const std::vector<std::string> sections = settings.Sections();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.section);
        // The section must appear exactly once, compared byte for byte, unlike the case-ignoring
        // check above.
        EXPECT_EQ(std::count(sections.begin(), sections.end(), row.section), 1);
        EXPECT_EQ(settings.Value(row.section, "ItemName", "-"), row.itemName);
        EXPECT_EQ(settings.Value(row.section, "Description", "-"), row.description);
    }
}

} // namespace
} // namespace velmoria
