// The open save's backups as both windows list them, and a restore: the
// questions in their order (unsaved changes first, then the save's own
// guards), the restored file exactly the kept version's bytes, the file it
// replaced kept as a backup, and nothing written when the player says no.

#include "session/RestoreFlow.h"

#include "document/LevelTable.h"
#include "document/SaveDocument.h"
#include "tests/platform/Scratch.h"
#include "tests/support/Environment.h"
#include "tests/support/PathFiles.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SaveBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::ReadFile;
using testing::RecordingDialogs;
using testing::SaveBytes;
using testing::WriteFile;

// Node ids passed to CommitValue; SaveTwice relies on 1 changing the lives entry and 2 the note,
// since its commits must turn kV0 into kV1 and then kV2.
constexpr NodeId kLives = 1;
constexpr NodeId kNote = 2;

// Builds a whole save named MySave on level cabh whose table holds only the lives and note
// entries, so two versions differ exactly where these two values differ.
std::string Version(const std::string& lives, const std::string& note) {
    return SaveBytes(Join(Header("MySave", "cabh"),
                          {"Table|", "saved.Global.dartLives|" + lives, "saved.Note|" + note}));
}

// V0 as first written; V1 and V2 the two saves made from the editor since.
const std::string kV0 = Version("3", "x");
// kV1 changes only lives from kV0, and kV2 only the note from kV1: against kV2, kV1 differs in 1
// entry and kV0 in 2.
const std::string kV1 = Version("4", "x");
const std::string kV2 = Version("4", "y");

// Flattens each reported line to its bytes, keeping the report's order, so the expected starts
// compare as plain strings.
std::vector<std::string> Told(const std::vector<SessionLine>& lines) {
    std::vector<std::string> told;
    for (const SessionLine& line : lines) {
        told.push_back(LineBytes(line.line));
    }
    return told;
}

// The count is checked first, then each line must begin with its expected text; rfind(x, 0) == 0
// is a prefix test, so paths and times after it may vary.
void ExpectStarts(const std::vector<std::string>& told, const std::vector<std::string>& expected) {
    ASSERT_EQ(told.size(), expected.size()) << ::testing::PrintToString(told);
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].rfind(expected[i], 0), 0u) << told[i] << " / " << expected[i];
    }
}

// The path a "kept as" line ends with.
std::string KeptPath(const std::vector<std::string>& told) {
    // Returns what follows the first line starting with the kept-backup message; empty means no
    // such line, which the case test checks before reading the file.
    const std::string kept(kBackupKeptMessage);
    for (const std::string& line : told) {
        if (line.rfind(kept, 0) == 0) {
            return line.substr(kept.size());
        }
    }
    return {};
}

// Each test gets a fresh scratch folder, a backups folder named by VELMORIA_BACKUP_DIR inside it,
// slot1.sav holding kV0 open in the session, and a game check that finds nothing running.
class RestoreFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty scratch path would put the save and its backups under the working folder, so
        // the test stops here.
        ASSERT_FALSE(dir_.Path().empty());
        backups_ = std::make_unique<testing::ScopedVariable>("VELMORIA_BACKUP_DIR",
                                                             platform::PathText(dir_ / "backups"));
        path_ = platform::PathText(dir_ / "slot1.sav");
        ASSERT_TRUE(WriteFile(path_, kV0));
        ASSERT_EQ(session_.Open(path_), OpenResult::Accepted);
        // Installed after Open so the game question is asked only in cases whose before step sets
        // a check of their own.
        session_.SetGameCheck(
            [](const std::filesystem::path&) { return games::RunningGameCheck{}; });
    }

    // Two saves from the session: the backups are V1 (newest) and V0.
    void SaveTwice() {
        // The recorder's default answers let both saves through; each save keeps the file it
        // replaces, first kV0 and then kV1.
        RecordingDialogs dialogs;
        // A commit that changes nothing would leave nothing to save, and the backups would not be
        // the expected versions.
        ASSERT_TRUE(session_.CommitValue(kLives, "4").Changed());
        ASSERT_TRUE(session_.Save(dialogs).written);
        ASSERT_TRUE(session_.CommitValue(kNote, "y").Changed());
        ASSERT_TRUE(session_.Save(dialogs).written);
        // Every restore case starts from this file, kV2, unless its before step writes another.
        ASSERT_EQ(ReadFile(path_), kV2);
    }

    // Declared first so it is destroyed last, after the session and the variable that point into
    // it.
    testing::Scratch dir_;
    std::unique_ptr<testing::ScopedVariable> backups_;
    std::string path_;
    EditingSession session_;
};

