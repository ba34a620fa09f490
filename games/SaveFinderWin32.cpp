// The places of a player's game on Windows: the Program Files folders, and
// the user's VirtualStore copies of them, where Windows redirects the writes
// of a game that may not write into Program Files.

#include "games/SaveFinderParts.h"
#include "games/Win32Handle.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

// After windows.h, whose types they use without including it.
#include <knownfolders.h>
#include <shlobj.h>

namespace velmoria::games {
namespace fs = std::filesystem;
namespace {

// A folder of more entries than this is not the game's folder of saves; only
// its first entries are looked at.
constexpr std::size_t kMaxEntriesPerFolder = 10000;

// The volume's serial number and the file's index: one folder however it is
// reached (case, short names, junctions).
using Identity = std::pair<DWORD, ULONGLONG>;

std::optional<Identity> IdentityOf(const fs::path& path) {
    const Handle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.Valid() || ::GetFileInformationByHandle(handle.Get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    return Identity{info.dwVolumeSerialNumber,
                    (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// shell32 and ole32 are loaded on the first search, from the system folder
// only: linked, they would start with every run of the tool (some 20 ms
// under Wine), which mostly never searches.
template <class F> F Entry(const wchar_t* library, const char* name) {
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return nullptr;
    }
    // Through void (*)(), which GCC lets stand for any function type.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

std::optional<fs::path> Known(const KNOWNFOLDERID& id) {
    using GetPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
    using Free = void(WINAPI*)(LPVOID);
    static const GetPath getPath = Entry<GetPath>(L"shell32.dll", "SHGetKnownFolderPath");
    static const Free free = Entry<Free>(L"ole32.dll", "CoTaskMemFree");
    if (getPath == nullptr || free == nullptr) {
        return std::nullopt;
    }
    wchar_t* found = nullptr;
    const HRESULT result = getPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found);
    std::optional<fs::path> path;
    if (SUCCEEDED(result) && found != nullptr && *found != L'\0') {
        path = fs::path(found);
    }
    free(found);
    return path;
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

class Search {
public:
    explicit Search(const SearchRoots& roots) : roots_(roots) {}

    std::vector<ProfilesFolder> Run() {
        const fs::path game = fs::path(kGameFolderBelowProgramFiles) / kProfilesFolderName;
        for (const fs::path& programFiles : roots_.programFiles) {
            Add(programFiles / game.relative_path(), false);
        }
        if (!roots_.localAppData.empty()) {
            // The store mirrors each redirected path below it, drive left out:
            // "C:\Program Files\X" is "VirtualStore\Program Files\X".
            for (const fs::path& programFiles : roots_.programFiles) {
                Add(roots_.localAppData / "VirtualStore" / programFiles.relative_path() /
                        game.relative_path(),
                    true);
            }
        }
        return std::move(found_);
    }

private:
    void Add(const fs::path& folder, bool virtualStore) {
        if (!IsFolder(folder)) {
            return;
        }
        const std::optional<Identity> id = IdentityOf(folder);
        if (!id || !folders_.insert(*id).second) {
            return;
        }
        found_.push_back(
            ProfilesFolder{folder.lexically_normal(), {}, Launcher::Windows, virtualStore});
    }

    const SearchRoots& roots_;
    std::set<Identity> folders_;
    std::vector<ProfilesFolder> found_;
};

} // namespace

SearchRoots SearchRootsFromEnvironment() {
    SearchRoots roots;
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
        if (std::optional<fs::path> folder = Known(*id);
            folder && std::find(roots.programFiles.begin(), roots.programFiles.end(), *folder) ==
                          roots.programFiles.end()) {
            roots.programFiles.push_back(std::move(*folder));
        }
    }
    roots.localAppData = Known(FOLDERID_LocalAppData).value_or(fs::path());
    return roots;
}

std::vector<ProfilesFolder> FindProfilesFolders(const SearchRoots& roots) {
    return Search(roots).Run();
}

// The files directly in the folder; a link or junction is passed over, as
// the game itself writes none and one could lead a list anywhere.
std::vector<FoundSave> ListSaves(const ProfilesFolder& folder, const SearchRoots&) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder.path, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status)) {
            continue;
        }
        const DWORD attributes = ::GetFileAttributesW(it->path().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            continue;
        }
        files.push_back(it->path());
        if (files.size() >= kMaxEntriesPerFolder) {
            break;
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<FoundSave> saves;
    for (const fs::path& path : files) {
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
