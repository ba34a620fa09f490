// The running-game check against real processes started for each case:
// inside the save's prefix or not, run by Wine or not, still running or
// exited.

#include "games/RunningGame.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/GameFolders.h"
#include "tests/support/SaveBuilder.h"

#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmoria::games {
namespace {

namespace fs = std::filesystem;
using namespace velmoria::testing;

// The game's Windows path, passed as argv[0] of a sleeping process; the check reports only its
// last part, "Velmoria.exe", as the program.
constexpr const char* kGameExe = "C:\\Program Files\\Lanternworks\\Velmoria\\Velmoria.exe";

using Program = ProgramToRun;

// Every test gets its own temporary root holding a Steam-style prefix, a default prefix at
// home/.wine, another prefix and a save outside any prefix, each with a save written in it.
class RunningGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every path below lies under dir_, so nothing else can be built without a valid temporary
        // folder.
        ASSERT_TRUE(dir_.isValid());
        root = dir_.path().toStdString();
        // The compatdata/<id>/pfx layout matters: STEAM_COMPAT_DATA_PATH names compatdata/4711,
        // and the prefix is its pfx.
        steamPrefix = root / "compatdata/4711/pfx";
        steamSave = steamPrefix / kProfilesInPrefix / "slot1.sav";
        defaultPrefix = root / "home/.wine";
        defaultSave = defaultPrefix / kProfilesInPrefix / "slot1.sav";
        otherPrefix = root / "other";
        looseSave = root / "loose/slot1.sav";
        // otherPrefix gets a save of its own so a program naming it points at a real prefix rather
        // than a missing path.
        for (const fs::path& save :
             {steamSave, defaultSave, otherPrefix / kProfilesInPrefix / "s.sav", looseSave}) {
            fs::create_directories(save.parent_path());
            ASSERT_TRUE(WriteFile(save.string(), SaveBytes(Header())));
        }
        // Wine's server, by its name: copied so the process's own name is it.
        wineserver = root / "bin/wineserver";
        fs::create_directories(wineserver.parent_path());
        // copy_file throws if the target exists; each test's fresh root keeps it from existing.
        fs::copy_file("/bin/sleep", wineserver);
    }

    QTemporaryDir dir_;
    fs::path root, steamPrefix, steamSave, defaultPrefix, defaultSave, otherPrefix, looseSave,
        wineserver;
};

