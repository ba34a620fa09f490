#pragma once
// The running-game check on Windows over a given list of programs, so that
// what the system rarely shows a test (a process of another user's whose
// program file this one may not ask for) can be put in front of it.

#include "games/RunningGame.h"
#include "platform/RunningPrograms.h"

#include <filesystem>
#include <vector>

namespace velmoria::games {

// CheckGameRunningFor among programs instead of the processes that run: a
// program whose file lies in the save's game folder (the one above its
// Profiles folder; for a VirtualStore copy, the Program Files folder it
// stands for), the folders compared by volume and file id, never by how
// their paths are spelt. Failing that, a program whose file the system
// would not show but which is named as a program file in the game's folder
// is told of in cannotTell.
RunningGameCheck CheckGameRunningAmong(const std::filesystem::path& save,
                                       const std::vector<platform::RunningProgram>& programs);

} // namespace velmoria::games
