// Opening a save as both windows tell it, and where the Open dialog starts.

#include "session/OpenReport.h"

#include "document/SaveDocument.h"
#include "document/UserErrors.h"
#include "platform/File.h"
#include "session/OpenFolder.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velmoria {
namespace {

namespace fs = std::filesystem;
using testing::Header;
using testing::Join;
using testing::ReadFile;
using testing::SaveBytes;
using testing::WriteFile;

// The header plus a table line and one entry. The same bytes serve as an accepted save and, with a
// NUL and tail appended, as the base whose size gives the offset the NUL message names.
std::string Save() {
    return SaveBytes(Join(Header("MySave", "cabh"), {"Table|", "saved.Global.dartLives|3"}));
}

struct OpenCase {
    const char* name;
    std::string bytes;
    OpenKind kind;
    bool opened;
    std::vector<std::string> lines; // after the first, "*" for bold
};

// Gives every case its own scratch directory, so the file each case writes cannot be seen by
// another.
class OpenReportTest : public ::testing::TestWithParam<OpenCase> {
protected:
    testing::Scratch dir_;
};

// Writes the bytes to a path with a space in it, opens them through OpenAndReport on a fresh
// EditingSession, and checks that report.opened agrees with the session's own IsOpen.
TEST_P(OpenReportTest, TellsTheOpenAndWhatItFound) {
    const OpenCase& c = GetParam();
    const fs::path path = dir_ / "slot 1.sav";
    ASSERT_TRUE(WriteFile(path, c.bytes));
    EditingSession session;
    const OpenReport report = OpenAndReport(session, path, c.kind);
    EXPECT_EQ(report.opened, c.opened);
    EXPECT_EQ(session.IsOpen(), c.opened);
    // The report always starts with the line naming the file, so it holds one line more than the
    // case lists.
    ASSERT_EQ(report.lines.size(), c.lines.size() + 1);
    // The path is a part of its own, so each window shows its control
    // characters as escapes.
    const LogLine& first = report.lines[0].line;
    // That first line is split into a prefix, the path as its own part, and the closing quote.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].text,
              c.kind == OpenKind::ReadAgain ? "Read the file again: \"" : "Opened file \"");
    EXPECT_EQ(first[1].kind, LogPart::Kind::Path);
    EXPECT_EQ(first[1].text, platform::PathText(path));
    EXPECT_EQ(first[2].text, "\"");
    EXPECT_FALSE(report.lines[0].bold);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const SessionLine& line = report.lines[i + 1];
        // LineBytes joins the parts' text, and a leading "*" stands for bold, so one string
        // compares both text and weight.
        EXPECT_EQ((line.bold ? "*" : "") + LineBytes(line.line), c.lines[i]);
    }
}

// In TextEndsAtNul the NUL is appended straight after Save(), so its offset equals Save().size().
// The five bytes of "\0tail" count the NUL itself plus four letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenReportTest,
    ::testing::Values(OpenCase{"Accepted", Save(), OpenKind::Chosen, true, {}},
                      OpenCase{"ReadAgain", Save(), OpenKind::ReadAgain, true, {}},
                      OpenCase{"Refused",
                               "not a save\n",
                               OpenKind::Chosen,
                               false,
                               {"*" + std::string(kRefusedMessage)}},
                      OpenCase{"TextEndsAtNul",
                               Save() + std::string("\0tail", 5),
                               OpenKind::Chosen,
                               true,
                               {"*The text ends at a NUL byte at byte " +
                                std::to_string(Save().size()) +
                                ": the 5 bytes from there on will not be kept"}}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// A missing file throws UserError instead of returning a report, and the session stays closed.
TEST(OpenReport, AFileThatCannotBeReadIsAnErrorWithNoLine) {
    testing::Scratch dir;
    EditingSession session;
    EXPECT_THROW(OpenAndReport(session, dir / "missing.sav", OpenKind::Chosen), UserError);
    EXPECT_FALSE(session.IsOpen());
}

// Which folder the dialog starts in, in the order the rule gives.
TEST(OpenFolder, StartFolderTakesTheFirstThatIsThere) {
    // The remembered folder wins only when it exists as a directory. Otherwise the newest save's
    // folder is used, then the first game place, then home. The newest save and the places are
    // never created, yet "saves" and place1 are still chosen.
    testing::Scratch dir;
    const fs::path remembered = dir / "remembered";
    const fs::path saves = dir / "saves";
    fs::create_directories(remembered);
    fs::create_directories(saves);
    const fs::path newest = saves / "newest.sav";
    const std::vector<fs::path> places = {dir / "place1", dir / "place2"};
    const fs::path home = dir / "home";
    struct Case {
        const char* name;
        std::optional<fs::path> remembered;
        fs::path newest;
        std::vector<fs::path> places;
        fs::path expected;
    };
    const Case cases[] = {
        {"remembered", remembered, newest, places, remembered},
        {"remembered gone", dir / "gone", newest, places, saves},
        {"remembered a file", newest, newest, places, saves},
        {"none remembered", std::nullopt, newest, places, saves},
        {"no save found", std::nullopt, {}, places, places.front()},
        {"no game folder", std::nullopt, {}, {}, home},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartFolder(c.remembered, c.newest, c.places, home), c.expected) << c.name;
    }
}

