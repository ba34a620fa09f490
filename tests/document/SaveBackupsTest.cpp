// The core's backups: which names count and in what order, that a new one
// is numbered above every other whatever its time, what a prune may remove,
// the folders it refuses, how little of a backup a listing reads, and that
// every way to one file meets one history.

#include "document/SaveBackups.h"

#include "document/FileReplace.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScopedEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <cctype>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmoria {
namespace {

using namespace std::string_literals;
using testing::ListFolder;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::WriteFile;

std::string Save(const std::string& name) {
    return testing::SaveBytes(testing::Join(testing::Header(name, "bvwc"), {"Table|saved"}), "\n");
}

class SaveBackupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        top = QFile::encodeName(dir_.path()).toStdString();
        ASSERT_EQ(::mkdir((top + "/game").c_str(), 0755), 0);
        root = top + "/backups";
        place = BackupPlaceFor(top + "/game", "slot.sav", root);
        save = top + "/game/slot.sav";
        ASSERT_TRUE(WriteFile(save, Save("Current")));
    }

    // Writes bytes over the file the path leads to, keeping a backup, as
    // both front ends save; returns the backup's path.
    std::string SaveThrough(const std::string& path, const std::string& bytes) {
        ReplaceOptions options;
        options.keepBackup = true;
        options.backupRoot = root;
        return ReplaceFile(
                   LocateOutput(path), [&](const ChunkSink& sink) { sink(bytes); }, options)
            .backup;
    }
    // The backups listed for the file the path leads to, as `backups` finds them.
    std::vector<std::string> ListedThrough(const std::string& path) {
        std::vector<std::string> paths;
        for (const BackupEntry& e : ListBackups(BackupPlaceOf(LocateOutput(path), root))) {
            paths.push_back(e.path);
        }
        return paths;
    }
    void Link(const std::string& from, const std::string& to) {
        ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << to;
    }
    void Symlink(const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    }

    // A backup of the save as it is now, as a save makes it.
    std::string Backup(bool mayLink = false) {
        const platform::Folder game = platform::Folder::Open(top + "/game");
        const platform::File from = platform::OpenForReading(save);
        return MakeBackup(from, game, "slot.sav", mayLink, place, save);
    }
    void Plant(const std::string& sub, const std::string& name, const std::string& bytes) {
        ::mkdir(root.c_str(), 0700);
        ::mkdir((root + "/" + sub).c_str(), 0700);
        ASSERT_TRUE(WriteFile(root + "/" + sub + "/" + name, bytes));
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const BackupEntry& e : ListBackups(place)) {
            names.push_back(e.subfolder == place.legacy ? "legacy/" + e.fileName : e.fileName);
        }
        return names;
    }

    QTemporaryDir dir_;
    std::string top;
    std::string root;
    std::string save;
    BackupPlace place;
};

TEST_F(SaveBackupsTest, NumberedNamesRankAboveEarlierOnesWhateverTheirTime) {
    Plant(place.folder, "000002-1999-01-01T00-00-00Z.sav", "b");
    Plant(place.folder, "000010-1990-01-01T00-00-00Z.sav", "c");
    Plant(place.folder, "000001-2040-01-01T00-00-00Z.sav", "a");
    Plant(place.legacy, "2030-01-01T00-00-00Z.sav", "d");
    Plant(place.legacy, "2026-01-31T12-00-00Z.sav", "e");
    Plant(place.legacy, "2026-01-31T12-00-00Z.2.sav", "f");
    // Not backups by name, or not files: never listed, never pruned.
    Plant(place.folder, "notes.sav", "x");
    Plant(place.folder, "000003-2026-01-31T12-00-00.sav", "x");
    Plant(place.folder, "2026-01-31T12-00-00Z.x.sav", "x");
    ASSERT_EQ(
        ::mkdir((root + "/" + place.folder + "/000099-2026-01-31T12-00-00Z.sav").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(save.c_str(),
                        (root + "/" + place.folder + "/000098-2026-01-31T12-00-00Z.sav").c_str()),
              0);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{
                  "000010-1990-01-01T00-00-00Z.sav", "000002-1999-01-01T00-00-00Z.sav",
                  "000001-2040-01-01T00-00-00Z.sav", "legacy/2030-01-01T00-00-00Z.sav",
                  "legacy/2026-01-31T12-00-00Z.2.sav", "legacy/2026-01-31T12-00-00Z.sav"}));
    EXPECT_EQ(ListBackups(place)[2].time, "2040-01-01 00:00:00 UTC");

    // A new backup goes one past the highest number, whatever the clock says,
    // and a folder (or link) of a higher number is passed, not overwritten.
    const std::string made = Backup();
    EXPECT_EQ(made.substr(made.rfind('/') + 1, 7), "000100-") << made;
    EXPECT_EQ(ReadFile(made), Save("Current"));
    EXPECT_EQ(ListBackups(place).front().path, made);
}

