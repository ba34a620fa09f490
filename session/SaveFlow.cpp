#include "session/SaveFlow.h"

#include "document/UserErrors.h"

#include <new>
#include <utility>

namespace velmoria {
namespace {

void Tell(SaveReport& report, const CommitResult& result) {
    if (result.log) {
        report.lines.push_back(*result.log);
    }
}

} // namespace

SaveReport CommitBoxes(EditingSession& session, const BoxEdits& edits) {
    SaveReport report;
    if (edits.value && edits.valueNode != kNoNode) {
        report.value = session.CommitValue(edits.valueNode, *edits.value);
        Tell(report, report.value);
    }
    if (edits.saveName) {
        report.saveName = session.CommitSaveName(*edits.saveName);
        Tell(report, report.saveName);
    }
    return report;
}

SaveReport SaveWithBoxes(EditingSession& session, EditorDialogs& dialogs, const BoxEdits& edits,
                         const ShowCommitted& showCommitted) {
    SaveReport report = CommitBoxes(session, edits);
    // A refused name stays in its box for the player to mend; writing the
    // old one instead would be a save they did not ask for.
    if (report.saveName.outcome == CommitResult::Outcome::Refused) {
        return report;
    }
    if (showCommitted) {
        showCommitted(report);
        report.lines.clear();
    }
    // The lines of the commits are the player's even when the write fails,
    // so a failure is handed back to show after them rather than thrown.
    try {
        SaveResult saved = session.Save(dialogs);
        report.written = saved.written;
        for (SessionLine& line : saved.lines) {
            report.lines.push_back(std::move(line));
        }
    } catch (const UserError& e) {
        report.error = e.what();
    } catch (const std::bad_alloc&) {
        report.error = std::string(NoMemoryForSaveReason());
    }
    return report;
}

} // namespace velmoria
