#pragma once
// Finding the game's saves where a player's copy of it keeps them: on
// Windows in its Program Files folder, on Linux inside the Wine prefixes
// that Wine, Steam's Proton, Lutris, Bottles and Heroic make, and on both
// in the folder a Steam library installs the game in.

#include "games/SaveSummary.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::games {

// The game's folder of saves below a Windows drive, and the folders below
// it that hold the game.
inline constexpr std::string_view kWindowsProfilesFolder =
    "C:\\Program Files\\Lanternworks\\Velmoria\\Profiles";
inline constexpr std::string_view kProgramFilesFolders[] = {"Program Files", "Program Files (x86)"};
inline constexpr std::string_view kGameFolderBelowProgramFiles = "Lanternworks/Velmoria";
inline constexpr std::string_view kProfilesFolderName = "Profiles";

// Steam installs a game in steamapps/common/FOLDER of one of its libraries
// (its own folder and those its steamapps/libraryfolders.vdf lists), and
// the game keeps its Profiles beside its program there.
inline constexpr std::string_view kSteamGamesFolder = "steamapps/common";
inline constexpr std::string_view kSteamLibrariesFile = "steamapps/libraryfolders.vdf";

// Where to look: the user's home and the environment's WINEPREFIX (empty
// when unset); on Windows the Program Files folders, the user's local
// application data, whose VirtualStore holds the user's copies of them, and
// Steam's folders (on Linux Steam's folders are found in the home).
struct SearchRoots {
    std::filesystem::path home;
    std::filesystem::path winePrefix;
    std::vector<std::filesystem::path> programFiles;
    std::filesystem::path localAppData;
    std::vector<std::filesystem::path> steam;
};

// HOME, else the home of the user's account; WINEPREFIX when set and
// absolute. On Windows FOLDERID_ProgramFiles and FOLDERID_ProgramFilesX86
// (once when they are one folder) and FOLDERID_LocalAppData instead, and
// Steam's folder as Steam records it in the registry (HKEY_CURRENT_USER's
// Software\Valve\Steam SteamPath, HKEY_LOCAL_MACHINE's InstallPath), then
// Steam in each Program Files folder, where its installer puts it.
SearchRoots SearchRootsFromEnvironment();

// What made the prefix a Profiles folder was found in.
enum class Launcher { Windows, Wine, Steam, Lutris, Bottles, Heroic };
// "windows", "wine", "steam", "lutris", "bottles", "heroic".
std::string_view LauncherName(Launcher launcher);

struct ProfilesFolder {
    std::filesystem::path path; // as reached from where the search started
    // The Wine prefix it is in; empty on Windows itself and for the folder
    // of a game Steam installed, which lies beside the prefixes.
    std::filesystem::path prefix;
    Launcher launcher = Launcher::Wine;
    // A Windows user's copy, where Windows redirects the writes of a game
    // that may not write into Program Files.
    bool virtualStore = false;
};

struct FoundSave {
    std::filesystem::path path;
    ProfilesFolder folder;
    SaveSummary summary;
    int levelIndex = -1;         // in the level table, -1 for a code it does not hold
    std::string_view levelTitle; // empty for such a code
};

// Every Profiles folder of the game in the places a player's copy can be,
// each once however many ways it was reached, in the order the places are
// searched. A Profiles folder of a Steam library's game is taken only when
// it holds a save (by the save-file test), as other games have them too. Folders that cannot be
// read, links that lead out of the home (except a link that is a prefix itself) and loops of links
// are passed over; the search goes only a fixed few levels down from each place.
std::vector<ProfilesFolder> FindProfilesFolders(const SearchRoots& roots);

// The saves directly in one folder (files that pass the save-file test; a
// link only when it stays inside the prefix or the home),
// newest first.
std::vector<FoundSave> ListSaves(const ProfilesFolder& folder, const SearchRoots& roots);

// The saves in all of the folders, newest first (the same time: by path).
std::vector<FoundSave> ListSaves(const std::vector<ProfilesFolder>& folders,
                                 const SearchRoots& roots);

// The saves in every folder FindProfilesFolders finds, as ListSaves gives them.
std::vector<FoundSave> FindSaves(const SearchRoots& roots);

} // namespace velmoria::games
