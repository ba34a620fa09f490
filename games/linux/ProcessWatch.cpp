// Whether a process runs for the save: its program file, its Steam or Wine
// prefix, the Windows path Wine runs or its working folder, each looked up
// as that process sees its own paths.

#include "games/linux/ProcessWatch.h"

#include "games/linux/ProgramNames.h"
#include "games/linux/WinePrograms.h"
#include "platform/ProcFiles.h"

#include <algorithm>

namespace velmoria::games::running {
namespace fs = std::filesystem;
using platform::FileIdentity;

// Whether the process runs for the save.
bool ProcessWatch::Holds(const ProcessView& p) const {
    if (!p.exe.empty() && FolderAbove(p, p.exe, &SavePlaces::HoldsPrograms)) {
        return true;
    }
    const std::optional<std::string> steam = EnvironmentValue(p.environ, "STEAM_COMPAT_DATA_PATH");
    if (steam) {
        if (const std::optional<FileIdentity> data = Seen(p, *steam);
            data && places_.IsCompatData(*data)) {
            return true;
        }
        if (IsSavePrefix(p, *steam + "/pfx")) {
            return true;
        }
    }
    if (!IsWineProgram(p)) {
        return false;
    }
    std::optional<std::string> prefix = EnvironmentValue(p.environ, "WINEPREFIX");
    if (prefix && prefix->empty()) {
        prefix.reset();
    }
    if (!prefix && !steam) {
        if (const std::optional<std::string> home = EnvironmentValue(p.environ, "HOME")) {
            prefix = *home + "/.wine";
        }
    }
    if (prefix && IsSavePrefix(p, *prefix)) {
        return true;
    }
    if (!prefix && steam) {
        prefix = *steam + "/pfx";
    }
    if (IsWindowsPath(p.argv0) && prefix && WindowsProgramInPlace(p, *prefix)) {
        return true;
    }
    return WorkingFolderInPlace(p);
}

// The folder an absolute path leads to as the process sees it.
std::optional<FileIdentity> ProcessWatch::Below(const ProcessView& p, const fs::path& path) const {
    if (!p.sameView) {
        return FolderBelow(p.base + "/root", path);
    }
    // Most processes share their program's folders: each is looked up once.
    const auto [at, added] = seenHere_.try_emplace(path.native());
    if (added) {
        at->second = FolderAt(path);
    }
    return at->second;
}

// The folder a path the process names leads to, as it sees it: a
// relative one from its working folder.
std::optional<FileIdentity> ProcessWatch::Seen(const ProcessView& p,
                                               const std::string& path) const {
    if (path.empty()) {
        return std::nullopt;
    }
    return path.front() == '/' ? Below(p, path) : FolderAt(p.base + "/cwd/" + path);
}

bool ProcessWatch::IsSavePrefix(const ProcessView& p, const std::string& path) const {
    const std::optional<FileIdentity> id = Seen(p, path);
    return id && Has(places_.prefixes, *id);
}

// Whether a folder above the file (a path as the process sees it) is
// one that test holds.
bool ProcessWatch::FolderAbove(const ProcessView& p, const fs::path& file, Test test) const {
    int depth = 0;
    for (fs::path at = file.parent_path(); !at.empty() && depth < kMaxDepth;
         at = at.parent_path(), ++depth) {
        if (const std::optional<FileIdentity> id = Below(p, at); id && (places_.*test)(*id)) {
            return true;
        }
        if (at == at.root_path()) {
            break;
        }
    }
    return false;
}

// The Windows path Wine runs, through the prefix's drive links (C: its
// drive_c, Z: the root by default).
bool ProcessWatch::WindowsProgramInPlace(const ProcessView& p, const std::string& prefix) const {
    std::string rest(ProgramPart(p.argv0).substr(3));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    const std::string letter = Lower(p.argv0.substr(0, 1));
    fs::path base = prefix;
    if (prefix.front() != '/') {
        const std::string cwd = platform::ReadProcLink(p.base + "/cwd").text;
        if (cwd.empty()) {
            return false;
        }
        base = fs::path(cwd) / prefix;
    }
    std::vector<fs::path> programs = {base / "dosdevices" / (letter + ":") / rest};
    if (letter == "c") {
        programs.push_back(base / "drive_c" / rest);
    } else if (letter == "z") {
        programs.push_back(fs::path("/") / rest);
    }
    return std::any_of(programs.begin(), programs.end(), [&](const fs::path& program) {
        return FolderAbove(p, program, &SavePlaces::HoldsPrograms);
    });
}

// Up from its working folder as it sees it, mounts and all, to its root.
bool ProcessWatch::WorkingFolderInPlace(const ProcessView& p) const {
    const std::optional<FileIdentity> root = FolderAt(p.base + "/root");
    std::optional<FileIdentity> last;
    std::string at = p.base + "/cwd";
    for (int depth = 0; depth < kMaxDepth; ++depth, at += "/..") {
        const std::optional<FileIdentity> id = FolderAt(at);
        if (!id || id == last) {
            return false;
        }
        if (places_.HoldsWorkingFolders(*id)) {
            return true;
        }
        if (id == root) {
            return false;
        }
        last = id;
    }
    return false;
}

} // namespace velmoria::games::running
