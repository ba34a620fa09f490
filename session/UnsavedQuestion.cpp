#include "session/UnsavedQuestion.h"

#include "session/EditorDialogs.h"
#include "session/EditorTexts.h"

#include <string>
#include <utility>

namespace velmoria {

UnsavedReport SettleUnsavedChanges(EditingSession& session, EditorDialogs& dialogs,
                                   const BoxEdits& edits, std::string_view shownFileName,
                                   std::string_view before) {
    UnsavedReport report;
    // An edit still in a box counts as made, a refused one as not made.
    report.save = CommitBoxes(session, edits);
    if (!session.Unsaved()) {
        report.goOn = true;
        return report;
    }
    switch (dialogs.AskSaveChanges(SaveChangesQuestion(shownFileName, before))) {
    case SaveChangesAnswer::Save: {
        // The boxes hold what is stored now: nothing is left to commit.
        SaveReport saved = SaveWithBoxes(session, dialogs, {});
        for (SessionLine& line : saved.lines) {
            report.save.lines.push_back(std::move(line));
        }
        report.save.written = saved.written;
        report.save.error = std::move(saved.error);
        report.goOn = saved.written;
        break;
    }
    case SaveChangesAnswer::Discard:
        report.goOn = true;
        break;
    case SaveChangesAnswer::Cancel:
        break;
    }
    return report;
}

} // namespace velmoria
