// The places of a player's game on Windows: the Program Files folders, the
// user's VirtualStore copies of them, where Windows redirects the writes of
// a game that may not write into Program Files, and Steam's libraries.

#include "games/ConfigValues.h"
#include "games/SaveFinderParts.h"
#include "platform/File.h"
#include "platform/KnownFolders.h"
#include "platform/PathIdentity.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace velmoria::games {
namespace fs = std::filesystem;
namespace {

// A folder of more entries than this is not the game's folder of saves; only
// its first entries are looked at.
constexpr std::size_t kMaxEntriesPerFolder = 10000;

using platform::FileIdentity;

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The volume and the file's id: one folder however it is reached (case,
// short names, junctions). None for anything but a folder.
std::optional<FileIdentity> FolderIdentity(const fs::path& path) {
    if (!IsFolder(path)) {
        return std::nullopt;
    }
    return platform::IdentityOf(path);
}

// The files directly in the folder, by name; a link or junction is passed
// over, as the game itself writes none and one could lead a list anywhere.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status)) {
            continue;
        }
        if (platform::IsReparsePoint(it->path()).value_or(true)) {
            continue;
        }
        files.push_back(it->path());
        if (files.size() >= kMaxEntriesPerFolder) {
            break;
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fs::path> SubfoldersOf(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (it->is_directory(statusError) && !statusError) {
            folders.push_back(it->path());
        }
        if (folders.size() >= kMaxEntriesPerFolder) {
            break;
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool HoldsASave(const fs::path& folder) {
    for (const fs::path& file : FilesIn(folder)) {
        if (ReadSaveSummary(file)) {
            return true;
        }
    }
    return false;
}

class Search {
public:
    explicit Search(const SearchRoots& roots) : roots_(roots) {}

    std::vector<ProfilesFolder> Run() {
        const fs::path game = fs::path(kGameFolderBelowProgramFiles) / kProfilesFolderName;
        for (const fs::path& programFiles : roots_.programFiles) {
            Add(programFiles / game.relative_path(), Launcher::Windows, false);
        }
        if (!roots_.localAppData.empty()) {
            // The store mirrors each redirected path below it, drive left out:
            // "C:\Program Files\X" is "VirtualStore\Program Files\X".
            for (const fs::path& programFiles : roots_.programFiles) {
                Add(roots_.localAppData / "VirtualStore" / programFiles.relative_path() /
                        game.relative_path(),
                    Launcher::Windows, true);
            }
        }
        for (const fs::path& steam : roots_.steam) {
            AddSteam(steam);
        }
        return std::move(found_);
    }

private:
    void Add(const fs::path& folder, Launcher launcher, bool virtualStore) {
        const std::optional<FileIdentity> id = FolderIdentity(folder);
        if (!id || !folders_.insert(*id).second) {
            return;
        }
        found_.push_back(ProfilesFolder{folder.lexically_normal(), {}, launcher, virtualStore});
    }

    // Steam's own library and every one its list names; in each, the
    // Profiles folder of each installed game that holds a save of this one
    // (other games keep Profiles folders too).
    void AddSteam(const fs::path& root) {
        if (!IsFolder(root)) {
            return;
        }
        std::vector<fs::path> libraries = {root};
        for (const std::string& value :
             VdfPathValues(ReadSettingsFile(root / fs::path(kSteamLibrariesFile)))) {
            fs::path library = platform::PathOfText(value);
            if (library.is_absolute()) {
                libraries.push_back(std::move(library));
            }
        }
        for (const fs::path& library : libraries) {
            const std::optional<FileIdentity> id = FolderIdentity(library);
            if (!id || !libraries_.insert(*id).second) {
                continue;
            }
            for (const fs::path& installed : SubfoldersOf(library / fs::path(kSteamGamesFolder))) {
                const fs::path profiles = installed / kProfilesFolderName;
                if (IsFolder(profiles) && HoldsASave(profiles)) {
                    Add(profiles, Launcher::Steam, false);
                }
            }
        }
    }

    const SearchRoots& roots_;
    std::set<FileIdentity> folders_;
    std::set<FileIdentity> libraries_;
    std::vector<ProfilesFolder> found_;
};

} // namespace

SearchRoots SearchRootsFromEnvironment() {
    SearchRoots roots;
    roots.programFiles = platform::ProgramsFolders();
    try {
        roots.localAppData = platform::UserDataFolder();
    } catch (const platform::SystemError&) {
        // No VirtualStore to look in.
    }
    // Where Steam says it is, then where its installer puts it; the same
    // folder named twice is searched once.
    const wchar_t* const kSteamKey = L"Software\\Valve\\Steam";
    for (const auto& [root, value] :
         {std::pair{platform::RegistryRoot::CurrentUser, L"SteamPath"},
          std::pair{platform::RegistryRoot::LocalMachine, L"InstallPath"}}) {
        if (std::optional<fs::path> steam = platform::RegistryPath(root, kSteamKey, value)) {
            roots.steam.push_back(std::move(*steam));
        }
    }
    for (const fs::path& programFiles : roots.programFiles) {
        roots.steam.push_back(programFiles / "Steam");
    }
    return roots;
}

std::vector<ProfilesFolder> FindProfilesFolders(const SearchRoots& roots) {
    return Search(roots).Run();
}

std::vector<FoundSave> ListSaves(const ProfilesFolder& folder, const SearchRoots&) {
    std::vector<FoundSave> saves;
    for (const fs::path& path : FilesIn(folder.path)) {
        if (std::optional<SaveSummary> summary = ReadSaveSummary(path)) {
            FoundSave save{path, folder, std::move(*summary), -1, {}};
            DescribeFoundLevel(save);
            saves.push_back(std::move(save));
        }
    }
    SortNewestFirst(saves);
    return saves;
}

} // namespace velmoria::games
