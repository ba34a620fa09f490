/*
 * Helpers for reacting to another program's change of the open save, and the decision itself.
 * SpotOf records an entry by its name and how many entries of that name come before it; FindSpot
 * finds it again in a tree read anew. Look keeps told_ across calls so each version on disk is
 * told of once. It returns Wait, Tell or Reread and records the selected spot for a reread. After
 * the session has reread, ReselectAfterReread uses that spot to pick the entry and its task again.
 */
#include "session/DiskChange.h"

#include "document/SaveDocument.h"
#include "document/UserErrors.h"

#include <string_view>
#include <system_error>

namespace velmoria {
namespace {

SessionLine Line(LogLine line, bool bold = false) {
    return SessionLine{std::move(line), bold};
}

LogPart Words(std::string_view text) {
    return {LogPart::Kind::Words, std::string(text), 0};
}

LogPart PathPart(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // The char8_t text is copied byte for byte, so the log part holds UTF-8.
    return {LogPart::Kind::Path, std::string(text.begin(), text.end()), 0};
}

} // namespace

std::filesystem::path WatchedFolder(const std::filesystem::path& file) {
    // If making the path absolute fails, the path is used as given.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    return (absolute.empty() ? file : absolute).parent_path();
}

EntrySpot SpotOf(const EntryTree& tree, NodeId k) {
    EntrySpot spot;
    if (k == kNoNode) {
        return spot;
    }
    spot.name = std::string(tree.Name(k));
    // Counts the earlier entries with the same name. Example: for names A, B, A, A and k the last
    // A, sameNameBefore is 2.
    for (NodeId i = tree.First(); i != kNoNode && i < k; i = tree.Next(i)) {
        spot.sameNameBefore += tree.Name(i) == spot.name ? 1 : 0;
    }
    return spot;
}

NodeId FindSpot(const EntryTree& tree, const EntrySpot& spot) {
    std::size_t before = spot.sameNameBefore;
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        // The countdown runs only on a name match, because of &&. Example: with sameNameBefore 1,
        // the first match turns 1 into 0 and the second match, seeing 0, is returned.
        if (tree.Name(k) == spot.name && before-- == 0) {
            return k;
        }
    }
    return kNoNode;
}

Reselected ReselectAfterReread(const EditingSession& session, const DiskChangeStep& step,
                               TaskChoice& tasks) {
    Reselected again;
    if (step.action != DiskChangeStep::Action::Reread || !step.reselect || !session.IsOpen()) {
        return again;
    }
    again.node = FindSpot(session.Document().Tree(), *step.reselect);
    // The task is kept only for an entry that was found and a real task, and Chosen reports what
    // tasks now holds.
    if (again.node != kNoNode && step.task >= 0) {
        tasks.Keep(step.task, again.node);
        again.task = tasks.Chosen();
    }
    return again;
}

DiskChangeStep DiskChange::Look(const EditingSession& session, const DiskSight& sight) {
    DiskChangeStep step;
    if (!session.IsOpen()) {
        return step;
    }
    // told_ is left as it was, so the change is still told once the question closes.
    if (sight.questionOpen) {
        step.action = DiskChangeStep::Action::Wait;
        return step;
    }
    // The editor's own saves, and other files of the folder, change
    // nothing of what was read or written here.
    if (!session.Document().ChangedOnDisk()) {
        // Reset so that a later change is told even if it returns to a version told of before.
        told_.reset();
        return step;
    }
    // told_ is optional twice over: the outer level says whether anything was told, and the inner
    // one holds nullopt when a removal was told, so a removal is told only once as well.
    if (told_ && *told_ == sight.version) {
        return step;
    }
    told_ = sight.version;
    const std::filesystem::path& path = session.Path();
    step.action = DiskChangeStep::Action::Tell;
    if (!sight.version) {
        step.lines.push_back(Line({Words("The file \""), PathPart(path),
                                   Words("\" was removed or renamed on disk by another program")},
                                  true));
        return step;
    }
    step.lines.push_back(Line(
        {Words("The file \""), PathPart(path), Words("\" was changed on disk by another program")},
        true));
    // A reread would throw the player's edits away, so the change is only told.
    if (session.Unsaved() || sight.editInBox) {
        step.lines.push_back(Line({Words("Your unsaved changes are kept; saving asks before "
                                         "writing over the changed file")}));
        return step;
    }
    // What the other program left must be a save before the one shown goes.
    try {
        SaveDocument check;
        // The document opened here is only a check and is dropped at once; the reread itself
        // happens after this step is returned.
        if (check.Open(path, EntryAccess::Found) == OpenResult::Refused) {
            step.lines.push_back(
                Line({Words("It is not a valid saved game now; the save shown is kept")}));
            return step;
        }
    } catch (const UserError& e) {
        // Nobody asked for this read: the log says it, no box.
        step.lines.push_back(Line({Words(e.what()), Words("; the save shown is kept")}));
        return step;
    }
    // The selection is kept by name and position rather than by NodeId, which belongs to the tree
    // about to be replaced.
    step.action = DiskChangeStep::Action::Reread;
    if (sight.selected != kNoNode) {
        step.reselect = SpotOf(session.Document().Tree(), sight.selected);
        step.task = sight.taskOfSelected;
    }
    return step;
}

} // namespace velmoria