TEST_F(RestoreFlowTest, ListsEachVersionNewestFirstWithWhatDiffersFromTheOpenSave) {
    SaveTwice();
    // The level column shows the title found by the header's level code, cabh here.
    const std::string title(LevelTitles[static_cast<std::size_t>(LevelIndexOfCode("cabh"))]);

    OpenSaveBackups backups = ListOpenSaveBackups(session_);
    ASSERT_TRUE(backups.problem.empty()) << backups.problem;
    ASSERT_EQ(backups.rows.size(), 2u);
    EXPECT_EQ(BackupColumnHeaders(), (std::vector<std::string>{"Made", "Save name", "Level", "Size",
                                                               "Entries differing"}));
    // Cell 0 is the time each backup was made; the other cells are compared whole, size being the
    // backup's own byte count.
    const std::vector<std::string> newest = BackupRowTexts(backups.rows[0]);
    const std::vector<std::string> oldest = BackupRowTexts(backups.rows[1]);
    EXPECT_EQ(std::vector<std::string>(newest.begin() + 1, newest.end()),
              (std::vector<std::string>{"MySave", title, std::to_string(kV1.size()) + " bytes",
                                        "1 entry"}));
    EXPECT_EQ(std::vector<std::string>(oldest.begin() + 1, oldest.end()),
              (std::vector<std::string>{"MySave", title, std::to_string(kV0.size()) + " bytes",
                                        "2 entries"}));
    // The time changes from run to run, so only its UTC mark is checked.
    EXPECT_NE(newest[0].find(" UTC"), std::string::npos) << newest[0];

    // The count is of the save as it is open, unsaved edits included.
    ASSERT_TRUE(session_.CommitValue(kNote, "x").Changed());
    // Setting the note back to x leaves the open save with kV1's values, so the newest row differs
    // in none and kV0 only in lives.
    backups = ListOpenSaveBackups(session_);
    ASSERT_EQ(backups.rows.size(), 2u);
    EXPECT_EQ(DifferencesText(backups.rows[0]), "none");
    EXPECT_EQ(DifferencesText(backups.rows[1]), "1 entry");

    // The list question is titled with the file name passed in and carries the same cells as each
    // row's texts.
    const BackupListQuestion question = BackupListQuestionFor(backups, "slot1.sav");
    EXPECT_EQ(question.title, "Backups of slot1.sav");
    EXPECT_EQ(question.rows.size(), 2u);
    EXPECT_EQ(question.rows[1], BackupRowTexts(backups.rows[1]));
}

TEST_F(RestoreFlowTest, NoBackupsYetSaysSoAndClosingWritesNothing) {
    RecordingDialogs dialogs;
    // No choice is queued, so the list is the only question, the dialog closes with no restore,
    // and the file stays kV0.
    const RestoreReport report = RunBackupsDialog(session_, dialogs, {}, "slot1.sav");
    ASSERT_EQ(dialogs.backupLists.size(), 1u);
    EXPECT_TRUE(dialogs.backupLists[0].rows.empty());
    EXPECT_NE(dialogs.backupLists[0].note.find("No version"), std::string::npos);
    EXPECT_FALSE(report.restored);
    EXPECT_FALSE(report.error);
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"backups"});
    EXPECT_EQ(ReadFile(path_), kV0);
}

struct RestoreCase {
    const char* name;
    // Run before the dialog: edits left unsaved, a game, a change on disk.
    std::function<void(EditingSession&, RecordingDialogs&, const std::string& path)> before;
    // Question starts in the order asked, e.g. the changes question, then "save" when the player
    // chose to save first.
    std::vector<std::string> asked; // after "backups", each question's start
    bool restored;
    // On a restore: where it came from, the save line, then the kept-backup line; on a refusal,
    // the reason.
    std::vector<std::string> lines; // starts
    // What the file holds when nothing was restored, and what the backup
    // the restore keeps holds when it was.
    std::string replaced;
};

// Lets gtest print a failing case by its name rather than its members.
void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

// Each recorded question is its kind, a colon, then its text; this one comes only when edits are
// unsaved.
const std::string kChangesQuestion =
    "changes: Save changes to \"slot1.sav\" before restoring a backup?";
