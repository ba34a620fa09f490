// Saving from the editor window under each fault: the window is made in the
// child that suffers the fault, its dialogs answered through a test seam.

#include "tests/reliability/FaultCases.h"
#include "tests/support/FormControls.h"
#include "tests/support/RecordingSeam.h"
#include "window/MainFrm.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace velmoria::reliability {
namespace {

using testing::FormControls;
using testing::RecordingSeam;

// argc and argv are static because QApplication keeps references to them for its whole lifetime.
// The instance is made once in each isolated child and is not deleted here.
QApplication* StartApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "reliability_window_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv); // the child ends with _exit
}

// Adapts the window to the Surface steps that RunFault drives. The constructor builds the
// application and the form, OpenAndEdit returns an empty string on success and a message
// otherwise, and Save fills the report's log, error, saved and confirmed keys.
class WindowSurface : public Surface {
public:
    explicit WindowSurface(const std::string& scratch) {
        StartApplication();
        form_ =
            new TFormMain(QString::fromStdString(scratch + "/VelmoraSavedGameEditor.ini"), &seam_);
        form_->show();
        // A file the fault took away is to be written all the same.
        seam_.overwriteAnswer = true;
    }
    std::string OpenAndEdit(const std::string& path) override {
        form_->OpenFile(QString::fromStdString(path));
        // An open counts as a success only when at least one entry was read and no dialog was
        // shown. On failure, the log and any dialog texts are returned together.
        if (form_->Document().Tree().Count() == 0 || !seam_.shown.isEmpty()) {
            return "the window did not open the save: " +
                   FormControls(*form_).MemoLog->Lines().join('\n').toStdString() +
                   seam_.shown.join('\n').toStdString();
        }
        // Changing the file name gives the save an edit to write, and later tests look for this
        // exact text in the file.
        FormControls(*form_).EditFileName->setText(QStringLiteral("Edited in the window"));
        return {};
    }
    void Save(Report& r) override {
        form_->btnSaveClick();
        const QString log = FormControls(*form_).MemoLog->Lines().join('\n');
        r["log"] = log.toStdString();
        r["error"] = seam_.shown.join('\n').toStdString();
        // "yes" means the seam recorded no error dialog at all.
        r["saved"] = seam_.shown.isEmpty() ? "yes" : "no";
        r["confirmed"] = std::to_string(seam_.confirmCount);
    }

private:
    RecordingSeam seam_;
    TFormMain* form_ = nullptr;
};

// The factory that RunFault calls inside the child with that child's scratch folder.
std::unique_ptr<Surface> MakeWindow(const std::string& scratch) {
    return std::make_unique<WindowSurface>(scratch);
}

class WindowFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WindowFaults, SaveLosesNothing) {
    const Report r = RunFault(GetParam().fault, MakeWindow);
    ExpectNothingLost(r);
    // The key exists only if the child reached Save. When it did, the save must have asked for
    // confirmation exactly once.
    if (r.count("confirmed") != 0) {
        EXPECT_EQ(r.at("confirmed"), "1") << "the save was never attempted";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowFaults, ::testing::ValuesIn(kFaultCases), CaseName);

// Without a fault the same steps save, and the log says so.
TEST(WindowFaults, SameSaveWithoutFaultSucceeds) {
    TempFolder temp;
    const std::string path = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(path, FixtureSave(kSaveSize)));
    // The steps run in an isolated child, and only the Report comes back.
    const Report r = RunIsolated([&](Report& out) {
        WindowSurface window(temp.path());
        out["open"] = window.OpenAndEdit(path);
        window.Save(out);
    });
    // Asserting the key first keeps the at() calls below from throwing if the child never reached
    // Save.
    ASSERT_EQ(r.count("saved"), 1u);
    EXPECT_EQ(r.at("open"), "");
    EXPECT_EQ(r.at("saved"), "yes") << r.at("error");
    EXPECT_NE(r.at("log").find(kSavedLine), std::string::npos);
    EXPECT_NE(ReadFile(path).find("Edited in the window\n"), std::string::npos);
}

