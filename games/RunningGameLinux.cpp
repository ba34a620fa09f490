// Finding a running game through /proc.

#include "games/RunningGame.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmoria::games {
namespace fs = std::filesystem;
namespace {

// environ and cmdline are at most a few hundred KiB; a larger one is cut.
constexpr std::size_t kMaxProcFileSize = std::size_t{4} << 20;

// Wine starts these for every prefix and keeps them as long as its server
// runs, which may be long after the game closed.
constexpr std::string_view kWineServices[] = {
    "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",
    "explorer.exe", "rpcss.exe",      "tabtip.exe",   "conhost.exe",
};

// The file's bytes; empty when it cannot be read (another user's, or the
// process has gone).
std::string ReadProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    std::array<char, 1 << 14> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kMaxProcFileSize) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string ReadLink(const std::string& path) {
    std::array<char, 4096> buffer;
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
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

// The last part of a Unix or Windows path; for a Windows command line
// written as one string, up to the end of its ".exe".
std::string_view ProgramFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string lower = Lower(name);
    if (const std::size_t exe = lower.find(".exe "); exe != std::string::npos) {
        name = name.substr(0, exe + 4);
    }
    return name;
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

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}

// One process as /proc shows it to its own user.
struct ProcessView {
    std::string base; // "/proc/PID"
    std::string comm;
    char state = '?';
    uid_t uid = static_cast<uid_t>(-1);
    std::string argv0;
    std::string exe;
};

bool ReadProcess(const std::string& base, ProcessView& view) {
    view.base = base;
    const std::string stat = ReadProcFile(base + "/stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close + 2 >= stat.size()) {
        return false;
    }
    view.comm = stat.substr(open + 1, close - open - 1);
    view.state = stat[close + 2];
    const std::string status = ReadProcFile(base + "/status");
    const std::size_t uid = status.find("\nUid:");
    if (uid == std::string::npos) {
        return false;
    }
    view.uid = static_cast<uid_t>(std::strtoul(status.c_str() + uid + 5, nullptr, 10));
    const std::string cmdline = ReadProcFile(base + "/cmdline");
    view.argv0 = cmdline.substr(0, cmdline.find('\0'));
    view.exe = ReadLink(base + "/exe");
    return true;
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

class PrefixWatch {
public:
    PrefixWatch(Identity id, fs::path real) : id_(id), real_(std::move(real)) {}

    // Whether the process runs inside the prefix.
    bool Holds(const ProcessView& p) const {
        if (!p.exe.empty() && IsWithin(p.exe, real_)) {
            return true;
        }
        const std::string environ = ReadProcFile(p.base + "/environ");
        const std::optional<std::string> steam =
            EnvironmentValue(environ, "STEAM_COMPAT_DATA_PATH");
        if (steam && IsPrefix(p, *steam + "/pfx")) {
            return true;
        }
        // Any program of the user may have WINEPREFIX set (a shell that
        // exports it) or its working folder in the prefix (a shell there):
        // those tell of a game only for a program Wine runs.
        if (!IsWineProgram(p)) {
            return false;
        }
        if (const std::optional<std::string> wine = EnvironmentValue(environ, "WINEPREFIX");
            wine && !wine->empty()) {
            if (IsPrefix(p, *wine)) {
                return true;
            }
        } else if (!steam) {
            if (const std::optional<std::string> home = EnvironmentValue(environ, "HOME");
                home && IsPrefix(p, *home + "/.wine")) {
                return true;
            }
        }
        const std::string cwd = ReadLink(p.base + "/cwd");
        return !cwd.empty() && IsWithin(cwd, real_);
    }

    static bool IsWineProgram(const ProcessView& p) {
        const std::string_view exe = ProgramFileName(p.exe);
        return EndsWithExe(p.comm) || EndsWithExe(ProgramFileName(p.argv0)) ||
               IsWindowsPath(p.argv0) ||
               (StartsWith(exe, "wine") && !StartsWith(exe, "wineserver"));
    }

private:
    // A path as the process sees it: a relative one from its working folder.
    bool IsPrefix(const ProcessView& p, const std::string& path) const {
        const std::string seen =
            !path.empty() && path.front() == '/' ? path : p.base + "/cwd/" + path;
        const std::optional<Identity> id = IdentityOf(seen);
        return id && *id == id_;
    }

    Identity id_;
    fs::path real_;
};

bool OutlivesGames(const ProcessView& p, std::string_view name) {
    if (StartsWith(p.comm, "wineserver") || StartsWith(ProgramFileName(p.argv0), "wineserver") ||
        StartsWith(ProgramFileName(p.exe), "wineserver")) {
        return true;
    }
    const std::string lower = Lower(name);
    return std::find(std::begin(kWineServices), std::end(kWineServices), lower) !=
           std::end(kWineServices);
}

std::optional<RunningGame> FindProcessInPrefix(const fs::path& prefix) {
    const std::optional<Identity> id = IdentityOf(prefix.string());
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(prefix.c_str(), nullptr),
                                                           &std::free);
    if (!id || !real) {
        return std::nullopt;
    }
    const PrefixWatch watch(*id, fs::path(real.get()));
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
    const uid_t self = ::getuid();
    const long selfPid = static_cast<long>(::getpid());
    std::optional<RunningGame> helper;
    for (const long pid : pids) {
        ProcessView p;
        if (pid == selfPid || !ReadProcess("/proc/" + std::to_string(pid), p) || p.uid != self ||
            p.state == 'Z' || p.state == 'X' || p.state == 'x') {
            continue;
        }
        const std::string name = p.argv0.empty() ? p.comm : std::string(ProgramFileName(p.argv0));
        if (OutlivesGames(p, name) || !watch.Holds(p)) {
            continue;
        }
        RunningGame found{name.empty() ? p.comm : name, pid};
        // Proton's helpers (its reaper, the runtime's launcher) run as long
        // as the game; the game's own program is the name to show.
        if (EndsWithExe(found.program)) {
            return found;
        }
        if (!helper) {
            helper = std::move(found);
        }
    }
    return helper;
}

} // namespace

std::optional<RunningGame> FindGameRunningFor(const fs::path& save) {
    const std::optional<fs::path> prefix = WinePrefixOf(save);
    if (!prefix) {
        return std::nullopt;
    }
    return FindProcessInPrefix(*prefix);
}

} // namespace velmoria::games
