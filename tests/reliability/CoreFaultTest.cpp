// Saving through the document core under each fault.

#include "document/SaveDocument.h"
#include "tests/reliability/FaultCases.h"

#include <QString>

namespace velmoria::reliability {
namespace {

// Adapts SaveDocument to Surface for RunFault. Opening and editing happen before the fault, and
// Save runs after it on the path that was opened.
class CoreSurface : public Surface {
public:
    std::string OpenAndEdit(const std::string& path) override {
        path_ = path;
        try {
            // Anything but Accepted, or an exception's text, comes back non-empty, and RunFault
            // then marks the case untested.
            if (doc_.Open(path_) != OpenResult::Accepted) {
                return "refused";
            }
        } catch (const std::exception& e) {
            return e.what();
        }
        doc_.SetSaveName("Edited under a fault");
        return {};
    }
    void Save(Report& r) override {
        try {
            doc_.Save(path_);
            // The core prints nothing, so the log is set to the line a front end would show;
            // ExpectNothingLost fails any fault case whose log holds it.
            r["saved"] = "yes";
            r["log"] = kSavedLine;
        } catch (const FileError& e) {
            // Only FileError is caught here; for a fault case, its text must name the file in
            // quotes.
            r["saved"] = "no";
            r["error"] = e.what();
        }
    }

private:
    std::string path_;
    SaveDocument doc_;
};

class CoreFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CoreFaults, SaveLosesNothing) {
    const Report r = RunFault(GetParam().fault,
                              [](const std::string&) { return std::make_unique<CoreSurface>(); });
    ExpectNothingLost(r);
}

INSTANTIATE_TEST_SUITE_P(Faults, CoreFaults, ::testing::ValuesIn(kFaultCases), CaseName);

// The same save with no fault goes through, so the faults above are what
// made them fail.
TEST(CoreFaults, SameSaveWithoutFaultSucceeds) {
    TempFolder temp;
    const std::string path = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(path, FixtureSave(kSaveSize)));
    CoreSurface surface;
    ASSERT_EQ(surface.OpenAndEdit(path), "");
    Report r;
    surface.Save(r);
    EXPECT_EQ(r["saved"], "yes") << r["error"];
    EXPECT_EQ(ListFolder(temp.path()), std::vector<std::string>{"profile.sav"});
    EXPECT_NE(ReadFile(path).find("Edited under a fault\n"), std::string::npos);
}

} // namespace
} // namespace velmoria::reliability
