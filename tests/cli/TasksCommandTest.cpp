// End-to-end runs of velmoria-save tasks.

#include "tests/cli/ToolRunner.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velmoria::testing;

namespace {

// The same name appears twice ("saved.Global.rank" is 4, then 9), and kIniOutput shows the first
// one is used. "saved.Global.bGotShield" has no '|' and prints with an empty value. The blanks
// around maxLives's value are printed as stored.
const std::vector<std::string> kEntries = {
    "saved.Global.rank|4",      "Table|saved",
    "saved.Global.dartLives|3", "saved.Global.rank|9",
    "saved.Global.bGotShield",  "saved.Global.maxLives|  5  ",
};

// The sections are broken by CR LF, by LF and by a lone CR. [Lives] and [lives] differ only in
// case. [Gone] has no Description. [Bare] has no keys at all.
const char kIni[] = "; my own tasks\r\n"
                    "[Rank]\r\nDescription=Rank first\r\nItemName=saved.Global.rank\r\n"
                    "[Lives]\nItemName=saved.Global.dartLives\nDescription=  Lives  left  \n"
                    "[Shield]\rItemName=saved.Global.bGotShield\rDescription=Shield\r"
                    "[Gone]\r\nItemName=saved.Global.nothing\r\n"
                    "[Bare]\r\n"
                    "[lives]\r\nItemName=saved.Global.maxLives\r\nDescription=Max lives\r\n";

// One two-line block per section, in file order. Both [Lives] and [lives] print the keys of the
// later [lives] section. A missing Description prints the "No description" line. A missing
// ItemName prints "(no ItemName)". An item absent from the save prints ": not found".
const char kIniOutput[] = "Rank first\n  saved.Global.rank = 4\n"
                          "Max lives\n  saved.Global.maxLives =   5  \n"
                          "Shield\n  saved.Global.bGotShield = \n"
                          "No description item in ini!\n  saved.Global.nothing: not found\n"
                          "No description item in ini!\n  (no ItemName): not found\n"
                          "Max lives\n  saved.Global.maxLives =   5  \n";

// Each test gets its own temporary folder from ToolTest. The helpers here place a runnable copy of
// the tool in that folder, so the test decides which ini lies beside it.
class TasksCommandTest : public ToolTest {
protected:
    // A copy of the tool in its own folder, to control what lies beside it.
    QString ToolCopy() {
        const QString copy = Path(QStringLiteral("velmoria-save"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VELMORIA_SAVE_TOOL), copy));
        // The copy is given the built tool's permissions so that it can be run.
        QFile::setPermissions(copy, QFile::permissions(QStringLiteral(VELMORIA_SAVE_TOOL)));
        return copy;
    }
    // This is the canonical form of the folder's path, so the expected "Tasks from:" text matches
    // the path the tool prints even when the temporary folder's path goes through a symbolic link.
    QString BesideIni() const { return QDir(canonical()).filePath("VelmoraSavedGameEditor.ini"); }
    QString canonical() const { return QFileInfo(dir.path()).canonicalFilePath(); }
};

// The file given with --ini is named on the first line and read but left byte for byte as it was.
// Standard error stays empty.
TEST_F(TasksCommandTest, NamedSettingsFileListsEveryTaskWithItsValue) {
    const QString save = Fixture(CrLfSave("bvwc", kEntries), "a.sav");
    const QString ini = Fixture(kIni, "mine.ini");
    const ToolRun r = RunTool({"tasks", save, "--ini", ini});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Tasks from: " + ini.toStdString() + "\n" + kIniOutput);
    EXPECT_EQ(ReadFile(ini), std::string(kIni));
    EXPECT_EQ(r.err, "");
}

// --ini may come before SAVE as well as after it.
TEST_F(TasksCommandTest, OptionMayComeFirst) {
    const QString save = Fixture(CrLfSave("bvwc", kEntries), "a.sav");
    const QString ini = Fixture("[T]\nItemName=saved.Global.rank\nDescription=Rank", "t.ini");
    const ToolRun r = RunTool({"tasks", "--ini", ini, save});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Tasks from: " + ini.toStdString() + "\nRank\n  saved.Global.rank = 4\n");
}

