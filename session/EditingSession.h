#pragma once
// One editing session of a save: the document, the history of what was
// changed in it, whether that is saved, and the save itself. Both front ends
// (and the tool) edit through here, so each edit is checked, stored, told of
// and saved the same way whichever front end made it. The front end only
// reads its boxes and shows what an operation returns.
//
// Texts that come from a save are its Windows-1252 bytes; the program's own
// words are UTF-8. The save's questions are asked through the front end's
// EditorDialogs; the lines to show are returned.

#include "document/EditLock.h"
#include "document/EntryTree.h"
#include "document/LogLines.h"
#include "games/RunningGame.h"
#include "session/ValueShown.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmoria {

class EditorDialogs;
class SaveDocument;
enum class OpenResult;

// A log line as the session tells it; bold for the lines that report a
// problem with the player's input.
struct SessionLine {
    LogLine line;
    bool bold = false;
};

// Text typed into a box, as the front end made bytes of it: the bytes, or,
// when some character has no Windows-1252 byte, why not.
struct TypedBytes {
    std::optional<std::string> bytes;
    std::string refusal;
};

// What a commit of typed text did.
struct CommitResult {
    enum class Outcome {
        Unchanged, // the stored text is what it was
        Changed,   // stored, logged and on the history
        Refused,   // the text cannot be stored; the old one stays
    };
    Outcome outcome = Outcome::Unchanged;
    // The line to show: a change's, or a refusal's. None otherwise.
    std::optional<SessionLine> log;

    bool Changed() const { return outcome == Outcome::Changed; }
};

// A step undone or redone: what the front end shows anew, and the line
// ("Undone: …" or "Redone: …") to show. Exactly one of value, level and
// saveName is set, by field.
struct StepResult {
    enum class Field { Value, Level, SaveName };
    Field field = Field::Value;
    NodeId node = kNoNode; // for a value: the entry, selected and shown
    // A value: what the value box shows for the entry now.
    std::optional<ValueShown> value;
    // The level: the chooser's index now.
    std::optional<int> level;
    // The save name: the name box's text now, as the save's bytes.
    std::optional<std::string> saveName;
    SessionLine log;
};

// What a save did: whether the file was written, and the lines that tell
// of it, in order.
struct SaveResult {
    bool written = false;
    std::vector<SessionLine> lines;
};

class EditingSession {
public:
    // A session that owns its document and keeps a history to undo.
    EditingSession();
    // A session over a document that the caller owns and has opened (for
    // any EntryAccess), with no history: the tool's one run of edits.
    explicit EditingSession(SaveDocument& document);
    ~EditingSession();
    EditingSession(const EditingSession&) = delete;
    EditingSession& operator=(const EditingSession&) = delete;

    SaveDocument& Document() { return *doc_; }
    const SaveDocument& Document() const { return *doc_; }

    // Opens a save into the session's document: a fresh history, nothing
    // unsaved. Throws as SaveDocument::Open does; Refused leaves it empty.
    OpenResult Open(const std::filesystem::path& path);
    // Takes in what another session that owns its document opened (on
    // another thread, while the window was made): its document, path and
    // history. This session keeps its own settings (lock wait, game check);
    // its old document goes, and Document() is the taken one from now on.
    // opened is left empty, owning a fresh document.
    void TakeOpened(EditingSession& opened);
    // Empties the document and the history.
    void Close();
    bool IsOpen() const { return open_; }
    const std::filesystem::path& Path() const { return path_; }

    // A change was made since the save was opened or last saved, and not
    // undone back to there.
    bool Unsaved() const;

    // A typed value for entry k: checked, stored trimmed. Where a value
    // may be typed at all is the front end's to say (the window's box is
    // disabled for an entry shown without one).
    CommitResult CommitValue(NodeId k, std::string_view typedBytes);
    CommitResult CommitValue(NodeId k, const TypedBytes& typed);
    // A typed save name: checked, stored trimmed.
    CommitResult CommitSaveName(std::string_view typedBytes);
    CommitResult CommitSaveName(const TypedBytes& typed);
    // The level by its chooser index; Unchanged for the level already set
    // or an index that is no level's.
    CommitResult SetLevel(int index);

    bool CanUndo() const;
    bool CanRedo() const;
    // None when there is nothing to undo (redo).
    std::optional<StepResult> Undo();
    std::optional<StepResult> Redo();

    // The entry a task names: the first of that full name, or kNoNode.
    NodeId TaskNode(std::string_view itemName) const;
    // TaskNode of each name, found in one pass over the entries and kept:
    // TaskNode then answers these names without a pass of its own, until
    // another save is opened or the session closes. (A task chosen in a
    // save of a million entries jumps at once.)
    const std::vector<NodeId>& FindTasks(const std::vector<std::string>& itemNames);

    // How long Save waits for another edit of the file (velmoria-save's)
    // to end before it reports the file in use.
    static constexpr std::chrono::milliseconds kLockWait{5000};
    void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

    // Which game, if any, runs for a save, or why that cannot be told:
    // games::CheckGameRunningFor unless replaced (tests put one in that
    // needs no game).
    using GameCheck = std::function<games::RunningGameCheck(const std::filesystem::path& save)>;
    void SetGameCheck(GameCheck check) { gameCheck_ = std::move(check); }

    // The save, in order: the level, the player's yes, the bytes a NUL cut
    // off, a game that runs, a file changed on disk, then the file replaced
    // with a backup of it kept. What the player left in the boxes is
    // committed before (session/SaveFlow.h). Throws UserError (FileError)
    // when the file cannot be written; nothing is then marked saved, and no
    // line was to tell. Only for a session that opens its own save.
    SaveResult Save(EditorDialogs& dialogs);

    // Writes bytes (a kept version's, already checked to be a save) over the
    // open file through Save's guards, a game that runs and a file changed
    // on disk asked about and the lock held, the replaced file kept as a
    // backup; then opens the file again, so what shows is what was
    // restored, with a fresh history. from names the version in the lines.
    // Throws as Save does; only for a session that opens its own save.
    SaveResult Restore(EditorDialogs& dialogs, std::string_view bytes, std::string_view from);

private:
    // Save's guards before a write: the running-game question, then the
    // lock, taken again after each "changed on disk" question. None, and
    // the line of why beginning with refused, when the player said no.
    std::optional<EditLock> GuardedLock(EditorDialogs& dialogs, std::string_view refused,
                                        SaveResult& result);
    struct Step {
        StepResult::Field field = StepResult::Field::Value;
        NodeId node = kNoNode;
        // Value: no text means the entry's line as read. Save name: the names.
        std::optional<std::string> before;
        std::optional<std::string> after;
        int levelBefore = -1;
        int levelAfter = -1;
        LogLine line;
    };
    void Record(Step step);
    StepResult Apply(const Step& step, bool undo);

    std::unique_ptr<SaveDocument> own_;
    SaveDocument* doc_;
    // FindTasks's names and what it found for them in this document.
    std::vector<std::string> taskNames_;
    std::vector<NodeId> taskNodes_;
    bool keepHistory_;
    bool open_ = false;
    std::filesystem::path path_;
    std::vector<Step> steps_;
    // Steps [0, done_) are made; the rest were undone and can be redone.
    std::size_t done_ = 0;
    // done_ as it was when the file last matched the document; none once
    // that state cannot be reached again.
    std::optional<std::size_t> clean_ = 0;
    std::chrono::milliseconds lockWait_ = kLockWait;
    GameCheck gameCheck_ = games::CheckGameRunningFor;
};

} // namespace velmoria