// Each case starts one sleeping process, dressed as a program by argv[0], environment and working
// folder, and asks FindGameRunningFor about one save. A process counts only if Wine runs it and it
// lies in the save's prefix. Wine's own wineserver and services.exe never count, and a shell
// exporting WINEPREFIX does not either.
TEST_F(RunningGameTest, SeesAProgramInsideTheSavesPrefixOnly) {
    struct Case {
        const char* name;
        Program program;
        fs::path save;
        // seenAs is the program name the check should report.
        std::string seenAs; // empty: not seen
    };
    const std::string steamPfx = steamPrefix.string();
    const std::string sleep = "/bin/sleep";
    // The game's folder inside the Steam prefix's drive_c: working there places the process in
    // that prefix without any variable.
    const std::string gameDir =
        (steamPrefix / "drive_c/Program Files/Lanternworks/Velmoria").string();
    // With no WINEPREFIX, Wine's default prefix is $HOME/.wine, so this HOME makes defaultPrefix
    // the default.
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
        // found->pid is compared with the started pid below, so the result must be this very
        // process, not any process in the prefix.
        const std::optional<RunningGame> found = FindGameRunningFor(c.save);
        // The process is stopped before the results are checked, so an ASSERT failure below cannot
        // leave it running.
        StopProgram(pid);
        if (c.seenAs.empty()) {
            // gtest evaluates the streamed message only when the expectation fails, that is only
            // when found holds a value.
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

// /bin/true exits at once. waitid with WNOWAIT waits for that exit but leaves the child unreaped,
// so it stays in /proc as a zombie. The check must judge by the process's state, not by whether
// its pid is listed.
TEST_F(RunningGameTest, AnExitedGameDoesNotCount) {
    const Program game{"/bin/true", kGameExe, {"WINEPREFIX=" + steamPrefix.string()}, "/"};
    const pid_t pid = StartProgram(game, {});
    ASSERT_GT(pid, 0);
    siginfo_t info{};
    // Waits for the exit but leaves the child unreaped: a zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    // In /proc/<pid>/stat the state follows the parenthesised name, so ") Z " proves the zombie
    // exists before the check runs.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    ASSERT_NE(stat.find(") Z "), std::string::npos) << stat;
    EXPECT_FALSE(FindGameRunningFor(steamSave));
    // WaitForChild now reaps it; 0 is the expected status of /bin/true.
    EXPECT_EQ(WaitForChild(pid), 0);
}

// A fresh prefix under root with the game's Profiles folder and a save in it.
fs::path MakePrefix(const fs::path& prefix) {
    // Uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    const fs::path save = prefix / kProfilesInPrefix / "slot1.sav";
    fs::create_directories(save.parent_path());
    EXPECT_TRUE(WriteFile(save.string(), SaveBytes(Header())));
    return save;
}

// Failure text: the found program and pid, or, when none was found, the reason the check gave for
// being unable to tell.
std::string Shown(const RunningGameCheck& check) {
    return check.game ? check.game->program + " " + std::to_string(check.game->pid)
                      : "none; cannot tell: " + check.cannotTell;
}

// Two layouts put a symbolic link between the prefix and the save: Profiles linked out to another
// folder, and drive_c linked to another disk. The process names the prefix by environment or by
// working in the link's target. The check must still tie it to the save named through the link.
TEST_F(RunningGameTest, LinksOnTheWayToTheSaveDoNotHideThePrefix) {
    // Profiles moved to a synced folder and linked back.
    const fs::path synced = root / "synced";
    const fs::path profilesLinked = root / "linked/pfx";
    fs::create_directories(synced);
    fs::create_directories((profilesLinked / kProfilesInPrefix).parent_path());
    // The save now lives in synced; the cases hand the check its path through profilesLinked.
    fs::create_directory_symlink(synced, profilesLinked / kProfilesInPrefix);
    ASSERT_TRUE(WriteFile((synced / "slot1.sav").string(), SaveBytes(Header())));
    // drive_c on another disk.
    const fs::path driveLinked = root / "drive-linked";
    const fs::path disk = root / "disk/c";
    fs::create_directories(driveLinked);
    // MakePrefix builds disk/x with drive_c and a save; moving drive_c to disk/c leaves it
    // reachable from a prefix only through the link at driveLinked/drive_c.
    MakePrefix(disk.parent_path() / "x");
    fs::rename(disk.parent_path() / "x/drive_c", disk);
    fs::create_directory_symlink(disk, driveLinked / "drive_c");
    // This path contains no drive_c component, so a process working here can be tied to the prefix
    // only by resolving the link.
    const fs::path gameDirOnDisk = disk / "Program Files/Lanternworks/Velmoria";

    struct Case {
        const char* name;
        Program program;
        fs::path save;
    };
    const std::vector<Case> cases = {
        {"Profiles linked, WINEPREFIX set",
         {"/bin/sleep", kGameExe, {"WINEPREFIX=" + profilesLinked.string()}, "/"},
         profilesLinked / kProfilesInPrefix / "slot1.sav"},
        {"Profiles linked, Proton's STEAM_COMPAT_DATA_PATH",
         {"/bin/sleep",
          kGameExe,
          {"STEAM_COMPAT_DATA_PATH=" + profilesLinked.parent_path().string()},
          "/"},
         profilesLinked / kProfilesInPrefix / "slot1.sav"},
        {"Profiles linked, working folder in the synced folder",
         {"/bin/sleep", kGameExe, {}, synced.string()},
         profilesLinked / kProfilesInPrefix / "slot1.sav"},
        {"drive_c linked, WINEPREFIX set",
         {"/bin/sleep", kGameExe, {"WINEPREFIX=" + driveLinked.string()}, "/"},
         driveLinked / kProfilesInPrefix / "slot1.sav"},
        {"drive_c linked, working folder in the game's folder on the other disk",
         {"/bin/sleep", kGameExe, {}, gameDirOnDisk.string()},
         driveLinked / kProfilesInPrefix / "slot1.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each save must be reachable through its link before the check is asked about it.
        ASSERT_TRUE(fs::exists(c.save));
        const pid_t pid = StartProgram(c.program);
        ASSERT_GT(pid, 0);
        // CheckGameRunningFor also gives cannotTell, which Shown prints when no game is found.
        const RunningGameCheck check = CheckGameRunningFor(c.save);
        StopProgram(pid);
        ASSERT_TRUE(check.game) << Shown(check);
        EXPECT_EQ(check.game->program, "Velmoria.exe");
        EXPECT_EQ(check.game->pid, pid);
    }
    // With every process stopped, neither linked save has a game.
    EXPECT_FALSE(FindGameRunningFor(profilesLinked / kProfilesInPrefix / "slot1.sav"));
    EXPECT_FALSE(FindGameRunningFor(driveLinked / kProfilesInPrefix / "slot1.sav"));
}

// Mounts are made in a child with a mount namespace of its own, so none
// reaches the machine; the child tells what it found by its exit code.
enum Seen { kFound = 0, kNotFound = 1, kSetUpFailed = 2, kWrongPid = 3 };

// Runs inside the child, whose only way back is its exit code. A game found under another pid
// gives kWrongPid, not kFound.
int SeenIn(const fs::path& save, pid_t pid) {
    const RunningGameCheck check = CheckGameRunningFor(save);
    if (!check.game) {
        return kNotFound;
    }
    return check.game->pid == pid ? kFound : kWrongPid;
}

TEST_F(RunningGameTest, BindMountsAndMountNamespacesDoNotHideTheGame) {
    // A non-empty reason means this machine cannot make bind mounts, and the test is skipped with
    // that reason.
    if (const std::string why = WhyNoBindMounts(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string prefix = steamPrefix.string();
    const fs::path gameDir = steamPrefix / "drive_c/Program Files/Lanternworks/Velmoria";
    const fs::path profilesBound = root / "profiles-bound";
    const fs::path prefixBound = root / "prefix-bound";
    const fs::path elsewhere = root / "elsewhere";
    // root/x/pfx is the mount point for the third namespaced program, whose STEAM_COMPAT_DATA_PATH
    // is root/x.
    for (const fs::path& p : {profilesBound, prefixBound, elsewhere, root / "x/pfx"}) {
        fs::create_directories(p);
    }
    const std::string inBoundPrefix =
        (prefixBound / "drive_c/Program Files/Lanternworks/Velmoria").string();

    // The save reached through a bind mount of Profiles.
    EXPECT_EQ(
        RunInChild([&] {
            if (!OwnMountNamespace() ||
                !BindMount((steamPrefix / kProfilesInPrefix).string(), profilesBound)) {
                // int{...} gives every return in the lambda the type int; returning the bare enum
                // here and an int below would not deduce one return type.
                return int{kSetUpFailed};
            }
            // The game names the real prefix, and only the save's path goes through the mount, so
            // the check must see both as the same files.
            const pid_t pid = StartProgram({"/bin/sleep", kGameExe, {"WINEPREFIX=" + prefix}, "/"});
            const int seen = SeenIn(profilesBound / "slot1.sav", pid);
            StopProgram(pid);
            return seen;
        }),
        kFound)
        << "the save through a bind mount of Profiles";

    // The game's working folder in a bind mount of the prefix.
    EXPECT_EQ(RunInChild([&] {
                  if (!OwnMountNamespace() || !BindMount(prefix, prefixBound)) {
                      return int{kSetUpFailed};
                  }
                  // The reverse of the first case: the save is named at its real path, and the
                  // game works inside the mounted copy of the prefix.
                  const pid_t pid = StartProgram({"/bin/sleep", kGameExe, {}, inBoundPrefix});
                  const int seen = SeenIn(steamSave, pid);
                  StopProgram(pid);
                  return seen;
              }),
              kFound)
        << "the working folder in a bind mount of the prefix";

    // The game in a mount namespace of its own, the prefix at another path
    // there: its WINEPREFIX, its working folder. The check runs here.
    const auto ownNamespace = [&] {
        // Given to each program as its set-up step. The started process runs it, so the bind mount
        // exists only in the game's namespace, as the /proc/<pid>/root check below confirms.
        return OwnMountNamespace() && BindMount(prefix, elsewhere.string());
    };
    const std::string inElsewhere =
        (elsewhere / "drive_c/Program Files/Lanternworks/Velmoria").string();
    const Program inNamespace[] = {
        {"/bin/sleep", kGameExe, {"WINEPREFIX=" + elsewhere.string()}, "/", ownNamespace},
        {"/bin/sleep", kGameExe, {}, inElsewhere, ownNamespace},
        {"/bin/sleep",
         "reaper",
         {"STEAM_COMPAT_DATA_PATH=" + (root / "x").string()},
         "/",
         [&] { return ownNamespace() && BindMount(prefix, (root / "x/pfx").string()); }},
    };
    for (const Program& program : inNamespace) {
        SCOPED_TRACE(program.argv0 + " in " + program.cwd);
        const pid_t pid = StartProgram(program);
        ASSERT_GT(pid, 0);
        // The check runs in this namespace, where elsewhere is empty, so it must read the game's
        // paths as seen from the game's own root.
        const RunningGameCheck check = CheckGameRunningFor(steamSave);
        // Started as asked: its folder is there, as it sees it.
        EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid) + "/root" + inElsewhere));
        StopProgram(pid);
        ASSERT_TRUE(check.game) << Shown(check);
        EXPECT_EQ(check.game->pid, pid);
    }
    // Here the path leads to an empty folder: that is not the prefix.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // A process here whose WINEPREFIX is the empty elsewhere must not be taken for the Steam
    // prefix's game.
    const pid_t here =
        StartProgram({"/bin/sleep", kGameExe, {"WINEPREFIX=" + elsewhere.string()}, "/"});
    EXPECT_FALSE(FindGameRunningFor(steamSave));
    StopProgram(here);
}

// Another user's processes: only root may switch users to start them.
class OtherUsersGameTest : public RunningGameTest {
protected:
    // Users of this run's own: another test's game is not seen as theirs.
    static inline const uid_t kGamer = UserOfThisRun(0);
    static inline const uid_t kEditor = UserOfThisRun(1);

    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "starting another user's game takes root";
        }
        // The base setup runs only after the root check, and ASSERT_NO_FATAL_FAILURE ends this
        // setup if the base one failed.
        ASSERT_NO_FATAL_FAILURE(RunningGameTest::SetUp());
        // Every user may reach the saves, as a shared machine's editor would.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    // The game of kGamer: a Wine program in the prefix, or another.
    pid_t StartGamersProgram(const std::string& argv0) {
        // The set-up step drops to kGamer before the program runs, so the game belongs to kGamer
        // even though root started it.
        return StartProgram({"/bin/sleep", argv0, {"WINEPREFIX=" + steamPrefix.string()}, "/", [] {
                                 return DropToUser(kGamer);
                             }});
    }
    void OwnSave(uid_t owner) {
        // Both the save and its Profiles folder get owner as user and group, so the owner is the
        // same whichever of the two the check reads.
        ASSERT_EQ(::chown(steamSave.c_str(), owner, owner), 0);
        ASSERT_EQ(::chown(steamSave.parent_path().c_str(), owner, owner), 0);
    }
};

TEST_F(OtherUsersGameTest, RootSeesTheGameOfTheSavesOwnerAndOfAnyUser) {
    // Root may read every process, so the game is found both when kGamer owns the save and when
    // root does.
    for (const uid_t owner : {kGamer, uid_t{0}}) {
        SCOPED_TRACE("save owned by " + std::to_string(owner));
        ASSERT_NO_FATAL_FAILURE(OwnSave(owner));
        const pid_t pid = StartGamersProgram(kGameExe);
        ASSERT_GT(pid, 0);
        const RunningGameCheck check = CheckGameRunningFor(steamSave);
        StopProgram(pid);
        ASSERT_TRUE(check.game) << Shown(check);
        EXPECT_EQ(check.game->pid, pid);
        EXPECT_EQ(check.game->program, "Velmoria.exe");
    }
}

// Run as kEditor against kGamer's processes, which kEditor may not read.
struct AsEditorCase {
    const char* name;
    uid_t owner;       // of the save
    std::string argv0; // of kGamer's program
    // True when the check should report that it cannot tell, rather than simply finding no game.
    bool cannotTell;
};

// The check runs in a child dropped to kEditor. Only a Wine program of the save's owner, which
// kEditor may not read, gives cannotTell. A program Wine does not run, Wine's server, or a game of
// a user other than the save's owner gives a plain "no game".
TEST_F(OtherUsersGameTest, AUserWhoMayNotLookAtTheOwnersGameCannotTell) {
    const std::vector<AsEditorCase> cases = {
        {"the owner's Wine program", kGamer, kGameExe, true},
        {"the owner's program Wine does not run", kGamer, "bash", false},
        {"the owner's Wine server", kGamer, "/usr/bin/wineserver", false},
        {"the editor's own save: another user's game is not its", kEditor, kGameExe, false},
    };
    for (const AsEditorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OwnSave(c.owner));
        const pid_t pid = StartGamersProgram(c.argv0);
        ASSERT_GT(pid, 0);
        // For example, pid 1234 of user 1001 gives "process 1234 (Velmoria.exe) of user 1001 may
        // not be looked at by this user". It is compared only in the case whose argv0 is kGameExe.
        const std::string expected = "process " + std::to_string(pid) + " (Velmoria.exe) of user " +
                                     std::to_string(kGamer) + " may not be looked at by this user";
        // 0: told as expected; 1: no game, and nothing it could not tell.
        const int told = RunInChild([&] {
            // 10, 11 and 12 mark a failed drop, a game found and a wrong message; none equals the
            // 0 or 1 expected, so any of them fails.
            if (!DropToUser(kEditor)) {
                return 10;
            }
            const RunningGameCheck check = CheckGameRunningFor(steamSave);
            if (check.game) {
                return 11;
            }
            if (check.cannotTell.empty()) {
                return 1;
            }
            return check.cannotTell == expected ? 0 : 12;
        });
        // Stopped only after the child returns, so the game stays alive through the whole check.
        StopProgram(pid);
        EXPECT_EQ(told, c.cannotTell ? 0 : 1);
    }
}

