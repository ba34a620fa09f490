// The table of behaviours (tests/support/Behaviours.h) through the editing
// session alone, as a front end drives it: what the session decides must be
// what both windows show. The open's report, the watch of the open file,
// the unsaved question and the find box are the session's parts the
// windows call; this driver calls them the same way, doing itself only what
// a window's widgets and timers do (the boxes' texts, a question open, the
// file's version read off the disk, the settle time run out).

#include "document/Cp1252Utf8.h"
#include "document/SaveDocument.h"
#include "document/TypedText.h"
#include "platform/File.h"
#include "session/DiskChange.h"
#include "session/EditingSession.h"
#include "session/EditorDialogs.h"
#include "session/EditorTexts.h"
#include "session/FindRequest.h"
#include "session/OpenReport.h"
#include "session/SaveFlow.h"
#include "session/ShownLine.h"
#include "session/TaskChoice.h"
#include "session/UnsavedQuestion.h"
#include "session/ValueShown.h"
#include "tasks/TaskList.h"
#include "tests/platform/Scratch.h"
#include "tests/support/BehaviourRun.h"
#include "tests/support/Environment.h"
#include "tests/support/PathFiles.h"
#include "tests/support/ProgramFolder.h"

#include <exception>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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

// What tells one version of the file on disk from the next, as a window
// reads it beside its watch: size, time and which file the name leads to
// (a file renamed over the save is another file); none when no file is
// there.
std::optional<std::string> DiskVersion(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    const platform::FileStatus status = platform::PathStatus(path, true);
    return std::to_string(size) + " " + std::to_string(written.time_since_epoch().count()) + " " +
           std::to_string(status.id.volume) + ":" + std::to_string(status.id.index) + ":" +
           std::to_string(status.id.indexHigh);
}

// The session's parts driven as both windows drive them (window/MainFrm*.cpp,
// win32window/FormMain*.cpp): what a window keeps beside its session (the
// entry shown, the value box's text, the find box, whether a question is
// open, the file's version on disk) is kept here, and every decision is
// asked of the same session part the windows ask.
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
        tasks_ = TaskChoice();
        tasks_.SetTasks(LoadTasks(dir_->Path() / "tasks.ini").TaskItemNames);
        session_ = std::make_unique<EditingSession>();
        // No game is looked for: what runs on this machine is not the test's.
        session_->SetGameCheck(
            [](const std::filesystem::path&) { return games::RunningGameCheck(); });
        diskChange_ = DiskChange();
        log_.clear();
        errors_.clear();
        questions_.clear();
        selected_ = kNoNode;
        valueInBox_.reset();
        findText_.clear();
        findValues_ = false;
        findShown_ = false;
        findNote_.clear();
        questionOpen_ = false;
        closed_ = false;
        changes_ = SaveChangesAnswer::Cancel;
        failure_.clear();
        return true;
    }
    std::filesystem::path Folder() const override { return dir_->Path(); }
    std::string Shown(const std::filesystem::path& path) const override { return PathToShow(path); }

    void Do(const Act& act) override {
        try {
            DoAct(act);
        } catch (const std::exception& e) {
            // As a window's handler shows what it could not do.
            errors_.push_back(e.what());
        }
    }

    std::vector<SeenLine> Log() const override { return log_; }
    std::string SelectedName() const override {
        return selected_ == kNoNode ? std::string()
                                    : Cp1252ToUtf8(session_->Document().Tree().Name(selected_));
    }
    std::optional<std::string> ValueText() const override {
        if (valueInBox_) {
            return valueInBox_;
        }
        if (selected_ == kNoNode) {
            return std::nullopt;
        }
        return Cp1252ToUtf8(ValueShownFor(session_->Document().Tree(), selected_).bytes);
    }
    std::optional<std::string> FindNote() const override { return findNote_; }
    std::optional<std::string> Title() const override {
        if (!session_->IsOpen()) {
            return WindowTitle();
        }
        return WindowTitle(PathToShow(session_->Path().filename()), session_->Unsaved() ? "*" : "");
    }
    bool MarkedUnsaved() const override { return session_->IsOpen() && session_->Unsaved(); }
    bool Closed() const override { return closed_; }
    std::vector<std::string> ChangesQuestions() const override { return questions_; }
    std::vector<std::string> Errors() const override { return errors_; }
    std::string Failure() const override { return failure_; }

