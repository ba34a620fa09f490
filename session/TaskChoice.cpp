/*
 * Holds the task list, a flag per task for whether the open save holds its entry, and the chosen
 * task with its node. InSave fills every flag from one FindTasks call and keeps them until
 * SetTasks or Forget. Choose reads the flags to select a task's node or to say why it cannot.
 * Moved and Keep drop or restore the choice.
 */
#include "session/TaskChoice.h"

#include "document/SaveDocument.h"

#include <utility>

namespace velmoria {

void TaskChoice::SetTasks(std::vector<std::string> itemNames) {
    names_ = std::move(itemNames);
    // Flags indexed by the old list no longer fit, so they go with the choice.
    Forget();
}

void TaskChoice::Forget() {
    inSave_.clear();
    found_ = false;
    chosen_ = -1;
    node_ = kNoNode;
}

bool TaskChoice::InSave(EditingSession& session, std::size_t task) {
    if (!session.IsOpen() || task >= names_.size()) {
        return true;
    }
    if (!found_) {
        // The session keeps what it found, so the jump of a chosen task
        // needs no pass of its own either.
        const std::vector<NodeId>& found = session.FindTasks(names_);
        inSave_.assign(names_.size(), false);
        // A result shorter than the list leaves the tasks past its end marked as not held.
        for (std::size_t i = 0; i < names_.size() && i < found.size(); ++i) {
            inSave_[i] = found[i] != kNoNode;
        }
        found_ = true;
    }
    return inSave_[task];
}

TaskJump TaskChoice::Choose(EditingSession& session, int task) {
    // These are cleared first, so every early return leaves no task chosen.
    chosen_ = -1;
    node_ = kNoNode;
    TaskJump jump;
    if (!session.IsOpen() || session.Document().Tree().TopLevelCount() == 0 || task < 0 ||
        static_cast<std::size_t>(task) >= names_.size()) {
        return jump;
    }
    const auto i = static_cast<std::size_t>(task);
    const NodeId k = InSave(session, i) ? session.TaskNode(names_[i]) : kNoNode;
    if (k == kNoNode) {
        // A greyed task did nothing: the log says why, the selection stays.
        jump.log = SessionLine{{{LogPart::Kind::Words, std::string(kNotInThisSave) + ": ", 0},
                                {LogPart::Kind::Name, names_[i], 0}}};
        return jump;
    }
    chosen_ = task;
    node_ = k;
    jump.node = k;
    jump.shown = true;
    return jump;
}

bool TaskChoice::Moved(NodeId shown) {
    if (chosen_ < 0 || shown == node_) {
        return false;
    }
    chosen_ = -1;
    node_ = kNoNode;
    return true;
}

void TaskChoice::Keep(int task, NodeId node) {
    if (task < 0 || node == kNoNode || static_cast<std::size_t>(task) >= names_.size()) {
        return;
    }
    chosen_ = task;
    node_ = node;
}

} // namespace velmoria
