// The bad-input corpus through the editor window: each file is refused with
// the log's error line or opens with its entries, nothing is written by
// opening, and a save without edits writes what the core writer writes.

#include "document/SaveDocument.h"
#include "tasks/TaskList.h"
#include "tests/reliability/BadInputCorpus.h"
#include "tests/support/RecordingSeam.h"
#include "tests/support/FormControls.h"
#include "window/MainFrm.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeView>

namespace velmoria::reliability {
namespace {

using testing::FormControls;
using testing::RecordingSeam;

// Opens the bytes with the core document alone and composes them, with no window involved. It
// returns empty unless the file is accepted and a level is chosen (index not negative), and
// CheckThroughWindow reads that empty result as "the window's save must be refused for want of a
// level".
std::string CoreWrite(const std::string& bytes) {
    SaveDocument doc;
    if (doc.OpenBytes(bytes) != OpenResult::Accepted || doc.LevelIndex() < 0) {
        return {};
    }
    return doc.ComposeAll();
}

// The activity log's lines are joined with newlines, so one find can search the whole log text.
std::string Log(const TFormMain& form) {
    return FormControls(form).MemoLog->Lines().join('\n').toStdString();
}

// The input and the settings file sit in separate temporary folders, so the listing of the input's
// folder can show that neither the open nor the save left any other file beside input.sav.
void CheckThroughWindow(const BadInput& input, const std::string& bytes) {
    TempFolder temp;
    TempFolder scratch;
    const std::string path = temp.File("input.sav");
    ASSERT_TRUE(WriteFile(path, bytes));
    RecordingSeam seam;
    TFormMain form(QString::fromStdString(scratch.File(std::string(kSettingsFileName))), &seam);
    form.show();
    form.OpenFile(QString::fromStdString(path));
    // Lets the window handle the events the open queued before anything is checked.
    QApplication::processEvents();

    EXPECT_TRUE(seam.shown.isEmpty()) << seam.shown.join('\n').toStdString();
    const std::string log = Log(form);
    EXPECT_NE(log.find("Opened file \"" + path + "\""), std::string::npos) << log;
    // The refusal line is in the log exactly when the corpus entry is marked not accepted.
    EXPECT_EQ(log.find(kRefusedMessage) == std::string::npos, input.accepted) << log;
    EXPECT_EQ(form.Document().Tree().Count(), input.entries);
    EXPECT_EQ(static_cast<std::size_t>(FormControls(form).tree->model()->rowCount()),
              form.Document().Tree().TopLevelCount());
    // The level box is enabled only for an accepted file.
    EXPECT_EQ(FormControls(form).ComboBoxLevel->isEnabled(), input.accepted);
    EXPECT_TRUE(ReadFile(path) == bytes) << "opening changed the file";
    EXPECT_EQ(ListFolder(temp.path()), std::vector<std::string>{"input.sav"});

    // Save without an edit: the core writer's bytes, or refused for want of
    // a level (a refused file leaves none chosen).
    form.btnSaveClick();
    QApplication::processEvents();
    // The expected bytes come from the original input, so the comparison is between the window's
    // writer and the core writer on the same file.
    const std::string expected = CoreWrite(bytes);
    if (!expected.empty()) {
        EXPECT_TRUE(ReadFile(path) == expected) << "the window wrote other bytes than the core";
        EXPECT_NE(Log(form).find(kSavedLine), std::string::npos);
    } else {
        EXPECT_TRUE(ReadFile(path) == bytes) << "a save without a level wrote the file";
        EXPECT_NE(Log(form).find(kNoLevelMessage), std::string::npos);
        EXPECT_EQ(Log(form).find(kSavedLine), std::string::npos);
    }
    EXPECT_TRUE(seam.shown.isEmpty()) << seam.shown.join('\n').toStdString();
    EXPECT_EQ(ListFolder(temp.path()), std::vector<std::string>{"input.sav"});
}

// One test per corpus entry; CorpusTestName gives each its name.
class WindowBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(WindowBadInput, RefusesOrOpens) {
    CheckThroughWindow(GetParam(), ReadFile(CorpusPath(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(Corpus, WindowBadInput, ::testing::ValuesIn(LoadCorpus()), CorpusTestName);

TEST(WindowBadInputBig, SixtyFourMegabyteSingleLineIsRefused) {
    // A generated single line of sixty-four megabytes, which must be refused with no entries.
    CheckThroughWindow({"generated", false, 0}, BigSingleLine());
}

TEST(WindowBadInputBig, SixtyFourMegabyteEntryOpensAndSaves) {
    // A generated single entry of sixty-four megabytes, which must open as one entry and save as
    // the core writes it.
    CheckThroughWindow({"generated", true, 1}, BigEntryLine());
}

// A settings file of binary garbage: the window starts, lists the tasks the
// reader finds, and leaves the file alone.
TEST(WindowBadInputSettings, GarbageIniIsListedAndKept) {
    TempFolder scratch;
    const std::string ini = scratch.File(std::string(kSettingsFileName));
    const std::string garbage = ReadFile(CorpusPath("garbage.ini"));
    ASSERT_TRUE(WriteFile(ini, garbage));
    RecordingSeam seam;
    TFormMain form(QString::fromStdString(ini), &seam);
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(seam.shown.isEmpty()) << seam.shown.join('\n').toStdString();
    // Unreadable settings must not make the window ask to quit.
    EXPECT_FALSE(form.TerminateRequested());
    // The expected tasks come from the same reader run on the same bytes, so the window must list
    // exactly what the reader finds, and the last item shows that a task placed after the garbage
    // is still read.
    const TaskList tasks = TasksFromText(garbage);
    ASSERT_EQ(static_cast<std::size_t>(FormControls(form).comboboxTasks->count()), tasks.descriptions.size());
    EXPECT_EQ(FormControls(form).comboboxTasks->itemText(FormControls(form).comboboxTasks->count() - 1),
              QStringLiteral("after the garbage"));
    EXPECT_EQ(form.TaskItemNames(), tasks.TaskItemNames);
    // The window must leave the settings file as it was, and the next check shows it writes no
    // other file beside it.
    EXPECT_TRUE(ReadFile(ini) == garbage);
    EXPECT_EQ(ListFolder(scratch.path()), std::vector<std::string>{std::string(kSettingsFileName)});
}

} // namespace
} // namespace velmoria::reliability

int main(int argc, char** argv) {
    // The offscreen platform is set before QApplication is built, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