// With no --ini, the tool reads VelmoraSavedGameEditor.ini from its own folder. That is why it
// runs from a copy placed beside the test's ini.
TEST_F(TasksCommandTest, WithoutIniUsesTheFileBesideTheTool) {
    const QString tool = ToolCopy();
    EXPECT_TRUE(WriteFile(BesideIni(), kIni));
    const QString save = Fixture(CrLfSave("bvwc", kEntries), "a.sav");
    const ToolRun r = RunTool(tool, {"tasks", save});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Tasks from: " + BesideIni().toStdString() + "\n" + kIniOutput);
}

// With no ini beside the tool, the listing comes from the tool itself and no ini file is created.
// Three of its tasks are checked for their values from kEntries.
TEST_F(TasksCommandTest, WithNothingBesideTheToolUsesTheBuiltInDefaultAndWritesNothing) {
    const QString tool = ToolCopy();
    const QString save = Fixture(CrLfSave("bvwc", kEntries), "a.sav");
    const ToolRun r = RunTool(tool, {"tasks", save});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(QFileInfo::exists(BesideIni()));
    EXPECT_TRUE(r.out.starts_with("Tasks from: compiled-in default\n")) << r.out;
    EXPECT_NE(r.out.find("\n[Game] Change the number of lives\n  saved.Global.dartLives = 3\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n[Game] Change the rank\n  saved.Global.rank = 4\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n[Power] Shield On/Off\n  saved.Global.bGotShield = \n"),
              std::string::npos);
    // The listing has one header line plus two lines per task. The save holds 4 of the default's
    // items, so 27 tasks give 55 lines and 23 "not found" lines.
    std::size_t lines = 0;
    std::size_t notFound = 0;
    // The ++at steps past each match, so the next find starts after it and no line break is
    // counted twice.
    for (std::size_t at = 0; (at = r.out.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
    }
    for (std::size_t at = 0; (at = r.out.find(": not found\n", at)) != std::string::npos; ++at) {
        ++notFound;
    }
    EXPECT_EQ(lines, 1u + 27 * 2);
    EXPECT_EQ(notFound, 27u - 4);
}

// A missing ini and a folder given as the ini both exit 1 and quote the path. The missing file is
// not created by the failed read.
TEST_F(TasksCommandTest, FailuresNameTheFileAndExitOne) {
    const QString save = Fixture(CrLfSave("bvwc", kEntries), "a.sav");
    const QString missing = Path("missing.ini");
    ToolRun r = RunTool({"tasks", save, "--ini", missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("\"" + missing.toStdString() + "\""), std::string::npos) << r.err;
    EXPECT_FALSE(QFileInfo::exists(missing));

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    r = RunTool({"tasks", save, "--ini", Path("folder.ini")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("folder.ini\""), std::string::npos) << r.err;

    // The file holds ini text rather than a save, so reading it as SAVE fails with the
    // invalid-save message.
    const QString notSave = Fixture("[T]\nItemName=x\n", "not.sav");
    r = RunTool({"tasks", notSave});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Not a valid Velmoria saved game file"), std::string::npos) << r.err;
}

// Usage mistakes exit 2, and help exits 0, both from the real tool. An empty --ini argument counts
// as a missing one.
TEST(TasksCommandUsage, UsageErrorsExitTwoAndHelpExitsZero) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"tasks"}, 2, "missing SAVE"},
        {{"tasks", "a.sav", "--ini"}, 2, "--ini needs a file"},
        {{"tasks", "a.sav", "--ini", ""}, 2, "--ini needs a file"},
        {{"tasks", "a.sav", "--ini", "x", "--ini", "y"}, 2, "--ini given twice"},
        {{"tasks", "a.sav", "b.sav"}, 2, "unexpected argument \"b.sav\""},
        {{"tasks", "a.sav", "--set"}, 2, "unknown option \"--set\""},
        {{"tasks", "--help"}, 0, "Usage: velmoria-save tasks SAVE [--ini FILE]"},
        {{"--help"}, 0, "velmoria-save tasks SAVE [--ini FILE]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // The message may reach either stream, so both are searched together.
        EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << r.out << r.err;
    }
}

} // namespace
