#include "cli/SaveEdits.h"

#include "cli/Command.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"
#include "document/LogLines.h"
#include "session/EditingSession.h"

namespace velmoria::cli {

std::vector<std::string> ApplyEdits(SaveDocument& doc, const std::vector<SaveEdit>& edits) {
    // Every name is looked up in one pass; an edit changes values, never
    // names, so what the earlier edits did cannot move a later one's entry.
    std::vector<std::string_view> names;
    for (const SaveEdit& edit : edits) {
        if (edit.kind == SaveEdit::Kind::Value) {
            names.push_back(edit.name);
        }
    }
    const std::vector<NodeId> found = doc.FindEntries(names);
    std::size_t nextFound = 0;
    // The window's own session operations, without a history to undo: the
    // same checks, the same bytes stored, the same lines.
    EditingSession session(doc);
    std::vector<std::string> log;
    for (const SaveEdit& edit : edits) {
        CommitResult result;
        switch (edit.kind) {
        case SaveEdit::Kind::Value: {
            const NodeId k = found[nextFound++];
            if (k == kNoNode) {
                throw CommandFailure("No entry named \"" + SaveTextInMessage(edit.name) + "\"");
            }
            // The editor only lets a value be typed where one is shown.
            if (doc.EntryValue(k).empty()) {
                throw CommandFailure("Entry \"" + SaveTextInMessage(edit.name) +
                                     "\" has no value to change");
            }
            result = session.CommitValue(k, edit.value);
            break;
        }
        case SaveEdit::Kind::Level: {
            const int index = LevelIndexOfCode(edit.value);
            if (index < 0) {
                throw CommandFailure("Unknown level code \"" + SaveTextInMessage(edit.value) +
                                     "\"");
            }
            result = session.SetLevel(index);
            break;
        }
        case SaveEdit::Kind::SaveName:
            result = session.CommitSaveName(edit.value);
            break;
        }
        if (result.outcome == CommitResult::Outcome::Refused) {
            throw CommandFailure(SaveTextInMessage(LineBytes(result.log->line)));
        }
        if (result.Changed()) {
            log.push_back(LineBytes(result.log->line));
        }
    }
    return log;
}

} // namespace velmoria::cli
