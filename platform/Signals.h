#pragma once
// What the program does when it is told from outside to end (a signal on
// POSIX, a console's Ctrl+C or close on Windows) while a save is under way:
// the temporary the save is writing is removed first, and a file being
// rewritten in place is made whole before the program ends.

#include <string>

namespace velmoria::platform {

class Folder;

// While one lives, ending from outside waits: SIGINT, SIGTERM and SIGHUP
// are blocked in this thread, and one another thread takes is put off by
// its handler until the last hold in the process ends, then raised again.
// On Windows the console's handler, which runs on a thread of its own,
// waits for the last hold to end. Nests; not copyable.
class EndSignalsHeld {
public:
    EndSignalsHeld();
    ~EndSignalsHeld();
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
};

// The temporary named name in folder, which the handlers remove before the
// program ends, until ForgetTemporary; one at a time, and folder must stay
// open meanwhile. Called while ending is held, so that a handler never sees
// half of it. A name longer than kLongestName is not watched.
void WatchTemporary(const Folder& folder, const std::string& name);
void ForgetTemporary();

// Puts the handlers in place, for the programs' start: SIGINT, SIGTERM and
// SIGHUP where they are not ignored (nohup's stay ignored), each ending the
// program as it would have once the temporary is gone; on Windows a console
// control handler.
void RemoveTemporaryWhenEnded();

} // namespace velmoria::platform
