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
            const std::optional<FileIdentity> id = platform::IdentityOf(*game);
            if (id && std::find(ids_.begin(), ids_.end(), *id) == ids_.end()) {
                ids_.push_back(*id);
                folders_.push_back(*game);
            }
        }
    }

    bool Found() const { return !ids_.empty(); }

    // The program file lies in the game's folder or below it: one of the
    // folders it is in is the game's. Each folder is opened once per check,
    // however many processes run from it.
    bool Holds(const fs::path& program) {
        for (fs::path at = program.parent_path(); !at.empty(); at = at.parent_path()) {
            const auto [seen, fresh] = isGame_.try_emplace(at.native(), false);
            if (fresh) {
                const std::optional<FileIdentity> id = platform::IdentityOf(at);
                seen->second = id && std::find(ids_.begin(), ids_.end(), *id) != ids_.end();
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
            for (const fs::path& folder : folders_) {
                std::error_code error;
                for (fs::directory_iterator it(folder, error), end; !error && it != end;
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
    std::vector<fs::path> folders_;
    std::vector<FileIdentity> ids_;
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