TEST_F(SaveBackupsTest, PruneKeepsTheNewestAndTheOneJustMadeAndTouchesNothingElse) {
    for (int i = 0; i < 4; ++i) {
        Backup();
    }
    const std::string made = Backup();
    Plant(place.folder, "000900-2026-01-31T12-00-00Z.sav", "planted above");
    Plant(place.folder, "readme.txt", "keep me");
    Plant(place.legacy, "2026-01-31T12-00-00Z.sav", "earlier version");
    PruneBackups(place, made, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"000900-2026-01-31T12-00-00Z.sav",
                                                 made.substr(made.rfind('/') + 1),
                                                 "legacy/2026-01-31T12-00-00Z.sav"}));
    EXPECT_EQ(ReadFile(root + "/" + place.folder + "/readme.txt"), "keep me");
}

TEST_F(SaveBackupsTest, NamesDifferingInCaseOrFolderGetFoldersOfTheirOwn) {
    const std::filesystem::path r = root;
    const BackupPlace upper = BackupPlaceFor(top + "/game", "Slot.sav", r);
    const BackupPlace other = BackupPlaceFor(top + "/other", "slot.sav", r);
    EXPECT_NE(place.folder, upper.folder);
    EXPECT_NE(place.folder, other.folder);
    // Compared without case, still different: the hash covers the whole path.
    const auto lower = [](std::string s) {
        for (char& c : s) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    EXPECT_NE(lower(place.folder), lower(upper.folder));
    // The earlier scheme hashed the folder alone: these two shared one without case.
    EXPECT_EQ(lower(place.legacy), lower(upper.legacy));
    EXPECT_EQ(place.folder.rfind("slot.sav-", 0), 0u);
}

// Every way to reach the one file meets one history: each save through one
// of them is listed first through every other, and the file stays one file.
TEST_F(SaveBackupsTest, EveryWayToOneFileMeetsOneHistory) {
    ASSERT_EQ(::mkdir((top + "/other").c_str(), 0755), 0);
    Link(save, top + "/game/hard.sav");
    Link(save, top + "/other/second.sav");
    Symlink(save, top + "/link.sav");
    Symlink(top + "/game", top + "/linked");
    Symlink(top + "/other/second.sav", top + "/to-second.sav");
    struct Way {
        const char* name;
        std::string path;
    };
    const std::vector<Way> ways = {
        {"its path", save},
        {"a hard link beside it", top + "/game/hard.sav"},
        {"./ in the path", top + "/game/./slot.sav"},
        {".. in the path", top + "/other/../game/slot.sav"},
        {"a symbolic link to it", top + "/link.sav"},
        {"a hard link in another folder", top + "/other/second.sav"},
        {"a linked folder", top + "/linked/slot.sav"},
        {"a symbolic link to a hard link", top + "/to-second.sav"},
        {"the hard link spelled with ..", top + "/game/../other/second.sav"},
    };
    std::vector<std::string> history;
    for (std::size_t i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE("saved through " + std::string(ways[i].name));
        const std::string before = ReadFile(save);
        const std::string bytes = Save("Edit " + std::to_string(i));
        const std::string made = SaveThrough(ways[i].path, bytes);
        EXPECT_EQ(ReadFile(made), before);
        history.insert(history.begin(), made);
        for (const Way& way : ways) {
            SCOPED_TRACE("listed through " + std::string(way.name));
            EXPECT_EQ(ListedThrough(way.path), history);
            EXPECT_EQ(ReadFile(way.path), bytes) << "the link was broken";
        }
    }
    // One subfolder holds them all, recorded for the name saved through first.
    const std::vector<std::string> subfolders = ListFolder(root);
    ASSERT_EQ(subfolders, std::vector<std::string>{place.own});
    EXPECT_EQ(ReadFile(root + "/" + place.own + "/" + kHomeRecord), save + "\n");
}

TEST_F(SaveBackupsTest, DifferentFilesNeverShareAHistory) {
    // Two files of the same bytes and the same name in one folder each, each
    // with a second name of its own.
    ASSERT_EQ(::mkdir((top + "/copy").c_str(), 0755), 0);
    const std::string copy = top + "/copy/slot.sav";
    ASSERT_TRUE(WriteFile(copy, ReadFile(save)));
    const std::string hard = top + "/game/hard.sav";
    Link(save, hard);
    Link(copy, top + "/copy/hard.sav");
    const std::string a = SaveThrough(save, Save("A"));
    const std::string b = SaveThrough(copy, Save("B"));
    const std::string c = SaveThrough(top + "/copy/hard.sav", Save("C"));
    EXPECT_EQ(ListedThrough(save), std::vector<std::string>{a});
    EXPECT_EQ(ListedThrough(hard), std::vector<std::string>{a});
    EXPECT_EQ(ListedThrough(copy), (std::vector<std::string>{c, b}));

    // The game writes hard.sav anew: another file, with a second name of its
    // own. slot.sav's folder, which keeps the history, still records
    // slot.sav, which no longer leads to hard.sav's file: hard.sav's history
    // starts apart, and slot.sav keeps its own.
    ASSERT_TRUE(WriteFile(top + "/new.sav", Save("Apart")));
    ASSERT_EQ(::rename((top + "/new.sav").c_str(), hard.c_str()), 0);
    Link(hard, top + "/apart.sav");
    const std::string d = SaveThrough(hard, Save("D"));
    EXPECT_EQ(ReadFile(d), Save("Apart"));
    EXPECT_EQ(ListedThrough(hard), std::vector<std::string>{d});
    EXPECT_EQ(ListedThrough(top + "/apart.sav"), std::vector<std::string>{d});
    EXPECT_EQ(ListedThrough(save), std::vector<std::string>{a});
    EXPECT_EQ(ListedThrough(copy), (std::vector<std::string>{c, b}));
}

// A save's own subfolder as versions before the record kept it: listed and
// restored through the save's name, and through each other name of the file
// once a save through that name has recorded it.
TEST_F(SaveBackupsTest, ASubfolderWithoutARecordStaysListedAndTakesOneLater) {
    Plant(place.own, "000001-2026-01-31T12-00-00Z.sav", Save("Old 1"));
    Plant(place.own, "000002-2026-01-31T12-00-00Z.sav", Save("Old 2"));
    const std::string old2 = root + "/" + place.own + "/000002-2026-01-31T12-00-00Z.sav";
    const std::string old1 = root + "/" + place.own + "/000001-2026-01-31T12-00-00Z.sav";
    const std::string hard = top + "/game/hard.sav";
    Link(save, hard);
    EXPECT_EQ(ListedThrough(save), (std::vector<std::string>{old2, old1}));
    const BackupPlace found = BackupPlaceOf(LocateOutput(save), root);
    EXPECT_EQ(ReadFile(ListBackups(found).front().path), Save("Old 2"));

    // Through the second name first: its own folder, which the first name lists too.
    const std::string viaLink = SaveThrough(hard, Save("Via the link"));
    EXPECT_EQ(ReadFile(viaLink), Save("Current"));
    EXPECT_EQ(ListedThrough(save), (std::vector<std::string>{viaLink, old2, old1}));
    // A save through the first name puts its backup in the same history and
    // records its folder, so both names list all of it.
    const std::string viaName = SaveThrough(save, Save("Via the name"));
    EXPECT_EQ(ReadFile(viaName), Save("Via the link"));
    const std::vector<std::string> all = {viaName, viaLink, old2, old1};
    EXPECT_EQ(ListedThrough(save), all);
    EXPECT_EQ(ListedThrough(hard), all);
    EXPECT_EQ(ReadFile(root + "/" + place.own + "/" + kHomeRecord), save + "\n");
    // The prune trims the history new backups go to, never the older folder.
    for (int i = 0; i < 25; ++i) {
        SaveThrough(save, Save("Later " + std::to_string(i)));
    }
    const std::vector<std::string> listed = ListedThrough(hard);
    ASSERT_EQ(listed.size(), kBackupsKept + 2);
    EXPECT_EQ(std::vector<std::string>(listed.end() - 2, listed.end()),
              (std::vector<std::string>{old2, old1}));
}

TEST_F(SaveBackupsTest, FoldersOthersMayWriteOrThatAreLinksAreRefusedAndLeftAlone) {
    Backup();
    const std::string sub = root + "/" + place.folder;
    struct Case {
        const char* name;
        std::string folder;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"root writable by others", root, "others than its owner may write in it (mode 1777)"},
        {"subfolder writable by others", sub, "others than its owner may write in it (mode 0777)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(c.folder.c_str(), c.folder == root ? 01777 : 0777), 0);
        const std::vector<std::string> before = ListFolder(sub);
        try {
            Backup();
            ADD_FAILURE() << "a backup was made";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + c.folder + "\": " + c.reason),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("VELMORIA_BACKUP_DIR"), std::string::npos);
        }
        EXPECT_THROW(ListBackups(place), BackupFolderError);
        PruneBackups(place, "", 0);
        EXPECT_EQ(ListFolder(sub), before);
        ASSERT_EQ(::chmod(c.folder.c_str(), 0700), 0);
    }

    // A link planted for the subfolder is never followed, neither to write nor to prune.
    const std::string elsewhere = top + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(elsewhere + "/000001-2026-01-31T12-00-00Z.sav", "unrelated"));
    ASSERT_TRUE(WriteFile(elsewhere + "/2026-01-31T12-00-00Z.sav", "unrelated too"));
    ASSERT_EQ(::rename(sub.c_str(), (top + "/moved").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), sub.c_str()), 0);
    EXPECT_THROW(Backup(), FileError);
    EXPECT_THROW(ListBackups(place), BackupFolderError);
    PruneBackups(place, "", 0);
    EXPECT_EQ(ListFolder(elsewhere), (std::vector<std::string>{"000001-2026-01-31T12-00-00Z.sav",
                                                               "2026-01-31T12-00-00Z.sav"}));
}

