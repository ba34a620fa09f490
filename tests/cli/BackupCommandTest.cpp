// Backups through the built tool: each save keeps what it replaced, the
// newest are kept, and restore writes one back as a save of its own.

#include "document/FileIdentity.h"
#include "document/SaveBackups.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "window/PathBridge.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace velmoria::testing;

namespace {

std::string SaveNamed(const std::string& name) {
    return SaveBytes(Join(Header(name, "bvwc"), {"Table|saved", "saved.gold|5"}), "\n");
}

class BackupTest : public ToolTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ToolTest::SetUp());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("game"))));
        file = dir.filePath(QStringLiteral("game/Profile one.sav"));
    }

    // Renames the save; returns the backup path the tool printed. With a
    // clock, the tool runs under faketime with those arguments.
    std::string Edit(const QString& path, const std::string& name, const QStringList& clock = {}) {
        QStringList args = {"edit", path, "--name", QString::fromStdString(name)};
        if (clock.isEmpty()) {
            const ToolRun r = RunTool(args);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            return LastLine(r.out);
        }
        // faketime comes before the sanitizers' runtime in a sanitizer build.
        QByteArray asan = qgetenv("ASAN_OPTIONS");
        asan += asan.isEmpty() ? "" : ":";
        const ScopedEnv order("ASAN_OPTIONS", asan + "verify_asan_link_order=0");
        const ToolRun r = RunTool(kFaketime, clock + QStringList{VELMORIA_SAVE_TOOL} + args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return LastLine(r.out);
    }
    static constexpr const char* kFaketime = "/usr/bin/faketime";
    static std::string LastLine(const std::string& out) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t end = out.find('\n', at);
            lines.push_back(out.substr(at, end - at));
            at = end == std::string::npos ? out.size() : end + 1;
        }
        // As a script cuts it: the words before the path, then the path.
        static const std::string kKept = "The version it replaced is kept as ";
        return lines.size() >= 2 && lines[lines.size() - 2] == "Saved changes to file" &&
                       lines.back().rfind(kKept, 0) == 0
                   ? lines.back().substr(kKept.size())
                   : "<no backup line>";
    }
    std::vector<std::string> Listed(const QString& path) {
        const ToolRun r = RunTool({"backups", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> paths;
        std::size_t at = 0;
        while (at < r.out.size()) {
            const std::size_t end = r.out.find('\n', at);
            const std::string line = r.out.substr(at, end - at);
            paths.push_back(line.substr(line.rfind('\t') + 1));
            at = end + 1;
        }
        return paths;
    }

    QString file;
};

TEST_F(BackupTest, EachSaveAndRestoreKeepsExactlyTheBytesItReplaced) {
    std::vector<std::string> states = {SaveNamed("Start")};
    ASSERT_TRUE(WriteFile(file, states[0]));
    std::vector<std::string> kept;
    for (const char* name : {"First", "Second", "Third"}) {
        kept.push_back(Edit(file, name));
        states.push_back(ReadFile(file));
    }
    // The restore writes the newest backup back: the file as before the last save.
    ToolRun r = RunTool({"restore", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    kept.push_back(LastLine(r.out));
    EXPECT_EQ(ReadFile(file), states[2]);
    // Restoring again undoes the restore.
    r = RunTool({"restore", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    kept.push_back(LastLine(r.out));
    EXPECT_EQ(ReadFile(file), states[3]);

    const std::vector<std::string> replaced = {states[0], states[1], states[2], states[3],
                                               states[2]};
    ASSERT_EQ(kept.size(), replaced.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(ReadFile(kept[i]), replaced[i]) << "backup " << i << ": " << kept[i];
    }
    // Listed newest first, each of them.
    const std::vector<std::string> listed = Listed(file);
    EXPECT_EQ(listed, std::vector<std::string>(kept.rbegin(), kept.rend()));
    // Nothing lands beside the save.
    EXPECT_EQ(QDir(dir.filePath("game")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"Profile one.sav"});
}

TEST_F(BackupTest, AFileRewrittenInPlaceKeepsItsBackupAsTheSafetyCopy) {
    // A second name makes the save be rewritten in place, keeping its inode.
    const std::string original = SaveNamed("Linked");
    ASSERT_TRUE(WriteFile(file, original));
    const QString second = dir.filePath(QStringLiteral("second.sav"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()),
              0);
    const std::string kept = Edit(file, "Rewritten");
    EXPECT_EQ(ReadFile(kept), original);
    EXPECT_EQ(ReadFile(second), ReadFile(file));
    EXPECT_NE(ReadFile(file), original);
    EXPECT_EQ(Listed(file), std::vector<std::string>{kept});
}

// Every way to one file shares its history through the tool: what an edit
// through one of them replaced is listed first through every other, and a
// restore through the next brings it back. -o over a hard link of the file
// read kept its backup under the link's name alone, out of the file's sight.
TEST_F(BackupTest, EveryWayToOneFileSharesOneHistory) {
    const std::string game = QFile::encodeName(dir.filePath("game")).toStdString();
    const std::string other = QFile::encodeName(dir.filePath("other")).toStdString();
    const std::string save = QFile::encodeName(file).toStdString();
    ASSERT_TRUE(WriteFile(save, SaveNamed("Start")));
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(::link(save.c_str(), (game + "/hard.sav").c_str()), 0);
    ASSERT_EQ(::link(save.c_str(), (other + "/second.sav").c_str()), 0);
    ASSERT_EQ(::symlink(save.c_str(), (other + "/link.sav").c_str()), 0);
    struct Way {
        const char* name;
        std::string path;
        std::string cwd; // where the tool runs; empty for the test's own folder
        bool asOutput;   // the edit reads the save by its path and writes -o this
    };
    const std::vector<Way> ways = {
        {"-o a hard link of the file read", game + "/hard.sav", "", true},
        {"its path", save, "", false},
        {"./ from its folder", "./Profile one.sav", game, false},
        {"../ from another folder", "../game/Profile one.sav", other, false},
        {"a hard link in another folder", other + "/second.sav", "", false},
        {"a symbolic link", other + "/link.sav", "", false},
        {"the hard link beside it, relative", "hard.sav", game, false},
        {"-o a hard link in another folder", other + "/second.sav", "", true},
    };
    const auto listed = [](const Way& way) {
        const ToolRun r = RunToolBytes({"backups", way.path}, {}, {}, way.cwd);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> paths;
        std::size_t at = 0;
        while (at < r.out.size()) {
            const std::size_t end = r.out.find('\n', at);
            const std::string line = r.out.substr(at, end - at);
            paths.push_back(line.substr(line.rfind('\t') + 1));
            at = end + 1;
        }
        return paths;
    };
    std::vector<std::string> history; // newest first
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const Way& way = ways[i];
        SCOPED_TRACE("edited through " + std::string(way.name));
        const std::string before = ReadFile(save);
        const std::string name = "Edit " + std::to_string(i);
        const std::vector<std::string> args =
            way.asOutput ? std::vector<std::string>{"edit", save, "-o", way.path, "--name", name}
                         : std::vector<std::string>{"edit", way.path, "--name", name};
        ToolRun r = RunToolBytes(args, {}, {}, way.cwd);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string kept = LastLine(r.out);
        EXPECT_EQ(ReadFile(kept), before);
        history.insert(history.begin(), kept);
        for (const Way& through : ways) {
            EXPECT_EQ(listed(through), history) << "listed through " << through.name;
        }
        EXPECT_NE(ReadFile(save), before);
        EXPECT_EQ(ReadFile(game + "/hard.sav"), ReadFile(save)) << "the hard link was broken";

        const Way& next = ways[(i + 1) % ways.size()];
        SCOPED_TRACE("restored through " + std::string(next.name));
        const std::string edited = ReadFile(save);
        r = RunToolBytes({"restore", next.path}, {}, {}, next.cwd);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Restored from " + kept + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(save), before);
        const std::string undone = LastLine(r.out);
        EXPECT_EQ(ReadFile(undone), edited);
        history.insert(history.begin(), undone);
    }
    // Every name still leads to one file, whose history is all of it.
    for (const std::string& name : {game + "/hard.sav", other + "/second.sav"}) {
        EXPECT_EQ(ReadFile(name), ReadFile(save)) << name;
    }
    EXPECT_EQ(listed(ways[1]), std::vector<std::string>(history.begin(), history.begin() + 16));
}

// A backup folder as versions before kept it, its own name and no record:
// listed and restored through the save's name; and once a save went through
// the save's name, through its hard link too.
TEST_F(BackupTest, AFolderAnEarlierVersionKeptStaysListedAndRestorable) {
    const std::string save = QFile::encodeName(file).toStdString();
    ASSERT_TRUE(WriteFile(save, SaveNamed("Now")));
    const velmoria::FileLocation where = velmoria::LocateOutput(velmoria::ToFsPath(file));
    const velmoria::BackupPlace place =
        velmoria::BackupPlaceFor(where.folder, where.name, velmoria::ToFsPath(backups));
    const std::string own = place.root + "/" + place.own;
    ASSERT_EQ(::mkdir(place.root.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(own + "/000001-2026-01-31T12-00-00Z.sav", SaveNamed("Old 1")));
    ASSERT_TRUE(WriteFile(own + "/000002-2026-01-31T12-00-00Z.sav", SaveNamed("Old 2")));
    const std::vector<std::string> old = {own + "/000002-2026-01-31T12-00-00Z.sav",
                                          own + "/000001-2026-01-31T12-00-00Z.sav"};
    const QString hard = dir.filePath("game/hard.sav");
    ASSERT_EQ(::link(save.c_str(), QFile::encodeName(hard).constData()), 0);
    EXPECT_EQ(Listed(file), old);
    ToolRun r = RunTool({"restore", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(file), SaveNamed("Old 2"));
    const std::string undone = LastLine(r.out);
    EXPECT_EQ(ReadFile(undone), SaveNamed("Now"));
    // The restore's own backup went to the same folder, which now names its save.
    EXPECT_EQ(undone.rfind(own + "/", 0), 0u) << undone;
    const std::vector<std::string> all = {undone, old[0], old[1]};
    EXPECT_EQ(Listed(file), all);
    EXPECT_EQ(Listed(hard), all);
    r = RunTool({"restore", hard});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(file), SaveNamed("Now"));
}

TEST_F(BackupTest, ListingShowsTheNameAndLevelInsideAndJsonTheSame) {
    ASSERT_TRUE(WriteFile(file, SaveNamed("Harbour run")));
    const std::string kept = Edit(file, "Later");
    const ToolRun text = RunTool({"backups", file});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("\t" + std::to_string(SaveNamed("Harbour run").size()) +
                            "\tHarbour run\tbvwc\t" + kept + "\n"),
              std::string::npos)
        << text.out;
    const ToolRun json = RunTool({"backups", file, "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"saveName\": \"Harbour run\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"levelCode\": \"bvwc\""), std::string::npos) << json.out;
}

TEST_F(BackupTest, TwentyFiveSavesKeepTheNewestTwenty) {
    ASSERT_TRUE(WriteFile(file, SaveNamed("Save 0")));
    std::vector<std::string> kept;
    for (int i = 1; i <= 25; ++i) {
        kept.push_back(Edit(file, "Save " + std::to_string(i)));
    }
    const std::vector<std::string> listed = Listed(file);
    ASSERT_EQ(listed, std::vector<std::string>(kept.rbegin(), kept.rbegin() + 20));
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadFile(kept[i]), "<missing>") << kept[i];
    }
    EXPECT_EQ(ReadFile(kept.back()), SaveNamed("Save 24"));
    EXPECT_EQ(ReadFile(kept[5]), SaveNamed("Save 5"));
}

TEST_F(BackupTest, SavesOfOneNameInTwoFoldersKeepSeparateBackups) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("other")));
    const QString twin = dir.filePath(QStringLiteral("other/Profile one.sav"));
    ASSERT_TRUE(WriteFile(file, SaveNamed("Here")));
    ASSERT_TRUE(WriteFile(twin, SaveNamed("There")));
    const std::string a = Edit(file, "Here later");
    const std::string b = Edit(twin, "There later");
    EXPECT_EQ(ReadFile(a), SaveNamed("Here"));
    EXPECT_EQ(ReadFile(b), SaveNamed("There"));
    EXPECT_EQ(Listed(file), std::vector<std::string>{a});
    EXPECT_EQ(Listed(twin), std::vector<std::string>{b});
}