// Matches what GameRuns reports: the exe name and process 812 appear in the text.
const std::string kGameQuestion = "game: Velmoria seems to be running (Velmoria.exe, process 812)";
const std::string kRestoredFrom = "Restored from ";
const std::string kSaved = "Saved changes to file";
const std::string kKept(kBackupKeptMessage);
// Written by another program in the changed-on-disk cases; its values match no kept version, so it
// cannot be mistaken for one.
const std::string kOther = Version("7", "game");

void EditLives(EditingSession& session) {
    // 9 matches no version, so in the saved-first case the kept backup, Version("9", "y"), can be
    // told apart.
    ASSERT_TRUE(session.CommitValue(kLives, "9").Changed());
}

void GameRuns(EditingSession& session) {
    // Replaces the fixture's check with one that reports the game running, so the restore asks
    // whether to go on.
    session.SetGameCheck([](const std::filesystem::path&) {
        games::RunningGameCheck check;
        check.game = games::RunningGame{"Velmoria.exe", 812};
        return check;
    });
}

// Every case restores kV0 into a file holding kV2 after SaveTwice; replaced is what that file held
// just before the restore, or still holds when refused.
std::vector<RestoreCase> RestoreCases() {
    return {
        {"nothing unsaved: no question", nullptr, {}, true, {kRestoredFrom, kSaved, kKept}, kV2},
        {"unsaved, cancelled: nothing written",
         [](EditingSession& s, RecordingDialogs& d, const std::string&) {
             EditLives(s);
             // Cancel ends the restore before any of the save's guards, so nothing is written and
             // the edit stays unsaved.
             d.changesAnswer = SaveChangesAnswer::Cancel;
         },
         {kChangesQuestion},
         false,
         {},
         kV2},
        {"unsaved, discarded",
         [](EditingSession& s, RecordingDialogs& d, const std::string&) {
             EditLives(s);
             // Discard drops the edit: the restore keeps kV2, not the edited values.
             d.changesAnswer = SaveChangesAnswer::Discard;
         },
         {kChangesQuestion},
         true,
         {kRestoredFrom, kSaved, kKept},
         kV2},
        // Saved first, so the edits are kept too: the restore keeps that file.
        {"unsaved, saved first",
         [](EditingSession& s, RecordingDialogs& d, const std::string&) {
             EditLives(s);
             // The save asks its own question, recorded as "save", before the restore goes on.
             d.changesAnswer = SaveChangesAnswer::Save;
         },
         {kChangesQuestion, "save"},
         true,
         {kRestoredFrom, kSaved, kKept},
         Version("9", "y")},
        {"game runs, refused",
         [](EditingSession& s, RecordingDialogs& d, const std::string&) {
             GameRuns(s);
             // No to the game question refuses the restore, and the reason is the only line.
             d.gameRunsAnswer = false;
         },
         {kGameQuestion},
         false,
         {"The backup was not restored: the game is running"},
         kV2},
        {"game runs, restored anyway",
         [](EditingSession& s, RecordingDialogs& d, const std::string&) {
             GameRuns(s);
             d.gameRunsAnswer = true;
         },
         {kGameQuestion},
         true,
         {kRestoredFrom, kSaved, kKept},
         kV2},
        {"cannot tell, refused",
         [](EditingSession& s, RecordingDialogs& d, const std::string&) {
             s.SetGameCheck([](const std::filesystem::path&) {
                 // No game but an error text means the check could not tell; the question and the
                 // refusal both say the game may be running.
                 return games::RunningGameCheck{std::nullopt, "process 812 may not be read"};
             });
             d.gameRunsAnswer = false;
         },
         {"game: Cannot tell whether Velmoria is running: process 812 may not be read"},
         false,
         {"The backup was not restored: the game may be running"},
         kV2},
        {"changed on disk, refused",
         [](EditingSession&, RecordingDialogs& d, const std::string& path) {
             // The file no longer matches what the session last wrote, which triggers the
             // overwrite question.
             ASSERT_TRUE(WriteFile(path, kOther));
             // Refused: the file keeps kOther.
             d.overwriteAnswer = false;
         },
         {"overwrite: The file \""},
         false,
         {"The backup was not restored: the file was changed by another program"},
         kOther},
        // What the other program wrote is kept, as Save keeps it.
        {"changed on disk, overwritten",
         [](EditingSession&, RecordingDialogs& d, const std::string& path) {
             ASSERT_TRUE(WriteFile(path, kOther));
             d.overwriteAnswer = true;
         },
         {"overwrite: The file \""},
         true,
         {kRestoredFrom, kSaved, kKept},
         kOther},
    };
}

