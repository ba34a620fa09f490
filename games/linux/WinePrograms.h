#pragma once
// Which processes are programs Wine runs, and which are Wine's own: its
// server and the services it starts for every prefix outlive the game.

#include "games/linux/ProcessView.h"

#include <string_view>

namespace velmoria::games::running {

// Any program of the user may have WINEPREFIX set (a shell that exports
// it) or its working folder in the prefix (a shell there): those tell of a
// game only for a program Wine runs.
bool IsWineProgram(const ProcessView& p);

// Wine's server or one of its services, named name: it runs as long as the
// server does, which may be long after the game closed.
bool OutlivesGames(const ProcessView& p, std::string_view name);

} // namespace velmoria::games::running
