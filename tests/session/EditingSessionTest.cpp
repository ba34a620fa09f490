/*
 * Tests EditingSession over one save. It covers committing values, the save name and the level,
 * with their log lines and refusals, and undo and redo, including where the clean mark falls. It
 * also covers looking up task entries, editing a borrowed document, and taking in a session opened
 * on another thread. The save flow runs through FakeSeam: its recorded answers decide each
 * question, its game-check result feeds the running-game question, and it collects the lines the
 * save reports. The fixture points the backup folder variable into a scratch folder, so backups
 * made by saves stay there, and each test writes its save before opening it.
 */
#include "session/EditingSession.h"

#include "document/EditLock.h"
#include "document/LevelTable.h"
#include "document/SaveDocument.h"
#include "document/UserErrors.h"
#include "platform/File.h"
#include "tests/platform/Scratch.h"
#include "tests/support/Environment.h"
#include "tests/support/PathFiles.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SaveBuilder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::ReadFile;
using testing::SaveBytes;
using testing::WriteFile;

// The ids follow this order: 0 Table, 1 dartLives, 2 rank, whose value "  3 " keeps its blanks, 3
// Table, 4 keys, 5 Flags with an empty value, 6 Note.
const std::vector<std::string>& Entries() {
    static const std::vector<std::string> entries = {
        "Table|",       "saved.Global.dartLives|3", "saved.Global.rank|  3 ",
        "Table|",       "saved.Inventory.keys|1",   "saved.Flags|",
        "saved.Note|x",
    };
    return entries;
}
constexpr NodeId kLives = 1;
constexpr NodeId kRank = 2;

// The level in lower case, as a save writes it, so a save of no change is the file as read.
std::string Save(const std::string& level = "cabh") {
    return SaveBytes(Join(Header("MySave", level), Entries()));
}

// The session's questions answered by the shared recorder, yes to each
// unless a case says no; what the session's check finds for the save (a
// game running, or why it cannot tell); and the lines a save told.
class FakeSeam : public testing::RecordingDialogs {
public:
    FakeSeam() {
        overwriteAnswer = true;
        gameRunsAnswer = true;
    }
    // What the game check returns in SaveFlowTest; the case's answers fill it in before the save.
    games::RunningGameCheck running;
    std::vector<std::string> lines;
    std::vector<bool> bold;
};

// The session's save with seam's answers; its lines go to seam.
bool SaveWith(EditingSession& session, FakeSeam& seam) {
    // If Save throws, nothing is added to the seam's lines; the lock and backup tests rely on
    // this.
    const SaveResult result = session.Save(seam);
    for (const SessionLine& line : result.lines) {
        seam.lines.push_back(LineBytes(line.line));
        seam.bold.push_back(line.bold);
    }
    return result.written;
}

class EditingSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        // Held for the whole fixture so every save in a test keeps its backups under the scratch
        // folder. It is set after the scratch folder exists.
        backups_ = std::make_unique<testing::ScopedVariable>("VELMORIA_BACKUP_DIR",
                                                             platform::PathText(dir_ / "backups"));
        path_ = platform::PathText(dir_ / "slot1.sav");
    }

    // Writes the save and opens it in the session.
    void OpenWith(const std::string& bytes) {
        ASSERT_TRUE(WriteFile(path_, bytes));
        ASSERT_EQ(session_.Open(path_), OpenResult::Accepted);
    }

    testing::Scratch dir_;
    std::unique_ptr<testing::ScopedVariable> backups_;
    std::string path_;
    EditingSession session_;
};

