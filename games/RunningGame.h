#pragma once
// Whether the game a save belongs to is running: a game that runs writes
// its next save over whatever an editor wrote, so the edit would be lost.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmoria::games {

struct RunningGame {
    std::string program; // as the game's own program file is named, such as "Velmoria.exe"
    std::int64_t pid = 0;
};

// The Wine prefix the save lies in (the folder whose drive_c holds it, links
// followed), or nullopt for a save in none.
std::optional<std::filesystem::path> WinePrefixOf(const std::filesystem::path& save);

// A program of this user running in the copy of the game the save belongs
// to, or nullopt. On Linux a process inside the save's Wine prefix: its
// WINEPREFIX (when unset, its HOME's .wine) or its working folder there,
// for a process that Wine runs; its STEAM_COMPAT_DATA_PATH's pfx or its
// program file there, for any. Wine's own server and service processes,
// which can outlive a game, and exited processes do not count. A save in
// no prefix: nullopt. (On Windows: a process whose program file is in the
// game's folder, the one above the save's Profiles folder.)
std::optional<RunningGame> FindGameRunningFor(const std::filesystem::path& save);

} // namespace velmoria::games
