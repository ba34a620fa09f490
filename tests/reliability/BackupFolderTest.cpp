// Backup folders that others could turn against the player, through the
// built tool: folders another user owns or may write in, a link planted for
// a save's folder, root working in a user's home, files named like backups
// that are far too big for a save, and a backups folder that ignores case.
// As root each case runs the tool both as root and as another user (through
// setpriv); as anyone else, as that user, skipping what needs root.

#include "tests/reliability/FaultSupport.h"
#include "tests/support/OtherUserProgram.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace velmoria::reliability {
namespace {

constexpr const char* kTool = VELMORIA_SAVE_TOOL;
constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kPlanter = 4343; // a spare uid standing for another user of the machine

using Env = std::vector<std::pair<std::string, std::string>>; // an empty value unsets

// Why the tool cannot be run as uid here; empty when it can (as this
// process's user always).
std::string WhyNotAs(uid_t uid) {
    return uid == ::geteuid() ? std::string() : testing::ProgramForUser(uid, kTool).why;
}

// The tool run as uid: directly when that is this process's user, else a
// copy that uid can reach (testing::ProgramForUser) through setpriv. Also
// returns, in maxRssKb, the most memory it held.
ToolRun RunAs(uid_t uid, std::vector<std::string> args, const std::string& scratch, const Env& env,
              long* maxRssKb = nullptr) {
    std::vector<std::string> argv;
    const testing::OtherUserProgram* copy = nullptr;
    if (uid != ::geteuid()) {
        copy = &testing::ProgramForUser(uid, kTool);
        if (copy->program.empty()) {
            return {-1, "", copy->why};
        }
        argv = {kSetpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                "--clear-groups", copy->program};
    } else {
        argv.push_back(kTool);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    const auto prepare = [&] {
        if (copy != nullptr) {
            testing::UseOtherUserEnvironment(*copy);
        }
        for (const auto& [name, value] : env) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
    };
    if (maxRssKb == nullptr) {
        return RunProgram(argv, scratch, prepare);
    }
    // In a child of its own, so that its children's peak is the tool's alone.
    const Report r = RunIsolated([&](Report& report) {
        const ToolRun run = RunProgram(argv, scratch, prepare);
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        report["exit"] = std::to_string(run.exitCode);
        report["out"] = run.out;
        report["err"] = run.err;
        report["rss"] = std::to_string(usage.ru_maxrss);
    });
    ToolRun run;
    if (r.count("exit") != 0) {
        run = {std::stoi(r.at("exit")), r.at("out"), r.at("err")};
        *maxRssKb = std::stol(r.at("rss"));
    }
    return run;
}

std::vector<uid_t> Runners() {
    if (::geteuid() == 0) {
        return {0, kNobody};
    }
    return {::geteuid()};
}

std::string Save(const std::string& name) {
    return testing::SaveBytes(testing::Join(testing::Header(name, "bvwc"), {"Table|saved"}), "\n");
}

// The last line of an edit's report: the backup it kept.
std::string BackupOf(const ToolRun& run) {
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    const std::string last = out.substr(out.rfind('\n') + 1);
    // As a script cuts it off the last line.
    static const std::string kKept = "The version it replaced is kept as ";
    return last.rfind(kKept, 0) == 0 ? last.substr(kKept.size()) : "<no backup line: " + last + ">";
}

// A save of the runner's own in a game folder, and a backups folder beside it
// that one edit has made, with the save's folder in it.
struct Scene {
    explicit Scene(uid_t uid) : runner(uid) {
        game = top.File("game");
        root = top.File("backups");
        scratch = top.File("scratch");
        save = game + "/slot.sav";
        ::mkdir(game.c_str(), 0755);
        ::mkdir(root.c_str(), 0700);
        ::chown(root.c_str(), uid, uid);
        ::mkdir(scratch.c_str(), 0777);
        ::chmod(scratch.c_str(), 0777);
        original = Save("Start");
        WriteFile(save, original);
        ::chown(game.c_str(), uid, uid);
        ::chown(save.c_str(), uid, uid);
        env = {{"VELMORIA_BACKUP_DIR", root}};
    }
    ToolRun Tool(const std::vector<std::string>& args) { return RunAs(runner, args, scratch, env); }

    uid_t runner;
    TempFolder top;
    std::string game, root, scratch, save, original;
    Env env;
};

struct TamperCase {
    const char* name;
    bool needsRoot;
    // Spoils the scene; returns the folder that must then be refused.
    std::string (*tamper)(Scene& s, const std::string& sub);
    const char* reason;
};

const TamperCase kTampers[] = {
    {"RootOpenToAllLikeTmp", false,
     [](Scene& s, const std::string&) {
         ::chmod(s.root.c_str(), 01777);
         return s.root;
     },
     "others than its owner may write in it (mode 1777)"},
    {"RootOfAnotherUser", true,
     [](Scene& s, const std::string&) {
         ::chown(s.root.c_str(), kPlanter, kPlanter);
         ::chmod(s.root.c_str(), 0755);
         return s.root;
     },
     "it belongs to user (uid 4343), not to"},
    // Another user made the save's folder open to all and put their own
    // text in it as the newest backup.
    {"SaveFolderOfAnotherUser", true,
     [](Scene&, const std::string& sub) {
         const std::string planted = sub + "/999999-2026-01-31T12-00-00Z.sav";
         WriteFile(planted, Save("Planted by another user"));
         ::chown(planted.c_str(), kPlanter, kPlanter);
         ::chown(sub.c_str(), kPlanter, kPlanter);
         ::chmod(sub.c_str(), 0777);
         return sub;
     },
     "it belongs to user (uid 4343), not to"},
    {"SaveFolderOpenToAll", false,
     [](Scene&, const std::string& sub) {
         ::chmod(sub.c_str(), 0777);
         return sub;
     },
     "others than its owner may write in it (mode 0777)"},
    // A link in place of the save's folder, to a folder of the runner's own
    // that holds unrelated files named like backups.
    {"SaveFolderLinkedElsewhere", false,
     [](Scene& s, const std::string& sub) {
         const std::string elsewhere = s.top.File("elsewhere");
         ::mkdir(elsewhere.c_str(), 0700);
         for (int i = 1; i <= 25; ++i) {
             WriteFile(elsewhere + "/" + std::to_string(100000 + i) + "-2026-01-31T12-00-00Z.sav",
                       "unrelated");
         }
         WriteFile(elsewhere + "/2026-01-31T12-00-00Z.sav", "unrelated too");
         ::chown(elsewhere.c_str(), s.runner, s.runner);
         ::rename(sub.c_str(), s.top.File("moved").c_str());
         ::symlink(elsewhere.c_str(), sub.c_str());
         return sub;
     },
     "it is a link, not a folder"},
};

class BackupFolderTamperTest : public ::testing::TestWithParam<TamperCase> {};

TEST_P(BackupFolderTamperTest, TheFolderIsRefusedByNameAndNothingInItIsUsed) {
    const TamperCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    for (const uid_t runner : Runners()) {
        if (const std::string why = WhyNotAs(runner); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    for (const uid_t runner : Runners()) {
        SCOPED_TRACE("tool run as uid " + std::to_string(runner));
        Scene s(runner);
        const ToolRun first = s.Tool({"edit", s.save, "--name", "First"});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        const std::string kept = BackupOf(first);
        const std::string sub = kept.substr(0, kept.rfind('/'));
        ASSERT_EQ(ReadFile(kept), s.original);
        const std::string before = ReadFile(s.save);
        const std::string named = c.tamper(s, sub);
        const std::string elsewhere = s.top.File("elsewhere");
        const std::vector<std::string> elsewhereBefore = ListFolder(elsewhere);

        for (int i = 0; i < 2; ++i) {
            const ToolRun edit = s.Tool({"edit", s.save, "--name", "Second"});
            EXPECT_EQ(edit.exitCode, 1) << edit.out;
            EXPECT_NE(edit.err.find("\"" + named + "\": " + c.reason), std::string::npos)
                << edit.err;
            EXPECT_NE(edit.err.find("VELMORIA_BACKUP_DIR"), std::string::npos) << edit.err;
            EXPECT_EQ(edit.out.find(kSavedLine), std::string::npos) << edit.out;
        }
        const ToolRun list = s.Tool({"backups", s.save});
        EXPECT_EQ(list.exitCode, 1) << list.out;
        EXPECT_NE(list.err.find("\"" + named + "\""), std::string::npos) << list.err;
        const ToolRun restore = s.Tool({"restore", s.save});
        EXPECT_EQ(restore.exitCode, 1) << restore.out;
        EXPECT_NE(restore.err.find("\"" + named + "\""), std::string::npos) << restore.err;
        EXPECT_EQ(ReadFile(s.save), before);
        // Nothing was written into, or removed from, what the link led to.
        EXPECT_EQ(ListFolder(elsewhere), elsewhereBefore);
        // The edit may go on without a backup, which is the user's choice.
        const ToolRun bare = s.Tool({"edit", s.save, "--name", "Third", "--no-backup"});
        EXPECT_EQ(bare.exitCode, 0) << bare.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Backups, BackupFolderTamperTest, ::testing::ValuesIn(kTampers),
                         [](const auto& info) { return std::string(info.param.name); });

// Every entry under path that belongs to uid.
std::vector<std::string> OwnedBy(const std::string& path, uid_t uid) {
    std::vector<std::string> found;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return found;
    }
    if (st.st_uid == uid) {
        found.push_back(path);
    }
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& name : ListFolder(path)) {
            for (std::string& f : OwnedBy(path + "/" + name, uid)) {
                found.push_back(std::move(f));
            }
        }
    }
    return found;
}

// As root: a home of nobody's holding a save of theirs, a folder anyone
// may run the tool in, and the environment of root with that HOME.
class BackupHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to make a home of another user";
        }
        if (const std::string why = WhyNotAs(kNobody); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ::mkdir(home.c_str(), 0755);
        ::mkdir(scratch.c_str(), 0777);
        ::chmod(scratch.c_str(), 0777);
        ::chown(home.c_str(), kNobody, kNobody);
        ASSERT_TRUE(WriteFile(save, Save("Start")));
        ::chown(save.c_str(), kNobody, kNobody);
    }
    TempFolder top;
    std::string home = top.File("home");
    std::string scratch = top.File("scratch");
    std::string save = home + "/slot.sav";
    Env env = {{"HOME", home}, {"VELMORIA_BACKUP_DIR", ""}, {"XDG_DATA_HOME", ""}};
};