TEST_F(EditingSessionTest, CommitsTellWhatChangedAndRefuseWhatCannotBeStored) {
    OpenWith(Save());
    EXPECT_FALSE(session_.Unsaved());

    // The typed blanks appear in the log line, but the stored value is trimmed to "7".
    CommitResult r = session_.CommitValue(kLives, " 7 ");
    ASSERT_TRUE(r.Changed());
    EXPECT_EQ(LineBytes(r.log->line), "Changed: saved.Global.dartLives from: 3 to:  7 ");
    EXPECT_FALSE(r.log->bold);
    EXPECT_EQ(session_.Document().Tree().Value(kLives), "7");
    EXPECT_TRUE(session_.Unsaved());

    // Only blanks around the stored value: no change, no line.
    r = session_.CommitValue(kLives, "7  ");
    EXPECT_EQ(r.outcome, CommitResult::Outcome::Unchanged);
    EXPECT_FALSE(r.log);

    // Bytes that would split the entry's line are refused with the reason.
    r = session_.CommitValue(kLives, "1|2");
    EXPECT_EQ(r.outcome, CommitResult::Outcome::Refused);
    EXPECT_EQ(LineBytes(r.log->line)
                  .rfind("Not changed: saved.Global.dartLives - the character "
                         "\"|\"",
                         0),
              0u)
        << LineBytes(r.log->line);
    EXPECT_EQ(session_.Document().Tree().Value(kLives), "7");

    // A front end's own refusal (a character without a byte) is told as it gave it.
    r = session_.CommitValue(kLives, TypedBytes{std::nullopt, "no byte for that"});
    EXPECT_EQ(r.outcome, CommitResult::Outcome::Refused);
    EXPECT_EQ(LineBytes(r.log->line), "Not changed: saved.Global.dartLives - no byte for that");
    // Bytes a front end made are still checked by the core's rule.
    r = session_.CommitValue(kLives, TypedBytes{std::string("4\n5"), {}});
    EXPECT_EQ(r.outcome, CommitResult::Outcome::Refused);

    // The name is trimmed as a value is: "  Other  " is stored and logged as "Other".
    r = session_.CommitSaveName("  Other  ");
    ASSERT_TRUE(r.Changed());
    EXPECT_EQ(LineBytes(r.log->line), "File name changed to: Other");
    EXPECT_EQ(session_.Document().SaveName(), "Other");
    r = session_.CommitSaveName(TypedBytes{std::string("a\rb"), {}});
    EXPECT_EQ(r.outcome, CommitResult::Outcome::Refused);
    EXPECT_EQ(session_.Document().SaveName(), "Other");

    const int level = session_.Document().LevelIndex();
    // Setting the current level, -1, or kLevelCount gives Unchanged rather than Refused, and no
    // log line.
    EXPECT_EQ(session_.SetLevel(level).outcome, CommitResult::Outcome::Unchanged);
    EXPECT_EQ(session_.SetLevel(-1).outcome, CommitResult::Outcome::Unchanged);
    EXPECT_EQ(session_.SetLevel(kLevelCount).outcome, CommitResult::Outcome::Unchanged);
    r = session_.SetLevel(3);
    ASSERT_TRUE(r.Changed());
    EXPECT_EQ(LineBytes(r.log->line), "Level changed to: " + std::string(LevelTitles[3]));
    EXPECT_EQ(session_.Document().LevelIndex(), 3);
}

// Three steps of different kinds are made and then saved, which puts the clean mark after the
// third. Walking back and forth over that mark must follow what the file holds.
TEST_F(EditingSessionTest, UndoAndRedoAcrossValueLevelAndNameKeepTheCleanMark) {
    const std::string original = Save();
    OpenWith(original);
    const int readLevel = session_.Document().LevelIndex();
    // A fresh history has nothing to undo, so Undo gives an empty optional.
    EXPECT_FALSE(session_.Undo());
    ASSERT_TRUE(session_.CommitValue(kRank, "8").Changed());
    ASSERT_TRUE(session_.SetLevel(5).Changed());
    ASSERT_TRUE(session_.CommitSaveName("Renamed").Changed());

    FakeSeam seam;
    ASSERT_TRUE(SaveWith(session_, seam));
    EXPECT_FALSE(session_.Unsaved());
    const std::string saved = ReadFile(path_);

    // Undo takes back the most recent step first, which here is the rename.
    std::optional<StepResult> step = session_.Undo();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->field, StepResult::Field::SaveName);
    EXPECT_EQ(LineBytes(step->log.line), "Undone: File name changed to: Renamed");
    EXPECT_EQ(session_.Document().SaveName(), "MySave");
    EXPECT_TRUE(session_.Unsaved());

    step = session_.Redo();
    ASSERT_TRUE(step);
    EXPECT_EQ(LineBytes(step->log.line), "Redone: File name changed to: Renamed");
    EXPECT_FALSE(session_.Unsaved()); // back at what the file holds
    EXPECT_EQ(session_.Document().ComposeAll(), saved);
    EXPECT_FALSE(session_.Redo());

    // The first Undo takes back the rename made again by the Redo above; the second takes back the
    // level.
    step = session_.Undo();
    step = session_.Undo();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->field, StepResult::Field::Level);
    EXPECT_EQ(session_.Document().LevelIndex(), readLevel);
    step = session_.Undo();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->field, StepResult::Field::Value);
    EXPECT_EQ(step->node, kRank);
    // The "from" text is the line as it was read, "  3 " with its blanks, not the trimmed value.
    EXPECT_EQ(LineBytes(step->log.line), "Undone: Changed: saved.Global.rank from:   3  to: 8");
    // The entry's line as read, its blanks included: the document is the
    // file as opened again.
    EXPECT_FALSE(session_.Document().Tree().IsEdited(kRank));
    EXPECT_EQ(session_.Document().ComposeAll(), original);
    // The document now equals the file as first read, but the file on disk holds the saved state,
    // so the session is unsaved.
    EXPECT_TRUE(session_.Unsaved());
    EXPECT_FALSE(session_.CanUndo());

    // A new change with the saved state among what could be redone: no
    // undoing or redoing reaches it again.
    ASSERT_TRUE(session_.CommitValue(kLives, "9").Changed());
    EXPECT_FALSE(session_.CanRedo());
    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(session_.Document().ComposeAll(), original);
    EXPECT_TRUE(session_.Unsaved());
}