TEST_F(SaveBackupsTest, TheRootComesFromTheEnvironmentOnlyAsAFullPath) {
    const ScopedEnv noDir("VELMORIA_BACKUP_DIR", QByteArray());
    {
        const ScopedEnv given("VELMORIA_BACKUP_DIR", "backups/here");
        try {
            BackupRoot();
            ADD_FAILURE() << "a relative folder was taken";
        } catch (const UserError& e) {
            EXPECT_NE(std::string(e.what()).find("\"backups/here\""), std::string::npos)
                << e.what();
        }
    }
    const ScopedEnv home("HOME", QByteArray::fromStdString(top));
    {
        const ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(BackupRoot().string(), top + "/.local/share/velmoria-editor/backups");
    }
    {
        const ScopedEnv xdg("XDG_DATA_HOME", QByteArray::fromStdString(top + "/data"));
        EXPECT_EQ(BackupRoot().string(), top + "/data/velmoria-editor/backups");
    }
    const ScopedEnv given("VELMORIA_BACKUP_DIR", QByteArray::fromStdString(root));
    EXPECT_EQ(BackupRoot().string(), root);
}

TEST_F(SaveBackupsTest, ASummaryReadsOnlyTheHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        HeaderVerdict verdict;
        const char* saveName;
    };
    const std::string header = "\0\0\0\0\0\0\0\0Harbour\nbvwc\n3\n4\n5\n6\n7\n"s;
    // Past the header, bytes no save could hold; only a read of all would see them.
    const std::string tail(3 * kSummaryBytes, 'x');
    const std::vector<Case> cases = {
        {"header then more", header + tail, HeaderVerdict::Valid, "Harbour"},
        {"seven lines, the last unbroken", header.substr(0, header.size() - 1),
         HeaderVerdict::Valid, "Harbour"},
        {"CR LF breaks", "\0\0\0\0\0\0\0\0Cove\r\nbvwc\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"s,
         HeaderVerdict::Valid, "Cove"},
        {"six lines", "\0\0\0\0\0\0\0\0a\nb\nc\nd\ne\nf\n"s, HeaderVerdict::Refused, ""},
        {"zeros", std::string(2 * kSummaryBytes, '\0'), HeaderVerdict::Refused, ""},
        {"NUL inside the header", "\0\0\0\0\0\0\0\0a\nb\0c\nd\ne\nf\ng\n"s + tail,
         HeaderVerdict::Refused, ""},
        {"prefix not zero", "\1\0\0\0\0\0\0\0a\nb\nc\nd\ne\nf\ng\n"s, HeaderVerdict::Refused, ""},
        {"short", "\0\0\0"s, HeaderVerdict::Refused, ""},
        {"a first line longer than a summary reads", "\0\0\0\0\0\0\0\0"s + tail,
         HeaderVerdict::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = top + "/summary.sav";
        ASSERT_TRUE(WriteFile(path, c.bytes));
        const BackupSummary s = SummarizeBackup(platform::OpenForReading(path));
        EXPECT_EQ(s.verdict, c.verdict);
        EXPECT_EQ(s.saveName, c.saveName);
        EXPECT_EQ(s.levelCode, c.verdict == HeaderVerdict::Valid ? "bvwc" : "");
    }
}

} // namespace
} // namespace velmoria
