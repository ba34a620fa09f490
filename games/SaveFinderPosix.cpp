// The places of a player's game on Linux and other POSIX systems: the Wine
// prefixes in the home that Wine and the game launchers make, and the
// folders Steam installs games in.

#include "games/ConfigValues.h"
#include "games/SaveFinderParts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmoria::games {
namespace fs = std::filesystem;
namespace {

// A folder of more entries than this is not a launcher's folder of prefixes
// or the game's folder of saves; only its first entries are looked at.
constexpr std::size_t kMaxEntriesPerFolder = 10000;
// Launchers' settings files are small; a larger one is not read.
constexpr off_t kMaxSettingsFileSize = off_t{4} << 20;

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> IdentityOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}

// Every link followed; nullopt for a dangling link, a loop or a missing name.
std::optional<fs::path> RealPath(const fs::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (!real) {
        return std::nullopt;
    }
    return fs::path(real.get());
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

std::string ReadSettingsFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxSettingsFileSize) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return text;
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
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") {
                    continue;
                }
                names.emplace_back(name);
                if (names.size() >= kMaxEntriesPerFolder) {
                    break;
                }
            }
            ::closedir(dir);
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
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            const std::optional<fs::path> target = RealPath(path);
            if (!target || (!mayLeave && !IsWithin(*target, home_) && !IsWithin(*target, within))) {
                return false;
            }
            if (::stat(path.c_str(), &st) != 0) {
                return false;
            }
        }
        return wantFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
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
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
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
        if (!prefixes_.insert(Identity{st.st_dev, st.st_ino}).second) {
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
        const std::optional<Identity> id = IdentityOf(folder);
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
            const std::optional<Identity> id = IdentityOf(library);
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
                struct stat st {};
                if (::stat((entry / "drive_c").c_str(), &st) == 0) {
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
    std::set<Identity> prefixes_;
    std::set<Identity> folders_;
    std::set<Identity> libraries_;
    std::vector<ProfilesFolder> found_;
};

} // namespace

SearchRoots SearchRootsFromEnvironment() {
    SearchRoots roots;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        roots.home = home;
    } else if (const passwd* account = ::getpwuid(::getuid());
               account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/') {
        roots.home = account->pw_dir;
    }
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr && prefix[0] == '/') {
        roots.winePrefix = prefix;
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