// Root with a user's HOME (su without -, sudo -E) must not leave folders of
// root's in that home, where they would lock the user out of their backups.
TEST_F(BackupHomeTest, RootWithAUsersHomeRefusesAndLeavesNothingOfItsOwnThere) {

    // Before the user ever kept a backup, and after.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string before = ReadFile(save);
        const ToolRun root = RunAs(0, {"edit", save, "--name", "By root"}, scratch, env);
        EXPECT_EQ(root.exitCode, 1) << root.out;
        EXPECT_NE(root.err.find("nobody (uid 65534)"), std::string::npos) << root.err;
        EXPECT_NE(root.err.find("VELMORIA_BACKUP_DIR"), std::string::npos) << root.err;
        EXPECT_EQ(ReadFile(save), before);
        const std::vector<std::string> none;
        EXPECT_EQ(OwnedBy(home, 0), none);

        const ToolRun user =
            RunAs(kNobody, {"edit", save, "--name", "By the user " + std::to_string(round)},
                  scratch, env);
        ASSERT_EQ(user.exitCode, 0) << user.err;
        EXPECT_EQ(BackupOf(user).rfind(home + "/.local/share/velmoria-editor/backups/", 0), 0u)
            << user.out;
    }
}

// The copy a rewrite in place keeps goes to the user's data folder too, by
// the same rule: root with a user's HOME makes no folder of root's there.
TEST_F(BackupHomeTest, RootWithAUsersHomeKeepsNoCopyOfItsOwnThere) {
    // A second name: the save is rewritten in place, behind a copy.
    ASSERT_EQ(::link(save.c_str(), (home + "/linked.sav").c_str()), 0);

    const ToolRun root = RunAs(0, {"edit", save, "--no-backup", "--name", "By root"}, scratch, env);
    EXPECT_EQ(root.exitCode, 1) << root.out;
    EXPECT_NE(root.err.find("No copy of it could be kept"), std::string::npos) << root.err;
    EXPECT_NE(root.err.find("nobody (uid 65534)"), std::string::npos) << root.err;
    EXPECT_NE(root.err.find("XDG_DATA_HOME"), std::string::npos) << root.err;
    EXPECT_NE(ReadFile(save).find("Start"), std::string::npos);
    EXPECT_EQ(OwnedBy(home, 0), std::vector<std::string>());

    const ToolRun user =
        RunAs(kNobody, {"edit", save, "--no-backup", "--name", "By the user"}, scratch, env);
    ASSERT_EQ(user.exitCode, 0) << user.err;
    EXPECT_NE(ReadFile(home + "/linked.sav").find("By the user"), std::string::npos);
    struct stat copies {};
    ASSERT_EQ(::stat((home + "/.local/share/velmoria-saved-game-editor/unfinished-saves").c_str(),
                     &copies),
              0);
    EXPECT_EQ(copies.st_uid, kNobody);
    EXPECT_EQ(copies.st_mode & 0777, 0700u);
}

