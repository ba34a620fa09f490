/*
 * Drives TaskChoice against an EditingSession opened on a save built from kEntries, with kTasks
 * set as the task names in SetUp. Node ids follow the order of the entry lines, so the tests
 * expect saved.rank at 2 and saved.lives at 3. Choose returns a TaskJump and records the chosen
 * task and node. Moved, TaskOf, InSave, Forget and Keep then read or reset that record, and after
 * each reopen the tests call Forget before asking again.
 */
#include "session/TaskChoice.h"

#include "document/LogLines.h"
#include "document/SaveDocument.h"
#include "session/ShownLine.h"
#include "tests/platform/Scratch.h"
#include "tests/support/PathFiles.h"
#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Header;
using testing::Join;
using testing::SaveBytes;
using testing::WriteFile;

// Every save in these tests shares one header; only the entry lines differ.
std::string Save(const std::vector<std::string>& entries) {
    return SaveBytes(Join(Header("MySave", "cabh"), entries));
}
// saved.rank appears twice, at nodes 2 and 4, so the tests can tell the first entry of a name from
// a later one.
const std::vector<std::string> kEntries = {"first|7", "Table|", "saved.rank|3", "saved.lives|5",
                                           "saved.rank|9"};
// Each enumerator is the index of its name in kTasks; the last three name nothing this save holds,
// one of them empty and one holding a tab.
enum Task { kRank, kLives, kMissing, kEmpty, kControls };
const std::vector<std::string> kTasks = {"saved.rank", "saved.lives", "no.such.entry", "",
                                         "odd\tname"};

class TaskChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        Open(kEntries);
        tasks_.SetTasks(kTasks);
    }
    void Open(const std::vector<std::string>& entries) {
        ASSERT_TRUE(WriteFile(dir_ / "slot1.sav", Save(entries)));
        ASSERT_EQ(session_.Open(dir_ / "slot1.sav"), OpenResult::Accepted);
    }
    testing::Scratch dir_;
    EditingSession session_;
    TaskChoice tasks_;
};

TEST_F(TaskChoiceTest, ATaskInTheSaveJumpsToTheFirstEntryOfItsName) {
    struct Case {
        int task;
        NodeId node;
    };
    for (const Case& c : {Case{kRank, 2}, Case{kLives, 3}}) {
        const TaskJump jump = tasks_.Choose(session_, c.task);
        EXPECT_EQ(jump.node, c.node) << c.task;
        EXPECT_TRUE(jump.shown);
        EXPECT_FALSE(jump.log);
        EXPECT_EQ(tasks_.Chosen(), c.task);
        EXPECT_EQ(tasks_.ChosenNode(), c.node);
    }
}

TEST_F(TaskChoiceTest, AGreyedTaskSelectsNothingAndSaysWhy) {
    struct Case {
        int task;
        const char* line;
    };
    const Case cases[] = {
        {kMissing, "Not in this save: no.such.entry"},
        {kEmpty, "Not in this save: "},
        // The name is the settings file's bytes: one line, as every name.
        {kControls, "Not in this save: odd\\tname"},
    };
    for (const Case& c : cases) {
        // Choosing kLives first shows that a greyed choice also drops a task chosen before it,
        // since Chosen() reads -1 afterwards.
        ASSERT_TRUE(tasks_.Choose(session_, kLives).shown); // one chosen before
        EXPECT_FALSE(tasks_.InSave(session_, static_cast<std::size_t>(c.task)));
        const TaskJump jump = tasks_.Choose(session_, c.task);
        EXPECT_EQ(jump.node, kNoNode);
        EXPECT_FALSE(jump.shown) << "the task box lets go of a task that did nothing";
        ASSERT_TRUE(jump.log);
        EXPECT_FALSE(jump.log->bold);
        EXPECT_EQ(LineToShow(*jump.log).Text(), c.line);
        EXPECT_EQ(tasks_.Chosen(), -1);
        EXPECT_EQ(tasks_.ChosenNode(), kNoNode);
    }
}