// Each undone or redone step reports which control it touched and the value that control should
// now show; the other fields are empty.
TEST_F(EditingSessionTest, AnUndoneOrRedoneStepSaysWhatEachControlShowsNow) {
    OpenWith(Save());
    const int readLevel = session_.Document().LevelIndex();
    ASSERT_TRUE(session_.CommitValue(kRank, "8").Changed());
    ASSERT_TRUE(session_.SetLevel(5).Changed());
    ASSERT_TRUE(session_.CommitSaveName("Renamed").Changed());
    struct Case {
        bool undo;
        StepResult::Field field;
        std::optional<std::string> value; // the value box's bytes, editable
        std::optional<int> level;
        std::optional<std::string> saveName;
    };
    // The rows run in order: three undos back to the file as read, then three redos.
    const Case cases[] = {
        {true, StepResult::Field::SaveName, std::nullopt, std::nullopt, "MySave"},
        {true, StepResult::Field::Level, std::nullopt, readLevel, std::nullopt},
        // The entry's line as read, its blanks included.
        {true, StepResult::Field::Value, "  3 ", std::nullopt, std::nullopt},
        {false, StepResult::Field::Value, "8", std::nullopt, std::nullopt},
        {false, StepResult::Field::Level, std::nullopt, 5, std::nullopt},
        {false, StepResult::Field::SaveName, std::nullopt, std::nullopt, "Renamed"},
    };
    for (const Case& c : cases) {
        const std::optional<StepResult> step = c.undo ? session_.Undo() : session_.Redo();
        ASSERT_TRUE(step);
        EXPECT_EQ(step->field, c.field);
        EXPECT_EQ(step->value.has_value(), c.value.has_value());
        if (step->value && c.value) {
            EXPECT_EQ(step->node, kRank);
            EXPECT_EQ(step->value->bytes, *c.value);
            EXPECT_TRUE(step->value->editable);
        }
        EXPECT_EQ(step->level, c.level);
        EXPECT_EQ(step->saveName, c.saveName);
    }
}

// Node 0 is a Table line with no value: it shows the no-value text and cannot be typed into, while
// the rank shows its raw bytes.
TEST(ValueShown, AnEntryWithoutAValueShowsTheNoValueTextClosedToTyping) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(SaveBytes(Join(Header("MySave", "cabh"), Entries()))),
              OpenResult::Accepted);
    const ValueShown table = ValueShownFor(doc.Tree(), 0);
    EXPECT_EQ(table.bytes, "<No Value>");
    EXPECT_FALSE(table.editable);
    const ValueShown rank = ValueShownFor(doc.Tree(), kRank);
    EXPECT_EQ(rank.bytes, "  3 ");
    EXPECT_TRUE(rank.editable);
}

// Two commits to the same entry stay two steps, so the first Undo returns to 8, not to 3.
TEST_F(EditingSessionTest, TwoChangesOfOneValueUndoInTurn) {
    const std::string original = Save();
    OpenWith(original);
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    ASSERT_TRUE(session_.CommitValue(kLives, "9").Changed());
    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(session_.Document().Tree().Value(kLives), "8");
    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(session_.Document().ComposeAll(), original);
    ASSERT_TRUE(session_.Redo());
    ASSERT_TRUE(session_.Redo());
    EXPECT_EQ(session_.Document().Tree().Value(kLives), "9");
}