// Files named like backups, and as big as no save is (sparse, so they take
// no disk): listing reads no more of them than it shows, restore checks their
// size and header before reading, and passes them over for the newest real one.
TEST(BackupHugeFileTest, ListingAndRestoreReadNoMoreThanTheyNeed) {
    TempFolder top;
    const std::string scratch = top.File("scratch");
    ::mkdir(scratch.c_str(), 0755);
    const std::string save = top.File("slot.sav");
    ASSERT_TRUE(WriteFile(save, Save("Start")));
    const Env env = {{"VELMORIA_BACKUP_DIR", top.File("backups")}};
    const uid_t self = ::geteuid();
    ASSERT_EQ(RunAs(self, {"edit", save, "--name", "First"}, scratch, env).exitCode, 0);
    const ToolRun second = RunAs(self, {"edit", save, "--name", "Second"}, scratch, env);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string sub = BackupOf(second).substr(0, BackupOf(second).rfind('/'));
    const std::string nearly4 = sub + "/900000-2026-01-31T12-00-00Z.sav"; // 3.9 GB of zeros
    const std::string over4 = sub + "/900001-2026-01-31T12-00-00Z.sav";   // 5 GB, a header first
    for (const auto& [path, size] :
         {std::pair{nearly4, 3'900'000'000LL}, std::pair{over4, 5'000'000'000LL}}) {
        ASSERT_TRUE(WriteFile(path, path == over4 ? Save("Huge") : std::string()));
        ASSERT_EQ(::truncate(path.c_str(), size), 0) << std::strerror(errno);
    }
    constexpr long kMostKb = 512 * 1024; // far below the size of either

    long rss = 0;
    const ToolRun list = RunAs(self, {"backups", save}, scratch, env, &rss);
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("\t3900000000\t\t\t" + nearly4 + "\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\t5000000000\tHuge\tbvwc\t" + over4 + "\n"), std::string::npos)
        << list.out;
    EXPECT_LT(rss, kMostKb);

    const ToolRun restore = RunAs(self, {"restore", save}, scratch, env, &rss);
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_NE(restore.err.find("Passed over " + over4 + ": it is 5000000000 bytes"),
              std::string::npos)
        << restore.err;
    EXPECT_NE(restore.err.find("Passed over " + nearly4 + ": Not a valid Velmoria saved game file"),
              std::string::npos)
        << restore.err;
    EXPECT_NE(restore.out.find("Restored from " + BackupOf(second) + "\n"), std::string::npos)
        << restore.out;
    EXPECT_EQ(ReadFile(save), Save("First"));
    EXPECT_LT(rss, kMostKb);

    // Named on the command line, each is refused before it is read.
    const std::string now = ReadFile(save);
    for (const std::string& path : {over4, nearly4}) {
        const ToolRun named = RunAs(self, {"restore", save, path}, scratch, env, &rss);
        EXPECT_EQ(named.exitCode, 1) << named.out;
        EXPECT_NE(named.err.find(path == over4 ? "4 GB or larger" : "Not a valid"),
                  std::string::npos)
            << named.err;
        EXPECT_LT(rss, kMostKb);
    }
    EXPECT_EQ(ReadFile(save), now);
}

