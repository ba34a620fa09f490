// The save as a window asks for it, and the unsaved-changes question: what
// the boxes held is committed first, the questions come in their order, and
// every line comes back in order, with a failed write's error after them.

#include "session/SaveFlow.h"

#include "document/SaveDocument.h"
#include "session/UnsavedQuestion.h"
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

constexpr NodeId kLives = 1;

std::string Save() {
    return SaveBytes(
        Join(Header("MySave", "cabh"), {"Table|", "saved.Global.dartLives|3", "saved.Note|x"}));
}

TypedBytes Typed(const std::string& bytes) {
    return {bytes, {}};
}

// Text with a character no save can hold, as a window's box hands it over.
TypedBytes Untakeable() {
    return {std::nullopt, "the character U+200B cannot be stored in a save"};
}

// What the session's lines say, each prefixed by "*" when bold.
std::vector<std::string> Told(const std::vector<SessionLine>& lines) {
    std::vector<std::string> told;
    for (const SessionLine& line : lines) {
        told.push_back((line.bold ? "*" : "") + LineBytes(line.line));
    }
    return told;
}

// Each told line starts as expected says.
void ExpectStarts(const std::vector<std::string>& told, const std::vector<std::string>& expected) {
    ASSERT_EQ(told.size(), expected.size()) << ::testing::PrintToString(told);
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].rfind(expected[i], 0), 0u) << told[i] << " / " << expected[i];
    }
}

class SessionFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        backups_ = std::make_unique<testing::ScopedVariable>("VELMORIA_BACKUP_DIR",
                                                             platform::PathText(dir_ / "backups"));
        path_ = platform::PathText(dir_ / "slot1.sav");
        ASSERT_TRUE(WriteFile(path_, Save()));
        ASSERT_EQ(session_.Open(path_), OpenResult::Accepted);
        session_.SetGameCheck(
            [](const std::filesystem::path&) { return games::RunningGameCheck{}; });
    }

    // A backups folder that cannot be made: the write is refused before the
    // file is touched.
    void BlockBackups() { ASSERT_TRUE(WriteFile(dir_ / "backups", "a file")); }

    testing::Scratch dir_;
    std::unique_ptr<testing::ScopedVariable> backups_;
    std::string path_;
    EditingSession session_;
};

struct SaveFlowCase {
    const char* name;
    BoxEdits edits;
    std::function<void(RecordingDialogs&)> answers;
    bool blockBackups;
    bool written;
    std::vector<std::string> asked;
    std::vector<std::string> lines; // starts, "*" for bold
    bool error;
};

void PrintTo(const SaveFlowCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SaveFlowCase> SaveFlowCases() {
    const std::string valueLine = "Changed: saved.Global.dartLives from: 3";
    const std::string nameLine = "File name changed to: Renamed";
    const std::string saved = "Saved changes to file";
    const std::string kept = "The version it replaced is kept as ";
    return {
        {"nothing in the boxes", {}, nullptr, false, true, {"save"}, {saved, kept}, false},
        {"both boxes committed before the question",
         {kLives, Typed(" 8 "), Typed("Renamed")},
         nullptr,
         false,
         true,
         {"save"},
         {valueLine, nameLine, saved, kept},
         false},
        // A refused name stays for the player to mend: nothing is asked.
        {"refused name stops the save",
         {kLives, Typed("8"), Untakeable()},
         nullptr,
         false,
         false,
         {},
         {valueLine, "File name not changed: "},
         false},
        // A refused value keeps the old one, which is saved as it was.
        {"refused value still saves",
         {kLives, Untakeable(), std::nullopt},
         nullptr,
         false,
         true,
         {"save"},
         {"Not changed: saved.Global.dartLives", saved, kept},
         false},
        {"answered No keeps the commits",
         {kLives, Typed("8"), std::nullopt},
         [](RecordingDialogs& d) { d.confirmAnswer = false; },
         false,
         false,
         {"save"},
         {valueLine},
         false},
        // The commit's line is still shown, then the error box.
        {"failed write hands back its error after the lines",
         {kLives, Typed("8"), std::nullopt},
         nullptr,
         true,
         false,
         {"save"},
         {valueLine},
         true},
        // A value for no entry (none focused) is no edit.
        {"value without an entry",
         {kNoNode, Typed("8"), std::nullopt},
         nullptr,
         false,
         true,
         {"save"},
         {saved, kept},
         false},
    };
}

class SaveWithBoxesTest : public SessionFlowTest,
                          public ::testing::WithParamInterface<SaveFlowCase> {};

TEST_P(SaveWithBoxesTest, CommitsThenAsksThenWrites) {
    const SaveFlowCase& c = GetParam();
    if (c.blockBackups) {
        BlockBackups();
    }
    RecordingDialogs dialogs;
    if (c.answers) {
        c.answers(dialogs);
    }
    const std::string before = ReadFile(path_);
    const SaveReport report = SaveWithBoxes(session_, dialogs, c.edits);
    EXPECT_EQ(report.written, c.written);
    EXPECT_EQ(dialogs.asked, c.asked);
    ExpectStarts(Told(report.lines), c.lines);
    EXPECT_EQ(report.error.has_value(), c.error) << report.error.value_or("");
    if (c.written) {
        EXPECT_TRUE(ReadFile(path_) == session_.Document().ComposeAll());
        EXPECT_FALSE(session_.Unsaved());
    } else {
        EXPECT_TRUE(ReadFile(path_) == before);
    }
    // What the window puts back in its boxes comes from the commits.
    EXPECT_EQ(report.saveName.outcome == CommitResult::Outcome::Refused,
              c.edits.saveName && !c.edits.saveName->bytes);
    if (c.edits.value && c.edits.valueNode != kNoNode) {
        EXPECT_EQ(report.value.outcome, c.edits.value->bytes ? CommitResult::Outcome::Changed
                                                             : CommitResult::Outcome::Refused);
        EXPECT_EQ(session_.Document().EntryValue(kLives), c.edits.value->bytes ? "8" : "3");
    }
}

// A window shows what the boxes' commits did before the save asks anything,
// so the player reads the change in the log behind the question; those lines
// are not told a second time.
TEST_F(SessionFlowTest, TheCommitsAreShownBeforeTheFirstQuestion) {
    RecordingDialogs dialogs;
    std::vector<std::string> order;
    dialogs.whileConfirmingSave = [&] { order.push_back("asked"); };
    BoxEdits edits;
    edits.valueNode = kLives;
    edits.value = Typed("8");
    const SaveReport report =
        SaveWithBoxes(session_, dialogs, edits, [&](const SaveReport& committed) {
            for (const std::string& line : Told(committed.lines)) {
                order.push_back(line);
            }
        });
    EXPECT_TRUE(report.written);
    ASSERT_EQ(order.size(), 2u) << ::testing::PrintToString(order);
    EXPECT_EQ(order[0], "Changed: saved.Global.dartLives from: 3 to: 8");
    EXPECT_EQ(order[1], "asked");
    ExpectStarts(Told(report.lines),
                 {"Saved changes to file", "The version it replaced is kept as "});
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveWithBoxesTest, ::testing::ValuesIn(SaveFlowCases()),
                         [](const ::testing::TestParamInfo<SaveFlowCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = ch == ' ' ? '_' : ch;
                             }
                             return name;
                         });

