// Finding a running game on Windows: a process whose program file is in the
// game's folder.

#include "games/RunningGame.h"
#include "games/SaveFinder.h"
#include "games/Win32Handle.h"

#include <string>
#include <system_error>

// After windows.h, whose types it uses without including it.
#include <tlhelp32.h>

namespace velmoria::games {
namespace fs = std::filesystem;
namespace {

// Names on Windows are the same in any case.
bool SameName(const fs::path& a, const fs::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                  static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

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

fs::path Real(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : real;
}

// The folder of the game the save belongs to: the one above its Profiles
// folder; for a VirtualStore copy, the Program Files folder it stands for.
std::optional<fs::path> GameFolderOf(const fs::path& save) {
    const fs::path real = Real(fs::absolute(save));
    const fs::path profiles = real.parent_path();
    if (!SameName(profiles.filename(), fs::path(std::string(kProfilesFolderName))) ||
        profiles.parent_path() == profiles) {
        return std::nullopt;
    }
    const fs::path game = profiles.parent_path();
    const SearchRoots roots = SearchRootsFromEnvironment();
    if (!roots.localAppData.empty()) {
        const fs::path store = Real(roots.localAppData / "VirtualStore");
        if (IsWithin(game, store)) {
            const fs::path below = game.lexically_relative(store);
            const fs::path drive =
                roots.programFiles.empty() ? fs::path(L"C:\\") : roots.programFiles[0].root_path();
            if (!below.empty() && *below.begin() != "..") {
                return Real(drive / below);
            }
        }
    }
    return game;
}

std::optional<fs::path> ProgramFileOf(DWORD pid) {
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.Valid()) {
        return std::nullopt; // another user's, a protected one, or gone
    }
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process.Get(), &exitCode) == 0 || exitCode != STILL_ACTIVE) {
        return std::nullopt;
    }
    std::wstring name(32768, L'\0');
    DWORD size = static_cast<DWORD>(name.size());
    if (::QueryFullProcessImageNameW(process.Get(), 0, name.data(), &size) == 0) {
        return std::nullopt;
    }
    name.resize(size);
    return fs::path(name);
}

} // namespace

std::optional<RunningGame> FindGameRunningFor(const fs::path& save) {
    const std::optional<fs::path> game = GameFolderOf(save);
    if (!game) {
        return std::nullopt;
    }
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) {
        return std::nullopt;
    }
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more != 0;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0) {
            continue;
        }
        const std::optional<fs::path> program = ProgramFileOf(entry.th32ProcessID);
        if (program && IsWithin(Real(*program), *game)) {
            const std::u8string name = program->filename().u8string();
            return RunningGame{std::string(name.begin(), name.end()), entry.th32ProcessID};
        }
    }
    return std::nullopt;
}

// A process that cannot be opened is passed over here, not told of.
RunningGameCheck CheckGameRunningFor(const fs::path& save) {
    return {FindGameRunningFor(save), {}};
}

} // namespace velmoria::games