// The child mounts a fresh /proc with hidepid=2, where kEditor cannot even list kGamer's
// processes. The check must then say it cannot tell, naming hidepid and kGamer, rather than report
// no game.
TEST_F(OtherUsersGameTest, ProcHidingOtherUsersCannotTell) {
    if (const std::string why = WhyNoBindMounts(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_NO_FATAL_FAILURE(OwnSave(kGamer));
    const pid_t pid = StartGamersProgram(kGameExe);
    ASSERT_GT(pid, 0);
    const int told = RunInChild([&] {
        if (!OwnMountNamespace() ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0) {
            return 20;
        }
        if (!DropToUser(kEditor)) {
            return 10;
        }
        if (fs::exists("/proc/" + std::to_string(pid))) {
            return 21; // not hidden after all
        }
        const RunningGameCheck check = CheckGameRunningFor(steamSave);
        if (check.game) {
            return 11;
        }
        return check.cannotTell.find("hidepid") != std::string::npos &&
                       check.cannotTell.find("user " + std::to_string(kGamer)) != std::string::npos
                   ? 0
                   : 1;
    });
    StopProgram(pid);
    // 20 means the hidepid mount itself failed, a limit of this machine, so the test is skipped
    // rather than failed.
    if (told == 20) {
        GTEST_SKIP() << "/proc cannot be mounted with hidepid here";
    }
    EXPECT_EQ(told, 0);
}

// A copy bought on Steam: the game's folder in the library's common, its
// Profiles beside the program, Proton's prefix in compatdata.
class SteamInstallTest : public RunningGameTest {
protected:
    // Manifest 4711 ties the app to the install folder Velmoria; 4712 is another game with its own
    // compatdata. untiedSave lies in a library that has no manifest at all.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RunningGameTest::SetUp());
        steamapps = root / "library/steamapps";
        install = steamapps / "common/Velmoria";
        save = install / "Profiles/slot1.sav";
        fs::create_directories(save.parent_path());
        ASSERT_TRUE(WriteFile(save.string(), SaveBytes(Header())));
        ASSERT_TRUE(
            WriteFile((steamapps / "appmanifest_4711.acf").string(),
                      "\"AppState\"\n{\n\t\"appid\"\t\t\"4711\"\n\t\"name\"\t\t\"Velmoria\"\n"
                      "\t\"installdir\"\t\t\"Velmoria\"\n}\n"));
        ASSERT_TRUE(WriteFile((steamapps / "appmanifest_4712.acf").string(),
                              "\"AppState\"\n{\n\t\"appid\"\t\t\"4712\"\n"
                              "\t\"installdir\"\t\t\"Another Game\"\n}\n"));
        // Both apps get a prefix, so the other game's case names a compatdata that exists.
        for (const char* id : {"4711", "4712"}) {
            fs::create_directories(steamapps / "compatdata" / id / "pfx/drive_c");
        }
        fs::create_directories(steamapps / "common/Another Game");
        // A library with no manifest for its folder: no app tied to it.
        untiedSave = root / "untied/steamapps/common/Velmoria/Profiles/slot1.sav";
        fs::create_directories(untiedSave.parent_path());
        ASSERT_TRUE(WriteFile(untiedSave.string(), SaveBytes(Header())));
        // The game's own program, a copy of sleep that the system runs.
        program = install / "Velmoria.exe";
        // The copy makes the process's executable file lie inside the install folder.
        fs::copy_file("/bin/sleep", program);
    }
    // Proton's Windows path of a Unix one: Z: is the root.
    static std::string OnZ(const fs::path& path) {
        // For example, /r/library/steamapps/common/Velmoria/Velmoria.exe becomes
        // Z:\r\library\steamapps\common\Velmoria\Velmoria.exe.
        std::string windows = "Z:" + path.string();
        std::replace(windows.begin(), windows.end(), '/', '\\');
        return windows;
    }

    fs::path steamapps, install, save, untiedSave, program;
};

// This save is in no prefix, so a process is tied to it through the app instead. That can be the
// app's own compatdata, a Windows path or program file inside the install folder, or, when no app
// is tied, a Wine program working there. Another app's compatdata or a shell in the folder is not
// the game, and no case may leave cannotTell set.
TEST_F(SteamInstallTest, GuardsTheInstallFolderAsTheGamesOwn) {
    struct Case {
        const char* name;
        Program program;
        fs::path save;
        bool seen;
    };
    const std::string compat = "STEAM_COMPAT_DATA_PATH=" + (steamapps / "compatdata/4711").string();
    const std::string otherCompat =
        "STEAM_COMPAT_DATA_PATH=" + (steamapps / "compatdata/4712").string();
    const std::string prefix = "WINEPREFIX=" + (steamapps / "compatdata/4711/pfx").string();
    const std::string otherPrefix = "WINEPREFIX=" + (steamapps / "compatdata/4712/pfx").string();
    const std::string onZ = OnZ(program);
    const std::vector<Case> cases = {
        {"Proton's game: its compatdata is the app's",
         {"/bin/sleep", onZ, {compat, prefix}, "/"},
         save,
         true},
        {"Proton's reaper of the app", {"/bin/sleep", "reaper", {compat}, "/"}, save, true},
        {"the Windows path Wine runs lies in the install folder",
         {"/bin/sleep", onZ, {otherPrefix}, "/"},
         save,
         true},
        {"the program file lies in the install folder",
         {program.string(), "Velmoria.exe", {}, "/"},
         save,
         true},
        {"no app tied: a Wine program working in the install folder",
         {"/bin/sleep", "Velmoria.exe", {}, untiedSave.parent_path().parent_path().string()},
         untiedSave,
         true},
        {"another game's compatdata",
         {"/bin/sleep",
          OnZ(steamapps / "common/Another Game/Another.exe"),
          {otherCompat, otherPrefix},
          "/"},
         save,
         false},
        {"a shell working in the install folder",
         {"/bin/sleep", "bash", {}, install.string()},
         save,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = StartProgram(c.program);
        ASSERT_GT(pid, 0);
        const RunningGameCheck check = CheckGameRunningFor(c.save);
        StopProgram(pid);
        EXPECT_TRUE(check.cannotTell.empty()) << check.cannotTell;
        if (c.seen) {
            ASSERT_TRUE(check.game) << Shown(check);
            EXPECT_EQ(check.game->pid, pid);
        } else {
            EXPECT_FALSE(check.game) << Shown(check);
        }
    }
    // A save in the library that is no game's Profiles.
    const pid_t pid = StartProgram({program.string(), "Velmoria.exe", {}, "/"});
    // The program runs from the install folder, but a save directly in common/Velmoria, not in its
    // Profiles, belongs to no game.
    EXPECT_FALSE(FindGameRunningFor(steamapps / "common/Velmoria/slot1.sav"));
    StopProgram(pid);
}

// The prefix is the path before its drive_c component. A path without one, or one that ends at
// drive_c itself, has no prefix.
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
