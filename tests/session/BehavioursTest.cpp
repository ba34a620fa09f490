// The table of behaviours (tests/support/Behaviours.h) through the editing
// session alone, as a front end drives it: what the session decides must be
// what both windows show. What each window still decides itself (the
// open's report, the watch of the open file, the unsaved question, the find
// box, the question boxes) has no act here yet; those rows are skipped with
// the reason, and the window's own lines are not looked for in this log.

#include "document/Cp1252Utf8.h"
#include "document/SaveDocument.h"
#include "document/TypedText.h"
#include "platform/File.h"
#include "session/EditingSession.h"
#include "session/EditorDialogs.h"
#include "session/SaveFlow.h"
#include "session/ShownLine.h"
#include "session/TaskChoice.h"
#include "tasks/TaskList.h"
#include "tests/platform/Scratch.h"
#include "tests/support/BehaviourRun.h"
#include "tests/support/Environment.h"
#include "tests/support/PathFiles.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using namespace testing::behaviours;

// A line as both windows show it: the session's one rule of what a line
// shows (controls made visible, a long value cut).
std::string ShownText(const SessionLine& line) {
    std::string out;
    for (const ShownPiece& piece : LineToShow(line).pieces) {
        out += piece.text;
    }
    return out;
}

class SessionDriver : public BehaviourDriver, private EditorDialogs {
public:
    FrontEnd End() const override { return FrontEnd::Session; }

    bool Start(const std::string& tasksIni) override {
        session_.reset();
        backups_.reset();
        dir_ = std::make_unique<testing::Scratch>();
        if (dir_->Path().empty()) {
            failure_ = "no folder for the test";
            return false;
        }
        backups_ = std::make_unique<testing::ScopedVariable>(
            "VELMORIA_BACKUP_DIR", platform::PathText(dir_->Path() / "backups"));
        if (!testing::WriteFile(dir_->Path() / "tasks.ini", tasksIni)) {
            failure_ = "cannot write tasks.ini";
            return false;
        }
        taskNames_ = LoadTasks(dir_->Path() / "tasks.ini").TaskItemNames;
        tasks_.SetTasks(taskNames_);
        session_ = std::make_unique<EditingSession>();
        // No game is looked for: what runs on this machine is not the test's.
        session_->SetGameCheck(
            [](const std::filesystem::path&) { return games::RunningGameCheck(); });
        log_.clear();
        selected_ = kNoNode;
        failure_.clear();
        return true;
    }
    std::filesystem::path Folder() const override { return dir_->Path(); }
    std::string Shown(const std::filesystem::path& path) const override {
        return platform::PathText(path);
    }

    Unsupported Supports(Act::Kind kind) const override {
        switch (kind) {
        case Act::Kind::ValueInBox:
            return "a box's text not yet left is the window's";
        case Act::Kind::Find:
        case Act::Kind::FindAgain:
            return "the find request is made by each window";
        case Act::Kind::BoxOpen:
        case Act::Kind::BoxClose:
            return "the question boxes are the window's";
        case Act::Kind::Close:
            return "closing is the window's";
        default:
            return std::nullopt;
        }
    }
    Unsupported Supports(Need need) const override {
        switch (need) {
        case Need::Watch:
            return "each window watches the open file itself";
        case Need::ChangesQuestion:
            return "each window asks the unsaved question itself";
        }
        return std::nullopt;
    }
    // The open's report and the watch's lines are each window's today.
    bool ShowsWindowLines() const override { return false; }