// A fault of the program itself (here a seam that throws what no file or
// choice of the user can cause) is not put in the error box as the user's.
TEST(WindowFaults, AProgramFaultIsNotShownAsTheUsersError) {
    TempFolder temp;
    const Report r = RunIsolated([&](Report& out) {
        class BrokenSeam : public RecordingSeam {
        public:
            std::filesystem::path OpenFileName(const OpenFileQuestion&) override {
                // An exception that no file or user answer can cause, thrown from inside the open
                // flow.
                throw std::logic_error("broken");
            }
        };
        StartApplication();
        BrokenSeam seam;
        TFormMain form(QString::fromStdString(temp.File("VelmoraSavedGameEditor.ini")), &seam);
        // The test expects the exception to escape btnOpenClick rather than being caught and shown
        // as a dialog. The seam's empty shown list confirms that no error box was used.
        try {
            form.btnOpenClick();
            out["escaped"] = "no";
        } catch (const std::logic_error&) {
            out["escaped"] = "yes";
        }
        out["shown"] = seam.shown.join('\n').toStdString();
    });
    ASSERT_EQ(r.count("escaped"), 1u);
    EXPECT_EQ(r.at("escaped"), "yes");
    EXPECT_EQ(r.at("shown"), "");
}

// The game wrote the save after Open (same size, same line count): the
// window asks before overwriting, and only Yes writes.
TEST(WindowFaults, AFileChangedAfterOpenIsOverwrittenOnlyWhenTheUserSaysSo) {
    // Runs the same scenario twice, answering No and then Yes to the overwrite question.
    for (const bool answer : {false, true}) {
        TempFolder temp;
        const std::string path = temp.File("profile.sav");
        const std::string original = FixtureSave(kSaveSize);
        std::string byTheGame = original;
        // 11 is the length of "Harbour run", so the file keeps its size and line count and only
        // its content differs.
        byTheGame.replace(byTheGame.find("Harbour run"), 11, "Harbour RUN");
        ASSERT_TRUE(WriteFile(path, original));
        const Report r = RunIsolated([&](Report& out) {
            StartApplication();
            RecordingSeam seam;
            seam.overwriteAnswer = answer;
            TFormMain form(QString::fromStdString(temp.File("VelmoraSavedGameEditor.ini")), &seam);
            form.show();
            form.OpenFile(QString::fromStdString(path));
            // The controls are found by object name and the save button is clicked, so the steps
            // go through the window's own handlers.
            form.findChild<QLineEdit*>(QStringLiteral("EditFileName"))
                ->setText(QStringLiteral("Edited in the window"));
            // Rewritten after the open and the edit but before the save, as the game would do.
            WriteFile(path, byTheGame);
            form.findChild<QToolButton*>(QStringLiteral("btnSave"))->click();
            out["questions"] = seam.overwriteQuestions.join('\n').toStdString();
            out["log"] = form.findChild<ActivityLog*>(QStringLiteral("MemoLog"))
                             ->Lines()
                             .join('\n')
                             .toStdString();
            out["shown"] = seam.shown.join('\n').toStdString();
        });
        ASSERT_EQ(r.count("questions"), 1u);
        // The question must name the file by its full path, with this exact wording.
        EXPECT_EQ(r.at("questions"), "The file \"" + path +
                                         "\" was changed by another program after it was opened. "
                                         "Overwrite it with your changes?");
        EXPECT_EQ(r.at("shown"), "");
        if (answer) {
            EXPECT_NE(ReadFile(path).find("Edited in the window\n"), std::string::npos);
            EXPECT_NE(r.at("log").find(kSavedLine), std::string::npos);
        } else {
            EXPECT_TRUE(ReadFile(path) == byTheGame) << "the game's progress was overwritten";
            EXPECT_EQ(r.at("log").find(kSavedLine), std::string::npos);
            EXPECT_NE(r.at("log").find("The save was not written"), std::string::npos)
                << r.at("log");
        }
        // This holds for both answers, so neither answer leaves any other file in the folder.
        EXPECT_EQ(ListFolder(temp.path()).size(), 2u) << "the save and the settings file only";
    }
}

} // namespace
} // namespace velmoria::reliability
