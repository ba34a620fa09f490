// Finding a running game on Windows: a process of any user whose program
// file lies in the game's folder, the folders compared by what they are
// (volume and file id), not by how their paths are spelt: an 8.3 short name,
// the "\\?\" prefix, a junction or another drive letter (Wine's Z: for its
// C:) all lead to the same folder. The system's list of processes spans
// every user's; one whose program file this user may not ask for (another
// user's, for one without an administrator's rights; a protected one) is
// told of when its name is one of the game's programs.

#include "games/RunningGameWin32.h"

#include "games/SaveFinder.h"
#include "platform/File.h"
#include "platform/PathIdentity.h"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

namespace velmoria::games {
namespace fs = std::filesystem;
using platform::FileIdentity;
using platform::SameName;
namespace {

bool IsWithin(const fs::path& path, const fs::path& root) {
    auto r = root.begin();
    for (auto p = path.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) {
            continue;
        }
        if (p == path.end() || !SameName(*p, *r)) {
            return false;
        }
    }
    return true;
}

// The save's path made absolute and normal, except for one in the "\\?\"
// form: that is absolute already (the standard library takes it for a path
// on the current drive), and the prefix turns off the system's clean-up of
// "." and "..", so it means its names as written.
std::optional<fs::path> AsGiven(const fs::path& save) {
    if (save.native().rfind(L"\\\\?\\", 0) == 0) {
        return save;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(save, error);
    if (error) {
        return std::nullopt;
    }
    return absolute.lexically_normal();
}

// The folder of the game a save spelt this way belongs to: the one above
// its Profiles folder (a Steam install's steamapps\common\<folder> among
// them); for a VirtualStore copy, the Program Files folder it stands for.
std::optional<fs::path> GameFolderOf(const fs::path& save, const std::optional<fs::path>& store,
                                     const fs::path& programFilesDrive) {
    const fs::path profiles = save.parent_path();
    if (!SameName(profiles.filename(), fs::path(std::string(kProfilesFolderName))) ||
        profiles.parent_path() == profiles) {
        return std::nullopt;
    }
    const fs::path game = profiles.parent_path();
    if (store && IsWithin(game, *store)) {
        const fs::path below = game.lexically_relative(*store);
        if (!below.empty() && *below.begin() != "..") {
            return programFilesDrive / below;
        }
    }
    return game;
}

// What the system resolves the path to (links, junctions, 8.3 names, the
// "\\?\" prefix and drive letters undone), or none where it cannot be opened.
std::optional<fs::path> Resolved(const fs::path& path) {
    try {
        return platform::ResolvedPath(path);
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

bool IsProgramFile(const fs::path& name) {
    return SameName(name.extension(), fs::path(L".exe"));
}

// The game's folder as the save's path gives it and as the system resolves
// it, found once per check and asked about every process's folders.
class GameFolder {
public:
    explicit GameFolder(const fs::path& save) {
        const std::optional<fs::path> asGiven = AsGiven(save);
        if (!asGiven) {
            return;
        }
        const fs::path& given = *asGiven;
        // The save's folder resolved, for a save that is not there (yet);
        // the save itself too, where it is a link to another folder's file.
        std::vector<fs::path> spellings{given};
        if (const std::optional<fs::path> folder = Resolved(given.parent_path())) {
            spellings.push_back(*folder / given.filename());
        }
        if (const std::optional<fs::path> file = Resolved(given)) {
            spellings.push_back(*file);
        }
        const SearchRoots roots = SearchRootsFromEnvironment();
        std::optional<fs::path> store;
        if (!roots.localAppData.empty()) {
            const fs::path named = roots.localAppData / "VirtualStore";
            store = Resolved(named).value_or(named.lexically_normal());
        }
        const fs::path drive =
            roots.programFiles.empty() ? fs::path(L"C:\\") : roots.programFiles[0].root_path();
        for (const fs::path& spelling : spellings) {
            const std::optional<fs::path> game = GameFolderOf(spelling, store, drive);
            if (!game) {
                continue;
            }
            // Most often every spelling comes to the one folder.
            const std::optional<fs::path> resolved = Resolved(*game);
            if (!resolved || std::none_of(folders_.begin(), folders_.end(), [&](const Folder& f) {
                    return SameName(f.resolved, *resolved);
                })) {
                folders_.push_back({*game, resolved.value_or(fs::path()), std::nullopt});
            }
        }
    }

    // The save is in a game's folder that is there.
    bool Found() {
        return std::any_of(folders_.begin(), folders_.end(), [&](Folder& folder) {
            return !folder.resolved.empty() || IdentityOf(folder);
        });
    }

    // The program file lies in the game's folder or below it: one of the
    // folders it is in is the game's. Each folder is looked at once per
    // check, however many processes run from it.
    bool Holds(const fs::path& program) {
        for (fs::path at = program.parent_path(); !at.empty(); at = at.parent_path()) {
            const auto [seen, fresh] = isGame_.try_emplace(at.native(), false);
            if (fresh) {
                seen->second = IsGame(at);
            }
            if (seen->second) {
                return true;
            }
            if (at == at.parent_path()) {
                break;
            }
        }
        return false;
    }

    // A program file of this name is in the game's folder, listed when a
    // process first asks.
    bool HasProgramNamed(const std::string& name) {
        if (!programs_) {
            programs_.emplace();
            for (const Folder& folder : folders_) {
                std::error_code error;
                for (fs::directory_iterator it(folder.path, error), end; !error && it != end;
                     it.increment(error)) {
                    if (IsProgramFile(it->path().filename())) {
                        programs_->push_back(it->path().filename());
                    }
                }
            }
        }
        const fs::path asked(std::u8string(name.begin(), name.end()));
        return std::any_of(programs_->begin(), programs_->end(),
                           [&](const fs::path& program) { return SameName(program, asked); });
    }

private:
    struct Folder {
        fs::path path;
        fs::path resolved; // empty where it could not be resolved
        // Asked when first needed, then kept for the rest of the check.
        std::optional<std::optional<FileIdentity>> id;
    };

    static const std::optional<FileIdentity>& IdentityOf(Folder& folder) {
        if (!folder.id) {
            folder.id = platform::IdentityOf(folder.path);
        }
        return *folder.id;
    }

    // Whether a process's folder is the game's: by volume and file id, the
    // one answer that holds however the two are named. A folder's resolved
    // path, which is cheap to ask, ends in its own name, the one its folder
    // above lists it by (no folder has a second name, as a hard-linked file
    // has): a folder of another name is not the game's, and the identities
    // are asked only where the names agree, or where one is a volume's root,
    // which has no name. Wine answers them by a call to its mount manager,
    // some milliseconds a folder.
    bool IsGame(const fs::path& at) {
        const fs::path name = Resolved(at).value_or(fs::path()).filename();
        std::optional<std::optional<FileIdentity>> id;
        for (Folder& folder : folders_) {
            const fs::path gameName = folder.resolved.filename();
            if (!name.empty() && !gameName.empty() && !SameName(name, gameName)) {
                continue;
            }
            if (!id) {
                id = platform::IdentityOf(at);
            }
            const std::optional<FileIdentity>& gameId = IdentityOf(folder);
            if (*id && gameId && **id == *gameId) {
                return true;
            }
        }
        return false;
    }

    std::vector<Folder> folders_;
    std::map<std::wstring, bool> isGame_;
    std::optional<std::vector<fs::path>> programs_;
};

std::string Utf8Name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

} // namespace

RunningGameCheck CheckGameRunningAmong(const fs::path& save,
                                       const std::vector<platform::RunningProgram>& programs) {
    GameFolder game(save);
    if (!game.Found()) {
        return {};
    }
    RunningGameCheck check;
    for (const platform::RunningProgram& program : programs) {
        if (program.pid == 0) {
            continue;
        }
        if (program.file) {
            if (game.Holds(*program.file)) {
                return {RunningGame{Utf8Name(*program.file), program.pid}, {}};
            }
        } else if (check.cannotTell.empty() && game.HasProgramNamed(program.name)) {
            // Another user's or a protected process, named as one of the
            // game's programs: it may be the game, and it is told of rather
            // than passed over.
            check.cannotTell = "process " + std::to_string(program.pid) + " (" + program.name +
                               "), named as a program in the game's folder, may not be read";
        }
    }
    return check;
}

RunningGameCheck CheckGameRunningFor(const fs::path& save) {
    std::vector<platform::RunningProgram> programs;
    try {
        programs = platform::RunningPrograms();
    } catch (const platform::SystemError& error) {
        return {std::nullopt, "the system gives no list of its processes: " + error.Text()};
    }
    return CheckGameRunningAmong(save, programs);
}

std::optional<RunningGame> FindGameRunningFor(const fs::path& save) {
    return CheckGameRunningFor(save).game;
}

} // namespace velmoria::games
