/*
 * Checks how DiskChange decides what to do when another program touches the open save. It looks at
 * the session and a DiskSight, which holds the version token the window read, whether a question
 * or an edit box is open, and the selected entry with its task. The answer is a step: an action,
 * lines with their bold flags, and an optional entry to select again. The fixture writes a save
 * into a scratch folder and opens it. Do then acts on the file as another program would and
 * returns the token to pass in. Further tests cover telling each version only once, finding the
 * same entry among entries that share a name (SpotOf, FindSpot), and WatchedFolder.
 */
#include "session/DiskChange.h"

#include "document/LogLines.h"
#include "document/SaveDocument.h"
#include "platform/File.h"
#include "session/ShownLine.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/SaveBuilder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::SaveBytes;
using testing::WriteFile;
using Action = DiskChangeStep::Action;

// Two entries of one name, so which of them stays selected shows.
std::string Save(const std::string& rank = "3") {
    // The list is Table, saved.x, saved.rank, Table, saved.x, so the ids below match positions 1,
    // 2 and 4; ids 0 and 3 are the two tables.
    return SaveBytes(Join(Header("MySave", "cabh"),
                          {"Table|", "saved.x|1", "saved.rank|" + rank, "Table|", "saved.x|2"}));
}
constexpr NodeId kFirstX = 1;
constexpr NodeId kRank = 2;
constexpr NodeId kSecondX = 4;

// What happens to the file between the open and the look.
enum class OnDisk { Same, Rewritten, NoSave, Removed };

// One row of the parameterised test; its fields are given by position in INSTANTIATE_TEST_SUITE_P,
// so their order matters.
struct DiskCase {
    const char* name;
    OnDisk disk;
    bool questionOpen = false;
    bool editInBox = false;
    bool unsavedChange = false; // a change committed in the session
    NodeId selected = kNoNode;
    // The selected entry's index in the task list; -1 means it has no task.
    int task = -1;
    Action action;
    // Compared after WithPath has replaced the '*' with the file's path.
    std::vector<std::string> lines; // "*" for the file's path as shown
    std::vector<bool> bold;
    // nullopt means the step must carry no reselection at all.
    std::optional<NodeId> reselected; // in the file as rewritten
};

// Lets gtest print the case's name instead of a dump of its bytes.
void PrintTo(const DiskCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskChangeTest : public ::testing::TestWithParam<DiskCase> {
protected:
    // Each case starts from the same rank-3 save, already open and with no unsaved changes.
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        path_ = dir_ / "slot1.sav";
        ASSERT_TRUE(WriteFile(path_, Save()));
        ASSERT_EQ(session_.Open(path_), OpenResult::Accepted);
    }
    // What the other program does; the version the window would read then.
    std::optional<std::string> Do(OnDisk disk) {
        // Same gives "v1" while both kinds of write give "v2", so only the cases that write carry
        // a new token; Removed has nothing to read and gives none.
        switch (disk) {
        case OnDisk::Same:
            return "v1";
        case OnDisk::Rewritten:
            // Put there under another name and renamed over, as a game does.
            EXPECT_TRUE(WriteFile(dir_ / "slot1.tmp", Save("12")));
            std::filesystem::rename(dir_ / "slot1.tmp", path_);
            return "v2";
        case OnDisk::NoSave:
            // A file with no save header, so opening it again would be refused.
            EXPECT_TRUE(WriteFile(path_, "not a save at all"));
            return "v2";
        case OnDisk::Removed:
            std::filesystem::remove(path_);
            return std::nullopt;
        }
        // Reached only for a value that is not one of the enumerators.
        return std::nullopt;
    }
    // The lines are turned into text through LineToShow, so the test compares what the window
    // would show.
    std::vector<std::string> Texts(const DiskChangeStep& step) const {
        std::vector<std::string> texts;
        for (const SessionLine& line : step.lines) {
            texts.push_back(LineToShow(line).Text());
        }
        return texts;
    }
    // Only the first '*' is replaced. For example, kChanged becomes `The file "<path as shown>"
    // was changed on disk by another program`; a line without '*' comes back unchanged.
    std::string WithPath(std::string line) const {
        const std::string shown = PathToShow(path_);
        if (const std::size_t star = line.find('*'); star != std::string::npos) {
            line.replace(star, 1, shown);
        }
        return line;
    }

    testing::Scratch dir_;
    std::filesystem::path path_;
    EditingSession session_;
    DiskChange change_;
};