// Values as QSettings writes them into its INI files, so either window (and
// an older editor) reads what the other wrote.
TEST(OpenFolder, ValuesAreWrittenAsQSettingsWritesThem) {
    struct Case {
        std::string value;
        std::string text;
    };
    // Backslashes double, and a comma, semicolon, or leading or trailing blank makes the value
    // quoted. A quote is escaped but not quoted, a leading @ doubles, and a tab becomes \t. Other
    // control bytes become \x with unpadded hex (\x1), and NUL becomes \0. A hex digit right after
    // such an escape is escaped too (1 becomes \x31, a becomes \x61), so it is not read as more
    // digits of that escape, while z after \x1 stays. UTF-8 bytes pass unchanged.
    const Case cases[] = {
        {"/home/ann/Profiles", "/home/ann/Profiles"},
        {"C:\\Users\\Ann", "C:\\\\Users\\\\Ann"},
        {"/a,b", "\"/a,b\""},
        {"/a;b=c", "\"/a;b=c\""},
        {" /lead", "\" /lead\""},
        {"/trail ", "\"/trail \""},
        {"/say \"hi\"", "/say \\\"hi\\\""},
        {"@home", "@@home"},
        {"/tab\there", "/tab\\there"},
        {std::string("/nul\0"
                     "1",
                     6),
         "/nul\\0\\x31"},
        {"/ctl\x01z", "/ctl\\x1z"},
        {"/ctl\x1f"
         "a",
         "/ctl\\x1f\\x61"},
        {"/caf\xC3\xA9", "/caf\xC3\xA9"},
    };
    // Both directions run on every row, so each row is a round trip.
    for (const Case& c : cases) {
        EXPECT_EQ(IniValueText(c.value), c.text) << c.value;
        EXPECT_EQ(IniValueOfText(c.text), c.value) << c.text;
    }
    // Blanks around an unquoted value are not part of it.
    EXPECT_EQ(IniValueOfText("  /a b  "), "/a b");
}

// The store's file and folders do not exist yet, so nothing is remembered at first.
TEST(OpenFolder, TheStoreKeepsTheFolderAndTheRestOfTheFile) {
    testing::Scratch dir;
    const fs::path file = dir / "config" / "velmoria-editor" / "editor.ini";
    const OpenFolderStore store(file);
    EXPECT_FALSE(store.Remembered());

    // Made with its folders, as QSettings makes it.
    const fs::path saves = dir / "my, saves";
    // The parent of the given file is kept, not the file. The comma in "my, saves" makes the
    // written value quoted.
    store.RememberFolderOf(saves / "slot1.sav");
    ASSERT_TRUE(store.Remembered());
    EXPECT_EQ(*store.Remembered(), saves);
    EXPECT_EQ(ReadFile(file),
              "[Open]\nLastFolder=" + IniValueText(platform::PathText(saves)) + "\n");

    // Another section and key of the file stay; the key is replaced where it stands.
    ASSERT_TRUE(
        WriteFile(file, "[General]\nsize=@Size(1 2)\n\n[Open]\nLastFolder=/old\nOther=1\n"));
    EXPECT_EQ(*store.Remembered(), fs::path("/old"));
    const fs::path other = dir / "other";
    store.RememberFolderOf(other / "b.sav");
    EXPECT_EQ(ReadFile(file), "[General]\nsize=@Size(1 2)\n\n[Open]\nLastFolder=" +
                                  IniValueText(platform::PathText(other)) + "\nOther=1\n");

    // A key of the same name in another section is not the folder.
    ASSERT_TRUE(WriteFile(file, "[Other]\nLastFolder=/not\n"));
    // A LastFolder key under another section is ignored. Writing then appends a new [Open] section
    // after a blank line and leaves [Other] as it was.
    EXPECT_FALSE(store.Remembered());
    store.RememberFolderOf(other / "b.sav");
    EXPECT_EQ(*store.Remembered(), other);
    EXPECT_EQ(ReadFile(file), "[Other]\nLastFolder=/not\n\n[Open]\nLastFolder=" +
                                  IniValueText(platform::PathText(other)) + "\n");
}

// The store's folder cannot be made because a file named config stands in its way. Remembering
// fails without throwing and leaves nothing remembered, and a store with an empty path behaves the
// same.
TEST(OpenFolder, AStoreThatCannotBeWrittenSaysNothing) {
    testing::Scratch dir;
    // A file where the store's folder should be.
    ASSERT_TRUE(WriteFile(dir / "config", "a file"));
    const OpenFolderStore store(dir / "config" / "velmoria-editor" / "editor.ini");
    EXPECT_NO_THROW(store.RememberFolderOf(dir / "a.sav"));
    EXPECT_FALSE(store.Remembered());
    EXPECT_NO_THROW(OpenFolderStore(fs::path()).RememberFolderOf(dir / "a.sav"));
}

} // namespace
} // namespace velmoria
