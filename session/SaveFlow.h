#pragma once
// The save as a window asks for it: the window hands over what the player
// left in its boxes, and the session commits it as leaving each box would,
// asks its questions, writes the file and returns every line to show, in
// order. The window then only shows the lines and the boxes' stored texts.

#include "session/EditingSession.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmoria {

class EditorDialogs;

// What the player typed into the boxes and has not left yet; each text only
// when the player changed it (a box shown and left alone stays as read,
// blanks and all).
struct BoxEdits {
    // The entry the value box shows, and the box's text.
    NodeId valueNode = kNoNode;
    std::optional<TypedBytes> value;
    // The File Name box's text.
    std::optional<TypedBytes> saveName;
};

struct SaveReport {
    // What committing each box did; the window shows the stored text again
    // where it was refused, and redraws an entry that changed.
    CommitResult value;
    CommitResult saveName;
    bool written = false;
    std::vector<SessionLine> lines;
    // Why the file could not be written, for the error box once the lines
    // are shown; the changes are then still unsaved.
    std::optional<std::string> error;
};

// The boxes committed as leaving each would: the value, then the save name.
SaveReport CommitBoxes(EditingSession& session, const BoxEdits& edits);

// What the boxes' commits did, shown before the first question: the player
// sees their lines in the log while the save asks. Those lines are then not
// in the report SaveWithBoxes returns.
using ShowCommitted = std::function<void(const SaveReport& committed)>;

// The whole save: the boxes committed, then, unless the save name was
// refused, EditingSession::Save with its questions through dialogs. Only for
// a session that opens its own save.
SaveReport SaveWithBoxes(EditingSession& session, EditorDialogs& dialogs, const BoxEdits& edits,
                         const ShowCommitted& showCommitted = {});

} // namespace velmoria