private:
    void DoAct(const Act& act) {
        switch (act.kind) {
        case Act::Kind::Open:
            changes_ = act.changes;
            if (session_->IsOpen() && !Settle(kBeforeOpeningAnother)) {
                return;
            }
            OpenFile(dir_->Path() / act.text, false);
            break;
        case Act::Kind::Select: {
            LeaveValueBox();
            const EntryTree& tree = session_->Document().Tree();
            for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
                if (Cp1252ToUtf8(tree.Name(k)) == act.text) {
                    JumpTo(k);
                    return;
                }
            }
            failure_ = "no entry named " + act.text;
            break;
        }
        case Act::Kind::TypeValue:
            valueInBox_ = act.text;
            LeaveValueBox();
            break;
        case Act::Kind::ValueInBox:
            valueInBox_ = act.text;
            break;
        case Act::Kind::TypeSaveName: {
            // The File Name box focused (the value box left), typed and left:
            // committed where it differs from the name shown.
            LeaveValueBox();
            BoxEdits edits;
            if (act.text != Cp1252ToUtf8(session_->Document().SaveName())) {
                edits.saveName = Typed(TypedField::SaveName, act.text);
                Show(CommitBoxes(*session_, edits));
            }
            break;
        }
        case Act::Kind::Level:
            LeaveValueBox();
            Show(session_->SetLevel(act.index));
            break;
        case Act::Kind::Task: {
            LeaveValueBox();
            const TaskJump jump = tasks_.Choose(*session_, act.index);
            if (jump.log) {
                Log(*jump.log);
            }
            if (jump.node != kNoNode) {
                JumpTo(jump.node);
            }
            break;
        }
        case Act::Kind::Find:
            // Ctrl+F opens the box; "Values too" clicked when it differs,
            // which asks again; the text cleared and typed a character at a
            // time, each change asked as typing.
            LeaveValueBox();
            findShown_ = true;
            if (findValues_ != act.flag) {
                findValues_ = act.flag;
                RunFind(FindDirection::Forward, false);
            }
            if (!findText_.empty()) {
                findText_.clear();
                RunFind(FindDirection::Forward, false);
            }
            for (const char16_t unit : Utf16(act.text)) {
                findText_ += unit;
                RunFind(FindDirection::Forward, false);
            }
            break;
        case Act::Kind::FindAgain:
            RunFind(act.flag ? FindDirection::Backward : FindDirection::Forward, true);
            break;
        case Act::Kind::Undo:
        case Act::Kind::Redo: {
            LeaveValueBox();
            const std::optional<StepResult> step =
                act.kind == Act::Kind::Undo ? session_->Undo() : session_->Redo();
            if (step) {
                if (step->field == StepResult::Field::Value) {
                    JumpTo(step->node);
                }
                Log(step->log);
            }
            break;
        }
        case Act::Kind::Save: {
            confirm_ = act.confirm;
            overwrite_ = act.overwrite;
            const BoxEdits edits = PendingEdits();
            // The commits' lines show before the first question.
            const SaveReport report = SaveWithBoxes(
                *session_, *this, edits, [&](const SaveReport& committed) { Show(committed); });
            Show(report);
            valueInBox_.reset();
            break;
        }
        case Act::Kind::Settle:
            // The settle timer a change in the watched folder starts, run
            // out. The folder changes with the editor's own saves too, so
            // a look that finds nothing to do is the session's to say.
            FileWatcherChange();
            break;
        case Act::Kind::BoxOpen:
            questionOpen_ = true;
            break;
        case Act::Kind::BoxClose:
            questionOpen_ = false;
            break;
        case Act::Kind::Close:
            changes_ = act.changes;
            if (Settle(kBeforeClosing)) {
                closed_ = true;
            }
            break;
        case Act::Kind::DiskWrite:
        case Act::Kind::DiskRemove:
            break; // the runner's: another program's
        }
    }

    // The tree shows entry k: its value in the box, as read.
    void JumpTo(NodeId k) {
        selected_ = k;
        valueInBox_.reset();
        tasks_.Moved(k);
    }

    // What the player left in the value box, committed as leaving it does.
    void LeaveValueBox() {
        const BoxEdits edits = PendingEdits();
        if (edits.value) {
            Show(CommitBoxes(*session_, edits));
        }
        valueInBox_.reset();
    }

    // The value box's text only where the player changed it from what it
    // shows.
    BoxEdits PendingEdits() const {
        BoxEdits edits;
        if (valueInBox_ && selected_ != kNoNode) {
            const ValueShown shown = ValueShownFor(session_->Document().Tree(), selected_);
            if (shown.editable && *valueInBox_ != Cp1252ToUtf8(shown.bytes)) {
                edits.valueNode = selected_;
                edits.value = Typed(TypedField::Value, *valueInBox_);
            }
        }
        return edits;
    }

    // The unsaved question before the save shown goes; true to go on.
    bool Settle(std::string_view before) {
        const BoxEdits edits = PendingEdits();
        const UnsavedReport report = SettleUnsavedChanges(
            *session_, *this, edits, PathToShow(session_->Path().filename()), before);
        Show(report.save);
        valueInBox_.reset();
        return report.goOn;
    }

    void OpenFile(const std::filesystem::path& path, bool rereading) {
        session_->Close();
        diskChange_.Forget();
        tasks_.Forget();
        selected_ = kNoNode;
        valueInBox_.reset();
        if (!rereading) {
            log_.clear();
        }
        const OpenReport report =
            OpenAndReport(*session_, path, rereading ? OpenKind::ReadAgain : OpenKind::Chosen);
        for (const SessionLine& line : report.lines) {
            Log(line);
        }
        if (report.opened) {
            // The task list greys the tasks the save lacks as it fills.
            for (std::size_t i = 0; i < tasks_.ItemNames().size(); ++i) {
                tasks_.InSave(*session_, i);
            }
        }
    }

    void FileWatcherChange() {
        if (!session_->IsOpen()) {
            return;
        }
        DiskSight sight;
        sight.questionOpen = questionOpen_;
        sight.version = DiskVersion(session_->Path());
        sight.editInBox = PendingEdits().value.has_value();
        sight.selected = selected_;
        sight.taskOfSelected = tasks_.TaskOf(selected_);
        const DiskChangeStep step = diskChange_.Look(*session_, sight);
        if (step.action == DiskChangeStep::Action::Wait) {
            return; // the window starts its timer again: the next Settle
        }
        for (const SessionLine& line : step.lines) {
            Log(line);
        }
        if (step.action != DiskChangeStep::Action::Reread) {
            return;
        }
        const std::filesystem::path path = session_->Path();
        OpenFile(path, true);
        const Reselected kept = ReselectAfterReread(*session_, step, tasks_);
        if (kept.node != kNoNode) {
            JumpTo(kept.node);
        }
    }

    void RunFind(FindDirection direction, bool again) {
        FindRequest request;
        request.text = findText_;
        request.values = findValues_;
        request.direction = direction;
        request.again = again;
        request.boxShown = findShown_;
        const FindAnswer answer = AnswerFind(session_->Document().Tree(), selected_, request);
        if (answer.ignored) {
            return;
        }
        if (answer.openBox) {
            findShown_ = true;
        }
        findNote_ = answer.notFound ? std::string(kNotFoundNote) : std::string();
        if (answer.found != kNoNode) {
            JumpTo(answer.found);
        }
    }

    // The row's UTF-8 as a window's box holds it: UTF-16.
    static std::u16string Utf16(const std::string& utf8) {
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
        return units;
    }
    static TypedBytes Typed(TypedField field, const std::string& utf8) {
        TypedText taken = TakeTypedText(field, Utf16(utf8));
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

    // EditorDialogs: the row's answers. Each question is open while it is
    // asked, as a window's box is.
    std::filesystem::path OpenFileName(const OpenFileQuestion&) override { return {}; }
    bool ConfirmSave() override { return confirm_; }
    SaveChangesAnswer AskSaveChanges(const std::string& question) override {
        questions_.push_back(question);
        return changes_;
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
    TaskChoice tasks_;
    DiskChange diskChange_;
    std::vector<SeenLine> log_;
    std::vector<std::string> errors_;
    std::vector<std::string> questions_;
    NodeId selected_ = kNoNode;
    // The value box's text where the player typed and has not left it.
    std::optional<std::string> valueInBox_;
    std::u16string findText_;
    bool findValues_ = false;
    bool findShown_ = false;
    std::string findNote_;
    bool questionOpen_ = false;
    bool closed_ = false;
    bool confirm_ = true;
    bool overwrite_ = false;
    SaveChangesAnswer changes_ = SaveChangesAnswer::Cancel;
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
