// The running-game check against real processes started for each case:
// inside the save's prefix or not, run by Wine or not, still running or
// exited.

#include "games/RunningGame.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/GameFolders.h"
#include "tests/support/SaveBuilder.h"

#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmoria::games {
namespace {

namespace fs = std::filesystem;
using namespace velmoria::testing;

constexpr const char* kGameExe = "C:\\Program Files\\Lanternworks\\Velmoria\\Velmoria.exe";

using Program = ProgramToRun;

class RunningGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root = dir_.path().toStdString();
        steamPrefix = root / "compatdata/4711/pfx";
        steamSave = steamPrefix / kProfilesInPrefix / "slot1.sav";
        defaultPrefix = root / "home/.wine";
        defaultSave = defaultPrefix / kProfilesInPrefix / "slot1.sav";
        otherPrefix = root / "other";
        looseSave = root / "loose/slot1.sav";
        for (const fs::path& save :
             {steamSave, defaultSave, otherPrefix / kProfilesInPrefix / "s.sav", looseSave}) {
            fs::create_directories(save.parent_path());
            ASSERT_TRUE(WriteFile(save.string(), SaveBytes(Header())));
        }
        // Wine's server, by its name: copied so the process's own name is it.
        wineserver = root / "bin/wineserver";
        fs::create_directories(wineserver.parent_path());
        fs::copy_file("/bin/sleep", wineserver);
    }

    QTemporaryDir dir_;
    fs::path root, steamPrefix, steamSave, defaultPrefix, defaultSave, otherPrefix, looseSave,
        wineserver;
};

TEST_F(RunningGameTest, SeesAProgramInsideTheSavesPrefixOnly) {
    struct Case {
        const char* name;
        Program program;
        fs::path save;
        std::string seenAs; // empty: not seen
    };
    const std::string steamPfx = steamPrefix.string();
    const std::string sleep = "/bin/sleep";
    const std::string gameDir =
        (steamPrefix / "drive_c/Program Files/Lanternworks/Velmoria").string();
    const std::string homeVar = "HOME=" + (root / "home").string();
    const std::vector<Case> cases = {
        {"WINEPREFIX is the prefix",
         {sleep, kGameExe, {"WINEPREFIX=" + steamPfx, "HOME=/nonexistent"}, "/"},
         steamSave,
         "Velmoria.exe"},
        {"WINEPREFIX spelt another way, with a trailing slash",
         {sleep, kGameExe, {"WINEPREFIX=" + (root / "compatdata/4711/./pfx/").string()}, "/"},
         steamSave,
         "Velmoria.exe"},
        {"working folder inside the prefix",
         {sleep, kGameExe, {}, gameDir},
         steamSave,
         "Velmoria.exe"},
        {"a Windows command line written as one string",
         {sleep, std::string(kGameExe) + " -windowed", {}, gameDir},
         steamSave,
         "Velmoria.exe"},
        {"STEAM_COMPAT_DATA_PATH's pfx, any program",
         {sleep, "reaper", {"STEAM_COMPAT_DATA_PATH=" + (root / "compatdata/4711").string()}, "/"},
         steamSave,
         "reaper"},
        {"no WINEPREFIX: Wine's default, HOME's .wine",
         {sleep, kGameExe, {homeVar}, "/"},
         defaultSave,
         "Velmoria.exe"},
        {"another prefix",
         {sleep, kGameExe, {"WINEPREFIX=" + otherPrefix.string()}, "/"},
         steamSave,
         ""},
        {"HOME's .wine does not count when WINEPREFIX names another",
         {sleep, kGameExe, {"WINEPREFIX=" + otherPrefix.string(), homeVar}, "/"},
         defaultSave,
         ""},
        {"not run by Wine: a shell that exports WINEPREFIX and sits in the prefix",
         {sleep, "bash", {"WINEPREFIX=" + steamPfx}, (steamPrefix / kProfilesInPrefix).string()},
         steamSave,
         ""},
        {"a wineserver left running",
         {wineserver.string(), "/usr/bin/wineserver", {"WINEPREFIX=" + steamPfx}, "/"},
         steamSave,
         ""},
        {"a service Wine keeps while its server runs",
         {sleep, "C:\\windows\\system32\\services.exe", {"WINEPREFIX=" + steamPfx}, "/"},
         steamSave,
         ""},
        {"a save in no prefix",
         {sleep, kGameExe, {}, looseSave.parent_path().string()},
         looseSave,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = StartProgram(c.program);
        ASSERT_GT(pid, 0);
        const std::optional<RunningGame> found = FindGameRunningFor(c.save);
        StopProgram(pid);
        if (c.seenAs.empty()) {
            EXPECT_FALSE(found) << found->program << " " << found->pid;
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->program, c.seenAs);
            EXPECT_EQ(found->pid, pid);
        }
    }
    // With the game gone, nothing is seen.
    EXPECT_FALSE(FindGameRunningFor(steamSave));
}

TEST_F(RunningGameTest, AnExitedGameDoesNotCount) {
    const Program game{"/bin/true", kGameExe, {"WINEPREFIX=" + steamPrefix.string()}, "/"};
    const pid_t pid = StartProgram(game, {});
    ASSERT_GT(pid, 0);
    siginfo_t info{};
    // Waits for the exit but leaves the child unreaped: a zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    ASSERT_NE(stat.find(") Z "), std::string::npos) << stat;
    EXPECT_FALSE(FindGameRunningFor(steamSave));
    EXPECT_EQ(WaitForChild(pid), 0);
}

TEST(WinePrefix, IsTheFolderAboveDriveC) {
    EXPECT_EQ(WinePrefixOf("/home/p/.wine/drive_c/Program Files/Lanternworks/Velmoria/Profiles/a"),
              fs::path("/home/p/.wine"));
    EXPECT_EQ(WinePrefixOf("/s/steamapps/compatdata/1/pfx/drive_c/users/u/AppData/x.sav"),
              fs::path("/s/steamapps/compatdata/1/pfx"));
    EXPECT_FALSE(WinePrefixOf("/home/p/saves/a.sav"));
    EXPECT_FALSE(WinePrefixOf("/home/p/drive_c"));
}

} // namespace
} // namespace velmoria::games
