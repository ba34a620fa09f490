// The places of a player's game on Linux and other POSIX systems: the Wine
// prefixes in the home that Wine and the game launchers make, and the
// folders Steam installs games in.

#include "games/ConfigValues.h"
#include "games/SaveFinderParts.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/KnownFolders.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace velmoria::games {
namespace fs = std::filesystem;
namespace {

// A folder of more entries than this is not a launcher's folder of prefixes
// or the game's folder of saves; only its first entries are looked at.
constexpr std::size_t kMaxEntriesPerFolder = 10000;

using platform::FileIdentity;
using platform::FileKind;

// What the path leads to (links followed, or the name itself when not);
// nullopt for a dangling link, a loop, a missing name or one not to be
// looked at.
std::optional<platform::FileStatus> StatusOf(const fs::path& path, bool followLinks = true) {
    try {
        return platform::PathStatus(path, followLinks);
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    const std::optional<platform::FileStatus> status = StatusOf(path);
    if (!status) {
        return std::nullopt;
    }
    return status->id;
}

// Every link followed; nullopt for a dangling link, a loop or a missing name.
std::optional<fs::path> RealPath(const fs::path& path) {
    try {
        return platform::ResolvedPath(path);
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

bool IsWithin(const fs::path& path, const fs::path& root) {
    if (root.empty()) {
        return false;
    }
    auto r = root.begin();
    for (auto p = path.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) {
            return false;
        }
    }
    return true;
}

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Search {
public:
    explicit Search(const SearchRoots& roots)
        : roots_(roots), home_(RealPath(roots.home).value_or(fs::path())) {}

    std::vector<ProfilesFolder> Run() {
        if (!roots_.home.empty()) {
            AddPrefix(roots_.home / ".wine", Launcher::Wine);
        }
        if (!roots_.winePrefix.empty()) {
            AddPrefix(roots_.winePrefix, Launcher::Wine);
        }
        if (roots_.home.empty()) {
            return std::move(found_);
        }
        for (const char* steam : {".local/share/Steam", ".steam/steam",
                                  ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
            AddSteam(steam);
        }
        AddLutris();
        for (const char* bottles : {".local/share/bottles/bottles",
                                    ".var/app/com.usebottles.bottles/data/bottles/bottles"}) {
            if (const auto folder = InHome(bottles)) {
                for (const fs::path& bottle : Subfolders(*folder, home_, true)) {
                    AddPrefix(bottle, Launcher::Bottles);
                }
            }
        }
        AddHeroic();
        return std::move(found_);
    }

    // The entries of folder that pass StepOk, by name; none when it cannot be read.
    std::vector<fs::path> Entries(const fs::path& folder, const fs::path& within, bool mayLeave,
                                  bool wantFolders) const {
        std::vector<std::string> names;
        try {
            for (platform::FolderEntry& entry :
                 platform::Folder::Open(folder).Entries(kMaxEntriesPerFolder)) {
                names.push_back(std::move(entry.name));
            }
        } catch (const platform::SystemError&) {
            // A folder that cannot be listed holds nothing to look at.
        }
        std::sort(names.begin(), names.end());
        std::vector<fs::path> out;
        for (const std::string& name : names) {
            fs::path path = folder / name;
            if (StepOk(path, within, mayLeave, wantFolders)) {
                out.push_back(std::move(path));
            }
        }
        return out;
    }

private:
    // One step down: a folder (or, wantFolder false, a regular file). A link
    // is taken only when it stays inside the home or inside within, or
    // wherever it leads when mayLeave.
    bool StepOk(const fs::path& path, const fs::path& within, bool mayLeave,
                bool wantFolder) const {
        std::optional<platform::FileStatus> status = StatusOf(path, false);
        if (!status) {
            return false;
        }
        if (status->kind == FileKind::Link) {
            const std::optional<fs::path> target = RealPath(path);
            if (!target || (!mayLeave && !IsWithin(*target, home_) && !IsWithin(*target, within))) {
                return false;
            }
            status = StatusOf(path);
            if (!status) {
                return false;
            }
        }
        return status->kind == (wantFolder ? FileKind::Folder : FileKind::Regular);
    }

    // The folder rel below from, taken step by step by the rules of StepOk;
    // the last step may leave when lastMayLeave.
    std::optional<fs::path> Down(const fs::path& from, const fs::path& rel, const fs::path& within,
                                 bool lastMayLeave = false) const {
        fs::path at = from;
        for (auto part = rel.begin(); part != rel.end(); ++part) {
            if (part->empty()) {
                continue;
            }
            at /= *part;
            const bool last = std::next(part) == rel.end();
            if (!StepOk(at, within, lastMayLeave && last, true)) {
                return std::nullopt;
            }
        }
        return at;
    }

    std::optional<fs::path> InHome(const fs::path& rel) const {
        return Down(roots_.home, rel, home_);
    }

    std::vector<fs::path> Subfolders(const fs::path& folder, const fs::path& within,
                                     bool entriesMayLeave) const {
        return Entries(folder, within, entriesMayLeave, true);
    }

    std::vector<fs::path> Files(const fs::path& folder, std::string_view suffix) const {
        std::vector<fs::path> out;
        for (fs::path& file : Entries(folder, home_, false, false)) {
            if (EndsWith(file.filename().string(), suffix)) {
                out.push_back(std::move(file));
            }
        }
        return out;
    }

    // A path from a launcher's settings: absolute, or from the home with ~.
    std::optional<fs::path> SettingsPath(const std::string& value) const {
        if (value == "~") {
            return roots_.home;
        }
        if (value.rfind("~/", 0) == 0) {
            return roots_.home / value.substr(2);
        }
        if (!value.empty() && value.front() == '/') {
            return fs::path(value);
        }
        return std::nullopt;
    }

    // The prefix itself may be a link to anywhere: it is where the player
    // put the game. Inside it, links stay inside it or the home.
    void AddPrefix(const fs::path& prefix, Launcher launcher) {
        const std::optional<platform::FileStatus> status = StatusOf(prefix);
        if (!status || status->kind != FileKind::Folder) {
            return;
        }
        const std::optional<fs::path> within = RealPath(prefix);
        if (!within) {
            return;
        }
        const std::optional<fs::path> drive = Down(prefix, "drive_c", *within);
        if (!drive) {
            return;
        }
        if (!prefixes_.insert(status->id).second) {
            return;
        }
        const fs::path game = fs::path(kGameFolderBelowProgramFiles) / kProfilesFolderName;
        for (std::string_view programFiles : kProgramFilesFolders) {
            if (const auto folder = Down(*drive, fs::path(programFiles) / game, *within)) {
                AddFolder(*folder, prefix, launcher, false);
            }
        }
        if (const auto users = Down(*drive, "users", *within)) {
            for (const fs::path& user : Subfolders(*users, *within, false)) {
                for (std::string_view programFiles : kProgramFilesFolders) {
                    const fs::path rel =
                        fs::path("AppData/Local/VirtualStore") / programFiles / game;
                    if (const auto folder = Down(user, rel, *within)) {
                        AddFolder(*folder, prefix, launcher, true);
                    }
                }
            }
        }
    }

    void AddFolder(const fs::path& folder, const fs::path& prefix, Launcher launcher,
                   bool virtualStore) {
        const std::optional<FileIdentity> id = IdentityOf(folder);
        if (!id || !folders_.insert(*id).second) {
            return;
        }
        found_.push_back(ProfilesFolder{folder, prefix, launcher, virtualStore});
    }

    // Proton makes one prefix per game, steamapps/compatdata/APPID/pfx, in
    // every library Steam keeps games in.
    void AddSteam(const fs::path& rel) {
        const std::optional<fs::path> root = InHome(rel);
        if (!root) {
            return;
        }
        std::vector<fs::path> libraries = {*root};
        for (const std::string& value :
             VdfPathValues(ReadSettingsFile(*root / fs::path(kSteamLibrariesFile)))) {
            if (!value.empty() && value.front() == '/') {
                libraries.emplace_back(value);
            }
        }
        for (const fs::path& library : libraries) {
            const std::optional<FileIdentity> id = IdentityOf(library);
            if (!id || !libraries_.insert(*id).second) {
                continue;
            }
            const fs::path within = RealPath(library).value_or(fs::path());
            if (const auto compat = Down(library, "steamapps/compatdata", within)) {
                for (const fs::path& game : Subfolders(*compat, within, false)) {
                    if (const auto pfx = Down(game, "pfx", within, true)) {
                        AddPrefix(*pfx, Launcher::Steam);
                    }
                }
            }
            // The game itself, installed by Steam, keeps its Profiles beside
            // its program in steamapps/common/FOLDER, outside any prefix.
            // Other games have Profiles folders too: only one that holds a
            // save of this game is taken.
            if (const auto common = Down(library, fs::path(kSteamGamesFolder), within)) {
                for (const fs::path& game : Subfolders(*common, within, false)) {
                    const auto profiles = Down(game, kProfilesFolderName, within);
                    if (profiles && HoldsASave(*profiles, within)) {
                        AddFolder(*profiles, {}, Launcher::Steam, false);
                    }
                }
            }
        }
    }

    bool HoldsASave(const fs::path& folder, const fs::path& within) const {
        for (const fs::path& file : Entries(folder, within, false, false)) {
            if (ReadSaveSummary(file)) {
                return true;
            }
        }
        return false;
    }

    void AddLutris() {
        if (const auto games = InHome("Games")) {
            for (const fs::path& game : Subfolders(*games, home_, true)) {
                AddPrefix(game, Launcher::Lutris);
            }
        }
        if (const auto configs = InHome(".config/lutris/games")) {
            for (const fs::path& file : Files(*configs, ".yml")) {
                for (const std::string& value : YamlPrefixValues(ReadSettingsFile(file))) {
                    if (const auto prefix = SettingsPath(value)) {
                        AddPrefix(*prefix, Launcher::Lutris);
                    }
                }
            }
        }
    }

    // Heroic keeps prefixes in Prefixes/NAME, or in Prefixes/default/GAME.
    void AddHeroic() {
        if (const auto prefixes = InHome("Games/Heroic/Prefixes")) {
            for (const fs::path& entry : Subfolders(*prefixes, home_, true)) {
                if (StatusOf(entry / "drive_c")) {
                    AddPrefix(entry, Launcher::Heroic);
                    continue;
                }
                const fs::path within = RealPath(entry).value_or(fs::path());
                for (const fs::path& game : Subfolders(entry, within, true)) {
                    AddPrefix(game, Launcher::Heroic);
                }
            }
        }
        if (const auto configs = InHome(".config/heroic/GamesConfig")) {
            for (const fs::path& file : Files(*configs, ".json")) {
                for (const std::string& value :
                     JsonStringValues(ReadSettingsFile(file), "winePrefix")) {
                    if (const auto prefix = SettingsPath(value)) {
                        AddPrefix(*prefix, Launcher::Heroic);
                    }
                }
            }
        }
    }

    const SearchRoots& roots_;
    fs::path home_;
    std::set<FileIdentity> prefixes_;
    std::set<FileIdentity> folders_;
    std::set<FileIdentity> libraries_;
    std::vector<ProfilesFolder> found_;
};

} // namespace

SearchRoots SearchRootsFromEnvironment() {
    SearchRoots roots;
    try {
        roots.home = platform::HomeFolder();
    } catch (const platform::SystemError&) {
        // No home: only WINEPREFIX is searched.
    }
    // Wine takes no relative prefix; neither is taken here.
    if (std::optional<fs::path> prefix = platform::PathFromEnvironment("WINEPREFIX");
        prefix && prefix->is_absolute()) {
        roots.winePrefix = std::move(*prefix);
    }
    return roots;
}

std::vector<ProfilesFolder> FindProfilesFolders(const SearchRoots& roots) {
    return Search(roots).Run();
}

std::vector<FoundSave> ListSaves(const ProfilesFolder& folder, const SearchRoots& roots) {
    const fs::path within =
        RealPath(folder.prefix.empty() ? folder.path : folder.prefix).value_or(fs::path());
    std::vector<FoundSave> saves;
    for (const fs::path& path : Search(roots).Entries(folder.path, within, false, false)) {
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