class RestoreCaseTest : public RestoreFlowTest,
                        public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCaseTest, AsksInOrderAndWritesTheVersionsBytesOrNothing) {
    const RestoreCase& c = GetParam();
    SaveTwice();
    RecordingDialogs dialogs;
    if (c.before) {
        c.before(session_, dialogs, path_);
    }
    // Read after the before step, so a refused restore must leave the unsaved state exactly as the
    // case left it.
    const bool wasUnsaved = session_.Unsaved();
    // An index into the newest-first rows.
    dialogs.backupChoices.push_back({BackupChoice::Action::Restore, 1}); // V0, the oldest
    const RestoreReport report = RunBackupsDialog(session_, dialogs, {}, "slot1.sav");

    // A refusal is a report line, not an error: report.error stays empty in every case.
    EXPECT_FALSE(report.error) << *report.error;
    ASSERT_GE(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], "backups");
    // The questions after the list are checked by their starts, in order.
    ExpectStarts(std::vector<std::string>(dialogs.asked.begin() + 1, dialogs.asked.end()), c.asked);
    EXPECT_EQ(report.restored, c.restored);
    const std::vector<std::string> told = Told(report.lines);
    ExpectStarts(told, c.lines);
    if (c.restored) {
        EXPECT_EQ(ReadFile(path_), kV0);
        EXPECT_EQ(KeptPath(told).empty(), false);
        // The kept backup holds exactly the bytes the restore replaced.
        EXPECT_EQ(ReadFile(KeptPath(told)), c.replaced);
        // The session shows the file as restored, with nothing to save.
        EXPECT_EQ(session_.Document().ComposeAll(), kV0);
        EXPECT_FALSE(session_.Unsaved());
        // The restore leaves no undo step, so undo cannot bring back the replaced values.
        EXPECT_FALSE(session_.CanUndo());
    } else {
        // Nothing written: the file still holds kV2, or kOther where another program wrote it.
        EXPECT_EQ(ReadFile(path_), c.replaced);
        EXPECT_EQ(session_.Unsaved(), wasUnsaved);
    }
}

INSTANTIATE_TEST_SUITE_P(Questions, RestoreCaseTest, ::testing::ValuesIn(RestoreCases()),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) {
                             std::string name;
                             // gtest names allow only letters, digits and underscores, so spaces,
                             // commas and colons in a case name become underscores; the cast keeps
                             // isalnum defined for high bytes.
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST_F(RestoreFlowTest, AVersionThatIsNoSaveIsListedAsSuchAndNeverWritten) {
    SaveTwice();
    OpenSaveBackups backups = ListOpenSaveBackups(session_);
    ASSERT_EQ(backups.rows.size(), 2u);
    // Overwrites kV0's backup, the older row, with text that is no save; the list still shows the
    // row.
    ASSERT_TRUE(WriteFile(backups.rows[1].entry.path, "not a save at all\n"));
    backups = ListOpenSaveBackups(session_);
    ASSERT_EQ(backups.rows.size(), 2u);
    // An unreadable version has no difference count, and the row says so instead.
    EXPECT_FALSE(backups.rows[1].differences);
    EXPECT_EQ(DifferencesText(backups.rows[1]), "not a valid save");

    RecordingDialogs dialogs;
    // An unsaved edit made first shows the broken version is refused before the changes question
    // could save or drop it.
    ASSERT_TRUE(session_.CommitValue(kLives, "9").Changed());
    // Restores by index into the listed rows, as the dialog does after a choice; 1 is the broken
    // version.
    const RestoreReport report = RestoreBackup(session_, dialogs, {}, "slot1.sav", backups, 1);
    ASSERT_TRUE(report.error);
    EXPECT_NE(report.error->find("Not a valid Velmoria saved game file"), std::string::npos)
        << *report.error;
    // Refused before any question: the unsaved edit is neither saved nor lost.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(report.restored);
    EXPECT_EQ(ReadFile(path_), kV2);
    EXPECT_TRUE(session_.Unsaved());
}

} // namespace
} // namespace velmoria