// Opening again throws away the history and the unsaved state, even for the same path; closing
// does the same.
TEST_F(EditingSessionTest, OpenAndCloseStartAFreshHistory) {
    OpenWith(Save());
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    ASSERT_EQ(session_.Open(path_), OpenResult::Accepted);
    EXPECT_FALSE(session_.CanUndo());
    EXPECT_FALSE(session_.Unsaved());
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    session_.Close();
    EXPECT_FALSE(session_.IsOpen());
    EXPECT_FALSE(session_.Unsaved());
    EXPECT_FALSE(session_.CanUndo());
}

// Only a full name matches: "saved.Global" is just the start of entry names, and the empty name
// finds nothing.
TEST_F(EditingSessionTest, TaskNodeIsTheFirstEntryOfTheFullName) {
    OpenWith(Save());
    EXPECT_EQ(session_.TaskNode("saved.Global.rank"), kRank);
    EXPECT_EQ(session_.TaskNode("saved.Global"), kNoNode);
    EXPECT_EQ(session_.TaskNode(""), kNoNode);
}

TEST_F(EditingSessionTest, TasksFoundInOnePassAreThoseOfTheSaveOpen) {
    OpenWith(Save());
    const std::vector<std::string> names{"saved.Global.rank", "no.such.entry", "",
                                         "saved.Global.rank"};
    // One id per name, in order. A repeated name gives its id again, and an unknown or empty name
    // gives kNoNode.
    EXPECT_EQ(session_.FindTasks(names), (std::vector<NodeId>{kRank, kNoNode, kNoNode, kRank}));
    EXPECT_EQ(session_.TaskNode("saved.Global.rank"), kRank);
    EXPECT_EQ(session_.TaskNode("saved.Global.dartLives"), kLives) << "a name not looked for";
    // Another save, where the entry lies elsewhere: none of the last answers hold.
    std::vector<std::string> moved = Entries();
    // An entry added at the front moves the rank to id 3. The lookup reflects the save now open,
    // not earlier answers.
    moved.insert(moved.begin(), "saved.First|1");
    OpenWith(SaveBytes(Join(Header("MySave", "cabh"), moved)));
    EXPECT_EQ(session_.TaskNode("saved.Global.rank"), kRank + 1);
    session_.Close();
    EXPECT_EQ(session_.TaskNode("saved.Global.rank"), kNoNode);
}

// A session built on a document it does not own edits that document directly and keeps no undo
// history.
TEST_F(EditingSessionTest, ABorrowedDocumentIsEditedWithoutAHistory) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(Save(), EntryAccess::Lines), OpenResult::Accepted);
    EditingSession session(doc);
    const std::vector<NodeId> found = doc.FindEntries({"saved.Global.dartLives"});
    const CommitResult r = session.CommitValue(found[0], "5");
    ASSERT_TRUE(r.Changed());
    EXPECT_EQ(doc.EntryValue(found[0]), "5");
    EXPECT_FALSE(session.CanUndo());
    EXPECT_FALSE(session.Undo());
}

TEST_F(EditingSessionTest, ASessionOpenedOnAnotherThreadIsTakenInWithItsSettingsKept) {
    ASSERT_TRUE(WriteFile(path_, Save()));
    // What the taker had open goes: its document and its history.
    OpenWith(Save("cabh"));
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    const SaveDocument* const before = &session_.Document();
    // The taker's own game check (set before the open was taken in) still asks.
    std::vector<std::filesystem::path> checked;
    session_.SetGameCheck([&](const std::filesystem::path& save) {
        checked.push_back(save);
        return games::RunningGameCheck();
    });

    EditingSession opened;
    OpenResult result = OpenResult::Refused;
    // The join makes the thread finish before result or opened is read.
    std::thread([&] { result = opened.Open(path_); }).join();
    ASSERT_EQ(result, OpenResult::Accepted);
    // The opened session's document moves to the taker, which starts with no history. The source
    // is left closed and empty.
    session_.TakeOpened(opened);

    EXPECT_NE(&session_.Document(), before);
    EXPECT_TRUE(session_.IsOpen());
    EXPECT_EQ(session_.Path(), std::filesystem::path(path_));
    EXPECT_EQ(session_.Document().EntryValue(kLives), "3");
    EXPECT_FALSE(session_.CanUndo());
    EXPECT_FALSE(session_.Unsaved());
    EXPECT_FALSE(opened.IsOpen());
    EXPECT_EQ(opened.Document().Tree().Count(), 0u);

    ASSERT_TRUE(session_.CommitValue(kLives, "9").Changed());
    EXPECT_TRUE(session_.Unsaved());
    FakeSeam seam;
    EXPECT_TRUE(SaveWith(session_, seam));
    // The game check set on the taker before TakeOpened is the one the save asks, once, with the
    // file's path.
    EXPECT_EQ(checked, std::vector<std::filesystem::path>{std::filesystem::path(path_)});
    SaveDocument reread;
    ASSERT_EQ(reread.Open(path_), OpenResult::Accepted);
    EXPECT_EQ(reread.EntryValue(kLives), "9");

    // Refused: the taker holds nothing open.
    ASSERT_TRUE(WriteFile(path_, "not a save"));
    ASSERT_EQ(opened.Open(path_), OpenResult::Refused);
    // Taking in a session whose open was refused leaves the taker with nothing open and nothing
    // unsaved.
    session_.TakeOpened(opened);
    EXPECT_FALSE(session_.IsOpen());
    EXPECT_FALSE(session_.Unsaved());
}

