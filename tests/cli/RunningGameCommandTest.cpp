// edit and restore while a game runs in the save's Wine prefix: a real
// process, started inside a test prefix as Wine starts the game, is what
// the tool must see.

#include "tests/cli/ToolRunner.h"
#include "tests/support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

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

// What lies between the save and the game: links, bind mounts, another
// user, a mount namespace of the game's own, Steam's install folder. Each
// case refuses the edit while its game runs, and the save stays as it was.
class GuardedSaveTest : public RunningGameCommandTest {
protected:
    std::string ReasonFor(pid_t pid, const std::string& program = "Velmoria.exe") const {
        return "Velmoria seems to be running (" + program + ", process " + std::to_string(pid) +
               "). The game may write over your changes when it saves.";
    }
    void ExpectRefused(const ToolRun& r, const QString& path, const std::string& reason) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--even-if-running writes all the same"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(path), SaveNamed("Before"));
    }
    QString Profiles() const { return QFileInfo(save).absolutePath(); }
};

TEST_F(GuardedSaveTest, ALinkOnTheWayToTheSaveDoesNotLetTheEditThrough) {
    // Profiles in a synced folder, linked back.
    const QString synced = Path(QStringLiteral("synced"));
    ASSERT_TRUE(QDir().rename(Profiles(), synced));
    ASSERT_TRUE(QFile::link(synced, Profiles()));
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ToolRun r = RunTool({"edit", save, "--name", "Through the link"});
    ExpectRefused(r, save, Reason());
    StopProgram(game);
    game = -1;

    // drive_c on another disk, linked into the prefix.
    const QString drive = prefix + QStringLiteral("/drive_c");
    const QString disk = Path(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().rename(drive, disk));
    ASSERT_TRUE(QFile::link(disk, drive));
    ASSERT_NO_FATAL_FAILURE(StartGame());
    r = RunTool({"edit", save, "--name", "Through the drive"});
    ExpectRefused(r, save, Reason());
}

TEST_F(GuardedSaveTest, BindMountsAndTheGamesOwnMountNamespace) {
    if (const std::string why = WhyNoBindMounts(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The save reached through a bind mount of Profiles, made for the tool alone.
    const QString bound = Path(QStringLiteral("bound"));
    ASSERT_TRUE(QDir().mkpath(bound));
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ToolRun r = RunTool(QStringLiteral("/usr/bin/unshare"),
                        {"-m", "--propagation", "private", "sh", "-c",
                         "mount --bind \"$1\" \"$2\" && exec \"$3\" edit \"$2/slot1.sav\" "
                         "--name Bound",
                         "sh", Profiles(), bound, QStringLiteral(VELMORIA_SAVE_TOOL)});
    ExpectRefused(r, save, Reason());
    StopProgram(game);

    // The game in a mount namespace of its own, the prefix at another path
    // there: by its WINEPREFIX; by its working folder.
    const std::string real = prefix.toStdString();
    const std::string elsewhere = Path(QStringLiteral("elsewhere")).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(elsewhere)));
    const auto inNamespace = [&] { return OwnMountNamespace() && BindMount(real, elsewhere); };
    const ProgramToRun programs[] = {
        {"/bin/sleep", kGameExe, {"WINEPREFIX=" + elsewhere}, "/", inNamespace},
        {"/bin/sleep",
         kGameExe,
         {},
         elsewhere + "/drive_c/Program Files/Lanternworks/Velmoria",
         inNamespace},
    };
    for (const ProgramToRun& program : programs) {
        SCOPED_TRACE(program.cwd);
        game = StartProgram(program);
        ASSERT_GT(game, 0);
        r = RunTool({"edit", save, "--name", "Unshared"});
        ExpectRefused(r, save, Reason());
        StopProgram(game);
    }
    game = -1;
}