// Makes one Look per case and checks the action, the texts and bold flags of the lines, that the
// document was not re-read, and what is selected after a re-read.
TEST_P(DiskChangeTest, DecidesFromWhatTheWindowSaw) {
    const DiskCase& c = GetParam();
    if (c.unsavedChange) {
        // Gives the session an unsaved change. Together with a rewrite, this is what the
        // unsaved-change case expects to turn into Tell rather than Reread.
        ASSERT_TRUE(session_.CommitValue(kRank, "5").Changed());
    }
    DiskSight sight;
    sight.version = Do(c.disk);
    sight.questionOpen = c.questionOpen;
    sight.editInBox = c.editInBox;
    sight.selected = c.selected;
    sight.taskOfSelected = c.task;
    const DiskChangeStep step = change_.Look(session_, sight);
    EXPECT_EQ(step.action, c.action);
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) {
        expected.push_back(WithPath(line));
    }
    EXPECT_EQ(Texts(step), expected);
    std::vector<bool> bold;
    for (const SessionLine& line : step.lines) {
        bold.push_back(line.bold);
    }
    EXPECT_EQ(bold, c.bold);
    // The session and its document are left as they were: the window reads
    // the file again only when told to.
    EXPECT_EQ(session_.Document().Tree().Value(kRank), c.unsavedChange ? "5" : "3");
    // A step with a reselection must come only where the case expects one; its node is checked
    // after the file has been read again.
    ASSERT_EQ(step.reselect.has_value(), c.reselected.has_value());
    if (c.reselected) {
        // As the window does: the save read again, then the entry and its
        // task found in it.
        TaskChoice tasks;
        // Task indexes follow this order, so task 2 is saved.x. The case that selects kFirstX with
        // task 2 expects kFirstX to be chosen again.
        tasks.SetTasks({"saved.gone", "saved.rank", "saved.x"});
        // The reselection is made on the session after the rewritten file has been opened again,
        // as the window does it.
        ASSERT_EQ(session_.Open(path_), OpenResult::Accepted);
        const Reselected kept = ReselectAfterReread(session_, step, tasks);
        EXPECT_EQ(kept.node, *c.reselected);
        EXPECT_EQ(kept.task, c.task);
        EXPECT_EQ(tasks.Chosen(), c.task);
        // With task -1 no task is chosen, so the chosen node must be kNoNode.
        EXPECT_EQ(tasks.ChosenNode(), c.task >= 0 ? *c.reselected : kNoNode);
    }
}

const char* const kChanged = "The file \"*\" was changed on disk by another program";
const char* const kKept =
    "Your unsaved changes are kept; saving asks before writing over the changed file";