TEST_F(EditingSessionTest, OnlyASessionThatOwnsItsDocumentTakesOneIn) {
    SaveDocument doc;
    ASSERT_EQ(doc.OpenBytes(Save()), OpenResult::Accepted);
    EditingSession borrowed(doc);
    EditingSession opened;
    // A borrowing session can neither take in a session nor be taken in; each attempt throws, and
    // the borrowed document stays attached.
    EXPECT_THROW(borrowed.TakeOpened(opened), std::logic_error);
    EXPECT_THROW(session_.TakeOpened(borrowed), std::logic_error);
    EXPECT_EQ(&borrowed.Document(), &doc);
}

// One way through the save flow: how the save is set up, how the player
// answers, and what must come of it.
struct SaveCase {
    const char* name;
    std::string bytes; // the file as opened
    // Null leaves the seam's default answers.
    std::function<void(FakeSeam&)> answers;
    // Done to the file after the open, before the save.
    std::function<void(const std::string& path)> meanwhile;
    bool written;
    std::vector<std::string> asked; // questions' starts, in order
    std::vector<std::string> lines; // lines' starts, in order
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

// The length 5 keeps the NUL in the string. The losing question then names Save().size(), the
// offset where the NUL sits.
std::string WithLateNul() {
    return Save() + std::string("\0tail", 5);
}

// A valid save with different content, written to the file as another program would.
const std::string kOtherProgram = SaveBytes(Join(Header("Game wrote", "CABH"), {"a|1", "b|2"}));

const std::string kKept = "The version it replaced is kept as ";
// Then the backup's full path: "/..." on POSIX, "C:\\..." on Windows.
#ifdef _WIN32
const std::string kKeptAt = kKept;
#else
const std::string kKeptAt = kKept + "/";
#endif

void GameRuns(FakeSeam& s) {
    // A running game with a name and a process id; the game question quotes both.
    s.running.game = games::RunningGame{"Velmoria.exe", 4242};
}

void CannotTell(FakeSeam& s) {
    // The check could not look at the process; the "unsure" question quotes this reason.
    s.running.cannotTell = "process 4242 (Velmoria.exe) of user 1001 may not be looked at";
}

// Questions start with their kind, such as "save", "losing:", "game:" or "overwrite:". The rows
// show the order save, losing, game, overwrite, and a No at any of them stops the later ones from
// being asked.
std::vector<SaveCase> SaveCases() {
    const std::string game = "game: Velmoria seems to be running (Velmoria.exe, process 4242). The "
                             "game may write over your changes when it saves. Save anyway?";
    const std::string unsure =
        "game: Cannot tell whether Velmoria is running: process 4242 (Velmoria.exe) of user 1001 "
        "may not be looked at. The game may write over your changes when it saves. Save anyway?";
    // The number is the offset of the first dropped byte, which is the save's own length.
    const std::string losing = "losing: The bytes after byte " + std::to_string(Save().size()) +
                               " are not part of the text and will not be kept. Save anyway?";
    auto changedOnDisk = [](const std::string& path) {
        ASSERT_TRUE(WriteFile(path, kOtherProgram));
    };
    // "no level" asks nothing and writes nothing; its only line is bold, which the test checks
    // below.
    return {
        {"plain", Save(), nullptr, nullptr, true, {"save"}, {"Saved changes to file", kKeptAt}},
        {"no level",
         Save("ZZZZ"),
         nullptr,
         nullptr,
         false,
         {},
         {"No level selected - please choose a level first."}},
        {"answered No",
         Save(),
         [](FakeSeam& s) { s.confirmAnswer = false; },
         nullptr,
         false,
         {"save"},
         {}},
        {"dropped bytes declined",
         WithLateNul(),
         [](FakeSeam& s) { s.losingBytesAnswer = false; },
         nullptr,
         false,
         {"save", losing},
         {}},
        {"dropped bytes accepted",
         WithLateNul(),
         nullptr,
         nullptr,
         true,
         {"save", losing},
         {"Saved changes to file", kKeptAt}},
        {"changed on disk declined",
         Save(),
         [](FakeSeam& s) { s.overwriteAnswer = false; },
         changedOnDisk,
         false,
         {"save", "overwrite: The file \""},
         {"The save was not written: the file was changed by another program"}},
        {"changed on disk accepted",
         Save(),
         nullptr,
         changedOnDisk,
         true,
         {"save", "overwrite: The file \""},
         {"Saved changes to file", kKeptAt}},
        {"game running declined",
         Save(),
         [](FakeSeam& s) {
             GameRuns(s);
             s.gameRunsAnswer = false;
         },
         nullptr,
         false,
         {"save", game},
         {"The save was not written: the game is running"}},
        {"game running accepted",
         Save(),
         GameRuns,
         nullptr,
         true,
         {"save", game},
         {"Saved changes to file", kKeptAt}},
        // Only a yes to every question writes, whichever comes first.
        {"game running accepted then changed on disk declined",
         Save(),
         [](FakeSeam& s) {
             GameRuns(s);
             s.overwriteAnswer = false;
         },
         changedOnDisk,
         false,
         {"save", game, "overwrite: The file \""},
         {"The save was not written: the file was changed by another program"}},
        {"game running declined after dropped bytes accepted",
         WithLateNul(),
         [](FakeSeam& s) {
             GameRuns(s);
             s.gameRunsAnswer = false;
         },
         nullptr,
         false,
         {"save", losing, game},
         {"The save was not written: the game is running"}},
        // Not knowing is asked as a game that runs is: the edit is as lost.
        {"cannot tell declined",
         Save(),
         [](FakeSeam& s) {
             CannotTell(s);
             s.gameRunsAnswer = false;
         },
         nullptr,
         false,
         {"save", unsure},
         {"The save was not written: the game may be running"}},
        {"cannot tell accepted",
         Save(),
         CannotTell,
         nullptr,
         true,
         {"save", unsure},
         {"Saved changes to file", kKeptAt}},
    };
}

class SaveFlowTest : public EditingSessionTest, public ::testing::WithParamInterface<SaveCase> {};

// One commit, then the case's change on disk. The file is kept as it was before the save, so both
// the written bytes and the backup can be checked against it.
TEST_P(SaveFlowTest, RunsInOrderAndWritesOnlyWhenAllAgree) {
    const SaveCase& c = GetParam();
    OpenWith(c.bytes);
    // A short wait for the edit lock keeps a case that cannot get it from stalling the run.
    session_.SetLockWait(std::chrono::milliseconds(200));
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    if (c.meanwhile) {
        c.meanwhile(path_);
    }
    const std::string before = ReadFile(path_);
    // Without a level there is nothing a save could write.
    const std::string expected = c.written ? session_.Document().ComposeAll() : std::string();
    FakeSeam seam;
    if (c.answers) {
        c.answers(seam);
    }
    session_.SetGameCheck([&](const std::filesystem::path& save) {
        // The save must ask about the file being saved and nothing else.
        EXPECT_EQ(save, std::filesystem::path(path_));
        return seam.running;
    });

    EXPECT_EQ(SaveWith(session_, seam), c.written);
    ASSERT_EQ(seam.asked.size(), c.asked.size());
    for (std::size_t i = 0; i < c.asked.size(); ++i) {
        // rfind(prefix, 0) == 0 checks that the text starts with the prefix; the rest, such as
        // paths, may vary.
        EXPECT_EQ(seam.asked[i].rfind(c.asked[i], 0), 0u) << seam.asked[i];
    }
    ASSERT_EQ(seam.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(seam.lines[i].rfind(c.lines[i], 0), 0u) << seam.lines[i];
    }
    if (c.written) {
        EXPECT_TRUE(ReadFile(path_) == expected);
        EXPECT_FALSE(session_.Unsaved());
        EXPECT_FALSE(session_.Document().DroppedAfterNul());
        // The last line names the backup, which holds what was replaced.
        EXPECT_TRUE(ReadFile(seam.lines.back().substr(kKept.size())) == before)
            << seam.lines.back();
    } else {
        EXPECT_TRUE(ReadFile(path_) == before);
        EXPECT_TRUE(session_.Unsaved());
    }
    // The no-level refusal is the one line these cases show in bold.
    if (c.lines.size() == 1 && c.lines[0].rfind("No level", 0) == 0) {
        EXPECT_TRUE(seam.bold[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFlowTest, ::testing::ValuesIn(SaveCases()),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             // Spaces are replaced because gtest does not accept them in test
                             // names.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// The second save must count its own earlier write as known. It asks only the plain question,
// writes the same bytes, and backs up the first save's result.
TEST_F(EditingSessionTest, SavedTwiceWritesTheSameBytesAndAsksNoMore) {
    OpenWith(Save());
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    FakeSeam first;
    ASSERT_TRUE(SaveWith(session_, first));
    const std::string once = ReadFile(path_);
    FakeSeam second;
    ASSERT_TRUE(SaveWith(session_, second));
    // Its own write is no change by another program.
    EXPECT_EQ(second.asked, std::vector<std::string>{"save"});
    EXPECT_TRUE(ReadFile(path_) == once);
    ASSERT_EQ(second.lines.size(), 2u);
    EXPECT_EQ(second.lines[0], "Saved changes to file");
    ASSERT_EQ(second.lines[1].rfind(kKept, 0), 0u) << second.lines[1];
    EXPECT_TRUE(ReadFile(second.lines[1].substr(kKept.size())) == once);
    EXPECT_FALSE(session_.Unsaved());
}

// While the tool's EditLock is held, the save waits 100 ms and throws FileInUseError without
// touching the file. Once the lock's scope ends, the same seam saves.
TEST_F(EditingSessionTest, AnotherEditHoldingTheLockIsReportedInUse) {
    OpenWith(Save());
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    session_.SetLockWait(std::chrono::milliseconds(100));
    const std::string before = ReadFile(path_);
    FakeSeam seam;
    {
        EditLock tool(path_, path_);
        EXPECT_THROW(SaveWith(session_, seam), FileInUseError);
        EXPECT_TRUE(ReadFile(path_) == before);
        EXPECT_TRUE(session_.Unsaved());
    }
    // Once the other edit is done, the same save goes through.
    EXPECT_TRUE(SaveWith(session_, seam));
    EXPECT_FALSE(session_.Unsaved());
}

// The first overwrite question sees the game write the file again. The flow must ask a second time
// before it writes, so asks ends at 2 and the session's bytes win.
TEST_F(EditingSessionTest, AChangeWhileAskingIsAskedAboutAgain) {
    OpenWith(Save());
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    const std::string expected = session_.Document().ComposeAll();
    ASSERT_TRUE(WriteFile(path_, kOtherProgram));
    FakeSeam seam;
    int asks = 0;
    seam.whileAskingOverwrite = [&](int) {
        if (++asks == 1) {
            // The game saves again while the question is open.
            ASSERT_TRUE(WriteFile(path_, kOtherProgram + "more|1\n"));
        }
    };
    EXPECT_TRUE(SaveWith(session_, seam));
    EXPECT_EQ(asks, 2);
    EXPECT_TRUE(ReadFile(path_) == expected);
}

TEST_F(EditingSessionTest, AFailedWriteLeavesTheChangesUnsaved) {
    OpenWith(Save());
    ASSERT_TRUE(session_.CommitValue(kLives, "8").Changed());
    // A backups folder that cannot be made: the save is refused before the file is touched.
    ASSERT_TRUE(WriteFile(dir_ / "backups", "a file"));
    FakeSeam seam;
    const std::string before = ReadFile(path_);
    EXPECT_THROW(SaveWith(session_, seam), UserError);
    EXPECT_TRUE(session_.Unsaved());
    EXPECT_TRUE(ReadFile(path_) == before);
    // Nothing was written, so no lines were reported and the change is still unsaved.
    EXPECT_TRUE(seam.lines.empty());
}

} // namespace
} // namespace velmoria