    void Do(const Act& act) override {
        const EntryTree& tree = session_->Document().Tree();
        switch (act.kind) {
        case Act::Kind::Open:
            selected_ = kNoNode;
            session_->Close();
            session_->Open(dir_->Path() / act.text);
            break;
        case Act::Kind::Select:
            selected_ = kNoNode;
            for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
                if (tree.Name(k) == act.text) {
                    selected_ = k;
                    break;
                }
            }
            if (selected_ == kNoNode) {
                failure_ = "no entry named " + act.text;
            }
            break;
        case Act::Kind::TypeValue:
            Show(session_->CommitValue(selected_, Typed(TypedField::Value, act.text)));
            break;
        case Act::Kind::TypeSaveName:
            Show(session_->CommitSaveName(Typed(TypedField::SaveName, act.text)));
            break;
        case Act::Kind::Level:
            Show(session_->SetLevel(act.index));
            break;
        case Act::Kind::Task: {
            const TaskJump jump = tasks_.Choose(*session_, act.index);
            if (jump.log) {
                Log(*jump.log);
            }
            if (jump.node != kNoNode) {
                selected_ = jump.node;
            }
            break;
        }
        case Act::Kind::Undo:
        case Act::Kind::Redo: {
            const std::optional<StepResult> step =
                act.kind == Act::Kind::Undo ? session_->Undo() : session_->Redo();
            if (step) {
                if (step->field == StepResult::Field::Value) {
                    selected_ = step->node;
                }
                Log(step->log);
            }
            break;
        }
        case Act::Kind::Save:
            confirm_ = act.confirm;
            overwrite_ = act.overwrite;
            // What a window's boxes hold is committed as each act is done,
            // so nothing is left in them here.
            Show(SaveWithBoxes(*session_, *this, BoxEdits{}));
            break;
        case Act::Kind::Settle:
            break; // the session watches nothing: time alone changes nothing in it
        default:
            failure_ = "an act the session does not take";
            break;
        }
    }

    std::vector<SeenLine> Log() const override { return log_; }
    std::string SelectedName() const override {
        return selected_ == kNoNode ? std::string()
                                    : Cp1252ToUtf8(session_->Document().Tree().Name(selected_));
    }
    std::optional<std::string> ValueText() const override {
        if (selected_ == kNoNode) {
            return std::nullopt;
        }
        return Cp1252ToUtf8(session_->Document().Tree().Value(selected_));
    }
    std::optional<std::string> FindNote() const override { return std::nullopt; }
    std::optional<std::string> Title() const override { return std::nullopt; }
    bool MarkedUnsaved() const override { return session_->IsOpen() && session_->Unsaved(); }
    bool Closed() const override { return false; }
    std::vector<std::string> ChangesQuestions() const override { return {}; }
    std::vector<std::string> Errors() const override { return errors_; }
    std::string Failure() const override { return failure_; }

private:
    // The row's UTF-8 as a window's box holds it: UTF-16.
    static TypedBytes Typed(TypedField field, const std::string& utf8) {
        std::u16string units;
        for (std::size_t i = 0; i < utf8.size();) {
            const auto lead = static_cast<unsigned char>(utf8[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t c = length == 1   ? lead
                         : length == 2 ? lead & 0x1Fu
                         : length == 3 ? lead & 0x0Fu
                                       : lead & 0x07u;
            for (std::size_t j = 1; j < length && i + j < utf8.size(); ++j) {
                c = (c << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3Fu);
            }
            i += length;
            if (c >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(c);
            }
        }
        TypedText taken = TakeTypedText(field, units);
        return {std::move(taken.bytes), std::move(taken.refusal)};
    }
    void Show(const CommitResult& result) {
        if (result.log) {
            Log(*result.log);
        }
    }

    void Show(const SaveReport& report) {
        for (const SessionLine& line : report.lines) {
            Log(line);
        }
        if (report.error) {
            errors_.push_back(*report.error);
        }
    }
    void Log(const SessionLine& line) { log_.push_back({ShownText(line), line.bold}); }

    // EditorDialogs: the row's answers.
    std::filesystem::path OpenFileName(const OpenFileQuestion&) override { return {}; }
    bool ConfirmSave() override { return confirm_; }
    SaveChangesAnswer AskSaveChanges(const std::string&) override {
        return SaveChangesAnswer::Cancel;
    }
    bool ConfirmLosingBytes(const std::string&) override { return true; }
    bool ConfirmOverwrite(const std::string&) override { return overwrite_; }
    bool ConfirmWhileGameRuns(const std::string&) override { return false; }
    void ShowError(const std::string&, const std::string& text) override {
        errors_.push_back(text);
    }
    void ShowMessage(const std::string&) override {}
    void OpenUrl(const std::string&) override {}
    // No row of the table lists the backups.
    BackupChoice ChooseBackup(const BackupListQuestion&) override { return {}; }

    std::unique_ptr<testing::Scratch> dir_;
    std::unique_ptr<testing::ScopedVariable> backups_;
    std::unique_ptr<EditingSession> session_;
    std::vector<std::string> taskNames_;
    TaskChoice tasks_;
    std::vector<SeenLine> log_;
    std::vector<std::string> errors_;
    NodeId selected_ = kNoNode;
    bool confirm_ = true;
    bool overwrite_ = false;
    std::string failure_;
};

TEST(SessionBehaviours, EveryRowTheSessionCanDoTellsAndWritesAsTheRowSays) {
    const std::string bad = testing::ReadFile(testing::ThisProgramsFolder() / "six-lines.sav");
    ASSERT_NE(bad, "<missing>") << "the bad input beside the test program";
    SessionDriver driver;
    for (const Case& c : Cases(bad)) {
        SCOPED_TRACE(c.name);
        const RowOutcome outcome = RunRow(driver, c);
        if (outcome.skipped) {
            std::cout << "[ skipped  ] " << c.name << ": " << *outcome.skipped << "\n";
            continue;
        }
        for (const std::string& failure : outcome.Failures()) {
            ADD_FAILURE() << failure;
        }
    }
}

} // namespace
} // namespace velmoria
