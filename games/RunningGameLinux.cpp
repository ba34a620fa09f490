// Finding a running game through /proc: which folders the save belongs to,
// by identity, and the processes whose prefix, program file or working
// folder is one of them as each process sees its own paths.

#include "games/RunningGame.h"
#include "games/SaveFinder.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velmoria::games {
namespace fs = std::filesystem;
using platform::FileIdentity;
namespace {

// environ and cmdline are at most a few hundred KiB; a larger one is cut.
constexpr std::size_t kMaxProcFileSize = std::size_t{4} << 20;
// A Steam manifest is a few KiB; anything much larger is no manifest.
constexpr std::uint64_t kMaxManifestSize = std::uint64_t{1} << 20;
// Deeper than any real folder; ends a walk up that never reaches a root.
constexpr int kMaxDepth = 256;

// Wine starts these for every prefix and keeps them as long as its server
// runs, which may be long after the game closed.
constexpr std::string_view kWineServices[] = {
    "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",
    "explorer.exe", "rpcss.exe",      "tabtip.exe",   "conhost.exe",
};

// A /proc file's bytes, or the error that kept them: EACCES or EPERM for a
// process this one may not look at, ENOENT or ESRCH for one that has gone.
struct ProcText {
    std::string text;
    int error = 0;
};

ProcText ReadProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, errno};
    }
    ProcText read;
    std::array<char, 1 << 14> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            read.error = errno;
        }
        if (n <= 0 || read.text.size() + static_cast<std::size_t>(n) > kMaxProcFileSize) {
            break;
        }
        read.text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return read;
}

ProcText ReadLink(const std::string& path) {
    std::array<char, 4096> buffer;
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return {{}, errno};
    }
    if (n == 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return {{}, ENAMETOOLONG};
    }
    return {std::string(buffer.data(), static_cast<std::size_t>(n)), 0};
}

