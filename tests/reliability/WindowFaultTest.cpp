// Saving from the editor window under each fault: the window is made in the
// child that suffers the fault, its dialogs answered through a test seam.

#include "tests/reliability/FaultCases.h"
#include "tests/support/RecordingSeam.h"
#include "window/MainFrm.h"

#include <QApplication>
#include <QLineEdit>

namespace velmoria::reliability {
namespace {

using testing::RecordingSeam;

QApplication* StartApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "reliability_window_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv); // the child ends with _exit
}

class WindowSurface : public Surface {
public:
    explicit WindowSurface(const std::string& scratch) {
        StartApplication();
        form_ =
            new TFormMain(QString::fromStdString(scratch + "/VelmoraSavedGameEditor.ini"), &seam_);
        form_->show();
    }
    std::string OpenAndEdit(const std::string& path) override {
        form_->OpenFile(QString::fromStdString(path));
        if (form_->Document().Tree().Count() == 0 || !seam_.shown.isEmpty()) {
            return "the window did not open the save: " +
                   form_->MemoLog->Lines().join('\n').toStdString() +
                   seam_.shown.join('\n').toStdString();
        }
        form_->EditFileName->setText(QStringLiteral("Edited in the window"));
        return {};
    }
    void Save(Report& r) override {
        form_->btnSaveClick();
        const QString log = form_->MemoLog->Lines().join('\n');
        r["log"] = log.toStdString();
        r["error"] = seam_.shown.join('\n').toStdString();
        r["saved"] = seam_.shown.isEmpty() ? "yes" : "no";
        r["confirmed"] = std::to_string(seam_.confirmCount);
    }

private:
    RecordingSeam seam_;
    TFormMain* form_ = nullptr;
};

std::unique_ptr<Surface> MakeWindow(const std::string& scratch) {
    return std::make_unique<WindowSurface>(scratch);
}

class WindowFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WindowFaults, SaveLosesNothing) {
    const Report r = RunFault(GetParam().fault, MakeWindow);
    ExpectNothingLost(r);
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
    const Report r = RunIsolated([&](Report& out) {
        WindowSurface window(temp.path());
        out["open"] = window.OpenAndEdit(path);
        window.Save(out);
    });
    ASSERT_EQ(r.count("saved"), 1u);
    EXPECT_EQ(r.at("open"), "");
    EXPECT_EQ(r.at("saved"), "yes") << r.at("error");
    EXPECT_NE(r.at("log").find(kSavedLine), std::string::npos);
    EXPECT_NE(ReadFile(path).find("Edited in the window\n"), std::string::npos);
}

} // namespace
} // namespace velmoria::reliability
