// The places of a player's game on Windows: the Program Files folders, and
// the user's VirtualStore copies of them, where Windows redirects the writes
// of a game that may not write into Program Files.

#include "games/SaveFinderParts.h"
#include "games/Win32Handle.h"
#include "platform/KnownFolders.h"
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
    roots.programFiles = platform::ProgramsFolders();
    try {
        roots.localAppData = platform::UserDataFolder();
    } catch (const platform::SystemError&) {
        // No VirtualStore to look in.
    }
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