bool MayNotRead(int error) {
    return error == EACCES || error == EPERM;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EndsWithExe(std::string_view name) {
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe";
}

// A Windows command line written as one string, up to the end of its ".exe".
std::string_view ProgramPart(std::string_view path) {
    const std::string lower = Lower(path);
    if (const std::size_t exe = lower.find(".exe "); exe != std::string::npos) {
        return path.substr(0, exe + 4);
    }
    return path;
}

// The last part of a Unix or Windows path, of the program part alone.
std::string_view ProgramFileName(std::string_view path) {
    path = ProgramPart(path);
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsWindowsPath(std::string_view path) {
    return path.size() >= 3 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

bool IsWithin(const fs::path& path, const fs::path& root) {
    auto r = root.begin();
    for (auto p = path.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) {
            return false;
        }
    }
    return true;
}

bool Has(const std::vector<FileIdentity>& ids, const FileIdentity& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void AddOnce(std::vector<FileIdentity>& ids, const FileIdentity& id) {
    if (!Has(ids, id)) {
        ids.push_back(id);
    }
}

std::optional<FileIdentity> FolderIn(const platform::FileStatus& status) {
    if (status.kind != platform::FileKind::Folder) {
        return std::nullopt;
    }
    return status.id;
}

// The folder a path leads to here, links followed; none for anything else.
std::optional<FileIdentity> FolderAt(const fs::path& path) {
    try {
        return FolderIn(platform::PathStatus(path, true));
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

// The folder a path leads to as the process whose root is root sees it.
std::optional<FileIdentity> FolderBelow(const std::string& root, const fs::path& path) {
    try {
        return FolderIn(platform::PathStatusBelow(root, path));
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

// ---- The save's side: the folders it belongs to.

// A mount as /proc/self/mountinfo lists it.
struct Mount {
    std::string device; // "major:minor"
    fs::path root;      // the folder of the file system that is mounted
    fs::path point;     // where
    std::string type;
    std::string options; // the file system's own
};

// mountinfo writes a space, tab, line break and backslash as \ooo.
std::string Unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<Mount> ReadMounts() {
    std::vector<Mount> mounts;
    const std::string text = ReadProcFile("/proc/self/mountinfo").text;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t space = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        // id parent major:minor root point options [optional...] - type source options
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) {
            continue;
        }
        mounts.push_back({std::string(fields[2]), Unescaped(fields[3]), Unescaped(fields[4]),
                          std::string(dash[1]), std::string(dash[3])});
    }
    return mounts;
}

// The same file reached through the other mounts of its file system: a
// save in a bind mount of Profiles is also at the path Profiles has in its
// prefix, when that is mounted here too.
std::vector<fs::path> OtherMountSpellings(const fs::path& resolved,
                                          const std::vector<Mount>& mounts) {
    const fs::path folder = resolved.parent_path();
    const Mount* holder = nullptr;
    for (const Mount& m : mounts) {
        // The later of two at one point is on top.
        if (IsWithin(folder, m.point) &&
            (!holder || std::distance(m.point.begin(), m.point.end()) >=
                            std::distance(holder->point.begin(), holder->point.end()))) {
            holder = &m;
        }
    }
    std::vector<fs::path> spellings;
    if (!holder) {
        return spellings;
    }
    const fs::path inFileSystem =
        (holder->root / folder.lexically_relative(holder->point)).lexically_normal();
    for (const Mount& m : mounts) {
        if (&m == holder || m.device != holder->device || !IsWithin(inFileSystem, m.root)) {
            continue;
        }
        const fs::path there =
            (m.point / inFileSystem.lexically_relative(m.root)).lexically_normal() /
            resolved.filename();
        if (there != resolved &&
            std::find(spellings.begin(), spellings.end(), there) == spellings.end()) {
            spellings.push_back(there);
        }
    }
    return spellings;
}

bool SameNameAnyCase(const fs::path& name, std::string_view lower) {
    return Lower(name.native()) == lower;
}

// The value after key in a Steam manifest (a quoted key, a quoted value).
std::optional<std::string> ManifestValue(std::string_view text, std::string_view key) {
    const std::string lower = Lower(text);
    const std::string quoted = "\"" + std::string(key) + "\"";
    for (std::size_t at = lower.find(quoted); at != std::string::npos;
         at = lower.find(quoted, at + 1)) {
        std::size_t open = at + quoted.size();
        while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) {
            ++open;
        }
        if (open >= text.size() || text[open] != '"') {
            continue;
        }
        std::string value;
        for (std::size_t i = open + 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                value += text[++i];
            } else if (text[i] == '"') {
                return value;
            } else {
                value += text[i];
            }
        }
    }
    return std::nullopt;
}

// The app whose manifest in steamapps installs into common/folder.
std::optional<std::string> AppIdOf(const fs::path& steamapps, const std::string& folder) {
    try {
        const platform::Folder apps = platform::Folder::Open(steamapps);
        for (const platform::FolderEntry& entry : apps.Entries()) {
            const std::string& name = entry.name;
            constexpr std::string_view head = "appmanifest_", tail = ".acf";
            if (name.size() <= head.size() + tail.size() || !StartsWith(name, head) ||
                name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
                continue;
            }
            const std::string id =
                name.substr(head.size(), name.size() - head.size() - tail.size());
            if (id.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            try {
                const platform::File file = platform::OpenForReading(steamapps / name);
                if (file.Size() > kMaxManifestSize) {
                    continue;
                }
                if (ManifestValue(file.ReadAll(), "installdir") == folder) {
                    return id;
                }
            } catch (const platform::SystemError&) {
            }
        }
    } catch (const platform::SystemError&) {
    }
    return std::nullopt;
}

struct SteamInstall {
    FileIdentity folder;
    bool appTied = false;
    // The library's compatdata/<appid>, Proton's data of this game.
    std::optional<FileIdentity> compatData;
    // The folder and those below it on the way to the save.
    std::vector<FileIdentity> inside;
};

struct SavePlaces {
    std::vector<FileIdentity> prefixes;
    // The prefixes and the folders below them on the way to the save, each
    // where its links lead: a working folder in a drive_c on another disk
    // is in the prefix, though ".." from it never reaches the prefix.
    std::vector<FileIdentity> inPrefix;
    std::vector<SteamInstall> installs;

    bool Empty() const { return prefixes.empty() && installs.empty(); }
    // What a program file may lie in.
    bool HoldsPrograms(const FileIdentity& id) const {
        return Has(inPrefix, id) ||
               std::any_of(installs.begin(), installs.end(),
                           [&](const SteamInstall& i) { return Has(i.inside, id); });
    }
    // What the working folder of a program Wine runs may lie in: a prefix,
    // and an install folder whose app is unknown (else its compatdata tells).
    bool HoldsWorkingFolders(const FileIdentity& id) const {
        return Has(inPrefix, id) ||
               std::any_of(installs.begin(), installs.end(),
                           [&](const SteamInstall& i) { return !i.appTied && Has(i.inside, id); });
    }
    bool IsCompatData(const FileIdentity& id) const {
        return std::any_of(installs.begin(), installs.end(),
                           [&](const SteamInstall& i) { return i.compatData == id; });
    }
};

// The folders from parts[from] down to the save's own, where links lead.
std::vector<FileIdentity> FoldersDown(const std::vector<fs::path>& parts, std::size_t from) {
    std::vector<FileIdentity> ids;
    fs::path at;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        at /= parts[k];
        if (k + 1 >= from) {
            if (const std::optional<FileIdentity> id = FolderAt(at)) {
                AddOnce(ids, *id);
            }
        }
    }
    return ids;
}

void AddPlacesOn(const fs::path& spelling, SavePlaces& places) {
    const std::vector<fs::path> parts(spelling.begin(), spelling.end());
    // The last part is the save itself; only the folders above it count.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        fs::path above;
        for (std::size_t k = 0; k < i; ++k) {
            above /= parts[k];
        }
        if (parts[i] == "drive_c") {
            if (const std::optional<FileIdentity> id = FolderAt(above)) {
                AddOnce(places.prefixes, *id);
                for (const FileIdentity& in : FoldersDown(parts, i)) {
                    AddOnce(places.inPrefix, in);
                }
            }
        }
        // steamapps/common/<folder>/Profiles, Profiles above the save.
        if (i + 4 < parts.size() && SameNameAnyCase(parts[i], "steamapps") &&
            SameNameAnyCase(parts[i + 1], "common") &&
            parts[i + 3] == fs::path(std::string(kProfilesFolderName))) {
            const fs::path steamapps = above / parts[i];
            const std::optional<FileIdentity> folder =
                FolderAt(steamapps / parts[i + 1] / parts[i + 2]);
            if (!folder ||
                std::any_of(places.installs.begin(), places.installs.end(),
                            [&](const SteamInstall& s) { return s.folder == *folder; })) {
                continue;
            }
            SteamInstall install{*folder, false, std::nullopt, FoldersDown(parts, i + 3)};
            if (const std::optional<std::string> app = AppIdOf(steamapps, parts[i + 2].native())) {
                install.appTied = true;
                install.compatData = FolderAt(steamapps / "compatdata" / *app);
            }
            places.installs.push_back(std::move(install));
        }
    }
}

SavePlaces PlacesOf(const fs::path& save, const std::vector<Mount>& mounts) {
    std::error_code error;
    fs::path given = fs::absolute(save, error);
    if (error) {
        given = save;
    }
    std::vector<fs::path> spellings = {given};
    const fs::path resolved = fs::weakly_canonical(given, error);
    if (!error) {
        spellings.push_back(resolved);
        for (fs::path& other : OtherMountSpellings(resolved, mounts)) {
            spellings.push_back(std::move(other));
        }
    }
    SavePlaces places;
    for (const fs::path& spelling : spellings) {
        AddPlacesOn(spelling, places);
    }
    return places;
}

// ---- The processes' side.

// One process as /proc shows it to this one.
struct ProcessView {
    long pid = 0;
    std::string base; // "/proc/PID"
    std::string comm;
    char state = '?';
    // Its real and effective user; none when /proc does not say.
    std::optional<uid_t> uid, euid;
    std::string argv0;
    std::string exe;
    std::string environ;
    bool sealed = false; // its environment, program file and folder may not be read
    // It sees the file system as this process does: the same mount
    // namespace and root, so its paths are looked up as this one's.
    bool sameView = false;
};

// The value of a field of /proc/PID/status ("\nUid:"), to its line's end.
std::optional<std::string_view> StatusField(std::string_view status, std::string_view name) {
    const std::size_t at = status.find(name);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = status.substr(at + name.size());
    value = value.substr(0, value.find('\n'));
    while (!value.empty() && (value.front() == '\t' || value.front() == ' ')) {
        value.remove_prefix(1);
    }
    return value;
}

// False for a process that has gone (or is no process). Its status alone
// tells its name, state and users, in one read.
bool ReadProcess(long pid, ProcessView& view) {
    view.pid = pid;
    view.base = "/proc/" + std::to_string(pid);
    const ProcText read = ReadProcFile(view.base + "/status");
    if (read.error != 0 && !MayNotRead(read.error)) {
        return false;
    }
    // Every field, the first one too, after a line break.
    const std::string status = "\n" + read.text;
    if (const std::optional<std::string_view> name = StatusField(status, "\nName:")) {
        view.comm = std::string(*name);
    }
    if (const std::optional<std::string_view> state = StatusField(status, "\nState:");
        state && !state->empty()) {
        view.state = state->front();
    }
    if (const std::optional<std::string_view> uid = StatusField(status, "\nUid:")) {
        const std::string uids(*uid);
        char* end = nullptr;
        view.uid = static_cast<uid_t>(std::strtoul(uids.c_str(), &end, 10));
        view.euid = static_cast<uid_t>(std::strtoul(end, nullptr, 10));
    } else {
        // hidepid keeps the files, not always the folder's owner: the
        // process's effective user.
        try {
            const platform::FileStatus folder = platform::PathStatus(view.base, true);
            view.euid = static_cast<uid_t>(folder.ownerId);
        } catch (const platform::SystemError& e) {
            if (e.Kind() == platform::ErrorKind::NotFound) {
                return false;
            }
        }
    }
    const std::string cmdline = ReadProcFile(view.base + "/cmdline").text;
    view.argv0 = cmdline.substr(0, cmdline.find('\0'));
    return true;
}

// What only its own user (and root) may read, for a process that counts.
void ReadInside(ProcessView& view, const std::string& ownNamespace) {
    const ProcText exe = ReadLink(view.base + "/exe");
    view.exe = exe.text;
    const ProcText environ = ReadProcFile(view.base + "/environ");
    view.environ = environ.text;
    view.sealed = MayNotRead(environ.error) && exe.text.empty();
    view.sameView = !view.sealed && !ownNamespace.empty() &&
                    ReadLink(view.base + "/ns/mnt").text == ownNamespace &&
                    ReadLink(view.base + "/root").text == "/";
}

// The variable's value in a NUL-separated environment block, or nullopt.
std::optional<std::string> EnvironmentValue(std::string_view block, std::string_view name) {
    while (!block.empty()) {
        const std::size_t end = block.find('\0');
        const std::string_view entry = block.substr(0, end);
        if (entry.size() > name.size() && StartsWith(entry, name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    }
    return std::nullopt;
}

// Any program of the user may have WINEPREFIX set (a shell that exports
// it) or its working folder in the prefix (a shell there): those tell of a
// game only for a program Wine runs.
bool IsWineProgram(const ProcessView& p) {
    const std::string_view exe = ProgramFileName(p.exe);
    return EndsWithExe(p.comm) || EndsWithExe(ProgramFileName(p.argv0)) || IsWindowsPath(p.argv0) ||
           (StartsWith(exe, "wine") && !StartsWith(exe, "wineserver"));
}

bool OutlivesGames(const ProcessView& p, std::string_view name) {
    if (StartsWith(p.comm, "wineserver") || StartsWith(ProgramFileName(p.argv0), "wineserver") ||
        StartsWith(ProgramFileName(p.exe), "wineserver")) {
        return true;
    }
    const std::string lower = Lower(name);
    return std::find(std::begin(kWineServices), std::end(kWineServices), lower) !=
           std::end(kWineServices);
}

class ProcessWatch {
public:
    explicit ProcessWatch(const SavePlaces& places) : places_(places) {}

    // Whether the process runs for the save.
    bool Holds(const ProcessView& p) const {
        if (!p.exe.empty() && FolderAbove(p, p.exe, &SavePlaces::HoldsPrograms)) {
            return true;
        }
        const std::optional<std::string> steam =
            EnvironmentValue(p.environ, "STEAM_COMPAT_DATA_PATH");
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

private:
    using Test = bool (SavePlaces::*)(const FileIdentity&) const;

    // The folder an absolute path leads to as the process sees it.
    std::optional<FileIdentity> Below(const ProcessView& p, const fs::path& path) const {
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
    std::optional<FileIdentity> Seen(const ProcessView& p, const std::string& path) const {
        if (path.empty()) {
            return std::nullopt;
        }
        return path.front() == '/' ? Below(p, path) : FolderAt(p.base + "/cwd/" + path);
    }

    bool IsSavePrefix(const ProcessView& p, const std::string& path) const {
        const std::optional<FileIdentity> id = Seen(p, path);
        return id && Has(places_.prefixes, *id);
    }

    // Whether a folder above the file (a path as the process sees it) is
    // one that test holds.
    bool FolderAbove(const ProcessView& p, const fs::path& file, Test test) const {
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
    bool WindowsProgramInPlace(const ProcessView& p, const std::string& prefix) const {
        std::string rest(ProgramPart(p.argv0).substr(3));
        std::replace(rest.begin(), rest.end(), '\\', '/');
        const std::string letter = Lower(p.argv0.substr(0, 1));
        fs::path base = prefix;
        if (prefix.front() != '/') {
            const std::string cwd = ReadLink(p.base + "/cwd").text;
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
    bool WorkingFolderInPlace(const ProcessView& p) const {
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

    const SavePlaces& places_;
    mutable std::map<std::string, std::optional<FileIdentity>> seenHere_;
};

// The save's owner, or its folder's for a file not made yet.
std::optional<uid_t> OwnerOf(const fs::path& save) {
    for (const fs::path& path :
         {save, save.parent_path().empty() ? fs::path(".") : save.parent_path()}) {
        try {
            return static_cast<uid_t>(platform::PathStatus(path, true).ownerId);
        } catch (const platform::SystemError&) {
        }
    }
    return std::nullopt;
}

// Whether /proc is mounted to hide other users' processes.
bool ProcHidesOthers(const std::vector<Mount>& mounts) {
    for (auto m = mounts.rbegin(); m != mounts.rend(); ++m) {
        if (m->point == "/proc" && m->type == "proc") {
            const std::size_t at = m->options.find("hidepid=");
            if (at == std::string::npos) {
                return false;
            }
            const std::string value = m->options.substr(at + 8, m->options.find(',', at) - at - 8);
            return value != "0" && value != "off";
        }
    }
    return false;
}

std::string Described(const ProcessView& p, std::string_view name) {
    std::string text = "process " + std::to_string(p.pid);
    if (!name.empty()) {
        text += " (" + std::string(name) + ")";
    }
    if (p.euid || p.uid) {
        text += " of user " + std::to_string(p.uid ? *p.uid : *p.euid);
    }
    return text + " may not be looked at by this user";
}

} // namespace

RunningGameCheck CheckGameRunningFor(const fs::path& save) {
    const std::vector<Mount> mounts = ReadMounts();
    const SavePlaces places = PlacesOf(save, mounts);
    if (places.Empty()) {
        return {};
    }
    const uid_t self = ::getuid();
    const uid_t effective = ::geteuid();
    const bool root = effective == 0;
    const uid_t owner = OwnerOf(save).value_or(effective);
    // With more rights than the owner this user may write over the save of
    // a game only the owner runs.
    const bool forOwner = root || owner != effective;
    const auto counts = [&](std::optional<uid_t> uid) {
        return root || (uid && (*uid == self || *uid == effective || (forOwner && *uid == owner)));
    };

    std::vector<long> pids;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && end != entry->d_name && *end == '\0') {
                pids.push_back(pid);
            }
        }
        ::closedir(proc);
    }
    std::sort(pids.begin(), pids.end());
    const long selfPid = static_cast<long>(::getpid());
    const ProcessWatch watch(places);
    const std::string ownNamespace = ReadLink("/proc/self/ns/mnt").text;
    std::optional<RunningGame> helper;
    std::string sealed;
    int moreSealed = 0;
    bool sawOthers = false;
    for (const long pid : pids) {
        ProcessView p;
        if (pid == selfPid || !ReadProcess(pid, p) || p.state == 'Z' || p.state == 'X' ||
            p.state == 'x') {
            continue;
        }
        const bool known = p.uid || p.euid;
        if (p.uid && *p.uid != self && *p.uid != effective) {
            sawOthers = true;
        }
        // A process whose user /proc does not tell may be the owner's.
        if (!(counts(p.uid) || counts(p.euid) || (!known && forOwner))) {
            continue;
        }
        ReadInside(p, ownNamespace);
        const std::string name = p.argv0.empty() ? p.comm : std::string(ProgramFileName(p.argv0));
        if (OutlivesGames(p, name)) {
            continue;
        }
        if (p.sealed) {
            // Only one that Wine may run, or one that shows nothing at all,
            // and only the owner's or this user's: root's look at everyone
            // else is for the games it can see.
            const auto ownersOrOwn = [&](std::optional<uid_t> uid) {
                return uid && (*uid == owner || *uid == self || *uid == effective);
            };
            const bool mayBeOwners = ownersOrOwn(p.uid) || ownersOrOwn(p.euid) || !known;
            if (mayBeOwners && (IsWineProgram(p) || (p.argv0.empty() && p.comm.empty()))) {
                if (sealed.empty()) {
                    sealed = Described(p, name);
                } else {
                    ++moreSealed;
                }
            }
            continue;
        }
        if (!watch.Holds(p)) {
            continue;
        }
        RunningGame found{name.empty() ? p.comm : name, pid};
        // Proton's helpers (its reaper, the runtime's launcher) run as long
        // as the game; the game's own program is the name to show.
        if (EndsWithExe(found.program)) {
            return {std::move(found), {}};
        }
        if (!helper) {
            helper = std::move(found);
        }
    }
    if (helper) {
        return {std::move(helper), {}};
    }
    RunningGameCheck check;
    if (!sealed.empty()) {
        check.cannotTell = sealed;
        if (moreSealed > 0) {
            check.cannotTell += " (and " + std::to_string(moreSealed) + " more such process" +
                                (moreSealed == 1 ? ")" : "es)");
        }
    } else if (forOwner && !root && owner != self && !sawOthers && ProcHidesOthers(mounts)) {
        check.cannotTell = "/proc hides other users' processes from this user (hidepid), those of "
                           "the save's owner (user " +
                           std::to_string(owner) + ") among them";
    }
    return check;
}

std::optional<RunningGame> FindGameRunningFor(const fs::path& save) {
    return CheckGameRunningFor(save).game;
}

} // namespace velmoria::games