TEST_F(BackupTest, AFileNameTooLongWithTheHashIsShortenedKeepingIt) {
    const std::string longName(250, 'n');
    const QString path = dir.filePath(QStringLiteral("game/") + QString::fromStdString(longName));
    ASSERT_TRUE(WriteFile(path, SaveNamed("Long")));
    const std::string kept = Edit(path, "Longer");
    EXPECT_EQ(ReadFile(kept), SaveNamed("Long"));
    const std::string folder = kept.substr(0, kept.rfind('/'));
    const std::string folderName = folder.substr(folder.rfind('/') + 1);
    EXPECT_LE(folderName.size(), 255u);
    EXPECT_EQ(folderName.substr(0, 200), longName.substr(0, 200));
}

TEST_F(BackupTest, EditWithoutBackupOrToANewFileKeepsNone) {
    ASSERT_TRUE(WriteFile(file, SaveNamed("Start")));
    ToolRun r = RunTool({"edit", file, "--name", "Next", "--no-backup"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LastLine(r.out), "<no backup line>");
    r = RunTool({"edit", file, "-o", dir.filePath("new.sav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LastLine(r.out), "<no backup line>");
    EXPECT_TRUE(Listed(file).empty());
    // -o over an existing file keeps what it replaced, under that file's name.
    const std::string before = ReadFile(dir.filePath("new.sav"));
    r = RunTool({"edit", file, "--name", "Third", "-o", dir.filePath("new.sav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(LastLine(r.out)), before);
}

TEST_F(BackupTest, ASaveWhoseNameIsNoTextKeepsItsBackupToo) {
    const std::string game = QFile::encodeName(dir.filePath(QStringLiteral("game"))).toStdString();
    const std::string bad = game + "/slot\xff.sav";
    const std::string original = SaveNamed("Start");
    ASSERT_TRUE(WriteFile(bad, original));
    const ToolRun r = RunToolBytes({"edit", bad, "--name", "Next"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(LastLine(r.out).find("slot\\xff.sav-"), std::string::npos) << r.out;
    // On disk the backup folder carries the name's own bytes.
    const QByteArray root = QFile::encodeName(backups);
    std::vector<std::string> kept;
    for (const std::string& folder : ListFolder(root.toStdString())) {
        for (const std::string& name : ListFolder(root.toStdString() + "/" + folder)) {
            if (name == velmoria::kHomeRecord) {
                // The folder's record of the path it is for, in the same bytes.
                EXPECT_EQ(ReadFile(root.toStdString() + "/" + folder + "/" + name), bad + "\n");
                continue;
            }
            kept.push_back(folder + "/" + name);
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("slot\xff.sav-", 0), 0u) << kept[0];
    EXPECT_EQ(ReadFile(root.toStdString() + "/" + kept[0]), original);
    EXPECT_NE(ReadFile(bad).find("Next"), std::string::npos);
    // The listing and the restore find the same file by the same bytes.
    const ToolRun listed = RunToolBytes({"backups", bad});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("\tStart\t"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("slot\\xff.sav-"), std::string::npos) << listed.out;
    const ToolRun restored = RunToolBytes({"restore", bad});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(ReadFile(bad), original);
}

TEST_F(BackupTest, RestoreRefusesAnInvalidBackupOrNoneAndWritesNothing) {
    const std::string original = SaveNamed("Start");
    ASSERT_TRUE(WriteFile(file, original));
    ToolRun r = RunTool({"restore", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no backup"), std::string::npos) << r.err;
    const QString bad = dir.filePath("bad.sav");
    ASSERT_TRUE(WriteFile(bad, "not a save at all"));
    r = RunTool({"restore", file, bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadFile(file), original);
    EXPECT_TRUE(Listed(file).empty());
    // A valid backup given by name is written back.
    const QString other = dir.filePath("other.sav");
    ASSERT_TRUE(WriteFile(other, SaveNamed("Other")));
    r = RunTool({"restore", file, other});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(file), SaveNamed("Other"));
    EXPECT_EQ(ReadFile(LastLine(r.out)), original);
}

// The clock a backup was made by never decides its place: a clock set back
// made the new backup look oldest and pruned it at once, a clock set ahead
// made one backup look newest for years.
struct ClockCase {
    const char* name;
    int editsBefore;
    QStringList clock;     // faketime's arguments for the one edit in between
    const char* shownTime; // how the listing shows that backup's time; null when not fixed
    int editsAfter;
};

class BackupClockTest : public BackupTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(BackupClockTest, BackupsRankByWhenTheyWereMadeNotByTheClock) {
    if (::access(kFaketime, X_OK) != 0) {
        GTEST_SKIP() << kFaketime << " is not installed (scripts/install-deps installs it)";
    }
    const ClockCase& c = GetParam();
    ASSERT_TRUE(WriteFile(file, SaveNamed("Save 0")));
    std::vector<std::string> kept;
    std::vector<std::string> states = {ReadFile(file)};
    int n = 0;
    const auto edit = [&](const QStringList& clock) {
        kept.push_back(Edit(file, "Save " + std::to_string(++n), clock));
        states.push_back(ReadFile(file));
    };
    for (int i = 0; i < c.editsBefore; ++i) {
        edit({});
    }
    edit(c.clock);
    const std::string odd = kept.back();
    EXPECT_EQ(ReadFile(odd), states[states.size() - 2]) << "the backup just made is gone";
    for (int i = 0; i < c.editsAfter; ++i) {
        edit({});
    }
    // Newest made first, the newest 20 of them, the odd one among them.
    const std::size_t shown = std::min<std::size_t>(kept.size(), 20);
    EXPECT_EQ(Listed(file), std::vector<std::string>(kept.rbegin(), kept.rbegin() + shown));
    if (c.shownTime != nullptr) {
        const ToolRun list = RunTool({"backups", file});
        EXPECT_NE(list.out.find(std::string(c.shownTime)), std::string::npos) << list.out;
    }

    const ToolRun r = RunTool({"restore", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Restored from " + kept.back() + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(file), states[states.size() - 2]);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, BackupClockTest,
    ::testing::Values(
        ClockCase{"AnHourBackWithTwentyKept", 20, {"-f", "-1h"}, nullptr, 0},
        ClockCase{
            "InTheFutureThenThreeNormal", 0, {"2036-01-01 00:00:00"}, "2036-01-01 00:00:", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, BackupsOfEarlierVersionsAreListedAndRestoredBelowNewOnes) {
    ASSERT_TRUE(WriteFile(file, SaveNamed("Now")));
    const velmoria::FileLocation where = velmoria::LocateOutput(velmoria::ToFsPath(file));
    const velmoria::BackupPlace place =
        velmoria::BackupPlaceFor(where.folder, where.name, velmoria::ToFsPath(backups));
    const std::string legacy = place.root + "/" + place.legacy;
    ASSERT_EQ(::mkdir(place.root.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(legacy.c_str(), 0700), 0);
    // As the earlier versions named them: by time, a clash with a counter.
    ASSERT_TRUE(WriteFile(legacy + "/2026-01-31T12-00-00Z.sav", SaveNamed("Old 1")));
    ASSERT_TRUE(WriteFile(legacy + "/2026-01-31T12-00-00Z.2.sav", SaveNamed("Old 2")));
    ASSERT_TRUE(WriteFile(legacy + "/2030-06-01T00-00-00Z.sav", SaveNamed("Old, clock ahead")));
    const std::vector<std::string> old = {legacy + "/2030-06-01T00-00-00Z.sav",
                                          legacy + "/2026-01-31T12-00-00Z.2.sav",
                                          legacy + "/2026-01-31T12-00-00Z.sav"};
    EXPECT_EQ(Listed(file), old);
    const ToolRun text = RunTool({"backups", file});
    EXPECT_NE(text.out.find("2030-06-01 00:00:00 UTC\t"), std::string::npos) << text.out;
    ToolRun r = RunTool({"restore", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(file), SaveNamed("Old, clock ahead"));

    // New backups go to the save's own folder, above every earlier one, and
    // pruning them leaves the earlier folder as it was.
    std::vector<std::string> kept = {LastLine(r.out)};
    for (int i = 1; i <= 21; ++i) {
        kept.push_back(Edit(file, "New " + std::to_string(i)));
    }
    std::vector<std::string> expected(kept.rbegin(), kept.rbegin() + 20);
    expected.insert(expected.end(), old.begin(), old.end());
    EXPECT_EQ(Listed(file), expected);
    EXPECT_EQ(kept.back().rfind(place.FolderPath() + "/", 0), 0u) << kept.back();
    EXPECT_EQ(ListFolder(legacy).size(), 3u);
    r = RunTool({"restore", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(file), SaveNamed("New 20"));
}

TEST_F(BackupTest, ARelativeBackupFolderIsRefusedAndARelativeDataHomeIgnored) {
    const std::string game = QFile::encodeName(dir.filePath("game")).toStdString();
    const std::string save = QFile::encodeName(file).toStdString();
    const std::string original = SaveNamed("Start");
    ASSERT_TRUE(WriteFile(save, original));
    {
        const ScopedEnv relative("VELMORIA_BACKUP_DIR", "kept");
        const ToolRun r = RunToolBytes({"edit", save, "--name", "Next"}, {}, {}, game);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("VELMORIA_BACKUP_DIR is \"kept\""), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(save), original);
        EXPECT_EQ(RunToolBytes({"backups", save}, {}, {}, game).exitCode, 1);
    }
    EXPECT_EQ(ListFolder(game), std::vector<std::string>{"Profile one.sav"});
    // A relative XDG_DATA_HOME counts as unset: the backups go to ~/.local/share.
    const ScopedEnv unset("VELMORIA_BACKUP_DIR", QByteArray());
    const ScopedEnv home("HOME", QFile::encodeName(dir.filePath("home")));
    const ScopedEnv xdg("XDG_DATA_HOME", "data");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("home")));
    const ToolRun r = RunToolBytes({"edit", save, "--name", "Next"}, {}, {}, game);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string root =
        QFile::encodeName(dir.filePath("home/.local/share/velmoria-editor/backups/")).toStdString();
    EXPECT_EQ(LastLine(r.out).rfind(root, 0), 0u) << r.out;
    EXPECT_EQ(ReadFile(LastLine(r.out)), original);
    EXPECT_EQ(ListFolder(game), std::vector<std::string>{"Profile one.sav"});
}

} // namespace

namespace {

TEST_F(BackupTest, ListingNoBackupsSaysSoApartFromTheList) {
    ASSERT_TRUE(WriteFile(file, SaveNamed("Start")));
    ToolRun r = RunTool({"backups", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No backups of " + file.toStdString() + "\n");
    // A script reading JSON gets its empty list and nothing else.
    r = RunTool({"backups", "--json", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "[\n]\n");
}

// What every save rewrites (the level code's letter case, the line ends)
// is no change of the player's: a save against its own backup shows only
// what was edited, and the rest as one note.
TEST_F(BackupTest, DiffAgainstTheBackupNotesWhatEverySaveRewrites) {
    const std::vector<std::string> entries = {"Table|saved", "saved.gold|5"};
    // As the game writes it.
    ASSERT_TRUE(WriteFile(file, SaveBytes(Join(Header("Start", "BVWC"), entries), "\r\n")));
    ToolRun r = RunTool({"edit", file, "--set", "saved.gold", "6"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString backup = QString::fromStdString(LastLine(r.out));
    r = RunTool({"diff", file, backup});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "changed: saved / saved.gold: \"6\" -> \"5\"\n"
                     "note: not changes, the game reads them the same: the level code's letter "
                     "case (bvwc -> BVWC) and the line ends (LF -> CR LF)\n");

    struct Case {
        const char* what;
        std::string levelA, breakA, levelB, breakB;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {"letter case only", "bvwc", "\n", "BvWc", "\n", 0,
         "note: not changes, the game reads them the same: the level code's letter case "
         "(bvwc -> BvWc)\n"},
        {"line ends only", "bvwc", "\r\n", "bvwc", "\r", 0,
         "note: not changes, the game reads them the same: the line ends (CR LF -> CR)\n"},
        {"a code no level has, in another case", "zzq9", "\n", "ZZQ9", "\n", 0,
         "note: not changes, the game reads them the same: the level code's letter case "
         "(zzq9 -> ZZQ9)\n"},
        {"another level is a change", "bvwc", "\n", "CABH", "\n", 1,
         "level: bvwc (Amberfall - Clocktower Yard) -> CABH (Wyrmhaven - Bell Harbour)\n"},
        {"the same bytes", "BVWC", "\r\n", "BVWC", "\r\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString a = dir.filePath("a.sav");
        const QString b = dir.filePath("b.sav");
        ASSERT_TRUE(WriteFile(a, SaveBytes(Join(Header("S", c.levelA), entries), c.breakA)));
        ASSERT_TRUE(WriteFile(b, SaveBytes(Join(Header("S", c.levelB), entries), c.breakB)));
        r = RunTool({"diff", a, b});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.out);
        // The JSON says the same: "differ" as the exit status, and each note
        // with its kind and both sides.
        r = RunTool({"diff", "--json", a, b});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const nlohmann::json doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["differ"].get<bool>(), c.exitCode == 1);
        std::string notes;
        for (const nlohmann::json& note : doc.value("notes", nlohmann::json::array())) {
            notes += note["kind"].get<std::string>() + ": " + note["from"].get<std::string>() +
                     " -> " + note["to"].get<std::string>() + ";";
        }
        std::string expected;
        if (c.levelA != c.levelB && c.exitCode == 0) {
            expected += "level letter case: " + c.levelA + " -> " + c.levelB + ";";
        }
        auto ends = [](const std::string& lineBreak) {
            return lineBreak == "\r\n" ? "CR LF" : lineBreak == "\r" ? "CR" : "LF";
        };
        if (c.breakA != c.breakB) {
            expected += std::string("line ends: ") + ends(c.breakA) + " -> " + ends(c.breakB) + ";";
        }
        EXPECT_EQ(notes, expected);
    }
}

} // namespace
