// edit and restore while a game runs in the save's Wine prefix: a real
// process, started inside a test prefix as Wine starts the game, is what
// the tool must see.

#include "tests/cli/ToolRunner.h"
#include "tests/support/ChildProcess.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>

using namespace velmoria::testing;

namespace {

constexpr const char* kGameExe = "C:\\Program Files\\Lanternworks\\Velmoria\\Velmoria.exe";

std::string SaveNamed(const std::string& name) {
    return SaveBytes(Join(Header(name, "bvwc"), {"Table|saved", "saved.gold|5"}), "\n");
}

class RunningGameCommandTest : public ToolTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ToolTest::SetUp());
        prefix = Path(QStringLiteral("prefix"));
        const QString profiles =
            prefix + QStringLiteral("/drive_c/Program Files/Lanternworks/Velmoria/Profiles");
        ASSERT_TRUE(QDir().mkpath(profiles));
        save = profiles + QStringLiteral("/slot1.sav");
        ASSERT_TRUE(WriteFile(save, SaveNamed("Before")));
    }
    void TearDown() override {
        StopProgram(game);
        ToolTest::TearDown();
    }
    // The game as Wine runs it: its Windows path as argv[0], WINEPREFIX set.
    void StartGame() {
        game = StartProgram({"/bin/sleep", kGameExe, {"WINEPREFIX=" + prefix.toStdString()}, "/"});
        ASSERT_GT(game, 0);
    }
    std::string Reason() const {
        return "Velmoria seems to be running (Velmoria.exe, process " + std::to_string(game) +
               "). The game may write over your changes when it saves.";
    }

    QString prefix;
    QString save;
    pid_t game = -1;
};

TEST_F(RunningGameCommandTest, EditAndRestoreRefuseWhileTheGameRuns) {
    // A backup to restore, made before the game starts.
    ToolRun r = RunTool({"edit", save, "--name", "Edited"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string edited = ReadFile(save);
    ASSERT_NO_FATAL_FAILURE(StartGame());

    const QStringList refused[] = {
        {"edit", save, "--name", "While running"},
        {"restore", save},
    };
    for (const QStringList& args : refused) {
        SCOPED_TRACE(args.join(' ').toStdString());
        r = RunTool(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(Reason()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--even-if-running"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(save), edited);
    }
}

TEST_F(RunningGameCommandTest, EvenIfRunningWrites) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ToolRun r = RunTool({"edit", save, "--name", "Anyway", "--even-if-running"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(save), SaveNamed("Anyway"));
    r = RunTool({"restore", "--even-if-running", save});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(save), SaveNamed("Before"));
}

TEST_F(RunningGameCommandTest, OnlyTheFileWrittenCounts) {
    // Out of the prefix the game cannot write over the result; read from it freely.
    ASSERT_NO_FATAL_FAILURE(StartGame());
    const QString out = Path(QStringLiteral("copy.sav"));
    ToolRun r = RunTool({"edit", save, "--name", "Copy", "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(out), SaveNamed("Copy"));
    EXPECT_EQ(ReadFile(save), SaveNamed("Before"));
    // Into the prefix it can.
    const QString inside = QFileInfo(save).absolutePath() + QStringLiteral("/slot2.sav");
    r = RunTool({"edit", out, "--name", "Back in", "-o", inside});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(Reason()), std::string::npos) << r.err;
    EXPECT_FALSE(QFileInfo::exists(inside));
}

TEST_F(RunningGameCommandTest, NoGameNoQuestion) {
    // A game in another prefix does not hold this save.
    const QString other = Path(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/drive_c")));
    game = StartProgram({"/bin/sleep", kGameExe, {"WINEPREFIX=" + other.toStdString()}, "/"});
    ASSERT_GT(game, 0);
    ToolRun r = RunTool({"edit", save, "--name", "Free"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(save), SaveNamed("Free"));
    r = RunTool({"restore", save});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(save), SaveNamed("Before"));
}

} // namespace
