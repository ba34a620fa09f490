#pragma once
// What the editor does when another program changed the open save on disk.
// The window watches the file's folder (a game writes a new file and renames
// it over the old one, which a watch of the file alone never sees) and,
// once the writes have settled, tells Look what it sees; Look decides: wait
// while a question is open (its answer may be about the file as it was),
// tell of each change once, read the file again only when the player has
// nothing unsaved and what is there now is a save, and which entry is
// selected again after.

#include "document/EntryTree.h"
#include "session/EditingSession.h"
#include "session/EditorTexts.h"
#include "session/TaskChoice.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmoria {

// How long the folder must stay still before the file is looked at again.
inline constexpr std::chrono::milliseconds kDiskSettle{kDiskSettleMs};

// The folder to watch for the open file: the file's own, where a rename
// over it shows. (A watch of the folder on Windows also sees a write in
// place; the Qt window's, on inotify, needs the file watched beside it.)
std::filesystem::path WatchedFolder(const std::filesystem::path& file);

// An entry found again by name: the sameNameBefore-th entry of that name in
// document order, so that of two entries named alike the same one is found.
struct EntrySpot {
    std::string name;
    std::size_t sameNameBefore = 0;
};
EntrySpot SpotOf(const EntryTree& tree, NodeId k);
// kNoNode when the tree holds fewer entries of that name.
NodeId FindSpot(const EntryTree& tree, const EntrySpot& spot);

// What the window saw when the writes settled.
struct DiskSight {
    // One of the window's questions or boxes is open.
    bool questionOpen = false;
    // The file's size and times as the window reads them now, in any form
    // that differs when they do; none when no file is there.
    std::optional<std::string> version;
    // An edit the player left in a box, not yet committed.
    bool editInBox = false;
    // The entry the tree shows selected, kNoNode for none.
    NodeId selected = kNoNode;
    // The common task chosen for that entry (TaskChoice::TaskOf), -1 for none.
    int taskOfSelected = -1;
};

struct DiskChangeStep {
    enum class Action {
        Nothing, // nothing the editor read or wrote changed
        Wait,    // look again after the settle time
        Tell,    // log the lines; the save shown stays
        Reread,  // log the lines, then read the file again
    };
    Action action = Action::Nothing;
    std::vector<SessionLine> lines;
    // Reread: the entry to select in the save read again, and the task to
    // show chosen for it (-1 for none).
    std::optional<EntrySpot> reselect;
    int task = -1;
};

// After a Reread step, once the session holds the save read again: the
// entry to select (kNoNode for none) and the task to show chosen for it
// (-1 for none), which tasks keeps.
struct Reselected {
    NodeId node = kNoNode;
    int task = -1;
};
Reselected ReselectAfterReread(const EditingSession& session, const DiskChangeStep& step,
                               TaskChoice& tasks);

class DiskChange {
public:
    // A save was opened or read again: nothing has been told of it yet.
    void Forget() { told_.reset(); }
    DiskChangeStep Look(const EditingSession& session, const DiskSight& sight);

private:
    // The version last told of, so a burst of events or a question left
    // open tells of a change once.
    std::optional<std::optional<std::string>> told_;
};

} // namespace velmoria