// A question being open gives Wait even after a rewrite. A rewrite with nothing of the player's
// pending gives Reread. An edit in a box, an unsaved change, a file that is no save, or a removed
// file gives Tell, and only the first line is bold.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskChangeTest,
    ::testing::Values(DiskCase{"nothing_changed",
                               OnDisk::Same,
                               false,
                               false,
                               false,
                               kRank,
                               -1,
                               Action::Nothing,
                               {},
                               {},
                               std::nullopt},
                      DiskCase{"a_question_is_open",
                               OnDisk::Rewritten,
                               true,
                               false,
                               false,
                               kRank,
                               -1,
                               Action::Wait,
                               {},
                               {},
                               std::nullopt},
                      DiskCase{"rewritten_and_nothing_of_the_player_s",
                               OnDisk::Rewritten,
                               false,
                               false,
                               false,
                               kNoNode,
                               -1,
                               Action::Reread,
                               {kChanged},
                               {true},
                               std::nullopt},
                      DiskCase{"rewritten_the_second_of_two_alike_stays_selected",
                               OnDisk::Rewritten,
                               false,
                               false,
                               false,
                               kSecondX,
                               -1,
                               Action::Reread,
                               {kChanged},
                               {true},
                               kSecondX},
                      DiskCase{"rewritten_the_task_s_entry_keeps_its_task",
                               OnDisk::Rewritten,
                               false,
                               false,
                               false,
                               kFirstX,
                               2,
                               Action::Reread,
                               {kChanged},
                               {true},
                               kFirstX},
                      DiskCase{"an_edit_left_in_a_box_is_kept",
                               OnDisk::Rewritten,
                               false,
                               true,
                               false,
                               kRank,
                               -1,
                               Action::Tell,
                               {kChanged, kKept},
                               {true, false},
                               std::nullopt},
                      DiskCase{"an_unsaved_change_is_kept",
                               OnDisk::Rewritten,
                               false,
                               false,
                               true,
                               kRank,
                               -1,
                               Action::Tell,
                               {kChanged, kKept},
                               {true, false},
                               std::nullopt},
                      DiskCase{
                          "what_is_there_now_is_no_save",
                          OnDisk::NoSave,
                          false,
                          false,
                          false,
                          kRank,
                          -1,
                          Action::Tell,
                          {kChanged, "It is not a valid saved game now; the save shown is kept"},
                          {true, false},
                          std::nullopt},
                      DiskCase{"removed",
                               OnDisk::Removed,
                               false,
                               false,
                               false,
                               kRank,
                               -1,
                               Action::Tell,
                               {"The file \"*\" was removed or renamed on disk by another program"},
                               {true},
                               std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Reuses the parameterised fixture's SetUp in plain TEST_F tests, which do not need a DiskCase.
class DiskChangeOnceTest : public DiskChangeTest {};

TEST_F(DiskChangeOnceTest, AChangeIsToldOnceUntilTheFileChangesAgain) {
    ASSERT_TRUE(session_.CommitValue(kRank, "5").Changed());
    // The file really does differ from the one opened (rank 12), and the session has an unsaved
    // change, so a look that tells gives two lines.
    ASSERT_TRUE(WriteFile(path_, Save("12")));
    DiskSight sight;
    sight.version = "v2";
    // The question open first: nothing told, nothing forgotten.
    sight.questionOpen = true;
    EXPECT_EQ(change_.Look(session_, sight).action, Action::Wait);
    sight.questionOpen = false;
    // The second line is kKept, because of the unsaved change made above.
    EXPECT_EQ(change_.Look(session_, sight).lines.size(), 2u);
    // A burst of events, or the settle time again: told already.
    const DiskChangeStep again = change_.Look(session_, sight);
    EXPECT_EQ(again.action, Action::Nothing);
    EXPECT_TRUE(again.lines.empty());
    // Another write: told again.
    ASSERT_TRUE(WriteFile(path_, Save("13")));
    sight.version = "v3";
    EXPECT_EQ(change_.Look(session_, sight).action, Action::Tell);
    // Gone, then back as it was told: each a change of its own.
    std::filesystem::remove(path_);
    sight.version.reset();
    EXPECT_EQ(Texts(change_.Look(session_, sight)).size(), 1u);
    ASSERT_TRUE(WriteFile(path_, Save("13")));
    sight.version = "v3";
    EXPECT_EQ(change_.Look(session_, sight).action, Action::Tell);
    // Forgotten at an open: the same version is told again.
    change_.Forget();
    // After Forget, the "v3" that was already told counts as new again.
    EXPECT_EQ(change_.Look(session_, sight).action, Action::Tell);
}

// With no save open there is nothing a change could affect, so even an open question does not make
// it Wait.
TEST_F(DiskChangeOnceTest, NoSaveOpenIsNothingEvenWithAQuestionOpen) {
    session_.Close();
    DiskSight sight;
    sight.questionOpen = true;
    sight.version = "v2";
    EXPECT_EQ(change_.Look(session_, sight).action, Action::Nothing);
}

// In the "after" save an extra saved.x sits at id 0, so its ids are: 0 saved.x, 1 Table, 2
// saved.x, 3 saved.rank, 4 Table, 5 saved.x.
TEST(EntrySpot, FindsTheSameOfEntriesNamedAlike) {
    SaveDocument before;
    ASSERT_EQ(before.OpenBytes(Save()), OpenResult::Accepted);
    SaveDocument after;
    // One more entry of the name in front: the second is now the third.
    ASSERT_EQ(after.OpenBytes(SaveBytes(
                  Join(Header("MySave", "cabh"), {"saved.x|0", "Table|", "saved.x|1",
                                                  "saved.rank|3", "Table|", "saved.x|2"}))),
              OpenResult::Accepted);
    struct Case {
        NodeId selected;
        std::size_t sameNameBefore;
        NodeId inBefore;
        NodeId inAfter;
    };
    // A spot is a name plus how many entries of that name come before it. kSecondX is the second
    // saved.x (one before it), so in "after" it is found at id 2, not at the id of the value 2 it
    // held; kFirstX maps to id 0.
    const Case cases[] = {
        {kFirstX, 0, kFirstX, 0},
        {kSecondX, 1, kSecondX, 2},
        {kRank, 0, kRank, 3},
    };
    for (const Case& c : cases) {
        const EntrySpot spot = SpotOf(before.Tree(), c.selected);
        EXPECT_EQ(spot.sameNameBefore, c.sameNameBefore) << c.selected;
        EXPECT_EQ(FindSpot(before.Tree(), spot), c.inBefore) << c.selected;
        EXPECT_EQ(FindSpot(after.Tree(), spot), c.inAfter) << c.selected;
    }
    // An entry the save no longer holds, or fewer of its name.
    EXPECT_EQ(FindSpot(after.Tree(), EntrySpot{"saved.gone", 0}), kNoNode);
    // The "before" save holds only two saved.x entries, so asking for one with two before it finds
    // nothing.
    EXPECT_EQ(FindSpot(before.Tree(), EntrySpot{"saved.x", 2}), kNoNode);
}

TEST(WatchedFolder, IsTheFilesOwnFolder) {
    const std::filesystem::path file = std::filesystem::current_path() / "saves" / "slot1.sav";
    EXPECT_EQ(WatchedFolder(file), file.parent_path());
    // A bare file name is taken as lying in the current folder.
    EXPECT_EQ(WatchedFolder("slot1.sav"), std::filesystem::current_path());
}

} // namespace
} // namespace velmoria
