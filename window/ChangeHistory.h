#pragma once
// The window's undo history: one step per committed change to a value, the
// level or the save name, on Qt's undo stack.

#include "document/EntryTree.h"
#include "window/ActivityLog.h"

#include <QUndoCommand>
#include <functional>
#include <optional>
#include <string>

namespace velmoria {

struct DocumentChange {
    enum class Kind { Value, Level, SaveName };
    Kind kind = Kind::Value;
    NodeId node = kNoNode;
    // Value: no text means the entry's line as read. Save name: the names.
    std::optional<std::string> before;
    std::optional<std::string> after;
    int levelBefore = -1;
    int levelAfter = -1;
    // The change's own log line.
    QList<LogPiece> logLine;
};

// Undoing and redoing hand the change to `apply` with the direction; the
// change itself was already made when the step is pushed.
class ChangeStep : public QUndoCommand {
public:
    using Apply = std::function<void(const DocumentChange&, bool undo)>;
    ChangeStep(DocumentChange change, Apply apply)
        : change_(std::move(change)), apply_(std::move(apply)) {}

    void undo() override { apply_(change_, true); }
    void redo() override {
        if (made_) {
            made_ = false;
            return;
        }
        apply_(change_, false);
    }

private:
    DocumentChange change_;
    Apply apply_;
    bool made_ = true;
};

} // namespace velmoria
