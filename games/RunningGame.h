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

// What the check learnt: a program running for the save; or none, and then
// cannotTell says why it cannot be sure when some process that may be the
// game could not be looked at (another user's that this one may not read,
// /proc hiding other users' processes). Both empty: no game runs for it.
struct RunningGameCheck {
    std::optional<RunningGame> game;
    std::string cannotTell; // such as "process 812 (Velmoria.exe) of user 1001 may not be read"
};

// The Wine prefix the save lies in (the folder whose drive_c holds it, links
// followed), or nullopt for a save in none.
std::optional<std::filesystem::path> WinePrefixOf(const std::filesystem::path& save);

// Whether a program runs in the copy of the game the save belongs to.
//
// On Linux the save belongs to every Wine prefix on its path as given and
// on its path with links followed (and, through a bind mount, on the paths
// the same folder has elsewhere), and to the Steam install folder
// (".../steamapps/common/<folder>") whose Profiles holds it. A process
// counts when its prefix (its WINEPREFIX, when unset its HOME's .wine, for
// a program Wine runs; its STEAM_COMPAT_DATA_PATH's pfx for any) is one of
// those prefixes, when its program file (the Unix one, or the Windows path
// Wine runs) lies in one of them or in the install folder, or, for a
// program Wine runs, when its working folder does. All of it is decided by
// which folder a path leads to (device and inode), looked up as the process
// sees it (/proc/PID/root, /proc/PID/cwd), so links, bind mounts and mount
// namespaces between do not hide the game. Under Proton a process whose
// STEAM_COMPAT_DATA_PATH is the library's compatdata for the install
// folder's app counts too. The processes looked at are this user's, and,
// when it runs with more rights than the save's owner has, the owner's (for
// root, every user's). Wine's own server and service processes, which can
// outlive a game, and exited processes do not count.
//
// On Windows: a process whose program file is in the game's folder, the one
// above the save's Profiles folder.
RunningGameCheck CheckGameRunningFor(const std::filesystem::path& save);

// The game CheckGameRunningFor found, without why it could not tell.
std::optional<RunningGame> FindGameRunningFor(const std::filesystem::path& save);

} // namespace velmoria::games