// A FAT image mounted for the test (through the kernel when it can, else
// fusefat), unmounted when the object goes.
class FatMount {
public:
    FatMount(const std::string& image, const std::string& at) : at_(at) {
        if (std::system(("mkfs.vfat -C " + image + " 8192 >/dev/null 2>&1").c_str()) != 0) {
            why_ = "mkfs.vfat is not installed (dosfstools) or failed";
            return;
        }
        ::mkdir(at.c_str(), 0700);
        if (::geteuid() == 0 &&
            std::system(
                ("mount -o loop,umask=077 " + image + " " + at + " >/dev/null 2>&1").c_str()) ==
                0 &&
            Mounted()) {
            unmount_ = "umount ";
            return;
        }
        // fusefat reports success even when it could not reach /dev/fuse.
        if (std::system(("fusefat -o rw+ " + image + " " + at + " >/dev/null 2>&1").c_str()) == 0 &&
            Mounted()) {
            unmount_ = "fusermount -u ";
            return;
        }
        why_ = "neither the kernel's vfat nor fusefat (with /dev/fuse) can mount an image here";
    }
    ~FatMount() {
        if (!unmount_.empty()) {
            std::system((unmount_ + at_ + " >/dev/null 2>&1").c_str());
        }
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;
    const std::string& Why() const { return why_; }

private:
    bool Mounted() const {
        struct stat here {};
        struct stat parent {};
        return ::stat(at_.c_str(), &here) == 0 && ::stat((at_ + "/..").c_str(), &parent) == 0 &&
               here.st_dev != parent.st_dev;
    }

    std::string at_;
    std::string unmount_;
    std::string why_;
};

TEST(BackupCaseFoldingTest, SavesDifferingInCaseKeepTheirOwnBackupsOnFat) {
    TempFolder top;
    const std::string scratch = top.File("scratch");
    const std::string game = top.File("game");
    ::mkdir(scratch.c_str(), 0755);
    ::mkdir(game.c_str(), 0755);
    const std::string fat = top.File("fat");
    std::optional<FatMount> mount;
    mount.emplace(top.File("fat.img"), fat);
    if (!mount->Why().empty()) {
        GTEST_SKIP() << mount->Why();
    }
    // Only a folder that ignores case shows the fault.
    ASSERT_EQ(::mkdir((fat + "/Probe").c_str(), 0700), 0) << std::strerror(errno);
    if (!IsFolder(fat + "/probe")) {
        GTEST_SKIP() << "the FAT mount tells letter case apart";
    }
    ::rmdir((fat + "/Probe").c_str());
    const Env env = {{"VELMORIA_BACKUP_DIR", fat + "/backups"}};
    const uid_t self = ::geteuid();
    const std::string upper = game + "/Slot1.sav";
    const std::string lower = game + "/slot1.sav";
    ASSERT_TRUE(WriteFile(upper, Save("Upper")));
    ASSERT_TRUE(WriteFile(lower, Save("Lower")));
    for (const std::string& path : {upper, lower}) {
        const ToolRun r = RunAs(self, {"edit", path, "--name", "Edited"}, scratch, env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    for (const auto& [path, name] : {std::pair{lower, "Lower"}, std::pair{upper, "Upper"}}) {
        SCOPED_TRACE(path);
        const ToolRun list = RunAs(self, {"backups", path}, scratch, env);
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
        const ToolRun r = RunAs(self, {"restore", path}, scratch, env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(path), Save(name));
    }
    mount.reset();
}

} // namespace
} // namespace velmoria::reliability