TEST_F(GuardedSaveTest, RootEditingAnotherUsersSaveSeesThatUsersGame) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "starting another user's game takes root";
    }
    ASSERT_EQ(::chown(save.toLocal8Bit().constData(), kNobody, kNobody), 0);
    game = StartProgram({"/bin/sleep", kGameExe, {"WINEPREFIX=" + prefix.toStdString()}, "/", [] {
                             return DropToUser(kNobody);
                         }});
    ASSERT_GT(game, 0);
    const ToolRun r = RunTool({"edit", save, "--name", "As root"});
    ExpectRefused(r, save, Reason());
}

TEST_F(GuardedSaveTest, AUserWhoMayNotLookAtTheGameCannotTellAndSaysSo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the tool and the game as two other users takes root";
    }
    // Users of this run's own: another test's game is not seen as theirs.
    const uid_t gamer = UserOfThisRun(0);
    const uid_t editor = UserOfThisRun(1);
    // The editor reaches the save and its own copy of the tool, wherever
    // the build lies.
    for (QString at = save; at.startsWith(dir.path()); at = QFileInfo(at).absolutePath()) {
        QFile::setPermissions(at, QFile::permissions(at) | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
        if (at == dir.path()) {
            break;
        }
    }
    const QString tool = Path(QStringLiteral("velmoria-save"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORIA_SAVE_TOOL), tool));
    ASSERT_EQ(::chown(save.toLocal8Bit().constData(), gamer, gamer), 0);
    game =
        StartProgram({"/bin/sleep", kGameExe, {"WINEPREFIX=" + prefix.toStdString()}, "/", [gamer] {
                          return DropToUser(gamer);
                      }});
    ASSERT_GT(game, 0);
    const QString editorId = QString::number(editor);
    const ToolRun r = RunTool(QStringLiteral("/usr/bin/setpriv"),
                              {"--reuid", editorId, "--regid", editorId, "--clear-groups", tool,
                               "edit", save, "--name", "Unsure"});
    ExpectRefused(r, save,
                  "cannot tell whether Velmoria is running: process " + std::to_string(game) +
                      " (Velmoria.exe) of user " + std::to_string(gamer) +
                      " may not be looked at by this user. The game may write over your "
                      "changes when it saves.");
}

TEST_F(GuardedSaveTest, ASaveInSteamsInstallFolderIsTheGamesOwn) {
    const QString steamapps = Path(QStringLiteral("library/steamapps"));
    const QString profiles = steamapps + QStringLiteral("/common/Velmoria/Profiles");
    ASSERT_TRUE(QDir().mkpath(profiles));
    ASSERT_TRUE(QDir().mkpath(steamapps + QStringLiteral("/compatdata/4711/pfx/drive_c")));
    ASSERT_TRUE(WriteFile(steamapps + QStringLiteral("/appmanifest_4711.acf"),
                          "\"AppState\"\n{\n\t\"appid\"\t\t\"4711\"\n"
                          "\t\"installdir\"\t\t\"Velmoria\"\n}\n"));
    const QString installed = profiles + QStringLiteral("/slot1.sav");
    ASSERT_TRUE(WriteFile(installed, SaveNamed("Before")));
    // Proton's game: its program on Z:, its data the app's compatdata.
    std::string onZ =
        "Z:" + (steamapps + QStringLiteral("/common/Velmoria/Velmoria.exe")).toStdString();
    std::replace(onZ.begin(), onZ.end(), '/', '\\');
    const std::string data = (steamapps + QStringLiteral("/compatdata/4711")).toStdString();
    game = StartProgram({"/bin/sleep",
                         onZ,
                         {"STEAM_COMPAT_DATA_PATH=" + data, "WINEPREFIX=" + data + "/pfx"},
                         "/"});
    ASSERT_GT(game, 0);
    const ToolRun r = RunTool({"edit", installed, "--name", "Installed"});
    ExpectRefused(r, installed, ReasonFor(game));
}

} // namespace
