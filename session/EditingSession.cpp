#include "session/EditingSession.h"

#include "document/EditLock.h"
#include "document/FileReplace.h"
#include "document/LevelTable.h"
#include "document/SaveDocument.h"
#include "document/TypedText.h"
#include "document/UserErrors.h"
#include "session/EditorDialogs.h"
#include "tasks/ExactNameLookup.h"

#include <stdexcept>
#include <utility>

namespace velmoria {
namespace {

LogPart Words(std::string_view text) {
    return {LogPart::Kind::Words, std::string(text), 0};
}

SessionLine WordsLine(std::string_view text, bool bold = false) {
    return {{Words(text)}, bold};
}

// A path as the player reads it in a question: the name's own bytes on
// POSIX, UTF-8 with the system's separators on Windows.
std::string ShownPath(std::filesystem::path path) {
#ifdef _WIN32
    path.make_preferred();
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.native();
#endif
}

TypedBytes Checked(TypedField field, std::string_view typed) {
    TypedText taken = TakeTypedText(field, typed);
    return {std::move(taken.bytes), std::move(taken.refusal)};
}

} // namespace

EditingSession::EditingSession()
    : own_(std::make_unique<SaveDocument>()), doc_(own_.get()), keepHistory_(true) {}

EditingSession::EditingSession(SaveDocument& document)
    : doc_(&document), keepHistory_(false), open_(true) {}

EditingSession::~EditingSession() = default;

OpenResult EditingSession::Open(const std::filesystem::path& path) {
    Close();
    path_ = path;
    const OpenResult result = doc_->Open(path);
    open_ = result == OpenResult::Accepted;
    return result;
}

void EditingSession::TakeOpened(EditingSession& opened) {
    if (!own_ || !opened.own_) {
        throw std::logic_error("only a session that owns its document takes one in");
    }
    std::swap(own_, opened.own_);
    doc_ = own_.get();
    taskNames_ = std::exchange(opened.taskNames_, {});
    taskNodes_ = std::exchange(opened.taskNodes_, {});
    opened.doc_ = opened.own_.get();
    open_ = std::exchange(opened.open_, false);
    path_ = std::exchange(opened.path_, {});
    steps_ = std::exchange(opened.steps_, {});
    done_ = std::exchange(opened.done_, 0);
    clean_ = std::exchange(opened.clean_, 0);
    opened.Close();
}

void EditingSession::Close() {
    doc_->Clear();
    taskNames_.clear();
    taskNodes_.clear();
    open_ = false;
    steps_.clear();
    done_ = 0;
    clean_ = 0;
}

bool EditingSession::Unsaved() const {
    return open_ && clean_ != done_;
}

CommitResult EditingSession::CommitValue(NodeId k, std::string_view typedBytes) {
    return CommitValue(k, Checked(TypedField::Value, typedBytes));
}

CommitResult EditingSession::CommitValue(NodeId k, const TypedBytes& typed) {
    // Bytes the front end made still go through the core's own rule.
    const TypedBytes checked = typed.bytes ? Checked(TypedField::Value, *typed.bytes) : typed;
    if (!checked.bytes) {
        return {CommitResult::Outcome::Refused,
                SessionLine{ValueRefusedLine(doc_->EntryName(k), checked.refusal)}};
    }
    const std::string old(doc_->EntryValue(k));
    Step step;
    step.field = StepResult::Field::Value;
    step.node = k;
    if (keepHistory_ && doc_->Tree().IsEdited(k)) {
        step.before = old;
    }
    if (!doc_->CommitValue(k, *checked.bytes)) {
        return {};
    }
    const std::string_view now = doc_->EntryValue(k);
    step.line = ValueChangedLine(doc_->EntryName(k), old, *checked.bytes, now.size());
    SessionLine shown{step.line};
    if (keepHistory_) {
        step.after = std::string(now);
        Record(std::move(step));
    }
    return {CommitResult::Outcome::Changed, std::move(shown)};
}

CommitResult EditingSession::CommitSaveName(std::string_view typedBytes) {
    return CommitSaveName(Checked(TypedField::SaveName, typedBytes));
}

CommitResult EditingSession::CommitSaveName(const TypedBytes& typed) {
    const TypedBytes checked = typed.bytes ? Checked(TypedField::SaveName, *typed.bytes) : typed;
    if (!checked.bytes) {
        return {CommitResult::Outcome::Refused, SessionLine{SaveNameRefusedLine(checked.refusal)}};
    }
    std::string before = doc_->SaveName();
    if (!doc_->CommitSaveName(*checked.bytes)) {
        return {};
    }
    Step step;
    step.field = StepResult::Field::SaveName;
    step.line = SaveNameChangedLine(doc_->SaveName());
    SessionLine shown{step.line};
    if (keepHistory_) {
        step.before = std::move(before);
        step.after = doc_->SaveName();
        Record(std::move(step));
    }
    return {CommitResult::Outcome::Changed, std::move(shown)};
}

CommitResult EditingSession::SetLevel(int index) {
    if (index < 0 || index >= kLevelCount || index == doc_->LevelIndex()) {
        return {};
    }
    Step step;
    step.field = StepResult::Field::Level;
    step.levelBefore = doc_->LevelIndex();
    step.levelAfter = index;
    step.line = LevelChangedLine(index);
    doc_->SetLevelIndex(index);
    SessionLine shown{step.line};
    if (keepHistory_) {
        Record(std::move(step));
    }
    return {CommitResult::Outcome::Changed, std::move(shown)};
}

void EditingSession::Record(Step step) {
    // A change after undoing drops what could have been redone; when the
    // saved state was among it, no undoing leads back there any more.
    if (clean_ && *clean_ > done_) {
        clean_.reset();
    }
    steps_.resize(done_);
    steps_.push_back(std::move(step));
    done_ = steps_.size();
}

bool EditingSession::CanUndo() const {
    return done_ > 0;
}

bool EditingSession::CanRedo() const {
    return done_ < steps_.size();
}

std::optional<StepResult> EditingSession::Undo() {
    if (!CanUndo()) {
        return std::nullopt;
    }
    --done_;
    return Apply(steps_[done_], true);
}

std::optional<StepResult> EditingSession::Redo() {
    if (!CanRedo()) {
        return std::nullopt;
    }
    ++done_;
    return Apply(steps_[done_ - 1], false);
}

StepResult EditingSession::Apply(const Step& step, bool undo) {
    const std::optional<std::string>& to = undo ? step.before : step.after;
    switch (step.field) {
    case StepResult::Field::Value:
        if (to) {
            doc_->Tree().SetValue(step.node, *to);
        } else {
            doc_->Tree().RevertValue(step.node);
        }
        break;
    case StepResult::Field::Level:
        doc_->SetLevelIndex(undo ? step.levelBefore : step.levelAfter);
        break;
    case StepResult::Field::SaveName:
        doc_->SetSaveName(to.value_or(std::string()));
        break;
    }
    StepResult result;
    result.field = step.field;
    result.node = step.node;
    switch (step.field) {
    case StepResult::Field::Value:
        result.value = ValueShownFor(doc_->Tree(), step.node);
        break;
    case StepResult::Field::Level:
        result.level = doc_->LevelIndex();
        break;
    case StepResult::Field::SaveName:
        result.saveName = std::string(doc_->SaveName());
        break;
    }
    result.log.line = step.line;
    result.log.line.insert(result.log.line.begin(), Words(undo ? "Undone: " : "Redone: "));
    return result;
}

NodeId EditingSession::TaskNode(std::string_view itemName) const {
    for (std::size_t i = 0; i < taskNames_.size(); ++i) {
        if (taskNames_[i] == itemName) {
            return taskNodes_[i];
        }
    }
    return LookUpExactName(doc_->Tree(), itemName);
}

const std::vector<NodeId>& EditingSession::FindTasks(const std::vector<std::string>& itemNames) {
    taskNodes_ = LookUpExactNames(doc_->Tree(), itemNames);
    taskNames_ = itemNames;
    return taskNodes_;
}

std::optional<EditLock> EditingSession::GuardedLock(EditorDialogs& dialogs,
                                                    std::string_view refused, SaveResult& result) {
    // A game that runs saves over the file whenever it likes, so the
    // changes may be lost without a word; asked before the lock is taken,
    // so no edit of the tool waits on the answer.
    const games::RunningGameCheck running = gameCheck_(path_);
    if (const std::optional<games::RunningGame>& game = running.game) {
        if (!dialogs.ConfirmWhileGameRuns("Velmoria seems to be running (" + game->program +
                                          ", process " + std::to_string(game->pid) +
                                          "). The game may write over your changes when it "
                                          "saves. Save anyway?")) {
            result.lines.push_back(WordsLine(std::string(refused) + ": the game is running"));
            return std::nullopt;
        }
    } else if (!running.cannotTell.empty()) {
        // Asked as for a game that runs: not knowing loses the edit as surely.
        if (!dialogs.ConfirmWhileGameRuns(
                "Cannot tell whether Velmoria is running: " + running.cannotTell +
                ". The game may write over your changes when it saves. "
                "Save anyway?")) {
            result.lines.push_back(WordsLine(std::string(refused) + ": the game may be running"));
            return std::nullopt;
        }
    }
    // The lock of velmoria-save's edit is held from the check to the rename,
    // so an edit either ends before the check (and is seen there) or starts
    // after the rename (and edits what this session wrote). It is let go
    // while the player is asked, so no edit waits on a question.
    const FileLocation& origin = doc_->Origin();
    const std::filesystem::path lockPath =
        platform::PathOfText(origin.folder) / platform::PathOfText(origin.name);
    const std::string shownPath = ShownPath(path_);
    std::optional<EditLock> lock;
    std::optional<SaveDocument::FileOnDisk> agreed;
    while (true) {
        lock.emplace(lockPath, shownPath, lockWait_);
        // The game may have written the file since it was opened; its
        // progress is not overwritten unasked.
        if (!doc_->ChangedOnDisk()) {
            break;
        }
        const SaveDocument::FileOnDisk seen = doc_->SeeFileOnDisk();
        if (seen == agreed) {
            break; // still what the player agreed to overwrite
        }
        lock.reset();
        if (!dialogs.ConfirmOverwrite("The file \"" + ShownPath(path_) +
                                      "\" was changed by another program after it was opened. "
                                      "Overwrite it with your changes?")) {
            result.lines.push_back(
                WordsLine(std::string(refused) + ": the file was changed by another program"));
            return std::nullopt;
        }
        // Exactly what the player agreed to overwrite; a change made while
        // they were asked is asked about again.
        doc_->TakeFile(seen);
        agreed = seen;
    }
    return lock;
}

SaveResult EditingSession::Save(EditorDialogs& dialogs) {
    if (!own_) {
        // The tool writes a borrowed document by its own rules (an output
        // file, no backup on request).
        throw std::logic_error("Save of a session over a borrowed document");
    }
    SaveResult result;
    if (doc_->LevelIndex() < 0) {
        result.lines.push_back(WordsLine(kNoLevelMessage, true));
        return result;
    }
    if (!dialogs.ConfirmSave()) {
        return result;
    }
    if (const std::optional<BytesAfterNul>& dropped = doc_->DroppedAfterNul()) {
        if (!dialogs.ConfirmLosingBytes("The bytes after byte " + std::to_string(dropped->offset) +
                                        " are not part of the text and will not be kept. Save "
                                        "anyway?")) {
            return result;
        }
    }
    std::optional<EditLock> lock = GuardedLock(dialogs, "The save was not written", result);
    if (!lock) {
        return result;
    }
    const std::string shownPath = ShownPath(path_);
    // A session's save always keeps the replaced version.
    ReplaceOptions options;
    options.keepBackup = true;
    // A writer that takes no lock (the game) may still write meanwhile.
    options.refuseChangedOnDisk = true;
    std::string backup;
    try {
        backup = doc_->Save(path_, options);
    } catch (const ChangedUnderneathError&) {
        throw UserError(FileErrorText("write", shownPath,
                                      "Another program changed it while it was being saved; "
                                      "nothing was written"));
    }
    lock.reset();
    doc_->ForgetDroppedBytes();
    clean_ = done_;
    result.written = true;
    result.lines.push_back(WordsLine(kSavedMessage));
    if (!backup.empty()) {
        result.lines.push_back({BackupKeptLine(backup)});
    }
    return result;
}

SaveResult EditingSession::Restore(EditorDialogs& dialogs, std::string_view bytes,
                                   std::string_view from) {
    if (!own_) {
        throw std::logic_error("Restore in a session over a borrowed document");
    }
    SaveResult result;
    std::optional<EditLock> lock = GuardedLock(dialogs, "The backup was not restored", result);
    if (!lock) {
        return result;
    }
    const std::string shownPath = ShownPath(path_);
    ReplaceOptions options;
    options.keepBackup = true;
    // As for Save: a writer that takes no lock (the game) may still write.
    options.unchanged = [this](const platform::File& file) { return doc_->SameAsLastKnown(file); };
    ReplaceResult written;
    try {
        written = ReplaceFile(
            doc_->Origin(), [&](const ChunkSink& sink) { sink(bytes); }, options);
    } catch (const ChangedUnderneathError&) {
        throw UserError(FileErrorText("write", shownPath,
                                      "Another program changed it while it was being restored; "
                                      "nothing was written"));
    }
    lock.reset();
    result.written = true;
    result.lines.push_back(
        {{Words("Restored from "), {LogPart::Kind::Path, std::string(from), 0}}, false});
    result.lines.push_back(WordsLine(kSavedMessage));
    if (!written.backup.empty()) {
        result.lines.push_back({BackupKeptLine(written.backup)});
    }
    // What shows is read back from the file, as any open would read it.
    const std::filesystem::path path = path_;
    try {
        if (Open(path) == OpenResult::Refused) {
            throw UserError(FileErrorText("read", shownPath, std::string(kRefusedMessage)));
        }
    } catch (const UserError& e) {
        Close();
        throw UserError("The backup was restored, but the file could not be read again: " +
                        std::string(e.what()));
    }
    return result;
}

} // namespace velmoria