TEST_F(TaskChoiceTest, NothingIsChosenWithoutASaveOrATaskOfTheList) {
    // -1 and kTasks.size() (5) lie just outside the indices 0 to 4; neither yields a node or a log
    // line.
    for (int task : {-1, static_cast<int>(kTasks.size())}) {
        const TaskJump jump = tasks_.Choose(session_, task);
        EXPECT_EQ(jump.node, kNoNode);
        EXPECT_FALSE(jump.shown);
        EXPECT_FALSE(jump.log);
    }
    session_.Close();
    tasks_.Forget();
    const TaskJump jump = tasks_.Choose(session_, kRank);
    EXPECT_EQ(jump.node, kNoNode);
    EXPECT_FALSE(jump.log) << "before a save is open the list cannot be used: nothing to tell";
    // With no save nothing is greyed (the box itself is disabled).
    EXPECT_TRUE(tasks_.InSave(session_, kMissing));
}

TEST_F(TaskChoiceTest, WhichTasksTheSaveHoldsIsFoundAgainForEachSave) {
    std::vector<bool> held;
    for (std::size_t i = 0; i < kTasks.size(); ++i) {
        held.push_back(tasks_.InSave(session_, i));
    }
    EXPECT_EQ(held, (std::vector<bool>{true, true, false, false, false}));
    // The second save has no saved.rank and puts no.such.entry at node 1, so the held flags change
    // at indices 0 and 2.
    Open({"saved.lives|1", "no.such.entry|2"});
    tasks_.Forget();
    held.clear();
    for (std::size_t i = 0; i < kTasks.size(); ++i) {
        held.push_back(tasks_.InSave(session_, i));
    }
    EXPECT_EQ(held, (std::vector<bool>{false, true, true, false, false}));
    EXPECT_EQ(tasks_.Choose(session_, kMissing).node, 1u);
    EXPECT_TRUE(tasks_.InSave(session_, kTasks.size())) << "past the list: nothing to grey";
}

TEST_F(TaskChoiceTest, MovingToAnotherEntryLetsGoOfTheTask) {
    ASSERT_EQ(tasks_.Choose(session_, kRank).node, 2u);
    EXPECT_FALSE(tasks_.Moved(2)) << "the task's own entry keeps it";
    EXPECT_EQ(tasks_.TaskOf(2), int(kRank));
    EXPECT_EQ(tasks_.TaskOf(4), -1);
    EXPECT_EQ(tasks_.TaskOf(kNoNode), -1);
    // Another entry of the same name is another entry.
    EXPECT_TRUE(tasks_.Moved(4));
    EXPECT_EQ(tasks_.Chosen(), -1);
    EXPECT_FALSE(tasks_.Moved(0)) << "nothing chosen: nothing to let go";
}

TEST_F(TaskChoiceTest, ATaskKeptAfterTheSaveIsReadAgain) {
    ASSERT_TRUE(tasks_.Choose(session_, kLives).shown);
    // Prepending new|1 shifts every entry by one, so saved.lives moves from node 3 to 4, and Keep
    // is given the new node.
    Open(Join({"new|1"}, kEntries));
    tasks_.Forget();
    EXPECT_EQ(tasks_.Chosen(), -1);
    tasks_.Keep(kLives, 4);
    EXPECT_EQ(tasks_.Chosen(), int(kLives));
    EXPECT_EQ(tasks_.ChosenNode(), 4u);
    EXPECT_FALSE(tasks_.Moved(4));
    // Nothing kept for no entry or no task of the list.
    tasks_.Forget();
    tasks_.Keep(kLives, kNoNode);
    tasks_.Keep(static_cast<int>(kTasks.size()), 1);
    EXPECT_EQ(tasks_.Chosen(), -1);
}

} // namespace
} // namespace velmoria
