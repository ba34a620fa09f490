#pragma once
// The common tasks as the editor offers them for the open save: which of
// them the save holds (the others are shown greyed and cannot be chosen),
// the entry a chosen task jumps to, the line that tells why a task did
// nothing, and when the task box lets go of its choice. Both windows keep
// one of these beside their session and only draw what it says.

#include "document/EntryTree.h"
#include "session/EditingSession.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// The note beside a task whose entry the open save lacks.
inline constexpr std::string_view kNotInThisSave = "Not in this save";

// What choosing a task does.
struct TaskJump {
    // The entry to select and show, kNoNode for none.
    NodeId node = kNoNode;
    // The task box shows the task chosen; else it shows none.
    bool shown = false;
    // Why nothing was selected, when the player should be told.
    std::optional<SessionLine> log;
};

class TaskChoice {
public:
    // The tasks of the settings file by their entries' full names, in the
    // order the task box lists them. No task is chosen.
    void SetTasks(std::vector<std::string> itemNames);
    const std::vector<std::string>& ItemNames() const { return names_; }

    // Another save was opened (or none is): no task is chosen, and which
    // tasks the save holds is found again.
    void Forget();

    // Whether the open save holds task i's entry. Found for every task in
    // one pass over the entries at the first question after an open, and
    // kept: a window may ask at once or when its list first shows. With no
    // save open, and for no task of the list, every task counts as held.
    bool InSave(EditingSession& session, std::size_t task);

    // The player chose task i (-1 for none).
    TaskJump Choose(EditingSession& session, int task);

    // The tree now shows this entry: true when that lets go of the chosen
    // task (another entry than the task's), which the task box then clears.
    bool Moved(NodeId shown);

    // After the save was read again: task stays chosen for its entry.
    void Keep(int task, NodeId node);

    // The task chosen for entry k, -1 when k is not the chosen task's.
    int TaskOf(NodeId k) const { return k != kNoNode && k == node_ ? chosen_ : -1; }

    // The task chosen (-1 for none) and the entry it selected.
    int Chosen() const { return chosen_; }
    NodeId ChosenNode() const { return node_; }

private:
    std::vector<std::string> names_;
    std::vector<bool> inSave_;
    bool found_ = false;
    int chosen_ = -1;
    NodeId node_ = kNoNode;
};

} // namespace velmoria