struct UnsavedCase {
    const char* name;
    BoxEdits edits;
    bool editedBefore; // a change committed before the question
    std::function<void(RecordingDialogs&)> answers;
    bool blockBackups;
    bool goOn;
    bool asksChanges;
    std::vector<std::string> afterQuestion; // the questions after "Save changes to ...?"
    bool written;
    bool error;
};

void PrintTo(const UnsavedCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<UnsavedCase> UnsavedCases() {
    auto answer = [](SaveChangesAnswer a) {
        return [a](RecordingDialogs& d) { d.changesAnswer = a; };
    };
    return {
        {"nothing unsaved", {}, false, nullptr, false, true, false, {}, false, false},
        // A refused edit is no change: nothing to ask about.
        {"only a refused name in its box",
         {kNoNode, std::nullopt, Untakeable()},
         false,
         nullptr,
         false,
         true,
         false,
         {},
         false,
         false},
        // An edit still in a box counts as made.
        {"an edit in a box is asked about",
         {kLives, Typed("8"), std::nullopt},
         false,
         answer(SaveChangesAnswer::Cancel),
         false,
         false,
         true,
         {},
         false,
         false},
        {"discarded",
         {},
         true,
         answer(SaveChangesAnswer::Discard),
         false,
         true,
         true,
         {},
         false,
         false},
        {"saved",
         {kLives, Typed("8"), std::nullopt},
         true,
         answer(SaveChangesAnswer::Save),
         false,
         true,
         true,
         {"save"},
         true,
         false},
        // Saving, then No to "Save changes to file?", stays.
        {"save then No",
         {},
         true,
         [](RecordingDialogs& d) {
             d.changesAnswer = SaveChangesAnswer::Save;
             d.confirmAnswer = false;
         },
         false,
         false,
         true,
         {"save"},
         false,
         false},
        // A save that fails keeps the window and the changes.
        {"save fails",
         {},
         true,
         answer(SaveChangesAnswer::Save),
         true,
         false,
         true,
         {"save"},
         false,
         true},
    };
}

class UnsavedQuestionTest : public SessionFlowTest,
                            public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(UnsavedQuestionTest, AsksOnlyWhenUnsavedAndGoesOnAsAnswered) {
    const UnsavedCase& c = GetParam();
    if (c.editedBefore) {
        ASSERT_TRUE(session_.CommitSaveName("Before").Changed());
    }
    if (c.blockBackups) {
        BlockBackups();
    }
    RecordingDialogs dialogs;
    if (c.answers) {
        c.answers(dialogs);
    }
    const std::string before = ReadFile(path_);
    const UnsavedReport report =
        SettleUnsavedChanges(session_, dialogs, c.edits, "slot1.sav", kBeforeOpeningAnother);
    EXPECT_EQ(report.goOn, c.goOn);
    std::vector<std::string> asked;
    if (c.asksChanges) {
        asked.push_back("changes: Save changes to \"slot1.sav\" before opening another file?");
    }
    asked.insert(asked.end(), c.afterQuestion.begin(), c.afterQuestion.end());
    EXPECT_EQ(dialogs.asked, asked);
    EXPECT_EQ(report.save.written, c.written);
    EXPECT_EQ(report.save.error.has_value(), c.error);
    EXPECT_EQ(ReadFile(path_) == before, !c.written);
    // What was left unsaved stays so unless it was written.
    EXPECT_EQ(session_.Unsaved(), (c.asksChanges && !c.written));
    // The edit's line comes first, then the save's.
    const std::vector<std::string> told = Told(report.save.lines);
    if (c.edits.value) {
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told[0].rfind("Changed: saved.Global.dartLives", 0), 0u) << told[0];
    }
    if (c.written) {
        ASSERT_GE(told.size(), 2u);
        EXPECT_EQ(told[told.size() - 2], "Saved changes to file");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsavedQuestionTest, ::testing::ValuesIn(UnsavedCases()),
                         [](const ::testing::TestParamInfo<UnsavedCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = ch == ' ' || ch == '?' ? '_' : ch;
                             }
                             return name;
                         });

} // namespace
} // namespace velmoria
